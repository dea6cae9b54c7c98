// A minimal reader for the PDF files we sign and verify: the header, the classic
// cross-reference tables and trailers of every revision, and single objects parsed on
// demand. Every offset is checked against the file, every count against a cap, and
// nesting is bounded, so hostile input gives an error and never a crash.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin.h"
#include "tavorin/expected.h"
#include "tavorin/signing/bytes.h"
#include "tavorin/signing/errors.h"

namespace tavorin::signing::pdf {

// Caps on the work one document can cause. The size is the C interface's cap on a `pdf`,
// so a document the interface lets through is never refused here for its size.
inline constexpr std::uint64_t kMaxDocumentBytes = TAVORIN_PDF_CAP;
inline constexpr std::size_t kStartxrefWindow = 2048;
inline constexpr std::size_t kMaxRevisions = 256;
inline constexpr std::size_t kMaxXrefEntries = 2'000'000;
inline constexpr std::uint32_t kMaxObjectNumber = 8'388'607;
inline constexpr int kMaxNesting = 32;
inline constexpr std::size_t kMaxValuesPerObject = 100'000;
inline constexpr std::size_t kMaxPageTreeNodes = 100'000;
inline constexpr int kMaxPageTreeDepth = 64;

struct Object;

struct Entry {
  std::string key;  // the name without "/", #xx escapes decoded
  std::size_t key_begin = 0;
  std::size_t key_end = 0;
  std::vector<Object> value;  // exactly one element (a vector to allow the recursive type)
};

struct Object {
  enum class Kind { Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Reference };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;   // integers, and the object number of a reference
  double real = 0;
  std::string text;           // a name (decoded) or the bytes of a string
  std::vector<Object> items;  // array elements
  std::vector<Entry> entries; // dictionary entries in written order, keys unique
  // The bytes of the file this value was written as.
  std::size_t begin = 0;
  std::size_t end = 0;

  bool is(Kind k) const { return kind == k; }
  bool is_name(std::string_view name) const { return kind == Kind::Name && text == name; }
  // A dictionary member, or nullptr.
  const Object* get(std::string_view key) const;
};

struct XrefEntry {
  std::uint64_t offset = 0;
  bool in_use = false;
};

class Document {
 public:
  // Reads the header, the final startxref and the cross-reference tables and trailers of
  // every revision. Refuses cross-reference streams, /XRefStm, /Encrypt and objects of a
  // generation other than 0.
  static std::expected<Document, SigningError> read(ByteView data);

  ByteView data() const { return data_; }
  const std::string& version() const { return version_; }
  // The offset the final startxref gives: the newest cross-reference section.
  std::uint64_t last_xref_offset() const { return last_xref_; }
  // The trailer dictionary of the newest revision.
  const Object& trailer() const { return trailer_; }
  std::size_t revision_count() const { return revisions_; }
  // The lowest object number no revision uses.
  std::uint32_t next_object_number() const { return next_number_; }
  const std::map<std::uint32_t, XrefEntry>& xref() const { return xref_; }

  // The indirect object `number` of the newest revision that defines it.
  std::expected<Object, SigningError> object(std::uint32_t number) const;
  // `value` itself, or the object it refers to (one level).
  std::expected<Object, SigningError> resolve(const Object& value) const;

  // The catalog (/Root) and its object number.
  std::expected<std::pair<std::uint32_t, Object>, SigningError> catalog() const;
  // The first page in page order and its object number.
  std::expected<std::pair<std::uint32_t, Object>, SigningError> first_page(const Object& catalog) const;

 private:
  ByteView data_;
  std::string version_;
  std::uint64_t last_xref_ = 0;
  Object trailer_;
  std::size_t revisions_ = 0;
  std::uint32_t next_number_ = 1;
  std::map<std::uint32_t, XrefEntry> xref_;
};

// Parses one value at `offset` (white space and comments before it skipped); for the
// fuzz target and tests. `end` receives the offset after the value.
std::expected<Object, SigningError> parse_value_at(ByteView data, std::size_t offset, std::size_t* end);

}  // namespace tavorin::signing::pdf
