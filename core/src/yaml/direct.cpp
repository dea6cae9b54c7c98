#include "direct.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/diagnostics/reading.h"
#include "tavorin/diagnostics/utf8_runs.h"

namespace tavorin::core::yaml::detail {
namespace {

// libyaml forgets that a key may be followed by ':' once the key lies more than 1,024
// characters back; a key that comes close is left to it.
constexpr std::size_t kKeyReach = 1000;
// Deeper documents are left to libyaml, whose reading does not recurse; this keeps the
// recursion here well inside a host thread's stack.
constexpr std::size_t kMaxNesting = 64;

// How the check below takes each byte as the start of a character: 1 for the ASCII it
// accepts, 3 for the leads of three-byte sequences none of which it refuses (E1 to EC
// and EE: the leads E0, E2, ED and EF can start an overlong form, a separator, a
// surrogate or one of U+FEFF, U+FFFE, U+FFFF), 0 for what it decodes in full.
constexpr std::array<std::uint8_t, 256> kStart = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) t[c] = 1;
  t['\n'] = 1;
  for (int c = 0xE1; c <= 0xEE; ++c) t[c] = c == 0xED ? 0 : 3;
  t[0xE2] = 0;
  return t;
}();
static_assert(diagnostics::marks_three_byte_leads<0xE2, 0xEF>(kStart, std::uint8_t{3}));

// Whether libyaml reads every character of `t` as this reader does: valid UTF-8, no
// control character but the line feed (tabs and carriage returns have rules of their
// own), and none of the characters libyaml refuses or reads as a line break or a
// byte-order mark (the C1 controls, NEL among them, U+2028, U+2029, U+FEFF, U+FFFE and
// U+FFFF).
bool plain_characters(std::string_view t) {
  const std::size_t n = t.size();
  const unsigned char* u = reinterpret_cast<const unsigned char*>(t.data());
  const std::size_t whole = n >= 2 ? n - 2 : 0;  // i < whole: three bytes from i are in `t`
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = u[i];
    const std::uint8_t start = kStart[c];
    if (start == 1) {
      ++i;
      continue;
    }
    if (start == 3) {
      if (const std::size_t past = diagnostics::past_three_byte_pairs<0xE2, 0xEF>(u, i, n, kStart, std::uint8_t{3});
          past != i) {
        i = past;
        continue;
      }
    }
    if (start == 3 && i < whole) {
      std::uint16_t next;  // the two bytes after the lead, both continuation bytes
      std::memcpy(&next, u + i + 1, 2);
      if ((next & 0xC0C0) != 0x8080) return false;
      i += 3;
      continue;
    }
    if (c < 0x80) return false;
    char32_t cp = 0;
    const std::size_t len = diagnostics::decode_utf8(t, i, cp);
    if (len == 0) return false;
    if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE ||
        cp == 0xFFFF) {
      return false;
    }
    i += len;
  }
  return true;
}

bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A scalar read but not yet given to the sink.
struct Scanned {
  std::size_t start = 0;  // byte of its first character (the quote of a quoted one)
  Style style = Style::Plain;
  std::string_view text;
};

class Reader {
 public:
  Reader(std::string_view text, Sink& sink) : t_(text), n_(text.size()), sink_(sink) {}

  bool run() {
    if (!plain_characters(t_)) return false;
    if (!next_content() || eof_) return false;
    if (t_[p_] == '{' || t_[p_] == '[') {
      if (!flow(t_[p_] == '{') || !end_line()) return false;
    } else if (!block_node(indent_)) {
      return false;
    }
    return eof_;
  }

 private:
  // --- lines and positions

  At at(std::size_t pos) {
    if (pos < col_pos_) {
      col_pos_ = line_start_;
      col_ = 0;
    }
    col_ += diagnostics::count_characters(std::string_view(t_.data() + col_pos_, pos - col_pos_));
    col_pos_ = pos;
    return {line_, col_};
  }

  void new_line(std::size_t start) {
    p_ = start;
    ++line_;
    line_start_ = col_pos_ = start;
    col_ = 0;
  }

  // From the start of a line, past blank and comment lines to the first character of
  // the next content line (`indent_` its column), or to the end (`eof_`). False at a
  // document marker, which libyaml reads.
  bool next_content() {
    for (;;) {
      std::size_t q = p_;
      while (q < n_ && t_[q] == ' ') ++q;
      if (q == n_) {
        p_ = q;
        eof_ = true;
        return true;
      }
      if (t_[q] == '#') {
        const void* nl = std::memchr(t_.data() + q, '\n', n_ - q);
        if (!nl) {
          p_ = n_;
          eof_ = true;
          return true;
        }
        q = static_cast<std::size_t>(static_cast<const char*>(nl) - t_.data());
      }
      if (t_[q] == '\n') {
        new_line(q + 1);
        continue;
      }
      if (q == p_ && (t_.substr(q, 3) == "---" || t_.substr(q, 3) == "...")) return false;
      indent_ = q - p_;
      p_ = q;
      return true;
    }
  }

  // After a value: spaces and a comment to the end of the line, then the next content.
  bool end_line() {
    while (p_ < n_ && t_[p_] == ' ') ++p_;
    if (p_ == n_) {
      eof_ = true;
      return true;
    }
    if (t_[p_] == '#') {
      if (t_[p_ - 1] != ' ') return false;
      const void* nl = std::memchr(t_.data() + p_, '\n', n_ - p_);
      if (!nl) {
        p_ = n_;
        eof_ = true;
        return true;
      }
      p_ = static_cast<std::size_t>(static_cast<const char*>(nl) - t_.data());
    }
    if (t_[p_] != '\n') return false;
    new_line(p_ + 1);
    return next_content();
  }

  void skip_spaces() {
    while (p_ < n_ && t_[p_] == ' ') ++p_;
  }

  bool entry_at(std::size_t i) const {
    return t_[i] == '-' && (i + 1 == n_ || t_[i + 1] == ' ' || t_[i + 1] == '\n');
  }

  // --- scalars

  // Whether a plain scalar starts here: not at an indicator, and "-" only before a
  // letter, a digit or a point.
  bool plain_start(std::size_t i) const {
    const char c = t_[i];
    if (static_cast<unsigned char>(c) >= 0x80 || alnum(c)) return true;
    switch (c) {
      case '_': case '.': case '/': case '(': case ')': case '$': case '^':
      case '~': case '+': case '=': case ';': case '<': case '\\':
        return true;
      case '-': return i + 1 < n_ && (alnum(t_[i + 1]) || t_[i + 1] == '.');
      default: return false;
    }
  }

  // A plain scalar on one line of block context: it ends at ": ", at ':' before the end
  // of the line, at " #" or at the end of the line, its trailing spaces left out.
  // `colon` tells whether it ended at a key's ':', where `p_` is left.
  void block_plain(Scanned& s, bool& colon) {
    s.start = p_;
    s.style = Style::Plain;
    std::size_t i = p_, end = p_;
    colon = false;
    while (i < n_) {
      const char c = t_[i];
      if (c == '\n') break;
      if (c == ' ') {
        std::size_t j = i;
        while (j < n_ && t_[j] == ' ') ++j;
        i = j;
        if (j < n_ && t_[j] == '#') break;
        continue;
      }
      if (c == ':' && (i + 1 == n_ || t_[i + 1] == ' ' || t_[i + 1] == '\n')) {
        colon = true;
        break;
      }
      end = ++i;
    }
    s.text = t_.substr(s.start, end - s.start);
    p_ = i;
  }

  // A plain scalar in a flow collection: it ends at ',', a bracket or a brace, or at
  // ": "; any other ':', a comment or the end of the line is left to libyaml.
  bool flow_plain(Scanned& s) {
    s.start = p_;
    s.style = Style::Plain;
    std::size_t i = p_, end = p_;
    while (i < n_) {
      const char c = t_[i];
      if (c == '\n') return false;
      if (c == ' ') {
        std::size_t j = i;
        while (j < n_ && t_[j] == ' ') ++j;
        if (j < n_ && t_[j] == '#') return false;
        i = j;
        continue;
      }
      if (c == ',' || c == '[' || c == ']' || c == '{' || c == '}') break;
      if (c == ':') {
        if (i + 1 < n_ && t_[i + 1] == ' ') break;
        return false;
      }
      end = ++i;
    }
    if (i == n_) return false;
    s.text = t_.substr(s.start, end - s.start);
    p_ = i;
    return true;
  }

  // A quoted scalar that closes on its line.
  bool quoted(Scanned& s) {
    s.start = p_;
    return t_[p_] == '\'' ? single_quoted(s) : double_quoted(s);
  }

  // The first of `a` and `b` at or after `i`, or the end.
  std::size_t find_either(std::size_t i, char a, char b) const {
    const char* base = t_.data();
    const void* x = std::memchr(base + i, a, n_ - i);
    const std::size_t xa = x ? static_cast<std::size_t>(static_cast<const char*>(x) - base) : n_;
    const void* y = std::memchr(base + i, b, xa - i);
    return y ? static_cast<std::size_t>(static_cast<const char*>(y) - base) : xa;
  }

  bool single_quoted(Scanned& s) {
    s.style = Style::SingleQuoted;
    std::size_t i = p_ + 1, run = i;
    bool copied = false;
    for (;;) {
      i = find_either(i, '\'', '\n');
      if (i == n_ || t_[i] == '\n') return false;
      if (i + 1 < n_ && t_[i + 1] == '\'') {
        if (!copied) scratch_.clear();
        copied = true;
        scratch_.append(t_.substr(run, i + 1 - run));
        i += 2;
        run = i;
        continue;
      }
      break;
    }
    return close_quoted(s, run, i, copied);
  }

  // Ends a quoted scalar at its closing quote `i`: the text is the run since the last
  // escape, after what was copied before it when anything was.
  bool close_quoted(Scanned& s, std::size_t run, std::size_t i, bool copied) {
    if (copied) {
      scratch_.append(t_.substr(run, i - run));
      s.text = scratch_;
    } else {
      s.text = t_.substr(run, i - run);
    }
    p_ = i + 1;
    return true;
  }

  bool double_quoted(Scanned& s) {
    s.style = Style::DoubleQuoted;
    std::size_t i = p_ + 1, run = i;
    std::size_t q = i;  // the first quote or line break at or after the last search
    bool searched = false;
    bool copied = false;
    for (;;) {
      // The closing quote, or the backslash or line break before it; the search is kept
      // while escapes lie before what it found, so no byte is searched twice.
      if (!searched || q < i) q = find_either(i, '"', '\n');
      searched = true;
      const void* b = std::memchr(t_.data() + i, '\\', q - i);
      i = b ? static_cast<std::size_t>(static_cast<const char*>(b) - t_.data()) : q;
      if (i == n_ || t_[i] == '\n') return false;
      if (t_[i] == '"') break;
      if (!copied) scratch_.clear();
      copied = true;
      scratch_.append(t_.substr(run, i - run));
      if (++i == n_) return false;
      const char e = t_[i++];
      int digits = 0;
      switch (e) {
        case '0': scratch_ += '\0'; break;
        case 'a': scratch_ += '\x07'; break;
        case 'b': scratch_ += '\x08'; break;
        case 't': scratch_ += '\x09'; break;
        case 'n': scratch_ += '\x0A'; break;
        case 'v': scratch_ += '\x0B'; break;
        case 'f': scratch_ += '\x0C'; break;
        case 'r': scratch_ += '\x0D'; break;
        case 'e': scratch_ += '\x1B'; break;
        case ' ': scratch_ += ' '; break;
        case '"': scratch_ += '"'; break;
        case '/': scratch_ += '/'; break;
        case '\\': scratch_ += '\\'; break;
        case 'N': scratch_ += "\xC2\x85"; break;
        case '_': scratch_ += "\xC2\xA0"; break;
        case 'L': scratch_ += "\xE2\x80\xA8"; break;
        case 'P': scratch_ += "\xE2\x80\xA9"; break;
        case 'x': digits = 2; break;
        case 'u': digits = 4; break;
        case 'U': digits = 8; break;
        default: return false;
      }
      if (digits) {
        if (n_ - i < static_cast<std::size_t>(digits)) return false;
        char32_t cp = 0;
        for (int k = 0; k < digits; ++k) {
          const int h = diagnostics::reading::hex_value(static_cast<unsigned char>(t_[i++]));
          if (h < 0) return false;
          cp = (cp << 4) | static_cast<char32_t>(h);
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        diagnostics::append_utf8(scratch_, cp);
      }
      run = i;
    }
    return close_quoted(s, run, i, copied);
  }

  bool emit(const Scanned& s) { return sink_.on_scalar(s.text, s.style, at(s.start)); }

  // --- collections

  bool open(bool map, bool flow, std::size_t pos) {
    if (++depth_ > kMaxNesting) return false;
    return sink_.on_start(map, flow, at(pos));
  }
  bool close() {
    --depth_;
    return sink_.on_end();
  }

  // A flow collection that closes on its line, at its opening bracket or brace.
  bool flow(bool map) {
    if (!open(map, true, p_)) return false;
    const char closing = map ? '}' : ']';
    ++p_;
    skip_spaces();
    if (p_ < n_ && t_[p_] == closing) {
      ++p_;
      return close();
    }
    for (;;) {
      if (map) {
        Scanned key;
        if (p_ >= n_) return false;
        if (t_[p_] == '"' || t_[p_] == '\'') {
          if (!quoted(key)) return false;
          skip_spaces();
        } else if (!plain_start(p_) || !flow_plain(key)) {
          return false;
        }
        if (p_ >= n_ || t_[p_] != ':' || p_ - key.start > kKeyReach) return false;
        ++p_;
        if (!emit(key)) return false;
        skip_spaces();
      }
      if (!flow_node()) return false;
      skip_spaces();
      if (p_ >= n_) return false;
      if (t_[p_] == ',') {
        ++p_;
        skip_spaces();
        if (p_ >= n_ || t_[p_] == closing) return false;
        continue;
      }
      if (t_[p_] != closing) return false;
      ++p_;
      return close();
    }
  }

  // A value inside a flow collection.
  bool flow_node() {
    if (p_ >= n_) return false;
    const char c = t_[p_];
    if (c == '{' || c == '[') return flow(c == '{');
    Scanned s;
    if (c == '"' || c == '\'') {
      if (!quoted(s)) return false;
    } else if (!plain_start(p_) || !flow_plain(s)) {
      return false;
    }
    return emit(s);
  }

  // A block collection whose first line's content starts at `p_`, column `c`.
  bool block_node(std::size_t c) { return entry_at(p_) ? block_seq(c, false) : block_map(c, nullptr); }

  // A block mapping at column `c`; `first` is its first key when the caller has read it.
  bool block_map(std::size_t c, const Scanned* first) {
    if (!open(true, false, first ? first->start : p_)) return false;
    for (;;) {
      Scanned key;
      if (first) {
        key = *first;
        first = nullptr;
      } else {
        bool colon = false;
        if (t_[p_] == '"' || t_[p_] == '\'') {
          if (!quoted(key)) return false;
          skip_spaces();
          colon = p_ < n_ && t_[p_] == ':' && (p_ + 1 == n_ || t_[p_ + 1] == ' ' || t_[p_ + 1] == '\n');
        } else if (plain_start(p_)) {
          block_plain(key, colon);
        }
        if (!colon || p_ - key.start > kKeyReach) return false;
      }
      // `p_` is at the key's ':'.
      const std::size_t colon_at = p_++;
      if (!emit(key)) return false;
      skip_spaces();
      if (p_ == n_ || t_[p_] == '\n' || t_[p_] == '#') {
        // Nothing on the line: the value is the block below, or nothing.
        const At empty = at(colon_at + 1);
        if (!end_line()) return false;
        if (!eof_ && indent_ > c) {
          if (!block_node(indent_)) return false;
        } else if (!eof_ && indent_ == c && entry_at(p_)) {
          if (!block_seq(c, true)) return false;
        } else if (!sink_.on_scalar(std::string_view(), Style::Plain, empty)) {
          return false;
        }
      } else {
        if (!inline_value() || !end_line()) return false;
      }
      if (eof_ || indent_ < c) break;
      if (indent_ > c || entry_at(p_)) return false;
    }
    return close();
  }

  // A value after a key's ':' on the key's line.
  bool inline_value() {
    const char c = t_[p_];
    if (c == '{' || c == '[') return flow(c == '{');
    Scanned s;
    if (c == '"' || c == '\'') {
      if (!quoted(s)) return false;
    } else if (plain_start(p_)) {
      bool colon = false;
      block_plain(s, colon);
      if (colon) return false;
    } else {
      return false;
    }
    return emit(s);
  }

  // A block sequence whose entries stand at column `c`; `indentless` when it is the
  // value of a mapping's key at the same column, which ends it at the next key.
  bool block_seq(std::size_t c, bool indentless) {
    if (!open(false, false, p_)) return false;
    for (;;) {
      ++p_;  // the entry's '-'
      if (p_ == n_ || t_[p_] == '\n') return false;
      skip_spaces();
      if (p_ == n_ || t_[p_] == '\n' || t_[p_] == '#' || entry_at(p_)) return false;
      const std::size_t e = p_ - line_start_;
      const char ch = t_[p_];
      if (ch == '{' || ch == '[') {
        if (!flow(ch == '{') || !end_line()) return false;
      } else {
        Scanned s;
        bool colon = false;
        if (ch == '"' || ch == '\'') {
          if (!quoted(s)) return false;
          skip_spaces();
          colon = p_ < n_ && t_[p_] == ':' && (p_ + 1 == n_ || t_[p_ + 1] == ' ' || t_[p_ + 1] == '\n');
        } else if (plain_start(p_)) {
          block_plain(s, colon);
        } else {
          return false;
        }
        if (colon) {
          if (p_ - s.start > kKeyReach || !block_map(e, &s)) return false;
        } else if (!emit(s) || !end_line()) {
          return false;
        }
      }
      if (eof_ || indent_ < c) break;
      if (indent_ > c) return false;
      if (!entry_at(p_)) {
        if (indentless) break;
        return false;
      }
    }
    return close();
  }

  std::string_view t_;
  std::size_t n_;
  Sink& sink_;
  std::size_t p_ = 0;
  std::size_t line_ = 0;
  std::size_t line_start_ = 0;
  std::size_t col_pos_ = 0;  // columns are counted up to here on the current line
  std::size_t col_ = 0;
  std::size_t indent_ = 0;
  bool eof_ = false;
  std::size_t depth_ = 0;
  std::string scratch_;
};

}  // namespace

bool read_direct(std::string_view text, Sink& sink) { return Reader(text, sink).run(); }

}  // namespace tavorin::core::yaml::detail
