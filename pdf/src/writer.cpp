#include "tavorin/pdf/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <libdeflate.h>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/out_of_memory.h"

namespace tavorin::pdf {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_delimiter(char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}
bool is_regular(char c) { return !is_white(c) && !is_delimiter(c); }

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

// `v` written as `format_real` gives it, into `buf`; the length written.
std::size_t real_chars(double v, int decimals, char (&buf)[400]) {
  if (!std::isfinite(v)) {
    buf[0] = '0';
    return 1;
  }
  // Most reals are scaled to whole numbers below 2^40 that lie well off a half: the
  // nearest whole number is then the one exact decimal rounding gives (the product is
  // off by at most 2^-13), and its digits are written directly. The rest go through
  // to_chars.
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  static constexpr double kFastLimit = 1099511627776.0;  // 2^40
  if (decimals >= 0 && decimals <= 9) {
    const double scaled = v * kPowers[decimals];
    const double below = std::floor(scaled);
    if (std::abs(scaled) < kFastLimit && std::abs(scaled - below - 0.5) > 1e-3) {
      const auto n = static_cast<std::int64_t>(scaled - below < 0.5 ? below : below + 1);
      if (n == 0) {
        buf[0] = '0';
        return 1;
      }
      std::uint64_t m = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
      char digits[24];
      std::size_t count = 0;
      for (; m != 0; m /= 10) digits[count++] = static_cast<char>('0' + m % 10);  // lowest first
      const auto frac = static_cast<std::size_t>(decimals);
      std::size_t skip = 0;  // trailing zeros of the fraction
      while (skip < frac && (skip < count ? digits[skip] : '0') == '0') ++skip;
      std::size_t at = 0;
      if (n < 0) buf[at++] = '-';
      if (count <= frac) {
        buf[at++] = '0';
      } else {
        for (std::size_t i = count; i-- > frac;) buf[at++] = digits[i];
      }
      if (skip < frac) {
        buf[at++] = '.';
        for (std::size_t i = frac; i-- > skip;) buf[at++] = i < count ? digits[i] : '0';
      }
      return at;
    }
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

void Writer::separate(char first) {
  if (!out_.empty() && is_regular(out_.back()) && is_regular(first)) out_ += ' ';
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
  separate(buf[0]);
  out_.append(buf, end);
  return *this;
}

Writer& Writer::real(double v, int decimals) {
  char buf[400];
  return op(std::string_view(buf, real_chars(v, decimals, buf)));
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
  if (token.empty()) return *this;
  separate(token.front());
  out_ += token;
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
