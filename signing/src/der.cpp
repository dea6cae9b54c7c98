/*
 * Writes and reads DER elements. The writing side builds tag, length and content bottom-up: put()
 * is the base, and the helpers for constructed values, OIDs, integers and sets go through tlv() to
 * reach it. The reading side is a Reader that hands out views into its input one element at a time
 * and refuses encodings that DER does not allow, so its results are valid only while the input
 * bytes live.
 */
#include "tavorin/signing/der.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace tavorin::signing::der {

// Lengths below 128 take one byte. Longer ones take a count byte and then the length, high byte
// first: 300 is written as 82 01 2C.
void put(Bytes& out, std::uint8_t tag, ByteView content) {
  out.push_back(tag);
  std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    std::uint8_t len[sizeof(std::size_t)];
    int count = 0;
    // Bytes are gathered lowest first, so the loop below emits them backwards.
    for (std::size_t v = n; v != 0; v >>= 8) len[count++] = static_cast<std::uint8_t>(v & 0xFF);
    out.push_back(static_cast<std::uint8_t>(0x80 | count));
    for (int i = count - 1; i >= 0; --i) out.push_back(len[i]);
  }
  out.insert(out.end(), content.begin(), content.end());
}

Bytes tlv(std::uint8_t tag, ByteView content) {
  Bytes out;
  out.reserve(content.size() + 6);
  put(out, tag, content);
  return out;
}

Bytes constructed(std::uint8_t tag, std::initializer_list<ByteView> parts) {
  Bytes content;
  for (ByteView p : parts) content.insert(content.end(), p.begin(), p.end());
  return tlv(tag, content);
}

// Parsing stops at the first thing that is not a number, and fewer than two arcs give an OID with
// empty content. As an example, 1.2.840 becomes the content bytes 2A 86 48.
Bytes oid(std::string_view dotted) {
  std::vector<std::uint64_t> arcs;
  const char* p = dotted.data();
  const char* end = p + dotted.size();
  while (p < end) {
    std::uint64_t v = 0;
    auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc()) break;
    arcs.push_back(v);
    p = next;
    if (p < end && *p == '.') ++p;
  }
  Bytes content;
  if (arcs.size() < 2) return tlv(kOid, content);
  auto base128 = [&](std::uint64_t v) {
    std::uint8_t tmp[10];
    int n = 0;
    do {
      tmp[n++] = static_cast<std::uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0);
    // Every group but the last one written has its top bit set: 840 is 6 * 128 + 72, so it becomes
    // 86 48.
    for (int i = n - 1; i >= 0; --i) content.push_back(static_cast<std::uint8_t>(tmp[i] | (i > 0 ? 0x80 : 0)));
  };
  // The first two arcs share one number: 1.2 gives 1 * 40 + 2 = 42, or 2A.
  base128(arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) base128(arcs[i]);
  return tlv(kOid, content);
}

Bytes integer(std::uint64_t value) {
  Bytes content;
  for (int shift = 56; shift >= 0; shift -= 8) {
    std::uint8_t b = static_cast<std::uint8_t>(value >> shift);
    // Leading zero bytes are dropped, but the last byte is kept so that zero still has one content
    // byte.
    if (content.empty() && b == 0 && shift > 0) continue;
    // A set top bit would make the value negative, so 128 is written as 00 80.
    if (content.empty() && (b & 0x80)) content.push_back(0);
    content.push_back(b);
  }
  return tlv(kInteger, content);
}

Bytes set_of(std::vector<Bytes> elements) {
  // DER orders the elements of a SET OF by their encodings, as octet strings with the
  // shorter one padded by zeros at the end.
  std::sort(elements.begin(), elements.end(), [](const Bytes& a, const Bytes& b) {
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t x = i < a.size() ? a[i] : 0;
      std::uint8_t y = i < b.size() ? b[i] : 0;
      if (x != y) return x < y;
    }
    return false;
  });
  Bytes content;
  for (const Bytes& e : elements) content.insert(content.end(), e.begin(), e.end());
  return tlv(kSet, content);
}

// Moves past an element only when it is complete and well formed; on an error the reader stays
// where it was.
std::expected<Tlv, std::string> Reader::next() {
  std::size_t at = offset();
  if (rest_.size() < 2) return std::unexpected(fmt::format("element at offset {} is truncated", at));
  std::uint8_t tag = rest_[0];
  if ((tag & 0x1F) == 0x1F) return std::unexpected(fmt::format("element at offset {} uses a multi-byte tag", at));
  std::uint8_t first = rest_[1];
  std::size_t header = 2;
  std::uint64_t length = 0;
  if (first < 0x80) {
    length = first;
  } else if (first == 0x80) {
    return std::unexpected(fmt::format("element at offset {} has an indefinite length", at));
  } else {
    std::size_t count = first & 0x7F;
    if (count > 4) return std::unexpected(fmt::format("element at offset {} has a {}-byte length field", at, count));
    if (rest_.size() < 2 + count) return std::unexpected(fmt::format("element at offset {} is truncated", at));
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | rest_[2 + i];
    // DER allows one spelling per length: 81 05 is refused because 05 alone would do, and 82 00 90
    // because of its leading zero.
    if (rest_[2] == 0 || length < 0x80)
      return std::unexpected(fmt::format("element at offset {} has a length not in its shortest form", at));
    header += count;
  }
  // The header is known to fit by now, so the subtraction cannot wrap.
  if (length > rest_.size() - header)
    return std::unexpected(
        fmt::format("element at offset {} claims {} bytes but only {} follow", at, length, rest_.size() - header));
  Tlv t;
  t.tag = tag;
  t.content = rest_.subspan(header, static_cast<std::size_t>(length));
  t.whole = rest_.subspan(0, header + static_cast<std::size_t>(length));
  rest_ = rest_.subspan(t.whole.size());
  return t;
}

// Looks at the tag before consuming anything, so a mismatch leaves the element in place.
std::expected<Tlv, std::string> Reader::expect(std::uint8_t tag, std::string_view what) {
  std::size_t at = offset();
  if (rest_.empty()) return std::unexpected(fmt::format("{} is missing", what));
  if (rest_[0] != tag)
    return std::unexpected(fmt::format("{} at offset {} has tag 0x{:02X}, expected 0x{:02X}", what, at, rest_[0], tag));
  return next();
}

// The reverse of oid(), except that a malformed encoding gives an empty string. A last byte with
// its top bit set means the final arc is cut off.
std::string oid_text(ByteView content) {
  if (content.empty() || (content.back() & 0x80)) return {};
  std::string out;
  std::uint64_t v = 0;
  bool first = true;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (v == 0 && content[i] == 0x80) return {};  // non-minimal arc
    // With v at most 2^56, the shift by seven bits below still fits in 64 bits.
    if (v > (std::uint64_t{1} << 56)) return {};
    v = (v << 7) | (content[i] & 0x7F);
    if (content[i] & 0x80) continue;
    if (first) {
      // Undoes the joined first arcs: 42 gives 1.2, and 180 gives 2.100, since only a first arc of
      // 2 may have a second arc above 39.
      std::uint64_t a = v < 40 ? 0 : v < 80 ? 1 : 2;
      out = fmt::format("{}.{}", a, v - a * 40);
      first = false;
    } else {
      out += fmt::format(".{}", v);
    }
    v = 0;
  }
  return out;
}

}  // namespace tavorin::signing::der
