/*
 * Reads as much of a PDF as signing needs: the cross-reference tables, the newest trailer, the
 * catalog and the first page. Document::read() starts at the last startxref and follows /Prev from
 * the newest revision to the oldest, filling one map from object number to offset. object() parses
 * an object on demand through that map, and catalog() and first_page() build on it. One recursive
 * Parser does the tokenizing. A Document keeps a view of the bytes, not a copy, so they must
 * outlive it.
 */
#include <algorithm>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "tavorin/diagnostics/reading.h"
#include "tavorin/signing/pdf.h"

namespace tavorin::signing::pdf {
namespace {

using diagnostics::reading::hex_value;

// NUL and form feed count as white space in PDF, alongside tab, line feed, carriage return and
// space.
bool is_ws(std::uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool is_delim(std::uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}
// Names, numbers and keywords run as long as bytes are regular, so this test decides where such a
// token ends.
bool is_regular(std::uint8_t c) { return !is_ws(c) && !is_delim(c); }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A cursor over the bytes. keyword() and uint_token() consume a token only on success, though they
// may skip the white space before it, so callers can try one form after another. The start
// position must not lie past the end for keyword(), which subtracts it from the size.
class Parser {
 public:
  Parser(ByteView d, std::size_t pos) : d_(d), pos_(pos) {}

  std::size_t pos() const { return pos_; }

  void skip_space() {
    while (pos_ < d_.size()) {
      std::uint8_t c = d_[pos_];
      if (is_ws(c)) {
        ++pos_;
      } else if (c == '%') {
        while (pos_ < d_.size() && d_[pos_] != '\n' && d_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  // Consumes `word` when it stands at the next token as a whole keyword.
  bool keyword(std::string_view word) {
    skip_space();
    if (d_.size() - pos_ < word.size()) return false;
    if (std::string_view(reinterpret_cast<const char*>(d_.data() + pos_), word.size()) != word) return false;
    std::size_t after = pos_ + word.size();
    // A regular byte right after the word means it is only the start of a longer token: `endobjx`
    // is not `endobj`.
    if (after < d_.size() && is_regular(d_[after])) return false;
    pos_ = after;
    return true;
  }

  // An unsigned decimal integer token (no sign, no point).
  std::optional<std::uint64_t> uint_token() {
    skip_space();
    std::size_t p = pos_;
    std::uint64_t v = 0;
    while (p < d_.size() && is_digit(d_[p])) {
      // Leaves room for one more digit of any value, so v * 10 + 9 cannot overflow.
      if (v > (UINT64_MAX - 9) / 10) return std::nullopt;
      v = v * 10 + (d_[p] - '0');
      ++p;
    }
    // The token must have a digit and end cleanly; `12.5` and `12ab` are refused, because a point
    // and a letter are regular bytes.
    if (p == pos_ || (p < d_.size() && is_regular(d_[p]))) return std::nullopt;
    pos_ = p;
    return v;
  }

  // Parses one value and, by recursion, whatever it contains. The depth limit guards the call
  // stack. values_ counts over the life of the Parser, so a nested structure shares one budget
  // while each object read with a new Parser gets its own.
  std::expected<Object, SigningError> value(int depth) {
    if (depth > kMaxNesting) return std::unexpected(SigningError::limit("nesting depth of arrays and dictionaries", kMaxNesting));
    if (++values_ > kMaxValuesPerObject) return std::unexpected(SigningError::limit("values in one object", kMaxValuesPerObject));
    skip_space();
    if (pos_ >= d_.size()) return std::unexpected(SigningError::malformed(pos_, "the file ends where a value was expected"));
    std::size_t start = pos_;
    std::uint8_t c = d_[pos_];
    Object o;
    // begin and end bracket the bytes of the value in the file, without the white space around it.
    o.begin = start;
    if (c == '/') {
      o.kind = Object::Kind::Name;
      auto n = name();
      if (!n) return std::unexpected(n.error());
      o.text = std::move(*n);
    } else if (c == '(') {
      o.kind = Object::Kind::String;
      auto s = literal_string();
      if (!s) return std::unexpected(s.error());
      o.text = std::move(*s);
    } else if (c == '<' && pos_ + 1 < d_.size() && d_[pos_ + 1] == '<') {
      // Has to be tested before the single `<`, which would otherwise take a dictionary for a
      // hexadecimal string.
      o.kind = Object::Kind::Dictionary;
      pos_ += 2;
      for (;;) {
        skip_space();
        if (pos_ + 1 < d_.size() && d_[pos_] == '>' && d_[pos_ + 1] == '>') {
          pos_ += 2;
          break;
        }
        if (pos_ >= d_.size()) return std::unexpected(SigningError::malformed(start, "a dictionary is not closed"));
        if (d_[pos_] != '/') return std::unexpected(SigningError::malformed(pos_, "a dictionary key is not a name"));
        Entry e;
        e.key_begin = pos_;
        auto k = name();
        if (!k) return std::unexpected(k.error());
        e.key = std::move(*k);
        e.key_end = pos_;
        // Keys are compared after decoding, so /AB and /A#42 count as the same key. Refusing
        // duplicates means Object::get() never has to choose between two values.
        for (const Entry& other : o.entries)
          if (other.key == e.key)
            return std::unexpected(SigningError::malformed(e.key_begin, fmt::format("the key /{} appears twice in one dictionary", printable(e.key))));
        auto v = value(depth + 1);
        if (!v) return std::unexpected(v.error());
        // Holds exactly one element; Object::get() relies on that when it takes front().
        e.value.push_back(std::move(*v));
        o.entries.push_back(std::move(e));
      }
    } else if (c == '<') {
      o.kind = Object::Kind::String;
      auto s = hex_string();
      if (!s) return std::unexpected(s.error());
      o.text = std::move(*s);
    } else if (c == '[') {
      o.kind = Object::Kind::Array;
      ++pos_;
      for (;;) {
        skip_space();
        if (pos_ >= d_.size()) return std::unexpected(SigningError::malformed(start, "an array is not closed"));
        if (d_[pos_] == ']') {
          ++pos_;
          break;
        }
        auto v = value(depth + 1);
        if (!v) return std::unexpected(v.error());
        o.items.push_back(std::move(*v));
      }
    } else if (is_digit(c) || c == '+' || c == '-' || c == '.') {
      // May also turn the value into a reference, when a generation number and R follow.
      auto r = number(o);
      if (!r) return std::unexpected(r.error());
    } else if (keyword("true")) {
      o.kind = Object::Kind::Boolean;
      o.boolean = true;
    } else if (keyword("false")) {
      o.kind = Object::Kind::Boolean;
    } else if (keyword("null")) {
      o.kind = Object::Kind::Null;
    } else {
      return std::unexpected(SigningError::malformed(pos_, "unexpected token where a value was expected"));
    }
    // For an integer not followed by R, number() has already put the position back, so the bytes
    // it looked ahead at are not included.
    o.end = pos_;
    return o;
  }

 private:
  // Makes a key fit for an error message: at most 64 characters, with anything outside visible
  // ASCII shown as a question mark.
  static std::string printable(std::string_view s) {
    std::string out;
    for (char ch : s.substr(0, 64)) out += (ch >= 0x21 && ch <= 0x7E) ? ch : '?';
    return out;
  }

  // Returns the name without its slash and with # escapes decoded: /A#42 gives AB. A slash with no
  // regular byte after it is an empty name.
  std::expected<std::string, SigningError> name() {
    ++pos_;  // '/'
    std::string out;
    while (pos_ < d_.size() && is_regular(d_[pos_])) {
      std::uint8_t ch = d_[pos_];
      if (ch == '#') {
        if (pos_ + 2 >= d_.size() || hex_value(d_[pos_ + 1]) < 0 || hex_value(d_[pos_ + 2]) < 0)
          return std::unexpected(SigningError::malformed(pos_, "a name holds a # not followed by two hexadecimal digits"));
        out += static_cast<char>(hex_value(d_[pos_ + 1]) * 16 + hex_value(d_[pos_ + 2]));
        pos_ += 3;
      } else {
        out += static_cast<char>(ch);
        ++pos_;
      }
    }
    return out;
  }

  // Unescaped parentheses may nest as long as they balance, so (a(b)c) is one string holding
  // a(b)c. depth counts the open ones, and the string ends when it reaches zero.
  std::expected<std::string, SigningError> literal_string() {
    std::size_t start = pos_;
    ++pos_;
    std::string out;
    int depth = 1;
    while (pos_ < d_.size()) {
      std::uint8_t ch = d_[pos_++];
      if (ch == '\\') {
        // A backslash as the last byte of the file leaves the string open, so this ends in the
        // error below.
        if (pos_ >= d_.size()) break;
        std::uint8_t e = d_[pos_++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case '\r':
            // A backslash before a line end joins two lines and adds nothing; CR LF counts as a
            // single line end.
            if (pos_ < d_.size() && d_[pos_] == '\n') ++pos_;
            break;
          case '\n': break;
          default:
            if (e >= '0' && e <= '7') {
              int v = e - '0';
              // An octal escape takes at most three digits: \101 is the letter A, and \0053 is
              // byte 5 followed by the digit 3. Values above 255 keep their low eight bits.
              for (int k = 0; k < 2 && pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '7'; ++k)
                v = v * 8 + (d_[pos_++] - '0');
              out += static_cast<char>(v & 0xFF);
            } else {
              // Covers escaped parentheses and backslashes; for any other character the backslash
              // is simply dropped.
              out += static_cast<char>(e);
            }
        }
      } else if (ch == '(') {
        ++depth;
        out += '(';
      } else if (ch == ')') {
        if (--depth == 0) return out;
        out += ')';
      } else {
        out += static_cast<char>(ch);
      }
    }
    return std::unexpected(SigningError::malformed(start, "a string is not closed"));
  }

  std::expected<std::string, SigningError> hex_string() {
    std::size_t start = pos_;
    ++pos_;
    std::string out;
    int high = -1;
    while (pos_ < d_.size()) {
      std::uint8_t ch = d_[pos_++];
      if (ch == '>') {
        // A missing last digit counts as zero, so <4> holds the single byte 0x40.
        if (high >= 0) out += static_cast<char>(high * 16);
        return out;
      }
      if (is_ws(ch)) continue;
      int v = hex_value(ch);
      if (v < 0) return std::unexpected(SigningError::malformed(pos_ - 1, "a hexadecimal string holds a character that is not a hexadecimal digit"));
      if (high < 0) {
        high = v;
      } else {
        out += static_cast<char>(high * 16 + v);
        high = -1;
      }
    }
    return std::unexpected(SigningError::malformed(start, "a hexadecimal string is not closed"));
  }

  // Fills in a real, an integer or a reference. value() has already looked at the first byte, so
  // reading it here is within bounds.
  std::expected<void, SigningError> number(Object& o) {
    std::size_t start = pos_;
    std::size_t p = pos_;
    if (d_[p] == '+' || d_[p] == '-') ++p;
    bool digits = false, point = false;
    // A second point ends the loop and then fails the check below as a regular byte, so 1.2.3 is
    // malformed. A sign or a point without digits fails there too.
    while (p < d_.size() && (is_digit(d_[p]) || (d_[p] == '.' && !point))) {
      if (d_[p] == '.') point = true; else digits = true;
      ++p;
    }
    if (!digits || (p < d_.size() && is_regular(d_[p])))
      return std::unexpected(SigningError::malformed(start, "a number is not well formed"));
    std::string_view text(reinterpret_cast<const char*>(d_.data() + start), p - start);
    pos_ = p;
    if (point) {
      o.kind = Object::Kind::Real;
      // from_chars does not accept a leading plus sign, so it is removed first, here and for
      // integers.
      std::string t(text[0] == '+' ? text.substr(1) : text);
      auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), o.real);
      // A real outside the range is read as 0. An integer that does not fit is an error instead,
      // since integers serve as offsets and object numbers.
      if (ec != std::errc()) o.real = 0;
      return {};
    }
    o.kind = Object::Kind::Integer;
    std::string_view t = text[0] == '+' ? text.substr(1) : text;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), o.integer);
    if (ec != std::errc()) return std::unexpected(SigningError::out_of_range(start, "an integer does not fit in 64 bits"));
    // "n g R" is a reference.
    if (text[0] != '+' && text[0] != '-') {
      // Telling a reference from a plain integer takes two tokens of lookahead. In [12 0 5] the 12
      // is followed by 0 but not by R, so the position goes back and 0 is read as a value of its
      // own.
      std::size_t save = pos_;
      auto gen = uint_token();
      if (gen && keyword("R")) {
        // From here on a Reference holds a number from 1 to the maximum, which later casts to 32
        // bits depend on.
        if (o.integer > static_cast<std::int64_t>(kMaxObjectNumber) || o.integer == 0)
          return std::unexpected(SigningError::out_of_range(start, fmt::format("object number {} is outside 1 to {}", o.integer, kMaxObjectNumber)));
        if (*gen != 0)
          return std::unexpected(SigningError::unsupported(fmt::format("a reference to object {} uses generation {}; only generation 0 is supported", o.integer, *gen)));
        o.kind = Object::Kind::Reference;
        return {};
      }
      pos_ = save;
    }
    return {};
  }

  ByteView d_;
  std::size_t pos_;
  std::size_t values_ = 0;
};

// Reads exactly `n` decimal digits at `p`.
std::optional<std::uint64_t> fixed_digits(ByteView d, std::size_t p, std::size_t n) {
  // Testing p first keeps the subtraction from wrapping when p lies past the end.
  if (p > d.size() || d.size() - p < n) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_digit(d[p + i])) return std::nullopt;
    v = v * 10 + (d[p + i] - '0');
  }
  return v;
}

// Finds the last match that starts at from or later, trying the highest start first.
std::optional<std::size_t> rfind(ByteView d, std::size_t from, std::string_view needle) {
  if (d.size() < needle.size()) return std::nullopt;
  std::size_t i = d.size() - needle.size() + 1;
  // Comparing before the decrement lets index 0 be tested without the unsigned index going wrong.
  while (i-- > from) {
    if (std::equal(needle.begin(), needle.end(), d.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  }
  return std::nullopt;
}

}  // namespace

// Returns null for a missing key, and for a value that has no entries. The pointer leads into this
// object and lasts only as long as its entries do.
const Object* Object::get(std::string_view key) const {
  for (const Entry& e : entries)
    if (e.key == key) return &e.value.front();
  return nullptr;
}

// *end is written on success only, and end may be null when the caller does not need it.
std::expected<Object, SigningError> parse_value_at(ByteView data, std::size_t offset, std::size_t* end) {
  Parser p(data, offset);
  auto v = p.value(0);
  if (v && end) *end = p.pos();
  return v;
}

namespace {

// One classic cross-reference section at `offset` and the trailer after it; entries
// already known from a newer revision are kept.
std::expected<Object, SigningError> read_section(ByteView d, std::uint64_t offset,
                                                 std::map<std::uint32_t, XrefEntry>& xref, std::size_t& total) {
  // xref and total are shared by all sections of the document: the map gathers every revision, and
  // total applies the entry limit to their sum.
  Parser p(d, static_cast<std::size_t>(offset));
  if (!p.keyword("xref")) {
    // A second look at the same place, only to choose the error: a number pair and obj here mean a
    // cross-reference stream and not a broken table.
    Parser q(d, static_cast<std::size_t>(offset));
    if (q.uint_token() && q.uint_token() && q.keyword("obj"))
      return std::unexpected(SigningError::unsupported(
          fmt::format("the cross-reference section at byte {} is a cross-reference stream, which is not supported", offset)));
    return std::unexpected(SigningError::malformed(offset, "no cross-reference table starts where startxref or /Prev points"));
  }
  for (;;) {
    // The table is a series of subsections ended by the trailer, so each round first checks for
    // the trailer and then reads one subsection header.
    if (p.keyword("trailer")) {
      std::size_t at = p.pos();
      Parser t(d, at);
      auto trailer = t.value(0);
      if (!trailer) return std::unexpected(trailer.error());
      if (!trailer->is(Object::Kind::Dictionary)) return std::unexpected(SigningError::malformed(at, "the trailer is not a dictionary"));
      return trailer;
    }
    p.skip_space();
    std::size_t at = p.pos();
    auto start = p.uint_token();
    auto count = p.uint_token();
    if (!start || !count) return std::unexpected(SigningError::malformed(at, "a cross-reference subsection does not start with two numbers"));
    // The start is checked first so that the subtraction cannot wrap. With the start at the
    // maximum, a count of 1 still passes.
    if (*start > kMaxObjectNumber || *count > std::uint64_t{kMaxObjectNumber} + 1 - *start)
      return std::unexpected(SigningError::out_of_range(at, fmt::format("the subsection {} {} names objects past {}", *start, *count, kMaxObjectNumber)));
    // Compares with what is left of the limit rather than adding first, so a huge count cannot
    // overflow the sum.
    if (*count > kMaxXrefEntries - std::min(total, kMaxXrefEntries))
      return std::unexpected(SigningError::limit("cross-reference entries", kMaxXrefEntries));
    total += *count;
    // Each entry takes 20 bytes; refuse before looping when the file cannot hold them.
    if (*count * 18 > d.size() - std::min(d.size(), p.pos()))
      return std::unexpected(SigningError::malformed(at, "the file ends inside a cross-reference subsection"));
    std::size_t q = p.pos();
    for (std::uint64_t i = 0; i < *count; ++i) {
      while (q < d.size() && is_ws(d[q])) ++q;
      std::size_t entry_at = q;
      auto off = fixed_digits(d, q, 10);
      auto gen = fixed_digits(d, q + 11, 5);
      // The order matters: both numbers being present proves that the bytes up to q + 15 exist,
      // which makes q + 10 readable, and q + 17 is checked against the size before the bytes at 16
      // and 17 are read.
      if (!off || !gen || d[q + 10] != ' ' || q + 17 >= d.size() || d[q + 16] != ' ' ||
          (d[q + 17] != 'n' && d[q + 17] != 'f') || (q + 18 < d.size() && !is_ws(d[q + 18])))
        return std::unexpected(SigningError::malformed(entry_at, "a cross-reference entry is not of the form \"nnnnnnnnnn ggggg n\""));
      bool in_use = d[q + 17] == 'n';
      // Moves past the fixed part of the entry; its line end is skipped as white space in the next
      // round, whatever its form.
      q += 18;
      auto number = static_cast<std::uint32_t>(*start + i);
      if (in_use) {
        // Object 0 heads the list of free entries, so it can never be a real object.
        if (number == 0) return std::unexpected(SigningError::malformed(entry_at, "object 0 is marked in use"));
        if (*gen != 0)
          return std::unexpected(SigningError::unsupported(fmt::format("object {} has generation {}; only generation 0 is supported", number, *gen)));
        if (*off >= d.size())
          return std::unexpected(SigningError::out_of_range(
              entry_at, fmt::format("the cross-reference entry of object {} points to byte {}, past the end of the file", number, *off)));
      }
      // Sections arrive newest first and try_emplace keeps what is there, so the newest entry
      // wins. Free entries are stored as well, or an object deleted in a later revision would come
      // back from an older one.
      xref.try_emplace(number, XrefEntry{*off, in_use});
    }
    Parser next(d, q);
    // The entries were read by index and not through p, so p has to be moved past them.
    p = next;
  }
}

}  // namespace

// Checks the header, finds the last startxref, walks the revisions and works out the first free
// object number. Objects themselves are not parsed here, so a broken object shows up only when it
// is asked for.
std::expected<Document, SigningError> Document::read(ByteView d) {
  if (d.size() > kMaxDocumentBytes) return std::unexpected(SigningError::limit("document size in bytes", kMaxDocumentBytes));
  Document doc;
  doc.data_ = d;
  constexpr std::string_view kHeader = "%PDF-";
  if (d.size() < kHeader.size() + 3 || !std::equal(kHeader.begin(), kHeader.end(), d.begin()))
    return std::unexpected(SigningError::not_pdf());
  std::size_t v = kHeader.size();
  std::size_t v_end = v;
  while (v_end < d.size() && v_end - v < 8 && (is_digit(d[v_end]) || d[v_end] == '.')) ++v_end;
  std::string version(reinterpret_cast<const char*>(d.data() + v), v_end - v);
  std::size_t point = version.find('.');
  // Exactly one point with digits on both sides is accepted: 1.7 passes, while 17, .7, 1. and
  // 1.7.1 do not.
  if (point == std::string::npos || point == 0 || point + 1 == version.size() ||
      version.find('.', point + 1) != std::string::npos)
    return std::unexpected(SigningError::not_pdf());
  doc.version_ = std::move(version);

  std::size_t window = d.size() > kStartxrefWindow ? d.size() - kStartxrefWindow : 0;
  // Each incremental update appends its own startxref, so the last one belongs to the newest
  // revision.
  auto sx = rfind(d, window, "startxref");
  if (!sx) return std::unexpected(SigningError::malformed(d.size(), "no startxref in the final 2048 bytes"));
  // Nine is the length of startxref, so parsing goes on right after the word.
  Parser p(d, *sx + 9);
  p.skip_space();
  std::size_t num_at = p.pos();
  auto start = p.uint_token();
  if (!start) return std::unexpected(SigningError::malformed(num_at, "startxref is not followed by a byte offset"));
  if (*start >= d.size())
    return std::unexpected(SigningError::out_of_range(num_at, fmt::format("startxref points to byte {}, past the end of the file", *start)));
  doc.last_xref_ = *start;

  std::set<std::uint64_t> seen;
  std::size_t total = 0;
  std::uint64_t offset = *start;
  for (;;) {
    if (doc.revisions_ == kMaxRevisions) return std::unexpected(SigningError::limit("revisions", kMaxRevisions));
    // Every section offset may be visited once; without this a /Prev pointing back would keep the
    // loop going until the revision limit.
    if (!seen.insert(offset).second) return std::unexpected(SigningError::malformed(offset, "the /Prev chain of cross-reference sections loops"));
    auto trailer = read_section(d, offset, doc.xref_, total);
    if (!trailer) return std::unexpected(trailer.error());
    ++doc.revisions_;
    // Checked on every trailer in the chain, not just the newest.
    if (trailer->get("Encrypt")) return std::unexpected(SigningError::unsupported("the document is encrypted (/Encrypt)"));
    if (trailer->get("XRefStm"))
      return std::unexpected(SigningError::unsupported("the trailer points to a cross-reference stream (/XRefStm), which is not supported"));
    const Object* prev = trailer->get("Prev");
    bool first = doc.revisions_ == 1;
    std::optional<std::uint64_t> prev_offset;
    if (prev) {
      if (!prev->is(Object::Kind::Integer) || prev->integer < 0 || static_cast<std::uint64_t>(prev->integer) >= d.size())
        return std::unexpected(SigningError::out_of_range(prev->begin, "/Prev does not point inside the file"));
      prev_offset = static_cast<std::uint64_t>(prev->integer);
    }
    // Only the newest trailer is kept. The /Prev offset was copied out above because prev points
    // into the trailer that is moved here.
    if (first) doc.trailer_ = std::move(*trailer);
    if (!prev_offset) break;
    offset = *prev_offset;
  }

  const Object* size = doc.trailer_.get("Size");
  if (!size || !size->is(Object::Kind::Integer))
    return std::unexpected(SigningError::malformed(doc.last_xref_, "the trailer has no integer /Size"));
  if (size->integer < 1 || size->integer > static_cast<std::int64_t>(kMaxObjectNumber) + 1)
    return std::unexpected(SigningError::out_of_range(size->begin, fmt::format("/Size {} is outside 1 to {}", size->integer, kMaxObjectNumber + 1)));
  std::uint32_t next = static_cast<std::uint32_t>(size->integer);
  // The map is ordered, so its last key is the highest object number. With /Size 10 and an entry
  // for object 12 the next number is 13, which keeps new objects from replacing existing ones.
  if (!doc.xref_.empty()) next = std::max(next, doc.xref_.rbegin()->first + 1);
  doc.next_number_ = next;
  return doc;
}

// Parses the object afresh on each call; nothing is cached, so the result belongs to the caller.
std::expected<Object, SigningError> Document::object(std::uint32_t number) const {
  auto it = xref_.find(number);
  if (it == xref_.end() || !it->second.in_use)
    return std::unexpected(SigningError::malformed(last_xref_, fmt::format("object {} is referred to but not in use in the cross-reference table", number)));
  std::size_t at = static_cast<std::size_t>(it->second.offset);
  Parser p(data_, at);
  auto n = p.uint_token();
  auto g = p.uint_token();
  // The number at the offset must be the one asked for, which catches tables whose offsets have
  // shifted onto another object.
  if (!n || !g || !p.keyword("obj") || *n != number)
    return std::unexpected(SigningError::malformed(at, fmt::format("the cross-reference table puts object {} here, but no such object starts here", number)));
  if (*g != 0)
    return std::unexpected(SigningError::unsupported(fmt::format("object {} has generation {}; only generation 0 is supported", number, *g)));
  auto v = p.value(0);
  if (!v) return std::unexpected(v.error());
  // For a stream object this returns the dictionary; the stream data after it is not read.
  if (!p.keyword("endobj") && !p.keyword("stream"))
    return std::unexpected(SigningError::malformed(p.pos(), fmt::format("object {} is not closed by endobj", number)));
  return v;
}

// Follows a single reference and returns other values unchanged. As the result is not resolved
// again, references that point at each other cannot cause a loop.
std::expected<Object, SigningError> Document::resolve(const Object& value) const {
  if (!value.is(Object::Kind::Reference)) return value;
  return object(static_cast<std::uint32_t>(value.integer));
}

// Returns the object number together with the dictionary, which is why /Root has to be a
// reference. A missing /Type is accepted, a different one is not.
std::expected<std::pair<std::uint32_t, Object>, SigningError> Document::catalog() const {
  const Object* root = trailer_.get("Root");
  if (!root || !root->is(Object::Kind::Reference))
    return std::unexpected(SigningError::malformed(last_xref_, "the trailer has no /Root reference"));
  auto number = static_cast<std::uint32_t>(root->integer);
  auto cat = object(number);
  if (!cat) return std::unexpected(cat.error());
  if (!cat->is(Object::Kind::Dictionary)) return std::unexpected(SigningError::malformed(cat->begin, "the catalog is not a dictionary"));
  const Object* type = cat->get("Type");
  if (type && !type->is_name("Catalog")) return std::unexpected(SigningError::malformed(type->begin, "the catalog's /Type is not /Catalog"));
  return std::pair{number, std::move(*cat)};
}

std::expected<std::pair<std::uint32_t, Object>, SigningError> Document::first_page(const Object& catalog) const {
  const Object* pages = catalog.get("Pages");
  if (!pages || !pages->is(Object::Kind::Reference))
    return std::unexpected(SigningError::malformed(catalog.begin, "the catalog has no /Pages reference"));
  // Depth-first in page order, with an explicit stack: the page tree may be deep.
  std::vector<std::pair<std::uint32_t, int>> stack{{static_cast<std::uint32_t>(pages->integer), 0}};
  std::set<std::uint32_t> visited;
  std::size_t queued = 1;
  while (!stack.empty()) {
    auto [number, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxPageTreeDepth) return std::unexpected(SigningError::limit("page tree depth", kMaxPageTreeDepth));
    // Catches both a cycle and a node that hangs under two parents.
    if (!visited.insert(number).second)
      return std::unexpected(SigningError::malformed(last_xref_, fmt::format("the page tree visits object {} twice", number)));
    auto node = object(number);
    if (!node) return std::unexpected(node.error());
    if (!node->is(Object::Kind::Dictionary))
      return std::unexpected(SigningError::malformed(node->begin, "a page tree node is not a dictionary"));
    const Object* type = node->get("Type");
    const Object* kids = node->get("Kids");
    // Without /Type, a node that has no /Kids is taken to be a page.
    if ((type && type->is_name("Page")) || (!type && !kids)) return std::pair{number, std::move(*node)};
    if (!kids) return std::unexpected(SigningError::malformed(node->begin, "a page tree node has no /Kids"));
    auto list = resolve(*kids);
    if (!list) return std::unexpected(list.error());
    if (!list->is(Object::Kind::Array)) return std::unexpected(SigningError::malformed(list->begin, "/Kids is not an array"));
    // Count every node queued, not only those visited: many nodes sharing one large /Kids
    // array would otherwise queue without bound.
    queued += list->items.size();
    if (queued > kMaxPageTreeNodes) return std::unexpected(SigningError::limit("page tree nodes", kMaxPageTreeNodes));
    // The stack hands back the last node pushed, so children go on in reverse: for [4 7 9] object
    // 4 is on top and is visited first, with its whole subtree before 7.
    for (auto it = list->items.rbegin(); it != list->items.rend(); ++it) {
      if (!it->is(Object::Kind::Reference)) return std::unexpected(SigningError::malformed(it->begin, "an entry of /Kids is not a reference"));
      stack.emplace_back(static_cast<std::uint32_t>(it->integer), depth + 1);
    }
  }
  // Reached when the tree holds only nodes with empty /Kids arrays, which push nothing and let the
  // search move on to the next sibling.
  return std::unexpected(SigningError::unsupported("the document has no pages"));
}

}  // namespace tavorin::signing::pdf
