#include "tavorin/core/params/plain_json.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tavorin/core/yaml/document.h"
#include "tavorin/diagnostics/echo.h"
#include "tavorin/diagnostics/reading.h"

namespace tavorin::core::params {
namespace {

// libyaml forgets that a flow key may be followed by ':' once the key lies more than
// 1,024 characters back or on an earlier line; a key that comes close is left to it.
constexpr std::size_t kKeyReach = 1000;

enum class Byte : std::uint8_t { Plain, Quote, Backslash, Refused, Wide };

// How a string reads each byte. JSON refuses the controls below 0x20; libyaml refuses
// DEL in any text, which JSON allows.
constexpr std::array<Byte, 256> kString = [] {
  std::array<Byte, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c < 0x20 || c == 0x7F ? Byte::Refused : c >= 0x80 ? Byte::Wide : Byte::Plain;
  }
  t['"'] = Byte::Quote;
  t['\\'] = Byte::Backslash;
  return t;
}();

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
      std::string key;
      if (!string(key)) return false;
      const std::size_t after_key = p_;
      skip_space();
      if (p_ >= t_.size() || t_[p_] != ':') return false;
      if (p_ - key_at > kKeyReach || t_.substr(after_key, p_ - after_key).find_first_of("\r\n") != std::string_view::npos) {
        return false;
      }
      ++p_;
      auto [it, fresh] = f.at->as_object()->try_emplace(std::move(key));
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
    if (c == '"') {
      std::string s;
      if (!string(s)) return false;
      out = json::Value(std::move(s));
      return true;
    }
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
    if (!number()) return false;
    // The number's text is typed as the YAML layer types a plain scalar, so -0 is the
    // integer 0 there and here; what it refuses (out of range) or the guard after it
    // refuses (an overflow to infinity) goes back to it.
    const yaml::Scalar s = yaml::classify_plain(t_.substr(start, p_ - start));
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

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, then a delimiter.
  bool number() {
    auto digits = [&] {
      const std::size_t from = p_;
      while (p_ < t_.size() && is_digit(t_[p_])) ++p_;
      return p_ > from;
    };
    if (p_ < t_.size() && t_[p_] == '-') ++p_;
    if (p_ >= t_.size()) return false;
    if (t_[p_] == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (p_ < t_.size() && t_[p_] == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
      ++p_;
      if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
      if (!digits()) return false;
    }
    return delimited();
  }

  // A string at its opening quote, as libyaml reads the same double-quoted scalar.
  bool string(std::string& out) {
    ++p_;
    std::size_t run = p_;
    while (true) {
      if (p_ >= t_.size()) return false;
      const unsigned char c = static_cast<unsigned char>(t_[p_]);
      switch (kString[c]) {
        case Byte::Plain: ++p_; continue;
        case Byte::Wide: {
          char32_t cp = 0;
          const std::size_t len = diagnostics::decode_utf8(t_, p_, cp);
          if (len == 0 || yaml_special(cp)) return false;
          p_ += len;
          continue;
        }
        case Byte::Refused: return false;
        case Byte::Quote:
          out.append(t_.substr(run, p_ - run));
          ++p_;
          return true;
        case Byte::Backslash: break;
      }
      out.append(t_.substr(run, p_ - run));
      if (++p_ >= t_.size()) return false;
      const char e = t_[p_++];
      if (const int plain = diagnostics::reading::json_escape(e); plain >= 0) {
        out.push_back(static_cast<char>(plain));
      } else {
        if (e != 'u') return false;
        char32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
          if (p_ >= t_.size()) return false;
          const int h = diagnostics::reading::hex_value(static_cast<unsigned char>(t_[p_++]));
          if (h < 0) return false;
          cp = (cp << 4) | static_cast<char32_t>(h);
        }
        // libyaml refuses every surrogate escape, a pair included.
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        diagnostics::append_utf8(out, cp);
      }
      run = p_;
    }
  }

  std::string_view t_;
  std::size_t p_ = 0;
  std::vector<Frame> stack_;
  std::uint64_t work_ = 0;
};

}  // namespace

std::optional<json::Value> read_plain_json(std::string_view text) { return PlainJson(text).run(); }

}  // namespace tavorin::core::params
