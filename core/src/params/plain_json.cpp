#include "tavorin/core/params/plain_json.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tavorin/core/yaml/document.h"
#include "tavorin/diagnostics/echo.h"
#include "tavorin/diagnostics/json_read.h"
#include "tavorin/diagnostics/reading.h"
#include "tavorin/diagnostics/utf8_runs.h"

namespace tavorin::core::params {
namespace {

// libyaml forgets that a flow key may be followed by ':' once the key lies more than
// 1,024 characters back or on an earlier line; a key that comes close is left to it.
constexpr std::size_t kKeyReach = 1000;

enum class Byte : std::uint8_t { Plain, Quote, Backslash, Refused, Wide, Three };

// How a string reads each byte. JSON refuses the controls below 0x20; libyaml refuses
// DEL in any text, which JSON allows.
constexpr std::array<Byte, 256> kString = [] {
  std::array<Byte, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c < 0x20 || c == 0x7F ? Byte::Refused : c >= 0x80 ? Byte::Wide : Byte::Plain;
  }
  // Leads of three-byte forms none of which libyaml refuses: E0 can start an overlong
  // form, E2 a line or paragraph separator, ED a surrogate, EF U+FEFF, U+FFFE or U+FFFF.
  for (int c = 0xE1; c <= 0xEE; ++c) t[c] = c == 0xE2 || c == 0xED ? Byte::Wide : Byte::Three;
  t['"'] = Byte::Quote;
  t['\\'] = Byte::Backslash;
  return t;
}();
static_assert(diagnostics::marks_three_byte_leads<0xE2, 0xEF>(kString, Byte::Three));

// Characters libyaml refuses or reads as line breaks inside a quoted scalar: the C1
// controls (NEL among them), the line and paragraph separators, the byte-order mark and
// the two noncharacters it does not take.
bool yaml_special(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE ||
         cp == 0xFFFF;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class PlainJson {
 public:
  explicit PlainJson(std::string_view text) : t_(text) {}

  std::optional<json::Value> run() {
    skip_outer_space();
    if (p_ >= t_.size() || (t_[p_] != '{' && t_[p_] != '[')) return std::nullopt;
    json::Value root;
    if (!open(root)) return std::nullopt;
    while (!stack_.empty()) {
      if (!step()) return std::nullopt;
    }
    skip_outer_space();
    if (p_ != t_.size()) return std::nullopt;
    return root;
  }

 private:
  struct Frame {
    json::Value* at;  // stable while the frame is open: its parent grows only after it closes
    bool object;
    bool fresh;       // no entry read yet
  };

  // Outside the root collection libyaml is in block context, where a tab may not stand
  // at the start of a line.
  void skip_outer_space() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }
  void skip_space() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }

  // The YAML layer charges every event with the flow collections open around it.
  bool charge() {
    work_ += stack_.size();
    return work_ <= yaml::kMaxFlowWork;
  }

  bool open(json::Value& slot) {
    if (!charge() || stack_.size() + 1 > yaml::kMaxDepth) return false;
    const bool object = t_[p_] == '{';
    if (object) {
      slot = json::Object();
    } else {
      slot = json::Array();
    }
    ++p_;
    stack_.push_back({&slot, object, true});
    return true;
  }

  // One entry of the innermost collection, or its end.
  bool step() {
    Frame& f = stack_.back();
    skip_space();
    if (p_ >= t_.size()) return false;
    const char close = f.object ? '}' : ']';
    if (t_[p_] == close && f.fresh) return shut();
    if (!f.fresh) {
      if (t_[p_] == close) return shut();
      if (t_[p_] != ',') return false;
      ++p_;
      skip_space();
      if (p_ >= t_.size()) return false;
    }
    f.fresh = false;
    json::Value* slot = nullptr;
    if (f.object) {
      if (t_[p_] != '"') return false;
      const std::size_t key_at = p_;
      std::string_view raw;
      bool escaped = false;
      if (!scan_string(raw, escaped)) return false;
      const std::size_t after_key = p_;
      skip_space();
      if (p_ >= t_.size() || t_[p_] != ':') return false;
      if (p_ - key_at > kKeyReach ||
          (p_ != after_key && t_.substr(after_key, p_ - after_key).find_first_of("\r\n") != std::string_view::npos)) {
        return false;
      }
      ++p_;
      // The member is made with its key in place, then placed in one search of the object
      // (a key given twice sends the whole text to the YAML route anyway).
      json::Object& object = *f.at->as_object();
      auto [it, fresh] = escaped ? object.emplace(json::unescape_checked(raw), json::Value())
                                 : object.emplace(std::piecewise_construct, std::forward_as_tuple(raw),
                                                  std::forward_as_tuple());
      if (!fresh) return false;  // refused by the YAML route, with its message
      slot = &it->second;
    } else {
      slot = &f.at->as_array()->emplace_back();
    }
    skip_space();
    if (p_ >= t_.size()) return false;
    if (t_[p_] == '{' || t_[p_] == '[') return open(*slot);
    return charge() && scalar(*slot);
  }

  bool shut() {
    if (!charge()) return false;
    ++p_;
    stack_.pop_back();
    return true;
  }

  // What may follow a plain scalar in a flow collection here.
  bool delimited() const {
    if (p_ >= t_.size()) return false;
    const char c = t_[p_];
    return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }

  bool scalar(json::Value& out) {
    const char c = t_[p_];
    if (c == '"') return string(out.v.emplace<std::string>());
    const std::size_t start = p_;
    if (c == 't' || c == 'f' || c == 'n') {
      while (p_ < t_.size() && t_[p_] >= 'a' && t_[p_] <= 'z') ++p_;
      const std::string_view word = t_.substr(start, p_ - start);
      if (!delimited()) return false;
      if (word == "true") out = json::Value(true);
      else if (word == "false") out = json::Value(false);
      else if (word == "null") out = json::Value();
      else return false;
      return true;
    }
    std::uint64_t magnitude = 0;
    std::size_t digits = 0;
    bool integral = false;
    if (!number(magnitude, digits, integral)) return false;
    const std::string_view text = t_.substr(start, p_ - start);
    if (integral && digits <= 19) {
      // -?(0|[1-9][0-9]*) of at most 19 digits, which cannot overflow 64 bits: typed here
      // as the YAML layer types a plain decimal integer, -0 as the unsigned 0.
      if (text[0] != '-' || magnitude == 0) {
        out.v = magnitude;
        return true;
      }
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (magnitude > kMinMagnitude) return false;
      out.v = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
      return true;
    }
    // Any other number's text is typed as the YAML layer types a plain scalar; what it
    // refuses (out of range) or the guard after it refuses (an overflow to infinity) goes
    // back to it.
    const yaml::Scalar s = yaml::classify_plain(text);
    if (s.out_of_range) return false;
    switch (s.kind) {
      case yaml::Kind::UInt: out.v = s.v.u; return true;
      case yaml::Kind::Int: out.v = s.v.i; return true;
      case yaml::Kind::Float:
        if (!std::isfinite(s.v.f)) return false;
        out.v = s.v.f;
        return true;
      default: return false;
    }
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, then a delimiter: `digits` of the
  // integer part with their value in `magnitude` (modulo 2^64), `integral` when neither
  // fraction nor exponent follows.
  bool number(std::uint64_t& magnitude, std::size_t& digits, bool& integral) {
    const char* s = t_.data();
    const std::size_t n = t_.size();
    std::size_t i = p_;
    auto skip_digits = [&] {
      const std::size_t from = i;
      while (i < n && is_digit(s[i])) ++i;
      return i > from;
    };
    if (i < n && s[i] == '-') ++i;
    if (i >= n) return false;
    const std::size_t first = i;
    if (s[i] == '0') {
      ++i;
    } else {
      while (i < n && is_digit(s[i])) magnitude = magnitude * 10 + static_cast<std::uint64_t>(s[i++] - '0');
      if (i == first) return false;
    }
    digits = i - first;
    integral = true;
    if (i < n && s[i] == '.') {
      integral = false;
      ++i;
      if (!skip_digits()) return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
      integral = false;
      ++i;
      if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
      if (!skip_digits()) return false;
    }
    p_ = i;
    return delimited();
  }

  // A string at its opening quote, as libyaml reads the same double-quoted scalar: its
  // text made at once, in place.
  bool string(std::string& out) {
    std::string_view raw;
    bool escaped = false;
    if (!scan_string(raw, escaped)) return false;
    if (escaped) {
      out = json::unescape_checked(raw);
    } else {
      out.assign(raw);
    }
    return true;
  }

  // Checks the whole of a string at its opening quote and leaves `p_` past its closing
  // one: `raw` the text between them, `escaped` when it holds an escape.
  bool scan_string(std::string_view& raw, bool& escaped) {
    const std::size_t n = t_.size();
    const auto* u = reinterpret_cast<const unsigned char*>(t_.data());
    const std::size_t start = p_ + 1;
    std::size_t i = start;
    escaped = false;
    while (true) {
      if (i >= n) return false;
      switch (kString[u[i]]) {
        case Byte::Plain: ++i; continue;
        case Byte::Three:
          // Two continuation bytes after these leads always make a character libyaml
          // takes as it is.
          if (const std::size_t past = diagnostics::past_three_byte_pairs<0xE2, 0xEF>(u, i, n, kString, Byte::Three);
              past != i) {
            i = past;
            continue;
          }
          if (n - i >= 3 && (u[i + 1] & 0xC0) == 0x80 && (u[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
          }
          [[fallthrough]];
        case Byte::Wide: {
          char32_t cp = 0;
          const std::size_t len = diagnostics::decode_utf8(t_, i, cp);
          if (len == 0 || yaml_special(cp)) return false;
          i += len;
          continue;
        }
        case Byte::Refused: return false;
        case Byte::Quote: break;
        case Byte::Backslash: {
          escaped = true;
          if (++i >= n) return false;
          if (diagnostics::reading::json_escape(static_cast<char>(u[i++])) >= 0) continue;
          if (u[i - 1] != 'u' || n - i < 4) return false;
          char32_t cp = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = diagnostics::reading::hex_value(u[i++]);
            if (h < 0) return false;
            cp = (cp << 4) | static_cast<char32_t>(h);
          }
          // libyaml refuses every surrogate escape, a pair included.
          if (cp >= 0xD800 && cp <= 0xDFFF) return false;
          continue;
        }
      }
      break;
    }
    p_ = i + 1;
    raw = t_.substr(start, i - start);
    return true;
  }

  std::string_view t_;
  std::size_t p_ = 0;
  std::vector<Frame> stack_;
  std::uint64_t work_ = 0;
};

}  // namespace

std::optional<json::Value> read_plain_json(std::string_view text) { return PlainJson(text).run(); }

}  // namespace tavorin::core::params
