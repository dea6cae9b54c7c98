#include "tavorin/pdf/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <libdeflate.h>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/out_of_memory.h"

namespace tavorin::pdf {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
constexpr bool is_delimiter(char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}
// Whether a byte is a regular character, by the byte: asked twice for every token.
constexpr std::array<bool, 256> kRegular = [] {
  std::array<bool, 256> r{};
  for (int c = 0; c < 256; ++c) r[static_cast<std::size_t>(c)] = !is_white(static_cast<char>(c)) && !is_delimiter(static_cast<char>(c));
  return r;
}();
bool is_regular(char c) { return kRegular[static_cast<unsigned char>(c)]; }

void append_utf16(std::string& out, char32_t cp) {
  auto unit = [&](std::uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  if (cp >= 0x10000) {
    std::uint32_t v = static_cast<std::uint32_t>(cp) - 0x10000;
    unit(0xD800 + (v >> 10));
    unit(0xDC00 + (v & 0x3FF));
  } else {
    unit(static_cast<std::uint32_t>(cp));
  }
}

// Copies `n` <= 16 bytes with fixed-size moves, which compile to a load and a store each,
// where a call to memcpy would cost more than the copy for tokens this short.
void copy_short(char* to, const char* from, std::size_t n) {
  auto move = [&]<std::size_t kSize>(std::integral_constant<std::size_t, kSize>) {
    char head[kSize], tail[kSize];
    std::memcpy(head, from, kSize);
    std::memcpy(tail, from + n - kSize, kSize);
    std::memcpy(to, head, kSize);
    std::memcpy(to + n - kSize, tail, kSize);
  };
  if (n >= 8)
    move(std::integral_constant<std::size_t, 8>{});
  else if (n >= 4)
    move(std::integral_constant<std::size_t, 4>{});
  else if (n >= 2)
    move(std::integral_constant<std::size_t, 2>{});
  else
    to[0] = from[0];
}

// The most characters `fixed_chars` writes: a sign, 13 digits below 2^40 and a point.
constexpr std::size_t kFixedChars = 24;
constexpr std::uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
                                   10000000000, 100000000000, 1000000000000, 10000000000000};
// "00" to "99", two characters each.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of `whole` at `o`; past them.
char* whole_chars(std::uint64_t whole, char* o) {
  // Coordinates and sizes mostly have at most four digits before the point.
  if (whole < 100) {
    if (whole < 10) {
      *o = static_cast<char>('0' + whole);
      return o + 1;
    }
    std::memcpy(o, kPairs + 2 * whole, 2);
    return o + 2;
  }
  if (whole < 10000) {
    const std::uint64_t high = whole / 100, low = whole % 100;
    if (high < 10) {
      *o = static_cast<char>('0' + high);
      std::memcpy(o + 1, kPairs + 2 * low, 2);
      return o + 3;
    }
    std::memcpy(o, kPairs + 2 * high, 2);
    std::memcpy(o + 2, kPairs + 2 * low, 2);
    return o + 4;
  }
  // The digits are written two at a time from the right once their count is known.
  std::size_t length = 5;
  while (length < std::size(kTens) && whole >= kTens[length]) ++length;
  char* w = o + length;
  for (; whole >= 100; whole /= 100) {
    w -= 2;
    std::memcpy(w, kPairs + 2 * (whole % 100), 2);
  }
  if (whole >= 10)
    std::memcpy(w - 2, kPairs + 2 * whole, 2);
  else
    w[-1] = static_cast<char>('0' + whole);
  return o + length;
}

// `n` / 10^kDecimals in fixed notation into `out`, with trailing zeros of the fraction and
// a bare point dropped; the length written, at most kFixedChars. The divisions are by
// constants, so they compile to multiplications. The fraction's digits are all written,
// kDecimals + 1 bytes with the point, and the length keeps those that count.
template <int kDecimals>
std::size_t fixed_chars(std::int64_t n, char* out) {
  if (n == 0) {
    out[0] = '0';
    return 1;
  }
  constexpr std::uint64_t kScale = [] {
    std::uint64_t p = 1;
    for (int i = 0; i < kDecimals; ++i) p *= 10;
    return p;
  }();
  char* o = out;
  std::uint64_t m = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
  if (n < 0) *o++ = '-';
  const std::uint64_t whole = m / kScale;
  std::uint64_t frac = m % kScale;
  o = whole_chars(whole, o);
  if constexpr (kDecimals == 4) {
    // The common case, four decimals, as two pairs.
    if (frac != 0) {
      const std::uint64_t high = frac / 100, low = frac % 100;
      o[0] = '.';
      std::memcpy(o + 1, kPairs + 2 * high, 2);
      std::memcpy(o + 3, kPairs + 2 * low, 2);
      o += low != 0 ? (low % 10 != 0 ? 5 : 4) : (high % 10 != 0 ? 3 : 2);
    }
  } else if (frac != 0) {
    int digits = kDecimals;  // of the fraction, once its trailing zeros are dropped
    while (frac % 10 == 0) frac /= 10, --digits;
    *o++ = '.';
    int i = digits;
    for (; i >= 2; i -= 2) {
      std::memcpy(o + i - 2, kPairs + 2 * (frac % 100), 2);
      frac /= 100;
    }
    if (i != 0) o[0] = static_cast<char>('0' + frac);
    o += digits;
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t fixed_chars(std::int64_t n, int decimals, char* out) {
  switch (decimals) {
    case 0: return fixed_chars<0>(n, out);
    case 1: return fixed_chars<1>(n, out);
    case 2: return fixed_chars<2>(n, out);
    case 3: return fixed_chars<3>(n, out);
    case 4: return fixed_chars<4>(n, out);
    case 5: return fixed_chars<5>(n, out);
    case 6: return fixed_chars<6>(n, out);
    case 7: return fixed_chars<7>(n, out);
    case 8: return fixed_chars<8>(n, out);
    default: return fixed_chars<9>(n, out);
  }
}

// Most reals are scaled to whole numbers below 2^40 that lie well off a half: the nearest
// whole number is then the one exact decimal rounding gives (the product is off by at most
// 2^-13), and its digits can be written directly (`fixed_chars`) into `n`. The rest, and
// values that are not finite, go through `real_chars`.
bool scaled_exactly(double v, int decimals, std::int64_t& n) {
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  static constexpr double kFastLimit = 1099511627776.0;  // 2^40
  if (decimals < 0 || decimals > 9) return false;
  const double scaled = v * kPowers[decimals];
  // Not finite: the comparison fails.
  if (!(std::abs(scaled) < kFastLimit)) return false;
  // The floor, from the conversion toward zero: exact below 2^40, and without the call
  // std::floor costs where the processor has no rounding instruction.
  std::int64_t below = static_cast<std::int64_t>(scaled);
  if (static_cast<double>(below) > scaled) --below;
  const double part = scaled - static_cast<double>(below);  // exact, in [0, 1)
  if (!(std::abs(part - 0.5) > 1e-3)) return false;
  n = part < 0.5 ? below : below + 1;
  return true;
}

// `v` written as `format_real` gives it, into `buf`; the length written.
std::size_t real_chars(double v, int decimals, char (&buf)[400]) {
  if (std::int64_t n = 0; scaled_exactly(v, decimals, n)) return fixed_chars(n, decimals, buf);
  if (!std::isfinite(v)) {
    buf[0] = '0';
    return 1;
  }
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) {
    buf[0] = '0';
    return 1;
  }
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  if (s.find('.') != std::string_view::npos) {
    while (s.back() == '0') s.remove_suffix(1);
    if (s.back() == '.') s.remove_suffix(1);
  }
  if (s == "-0") {
    buf[0] = '0';
    return 1;
  }
  return s.size();
}

}  // namespace

std::string format_real(double v, int decimals) {
  char buf[400];
  return std::string(buf, real_chars(v, decimals, buf));
}

std::string utf16be_text(std::string_view utf8) {
  std::string out = "\xFE\xFF";
  out.reserve(2 + 2 * utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    std::size_t n = diagnostics::decode_utf8(utf8, i, cp);
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    append_utf16(out, cp);
    i += n;
  }
  return out;
}

struct Deflater::State {
  libdeflate_compressor* c = nullptr;
};

Deflater::Deflater(int level) : s_(std::make_unique<State>()) {
  // With the level within its range, only memory running out leaves no compressor; that
  // leaves the call (see out_of_memory.h).
  s_->c = libdeflate_alloc_compressor(std::clamp(level, 1, 12));
  if (s_->c == nullptr) out_of_memory();
}

Deflater::~Deflater() { libdeflate_free_compressor(s_->c); }

std::expected<void, std::string> Deflater::flate(std::string_view data, std::string& out) {
  if (s_->c == nullptr) return std::unexpected(std::string("the compressor could not be set up"));
  // The bound holds whatever the data, so the compression cannot run out of room. The
  // room is not cleared first: only the bytes written become resident, which for a large
  // image is far less than the bound.
  std::size_t n = 0;
  out.resize_and_overwrite(libdeflate_zlib_compress_bound(s_->c, data.size()), [&](char* room, std::size_t size) {
    n = libdeflate_zlib_compress(s_->c, data.data(), data.size(), room, size);
    return n;
  });
  if (n == 0) return std::unexpected(std::string("the compressed data did not fit its bound"));
  return {};
}

std::expected<std::string, std::string> flate(std::string_view data, int level) {
  Deflater d(level);
  std::string out;
  if (auto done = d.flate(data, out); !done) return std::unexpected(std::move(done.error()));
  return out;
}

// Direct-mapped by the value's bits: a page's rows repeat a few columns' x and each row's
// few y values, which a small table holds, and a value found there needs no scaling.
struct Writer::RealMemo {
  static constexpr int kBits = 8;
  static constexpr std::size_t kSlots = std::size_t{1} << kBits;
  // A NaN's bits: no value remembered has them.
  static constexpr std::uint64_t kEmpty = 0x7FF8'0000'DEAD'0001u;
  struct Slot {
    std::uint64_t bits = kEmpty;
    char chars[16];
    std::size_t length = 0;
  };
  std::array<Slot, kSlots> slots;
  static std::size_t slot(std::uint64_t bits) { return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> (64 - kBits)); }
};

Writer::Writer(std::uint64_t base) : base_(base) {}
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

void Writer::remember_reals() {
  if (!memo_) memo_ = std::make_unique<RealMemo>();
}

void Writer::remember_reals(Writer& other) {
  if (other.memo_) memo_ = std::move(other.memo_);
  remember_reals();
}

// `o` has room for kFixedChars bytes, more than the 16 a slot copies.
char* Writer::default_real(double v, std::int64_t n, char* o) {
  const std::size_t length = fixed_chars<kRealDecimals>(n, o);
  if (memo_) {
    RealMemo::Slot& s = memo_->slots[RealMemo::slot(std::bit_cast<std::uint64_t>(v))];
    s.bits = std::bit_cast<std::uint64_t>(v);
    s.length = length;
    std::memcpy(s.chars, o, sizeof s.chars);
  }
  return o + length;
}

// Inlined where operands are written: most values are found in the memo, and a call would
// cost as much as the copy.
[[gnu::always_inline]] inline char* Writer::direct_real(double v, char* o) {
  if (memo_) {
    const RealMemo::Slot& s = memo_->slots[RealMemo::slot(std::bit_cast<std::uint64_t>(v))];
    if (s.bits == std::bit_cast<std::uint64_t>(v)) {
      std::memcpy(o, s.chars, sizeof s.chars);
      return o + s.length;
    }
  }
  return scaled_real(v, o);
}

char* Writer::scaled_real(double v, char* o) {
  std::int64_t n = 0;
  if (!scaled_exactly(v, kRealDecimals, n)) return nullptr;
  return default_real(v, n, o);
}

void Writer::token(const char* chars, std::size_t n) {
  const std::size_t at = out_.size();
  const std::size_t space = at != 0 && is_regular(out_.back()) && is_regular(chars[0]) ? 1 : 0;
  const std::size_t end = at + space + n;
  out_.resize_and_overwrite(end, [&](char* p, std::size_t) {
    p[at] = ' ';  // overwritten by the token when no space is needed
    if (n <= 16)
      copy_short(p + at + space, chars, n);
    else
      std::memcpy(p + at + space, chars, n);
    return end;
  });
}

Writer& Writer::name(std::string_view name) {
  out_ += '/';
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7E || c == '#' || is_delimiter(c)) {
      out_ += '#';
      out_ += kHexDigits[u >> 4];
      out_ += kHexDigits[u & 0xF];
    } else {
      out_ += c;
    }
  }
  return *this;
}

Writer& Writer::integer(std::int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  token(buf, static_cast<std::size_t>(end - buf));
  return *this;
}

Writer& Writer::real(double v, int decimals) {
  // Written straight into the output: a real starts with a digit or a minus sign, both
  // regular characters.
  if (std::int64_t n = 0; scaled_exactly(v, decimals, n)) {
    const std::size_t at = out_.size();
    const std::size_t space = at != 0 && is_regular(out_.back()) ? 1 : 0;
    out_.resize_and_overwrite(at + space + kFixedChars, [&](char* p, std::size_t) {
      p[at] = ' ';  // overwritten by the number when no space is needed
      return at + space + fixed_chars(n, decimals, p + at + space);
    });
    return *this;
  }
  char buf[400];
  token(buf, real_chars(v, decimals, buf));
  return *this;
}

Writer& Writer::reals(std::initializer_list<double> values, int decimals) {
  std::int64_t scaled[8];
  const std::size_t count = values.size();
  bool fast = count <= std::size(scaled);
  for (std::size_t i = 0; fast && i < count; ++i) fast = scaled_exactly(values.begin()[i], decimals, scaled[i]);
  if (!fast) {
    for (double v : values) real(v, decimals);
    return *this;
  }
  // One reservation for all of them; after the first, each follows a digit.
  const std::size_t at = out_.size();
  const bool space = at != 0 && is_regular(out_.back());
  out_.resize_and_overwrite(at + count * (kFixedChars + 1), [&](char* p, std::size_t) {
    char* o = p + at;
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0 || space) *o++ = ' ';
      o = decimals == kRealDecimals ? default_real(values.begin()[i], scaled[i], o) : o + fixed_chars(scaled[i], decimals, o);
    }
    return static_cast<std::size_t>(o - p);
  });
  return *this;
}

Writer& Writer::operation(std::initializer_list<double> values, std::string_view op, int decimals) {
  std::int64_t scaled[8];
  const std::size_t count = values.size();
  bool fast = count != 0 && count <= std::size(scaled) && !op.empty() && op.size() <= 16;
  for (std::size_t i = 0; fast && i < count; ++i) fast = scaled_exactly(values.begin()[i], decimals, scaled[i]);
  if (!fast) return reals(values, decimals).op(op);
  // As `reals` and `op` write them, in one reservation: the operator follows a digit.
  const std::size_t at = out_.size();
  const bool space = at != 0 && is_regular(out_.back());
  const bool op_space = is_regular(op[0]);
  out_.resize_and_overwrite(at + count * (kFixedChars + 1) + 1 + op.size(), [&](char* p, std::size_t) {
    char* o = p + at;
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0 || space) *o++ = ' ';
      o = decimals == kRealDecimals ? default_real(values.begin()[i], scaled[i], o) : o + fixed_chars(scaled[i], decimals, o);
    }
    *o = ' ';  // overwritten by the operator when it needs no space
    o += op_space ? 1 : 0;
    copy_short(o, op.data(), op.size());
    return static_cast<std::size_t>(o + op.size() - p);
  });
  return *this;
}

Writer& Writer::operation(std::string_view lead, std::initializer_list<double> values, std::string_view op,
                          std::string_view tail) {
  const std::size_t count = values.size();
  bool fast = !lead.empty() && lead.size() <= 16 && is_regular(lead.back()) && count != 0 && count <= 8 && !op.empty() &&
              op.size() <= 16;
  if (fast) {
    // Written in one pass; a value that must be written the long way takes back what was
    // written, and the whole operation goes the long way.
    const std::size_t at = out_.size();
    const bool space = at != 0 && is_regular(out_.back()) && is_regular(lead[0]);
    const bool op_space = is_regular(op[0]);
    out_.resize_and_overwrite(at + 1 + lead.size() + count * (kFixedChars + 1) + 1 + op.size() + tail.size(), [&](char* p, std::size_t) {
      char* o = p + at;
      *o = ' ';  // overwritten by the lead when it needs no space
      o += space ? 1 : 0;
      copy_short(o, lead.data(), lead.size());
      o += lead.size();
      // The lead ends with a regular character, as every number starts with one.
      for (double v : values) {
        *o++ = ' ';
        o = direct_real(v, o);
        if (o == nullptr) {
          fast = false;
          return at;
        }
      }
      *o = ' ';
      o += op_space ? 1 : 0;
      copy_short(o, op.data(), op.size());
      o += op.size();
      if (!tail.empty()) std::memcpy(o, tail.data(), tail.size());
      return static_cast<std::size_t>(o + tail.size() - p);
    });
  }
  if (!fast) this->op(lead).operation(values, op).raw(tail);
  return *this;
}

Writer& Writer::point_operations(std::span<const double> xy, std::string_view ops) {
  constexpr std::size_t kMost = 16;  // operations at a time
  for (std::size_t from = 0; from < ops.size(); from += kMost) {
    const std::size_t count = std::min(kMost, ops.size() - from);
    const double* values = xy.data() + 2 * from;
    bool fast = true;
    for (std::size_t i = 0; i < count; ++i) fast &= is_regular(ops[from + i]);
    if (fast) {
      // Written in one pass, as `operation` does.
      const std::size_t at = out_.size();
      const bool space = at != 0 && is_regular(out_.back());
      out_.resize_and_overwrite(at + count * (2 * (kFixedChars + 1) + 2), [&](char* p, std::size_t) {
        char* o = p + at;
        for (std::size_t i = 0; i < count; ++i) {
          if (i != 0 || space) *o++ = ' ';
          o = direct_real(values[2 * i], o);
          if (o == nullptr) break;
          *o++ = ' ';
          o = direct_real(values[2 * i + 1], o);
          if (o == nullptr) break;
          o[0] = ' ';
          o[1] = ops[from + i];
          o += 2;
        }
        if (o == nullptr) {
          fast = false;
          return at;
        }
        return static_cast<std::size_t>(o - p);
      });
    }
    if (!fast)
      for (std::size_t i = 0; i < count; ++i) operation({values[2 * i], values[2 * i + 1]}, ops.substr(from + i, 1));
  }
  return *this;
}

Writer& Writer::point_operations(std::string_view lead, std::span<const double> xy, std::string_view ops,
                                 std::string_view tail) {
  constexpr std::size_t kMost = 16;
  bool fast = !lead.empty() && is_regular(lead.back()) && !ops.empty() && ops.size() <= kMost && xy.size() >= 2 * ops.size();
  for (std::size_t i = 0; fast && i < ops.size(); ++i) fast = is_regular(ops[i]);
  if (fast) {
    // As `point_operations` writes the points, in one reservation with the lead and the tail.
    const std::size_t at = out_.size();
    const bool space = at != 0 && is_regular(out_.back()) && is_regular(lead[0]);
    out_.resize_and_overwrite(at + 1 + lead.size() + ops.size() * (2 * (kFixedChars + 1) + 2) + tail.size(), [&](char* p, std::size_t) {
      char* o = p + at;
      *o = ' ';  // overwritten by the lead when it needs no space
      o += space ? 1 : 0;
      std::memcpy(o, lead.data(), lead.size());
      o += lead.size();
      // The lead ends with a regular character, as every number starts with one.
      for (std::size_t i = 0; i < ops.size(); ++i) {
        *o++ = ' ';
        o = direct_real(xy[2 * i], o);
        if (o == nullptr) break;
        *o++ = ' ';
        o = direct_real(xy[2 * i + 1], o);
        if (o == nullptr) break;
        o[0] = ' ';
        o[1] = ops[i];
        o += 2;
      }
      if (o == nullptr) {
        fast = false;
        return at;
      }
      if (!tail.empty()) std::memcpy(o, tail.data(), tail.size());
      return static_cast<std::size_t>(o + tail.size() - p);
    });
  }
  if (!fast) op(lead).point_operations(xy, ops).raw(tail);
  return *this;
}

Writer& Writer::boolean(bool v) { return op(v ? "true" : "false"); }

Writer& Writer::null() { return op("null"); }

Writer& Writer::literal(std::string_view bytes) {
  out_ += '(';
  for (char c : bytes) {
    switch (c) {
      case '(': case ')': case '\\': out_ += '\\'; out_ += c; break;
      case '\r': out_ += "\\r"; break;
      case '\n': out_ += "\\n"; break;
      default: out_ += c;
    }
  }
  out_ += ')';
  return *this;
}

Writer& Writer::hex(std::string_view bytes) {
  out_ += '<';
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    out_ += kHexDigits[u >> 4];
    out_ += kHexDigits[u & 0xF];
  }
  out_ += '>';
  return *this;
}

Writer& Writer::text(std::string_view utf8) { return hex(utf16be_text(utf8)); }

Writer& Writer::ref(Ref r) {
  integer(r.number);
  out_ += " 0 R";
  return *this;
}

Writer& Writer::op(std::string_view token) {
  if (!token.empty()) this->token(token.data(), token.size());
  return *this;
}

Writer& Writer::raw(std::string_view bytes) {
  out_ += bytes;
  return *this;
}

Writer& Writer::begin_array() {
  ++open_;
  return raw("[");
}
Writer& Writer::end_array() {
  --open_;
  return raw("]");
}
Writer& Writer::begin_dict() {
  ++open_;
  return raw("<<");
}
Writer& Writer::end_dict() {
  --open_;
  return raw(">>");
}

}  // namespace tavorin::pdf
