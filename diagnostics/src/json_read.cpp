/*
 * Reads JSON text strictly, either whole into a Value or piece by piece through Reader. Reader
 * keeps a position, a nesting depth and, for each open container, its opening bracket and whether
 * an entry has been asked for yet. A caller opens a container, then alternates next_element or
 * next_key with reading or skipping one value until the container reports its end, which also
 * closes it. read() does this recursively and then demands that only whitespace is left. Failures
 * carry a message and a line and column worked out only then.
 */
#include "tavorin/diagnostics/json_read.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/diagnostics/reading.h"
#include "tavorin/diagnostics/utf8_runs.h"

namespace tavorin::json {
namespace {

namespace reading = diagnostics::reading;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How a string's run of characters takes each byte: copied as it is (ASCII), the end of
// the run (a quote, a backslash or a control), the lead of a three-byte form whose two
// continuation bytes alone make it valid, or a character to decode.
enum : std::uint8_t { kDecode, kPlain, kStop, kThree };
// Entries not set here stay zero, which is kDecode: the bytes 0x80 to 0xE0, 0xED, and 0xF0 upwards
// go to the full decoder, which also refuses those that cannot begin a character.
constexpr std::array<std::uint8_t, 256> kRunByte = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x80; ++c) t[c] = c < 0x20 || c == '"' || c == '\\' ? kStop : kPlain;
  for (int c = 0xE1; c <= 0xEF; ++c) t[c] = c == 0xED ? kDecode : kThree;
  return t;
}();
static_assert(diagnostics::marks_three_byte_leads(kRunByte, kThree));

// The four hexadecimal digits at `p`, known to be digits.
char32_t hex4_at(const char* p) {
  char32_t v = 0;
  for (int k = 0; k < 4; ++k) v = (v << 4) | static_cast<char32_t>(reading::hex_value(static_cast<unsigned char>(p[k])));
  return v;
}

// Writes at w and returns the position after the last byte. The caller must have room for up to
// four bytes.
char* put_utf8(char* w, char32_t cp) {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

}  // namespace

// Turns the escapes of a string body into characters. `raw` must be a body that string_token has
// checked, without its quotes: escapes are read here with no test for the end or for bad digits.
std::string unescape_checked(std::string_view raw) {
  std::string out;
  out.resize(raw.size());
  char* w = out.data();
  const char* r = raw.data();
  const char* const end = r + raw.size();
  while (r < end) {
    const char* stop = nullptr;
    if constexpr (std::endian::native == std::endian::little) {
      // Where escapes stand a few characters apart (JSON held in a string) a run is
      // copied eight bytes at a time while its end is looked for; the output never runs
      // ahead of the input, so eight bytes written stay within it. Only a run longer than
      // two words is searched and copied whole.
      for (int words = 0; words < 2 && end - r >= 8; ++words) {
        std::uint64_t x;
        std::memcpy(&x, r, 8);
        std::memcpy(w, &x, 8);
        const std::uint64_t y = x ^ 0x5C5C5C5C5C5C5C5C;  // a backslash is a zero byte
        // Sets the high bit of each zero byte. A borrow can mark bytes above a true zero wrongly,
        // but not below it, so the lowest mark is reliable; in little-endian order that is the
        // earliest byte in the text.
        const std::uint64_t zero = (y - 0x0101010101010101) & ~y & 0x8080808080808080;
        if (zero) {
          // A backslash in byte 2 sets bit 23, and 23 / 8 gives 2. All eight bytes were written,
          // but w moves on by k only, so what follows overwrites the rest.
          const auto k = static_cast<std::size_t>(std::countr_zero(zero) / 8);  // the first is exact
          stop = r + k;
          w += k;
          break;
        }
        r += 8;
        w += 8;
      }
    }
    if (!stop) {
      const void* b = std::memchr(r, '\\', static_cast<std::size_t>(end - r));
      stop = b ? static_cast<const char*>(b) : end;
      std::memcpy(w, r, static_cast<std::size_t>(stop - r));
      w += stop - r;
    }
    if (stop == end) break;
    const char e = stop[1];
    r = stop + 2;
    if (const int plain = reading::json_escape(e); plain >= 0) {
      *w++ = static_cast<char>(plain);
      continue;
    }
    char32_t cp = hex4_at(r);  // 'u', the only other escape a checked body holds
    r += 4;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4_at(r + 2) - 0xDC00);
      r += 6;
    }
    w = put_utf8(w, cp);
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

std::string ReadError::display() const {
  return message + " at line " + std::to_string(mark.line) + " column " + std::to_string(mark.column);
}

// Names a value for a message about a wrong type. Scalars show their value; arrays and objects
// show only their kind, so the text does not grow with their contents.
std::string unexpected_text(const Value& value) {
  struct Namer {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return reading::boolean_value(b); }
    std::string operator()(std::uint64_t u) const { return reading::integer_value(u); }
    std::string operator()(std::int64_t i) const { return reading::integer_value(i); }
    std::string operator()(double d) const { return reading::float_value(d); }
    std::string operator()(const std::string& s) const {
      std::string out = "string ";
      write_string(out, diagnostics::Echo::inline_(s).str());
      return out;
    }
    std::string operator()(const Array&) const { return std::string(reading::kSequence); }
    std::string operator()(const Object&) const { return std::string(reading::kMap); }
  };
  return std::visit(Namer{}, value.v);
}

// Scans from the start of the text, a cost paid only when an error is made. Continuation bytes are
// not counted, so columns are characters and not bytes.
Mark Reader::mark_at(std::size_t offset) const {
  Mark m;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++m.line;
      line_start = i + 1;
    }
  }
  for (std::size_t i = line_start; i < offset && i < text_.size(); ++i) {
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++m.column;
  }
  return m;
}

ReadError Reader::error(std::string message) const { return {std::move(message), mark_at(pos_)}; }

// Marks the position just past the offending character, so that the column counts it, where
// error() marks pos_ as it stands. At the end of the text there is nothing to step over.
ReadError Reader::peek_error(std::string message) {
  skip_ws();
  return {std::move(message), mark_at(pos_ < text_.size() ? pos_ + 1 : pos_)};
}

void Reader::skip_ws() {
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

std::optional<char> Reader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return std::nullopt;
  return text_[pos_];
}

// Does not look at what follows the word: in `nullx` the null is accepted, and the x is refused by
// whatever step reads next.
std::expected<Value, ReadError> Reader::literal(std::string_view word, Value value) {
  for (char c : word) {
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    if (text_[pos_] != c) return std::unexpected(peek_error("expected ident"));
    ++pos_;
  }
  return value;
}

// Reads any value but a container. A bracket or brace ends in "expected value" here, so callers
// look at peek() first and open containers themselves.
std::expected<Value, ReadError> Reader::scalar() {
  auto c = peek();
  if (!c) return std::unexpected(error("EOF while parsing a value"));
  switch (*c) {
    case 'n': return literal("null", Value(nullptr));
    case 't': return literal("true", Value(true));
    case 'f': return literal("false", Value(false));
    case '"': {
      auto s = string_token();
      if (!s) return std::unexpected(std::move(s).error());
      return Value(std::move(*s));
    }
    default:
      if (*c == '-' || is_digit(*c)) return number_token();
      return std::unexpected(peek_error("expected value"));
  }
}

std::expected<std::string, ReadError> Reader::string_token() {
  // The scan checks the whole token and finds its closing quote; only then is the text
  // copied, at once when it holds no escape, else into room of its raw length (no escape
  // is shorter than what it stands for), where nothing can fail any more.
  const std::size_t start = ++pos_;  // past the opening quote
  const std::size_t n = text_.size();
  const auto* u = reinterpret_cast<const unsigned char*>(text_.data());
  std::size_t i = start;
  bool escaped = false;
  // Moves pos_ to the fault before the error is made, since the mark is taken from pos_. Most
  // callers pass the position just past the bad byte.
  auto fail = [&](std::size_t at, const char* message) {
    pos_ = at;
    return std::unexpected(error(message));
  };
  // The value of four hexadecimal digits from `i` on, or -1 at a fault, `i` left
  // where the reading stopped.
  auto hex4 = [&](char32_t& v) -> const char* {
    // Null means success, with the number in v; anything else is the message to fail with.
    v = 0;
    for (int k = 0; k < 4; ++k) {
      if (i >= n) return "EOF while parsing a string";
      const int h = reading::hex_value(u[i++]);
      if (h < 0) return "invalid escape";
      v = (v << 4) | static_cast<char32_t>(h);
    }
    return nullptr;
  };
  for (;;) {
    // The run of characters up to the next quote, escape or control, checking the
    // UTF-8 of its wide characters on the way. Most wide text is in three-byte forms,
    // which need no decoding: past the leads E0 (overlong forms) and ED (surrogates),
    // any two continuation bytes make one.
    while (i < n) {
      const std::uint8_t k = kRunByte[u[i]];
      if (k == kPlain) {
        ++i;
        continue;
      }
      if (k == kStop) break;
      if (k == kThree) {
        // Takes as many three-byte characters at once as the helper accepts. If it does not
        // advance, the test below tries a single one.
        if (const std::size_t past = diagnostics::past_three_byte_pairs(u, i, n, kRunByte, kThree); past != i) {
          i = past;
          continue;
        }
        // The length test comes first, as it guards the two reads after it.
        if (n - i >= 3 && (u[i + 1] & 0xC0) == 0x80 && (u[i + 2] & 0xC0) == 0x80) {
          i += 3;
          continue;
        }
      }
      char32_t cp;
      // Reached by the bytes marked for decoding and by three-byte leads whose continuation bytes
      // failed the test above, which are refused here.
      const std::size_t len = diagnostics::decode_utf8(text_, i, cp);
      if (len == 0) return fail(i + 1, "invalid unicode code point");
      i += len;
    }
    if (i >= n) return fail(n, "EOF while parsing a string");
    // The run ended on a quote, a control or a backslash. With the first two dealt with, what
    // remains is an escape.
    if (u[i] == '"') break;
    if (u[i] < 0x20) return fail(i + 1, "control character (\\u0000-\\u001F) found while parsing a string");
    escaped = true;
    if (++i >= n) return fail(n, "EOF while parsing a string");  // past the backslash
    const char e = static_cast<char>(u[i++]);
    if (reading::json_escape(e) >= 0) continue;
    if (e != 'u') return fail(i, "invalid escape");
    char32_t cp = 0;
    if (const char* m = hex4(cp)) return fail(i, m);
    // A trailing surrogate is valid only right after a leading one, and that case is consumed
    // below.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(i, "invalid unicode code point");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= n || u[i] != '\\' || u[i + 1] != 'u') return fail(i, "unexpected end of hex escape");
      i += 2;
      char32_t low = 0;
      if (const char* m = hex4(low)) return fail(i, m);
      if (low < 0xDC00 || low > 0xDFFF) return fail(i, "lone leading surrogate in hex escape");
    }
  }
  pos_ = i + 1;
  const std::string_view raw = text_.substr(start, i - start);
  if (!escaped) return std::string(raw);
  return unescape_checked(raw);
}

// Reads a number and picks its type: unsigned for whole numbers from zero up, signed for negative
// ones, double for anything with a fraction or exponent or too large for 64 bits. pos_ must be at
// a minus sign or a digit.
std::expected<Value, ReadError> Reader::number_token() {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  auto at_end = [&] { return pos_ >= text_.size(); };
  if (at_end()) return std::unexpected(error("EOF while parsing a value"));
  std::uint64_t magnitude = 0;
  bool overflow = false;
  // A leading zero must stand alone: 0 and 0.5 pass, 01 does not.
  if (text_[pos_] == '0') {
    ++pos_;
    if (!at_end() && is_digit(text_[pos_])) return std::unexpected(peek_error("invalid number"));
  } else if (is_digit(text_[pos_])) {
    while (!at_end() && is_digit(text_[pos_])) {
      auto d = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tests magnitude * 10 + d against the maximum without computing it. At 1844674407370955161
      // a further 5 still fits and a 6 does not. After an overflow the digits are still consumed,
      // because the double is parsed from the whole token.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
      if (!overflow) magnitude = magnitude * 10 + d;
      ++pos_;
    }
  } else {
    return std::unexpected(peek_error("invalid number"));
  }
  bool is_float = false;
  if (!at_end() && text_[pos_] == '.') {
    ++pos_;
    is_float = true;
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    if (!is_digit(text_[pos_])) return std::unexpected(peek_error("invalid number"));
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }
  if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    is_float = true;
    if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (at_end()) return std::unexpected(error("EOF while parsing a value"));
    if (!is_digit(text_[pos_])) return std::unexpected(peek_error("invalid number"));
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }
  if (!is_float && !overflow) {
    if (!negative) return Value(magnitude);
    // An integer cannot hold negative zero, so -0 becomes a double to keep its sign.
    if (magnitude == 0) return Value(-0.0);
    // Allows one more than the largest positive value, because -9223372036854775808 fits.
    // Subtracting from an unsigned zero wraps to the right bit pattern, where negating a signed
    // number could overflow.
    if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
      return Value(static_cast<std::int64_t>(0 - magnitude));
    }
  }
  std::string_view token = text_.substr(start, pos_ - start);
  double d = 0;
  auto res = std::from_chars(token.data(), token.data() + token.size(), d);
  if (res.ec == std::errc::result_out_of_range) {
    // Out of range one way or the other: find the decimal exponent of the first
    // significant digit to tell overflow (refused) from underflow (zero).
    std::string_view digits = token.substr(negative ? 1 : 0);
    std::size_t epos = digits.find_first_of("eE");
    std::string_view mant = digits.substr(0, epos);
    std::int64_t exp10 = 0;
    if (epos != std::string_view::npos) {
      std::string_view e = digits.substr(epos + 1);
      bool eneg = !e.empty() && e[0] == '-';
      if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
      for (char c : e) {
        // Growth stops once the exponent has nine digits, so a very long exponent cannot overflow
        // and still has the right sign and a decisive size.
        if (exp10 < 100000000) exp10 = exp10 * 10 + (c - '0');
      }
      if (eneg) exp10 = -exp10;
    }
    std::size_t point = mant.find('.');
    std::size_t int_len = point == std::string_view::npos ? mant.size() : point;
    std::int64_t lead = 0;
    for (std::size_t i = 0; i < mant.size(); ++i) {
      if (mant[i] == '.') continue;
      if (mant[i] != '0') {
        // Places the first significant digit relative to the point: 3 for 123, -2 for 0.001.
        // Behind the point, i - 1 leaves the point itself out of the count.
        lead = static_cast<std::int64_t>(int_len) - static_cast<std::int64_t>(i < int_len ? i : i - 1);
        break;
      }
    }
    // The value is below 10^(exp10 + lead) and at least a tenth of it. 1e400 gives 401 and is
    // refused; 1e-400 gives -399 and becomes zero with its sign kept.
    if (exp10 + lead > 0) return std::unexpected(error("number out of range"));
    return Value(negative ? -0.0 : 0.0);
  }
  if (res.ec != std::errc()) return std::unexpected(error("invalid number"));
  return Value(d);
}

std::expected<void, ReadError> Reader::enter(char open) {
  skip_ws();
  if (pos_ >= text_.size() || text_[pos_] != open) {
    return std::unexpected(peek_error(open == '[' ? "expected `[`" : "expected `{`"));
  }
  // Must come before the writes below, which use the depth as an index. It also bounds the
  // recursion of read_value.
  if (depth_ >= kMaxDepth) return std::unexpected(peek_error("recursion limit exceeded"));
  ++pos_;
  ++depth_;
  // Tells the next call of next_element or next_key that no comma is due yet.
  fresh_[depth_] = true;
  opener_[depth_] = open;
  return {};
}

std::expected<void, ReadError> Reader::begin_array() { return enter('['); }
std::expected<void, ReadError> Reader::begin_object() { return enter('{'); }

// True leaves the reader before an element, which the caller must read or skip before calling
// again. False means the array is closed and the depth is back at its parent's.
std::expected<bool, ReadError> Reader::next_element() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a list"));
  const bool first = fresh_[depth_];
  fresh_[depth_] = false;
  if (text_[pos_] == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  // Before the first element a comma is not consumed: in `[,1]` it is left for the value reader,
  // which refuses it.
  if (!first) {
    if (text_[pos_] != ',') return std::unexpected(peek_error("expected `,` or `]`"));
    ++pos_;
    skip_ws();
    if (pos_ < text_.size() && text_[pos_] == ']') return std::unexpected(peek_error("trailing comma"));
  }
  return true;
}

// The counterpart of next_element for objects. It consumes the key and its colon, leaving the
// reader before the value; an empty optional means the object is closed. Repeated keys are not
// noticed here, as no earlier key is kept.
std::expected<std::optional<std::string>, ReadError> Reader::next_key() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing an object"));
  const bool first = fresh_[depth_];
  fresh_[depth_] = false;
  if (text_[pos_] == '}') {
    ++pos_;
    --depth_;
    return std::optional<std::string>();
  }
  if (!first) {
    if (text_[pos_] != ',') return std::unexpected(peek_error("expected `,` or `}`"));
    ++pos_;
    skip_ws();
    if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    if (text_[pos_] == '}') return std::unexpected(peek_error("trailing comma"));
  }
  if (text_[pos_] != '"') return std::unexpected(peek_error("key must be a string"));
  auto key = string_token();
  if (!key) return std::unexpected(std::move(key).error());
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(error("EOF while parsing an object"));
  if (text_[pos_] != ':') return std::unexpected(peek_error("expected `:`"));
  ++pos_;
  return std::optional<std::string>(std::move(*key));
}

// Passes over one value of any kind, checking its syntax as it goes. Repeated keys inside it are
// not refused, as they are by read_value.
std::expected<void, ReadError> Reader::skip_value() {
  // Iterative: nesting is bounded by the depth limit, not by the call stack.
  const std::size_t base = depth_;
  bool want_value = true;
  while (true) {
    if (want_value) {
      auto c = peek();
      if (c && (*c == '[' || *c == '{')) {
        auto r = *c == '[' ? begin_array() : begin_object();
        if (!r) return r;
      } else {
        auto v = scalar();
        if (!v) return std::unexpected(std::move(v).error());
        // No container was opened, so this scalar was the whole value.
        if (depth_ == base) return {};
      }
    }
    // Inside a container: move to its next entry, or close it.
    bool more = false;
    // Closing a container lowers depth_, so this entry then names the parent and the loop carries
    // on there.
    if (opener_[depth_] == '[') {
      auto m = next_element();
      if (!m) return std::unexpected(std::move(m).error());
      more = *m;
    } else {
      auto k = next_key();
      if (!k) return std::unexpected(std::move(k).error());
      more = k->has_value();
    }
    // In `[1,{"a":2}]` from depth 0, the brace closes to depth 1 and the loop asks the array for
    // its next element; the bracket closes to depth 0 and ends the skip.
    if (!more && depth_ == base) return {};
    want_value = more;
  }
}

std::expected<void, ReadError> Reader::end() {
  skip_ws();
  if (pos_ < text_.size()) return std::unexpected(peek_error("trailing characters"));
  return {};
}

namespace {

// Builds a value recursively. An empty text has nothing to peek at and falls through to scalar(),
// which reports the end.
std::expected<Value, ReadError> read_value(Reader& r) {
  auto c = r.peek();
  if (c && *c == '[') {
    if (auto b = r.begin_array(); !b) return std::unexpected(std::move(b).error());
    Array a;
    while (true) {
      auto more = r.next_element();
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) break;
      auto v = read_value(r);  // depth bounded by kMaxDepth through begin_array
      if (!v) return v;
      a.push_back(std::move(*v));
    }
    return Value(std::move(a));
  }
  if (c && *c == '{') {
    if (auto b = r.begin_object(); !b) return std::unexpected(std::move(b).error());
    Object o;
    while (true) {
      auto key = r.next_key();
      if (!key) return std::unexpected(std::move(key).error());
      if (!*key) break;
      // Asked before the value is read, so the error marks the place just after the repeated key's
      // colon.
      if (o.contains(**key)) {
        return std::unexpected(r.error("duplicate key `" + diagnostics::Echo::inline_(**key).str() + "`"));
      }
      auto v = read_value(r);
      if (!v) return v;
      o.emplace(std::move(**key), std::move(*v));
    }
    return Value(std::move(o));
  }
  return r.scalar();
}

}  // namespace

std::expected<Value, ReadError> read(std::string_view text) {
  Reader r(text);
  auto v = read_value(r);
  if (!v) return v;
  // Without this, text after a complete value, as in `1 2`, would go unnoticed.
  if (auto e = r.end(); !e) return std::unexpected(std::move(e).error());
  return v;
}

}  // namespace tavorin::json
