// A small DER writer for the containers we build and a bounded DER reader for the
// ones we examine. The reader takes definite lengths only, in their shortest form, and
// never reads past the bytes it was given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tavorin/expected.h"
#include "tavorin/signing/bytes.h"

namespace tavorin::signing::der {

inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
inline constexpr std::uint8_t kContext0 = 0xA0;  // [0] constructed
inline constexpr std::uint8_t kContext1 = 0xA1;  // [1] constructed

// Appends tag, length and content.
void put(Bytes& out, std::uint8_t tag, ByteView content);
Bytes tlv(std::uint8_t tag, ByteView content);
// A constructed value whose content is the given encodings one after another.
Bytes constructed(std::uint8_t tag, std::initializer_list<ByteView> parts);
// An OID from its dotted text, e.g. "1.2.840.113549.1.7.2" (texts are our constants).
Bytes oid(std::string_view dotted);
Bytes integer(std::uint64_t value);
// A DER SET OF: the element encodings sorted as DER requires.
Bytes set_of(std::vector<Bytes> elements);

struct Tlv {
  std::uint8_t tag = 0;
  ByteView content;
  ByteView whole;  // tag, length and content
};

class Reader {
 public:
  explicit Reader(ByteView data) : rest_(data), start_(data.data()) {}

  bool empty() const { return rest_.empty(); }
  std::size_t remaining() const { return rest_.size(); }
  ByteView rest() const { return rest_; }
  // Offset of the next byte from the start of the data given.
  std::size_t offset() const { return static_cast<std::size_t>(rest_.data() - start_); }
  std::uint8_t peek_tag() const { return rest_.empty() ? 0 : rest_[0]; }

  // The next element, or a message saying why it cannot be read.
  std::expected<Tlv, std::string> next();
  // The next element, which must carry `tag`; `what` names it in the message.
  std::expected<Tlv, std::string> expect(std::uint8_t tag, std::string_view what);

 private:
  ByteView rest_;
  const std::uint8_t* start_;
};

// Dotted text of an OID's content bytes ("" when they are not a well-formed OID).
std::string oid_text(ByteView content);

}  // namespace tavorin::signing::der
