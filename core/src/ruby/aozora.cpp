#include "tavorin/core/ruby/aozora.h"

#include <unicode/utf8.h>

#include <cstddef>
#include <utility>
#include <variant>

#include "tavorin/core/ruby/grammar.h"

namespace tavorin::core::ruby {
namespace {

using Kind = RubyWarning::Kind;

constexpr std::string_view kReplacement = "\uFFFD";
constexpr std::string_view kNoteOpen = "［＃";
constexpr std::string_view kNoteClose = "］";
constexpr std::string_view kReadingOpen = "《";
constexpr std::string_view kReadingClose = "》";
constexpr std::string_view kPageBreak = "改ページ";

// The characters an implicit base is made of. All lie in the BMP at U+3005 or above,
// so each is three bytes of UTF-8.
constexpr bool is_kanji_class(char32_t c) {
  return (c >= 0x3005 && c <= 0x3007) || c == 0x30F6 || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// The start of the last character of valid UTF-8 `s` that ends at `end` (> 0), and the
// character itself when it is three bytes long (0 otherwise: never kanji-class).
std::size_t last_char(const std::string& s, std::size_t end, char32_t& c) {
  std::size_t p = end - 1;
  while (p > 0 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
  c = 0;
  if (end - p == 3) {
    auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[p + k])); };
    c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  return p;
}

// One input character: its code point and its UTF-8 bytes (the input's own, or U+FFFD
// for an ill-formed sequence).
struct Char {
  char32_t cp;
  std::string_view bytes;
};

// What a note read after ［＃ turned out to be.
struct ScannedNote {
  enum class Kind : std::uint8_t { PageBreak, Body, Unclosed };
  Kind kind;
  std::string body;
};

class Parser {
 public:
  explicit Parser(std::string_view input) : in_(input) {}

  AozoraParse run() && {
    while (auto ch = next()) {
      switch (ch->cp) {
        case U'《':
          reading();
          break;
        case U'［':
          open_bracket(ch->bytes);
          break;
        case U'｜':
        case U'|':
          bar(ch->bytes);
          break;
        case U'\n':
          text_ += '\n';
          flush();
          placement_.reset();
          line_start_ = true;
          break;
        default:
          line_start_ = false;
          (base_ ? base_->text : text_) += ch->bytes;
      }
    }
    if (base_) {
      warn(Kind::BarWithoutReading);
      text_ += base_->bar;
      text_ += base_->text;
      base_.reset();
    }
    if (!text_.empty()) flush();
    return std::move(out_);
  }

 private:
  struct Base {
    std::string text;
    std::string_view bar;  // the bar that opened it, as written
  };

  // --- input -------------------------------------------------------------------

  std::optional<Char> decode() {
    if (pos_ >= in_.size()) return std::nullopt;
    const auto* s = reinterpret_cast<const std::uint8_t*>(in_.data());
    std::size_t start = pos_;
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(s, pos_, in_.size(), c);
    std::string_view bytes = c == 0xFFFD ? kReplacement : in_.substr(start, pos_ - start);
    return Char{static_cast<char32_t>(c), bytes};
  }

  // The next character, the one held by `peek` first.
  std::optional<Char> next() {
    if (held_) return std::exchange(held_, std::nullopt);
    return decode();
  }

  std::optional<Char> peek() {
    if (!held_) held_ = decode();
    return held_;
  }

  // --- output ------------------------------------------------------------------

  void warn(Kind kind) { out_.warnings.push_back(RubyWarning{kind, {}}); }
  static RubyWarning unit(Kind kind) { return RubyWarning{kind, {}}; }

  void push(std::string text, std::optional<std::string> ruby, std::optional<std::uint64_t> enlarge) {
    out_.segments.push_back(RubySegment{std::move(text), std::move(ruby), enlarge, placement_,
                                        std::exchange(page_break_, false)});
  }

  void flush() { push(std::exchange(text_, std::string()), std::nullopt, std::nullopt); }

  // --- markup ------------------------------------------------------------------

  void open_bracket(std::string_view bytes) {
    // No note opens inside an explicit base.
    if (base_) {
      line_start_ = false;
      base_->text += bytes;
      return;
    }
    if (auto la = peek(); la && la->cp == U'＃') {
      held_.reset();
      note();
      return;
    }
    line_start_ = false;
    text_ += bytes;
  }

  void bar(std::string_view bytes) {
    auto previous = std::exchange(base_, Base{std::string(), bytes});
    if (previous) {
      warn(Kind::BarWithoutReading);
      text_ += previous->bar;
      text_ += previous->text;
    }
  }

  // Characters up to 》 (consumed) or the end of the input, uninterpreted.
  std::pair<std::string, bool> take_reading(std::size_t& chars) {
    std::string reading;
    chars = 0;
    while (auto ch = next()) {
      if (ch->cp == U'》') return {std::move(reading), true};
      reading += ch->bytes;
      ++chars;
    }
    return {std::move(reading), false};
  }

  // The explicit base if one is pending, else the trailing kanji-class run of the current
  // text, else its last character; removed from where it came.
  std::string take_base() {
    if (base_) {
      std::string base = std::move(base_->text);
      base_.reset();
      return base;
    }
    std::size_t cut = text_.size();
    while (cut > 0) {
      char32_t c = 0;
      std::size_t start = last_char(text_, cut, c);
      if (!is_kanji_class(c)) break;
      cut = start;
    }
    if (cut == text_.size() && cut > 0) {
      char32_t c = 0;
      cut = last_char(text_, cut, c);
    }
    std::string base = text_.substr(cut);
    text_.resize(cut);
    return base;
  }

  void reading() {
    std::size_t chars = 0;
    auto [reading, closed] = take_reading(chars);
    std::string base = take_base();
    std::optional<Kind> problem;
    if (!closed)
      problem = Kind::UnclosedReading;
    else if (reading.empty())
      problem = Kind::EmptyReading;
    else if (base.empty())
      problem = Kind::MissingBase;
    else if (chars > kMaxReadingChars)
      problem = Kind::ReadingTooLong;
    line_start_ = false;
    if (problem) {
      // An implicit base goes back where it was; an explicit one loses its bar.
      warn(*problem);
      text_ += base;
      text_ += kReadingOpen;
      text_ += reading;
      if (closed) text_ += kReadingClose;
      return;
    }
    if (!text_.empty()) flush();
    push(std::move(base), std::move(reading), std::nullopt);
  }

  // Reads a note body after ［＃, at most kMaxNoteChars characters before ］.
  ScannedNote scan_note() {
    auto first = next();
    if (!first) return {ScannedNote::Kind::Unclosed, {}};
    if (first->cp == U'］') return {ScannedNote::Kind::Body, {}};
    std::string body(first->bytes);
    std::size_t chars = 1;
    while (auto ch = next()) {
      if (ch->cp == U'］') {
        auto kind = body == kPageBreak ? ScannedNote::Kind::PageBreak : ScannedNote::Kind::Body;
        return {kind, std::move(body)};
      }
      body += ch->bytes;
      if (++chars > kMaxNoteChars) break;
    }
    return {ScannedNote::Kind::Unclosed, std::move(body)};
  }

  // Gives a closed note back to the text as written, with the warning that explains why.
  void reemit(RubyWarning warning, std::string_view body) {
    out_.warnings.push_back(std::move(warning));
    text_ += kNoteOpen;
    text_ += body;
    text_ += kNoteClose;
    line_start_ = false;
  }

  void note() {
    ScannedNote scanned = scan_note();
    switch (scanned.kind) {
      case ScannedNote::Kind::Unclosed:
        warn(Kind::UnclosedNote);
        text_ += kNoteOpen;
        text_ += scanned.body;
        line_start_ = false;
        return;
      case ScannedNote::Kind::PageBreak:
        if (!text_.empty()) flush();
        page_break_ = true;
        line_start_ = true;
        placement_.reset();
        return;
      case ScannedNote::Kind::Body:
        break;
    }
    const std::string& body = scanned.body;
    grammar::NoteKind kind = grammar::classify(body);
    if (std::holds_alternative<grammar::Unmatched>(kind)) {
      reemit(RubyWarning::unknown_note(body), body);
    } else if (std::holds_alternative<grammar::ZeroMove>(kind)) {
      reemit(unit(Kind::ZeroMove), body);
    } else if (const auto* place = std::get_if<grammar::Place>(&kind)) {
      if (!line_start_)
        reemit(unit(Kind::PlacementNotAtLineStart), body);
      else if (placement_)
        reemit(unit(Kind::SecondPlacement), body);
      else
        placement_ = place->placement;  // still at line start: more notes may follow
    } else {
      enlarge(std::get<grammar::Enlarge>(kind), body);
    }
  }

  void enlarge(const grammar::Enlarge& e, std::string_view body) {
    if (e.factor < 2) return reemit(unit(Kind::FactorBelowTwo), body);
    if (e.target.empty()) return reemit(unit(Kind::LargeTextNotBefore), body);
    if (text_.size() >= e.target.size()) {
      // Both are valid UTF-8, so a byte match at the end starts on a character boundary.
      if (!base_ && std::string_view(text_).ends_with(e.target)) {
        text_.resize(text_.size() - e.target.size());
        if (!text_.empty()) flush();
        push(std::string(e.target), std::nullopt, e.factor);
        line_start_ = false;
        return;
      }
      return reemit(unit(Kind::LargeTextNotBefore), body);
    }
    if (!text_.empty() || base_ || out_.segments.empty()) return reemit(unit(Kind::LargeTextNotBefore), body);
    // The target is the segment just pushed, such as the base of a reading.
    RubySegment& last = out_.segments.back();
    if (last.text != e.target) return reemit(unit(Kind::LargeTextNotBefore), body);
    last.enlarge = e.factor;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::optional<Char> held_;

  AozoraParse out_;
  std::string text_;
  std::optional<Base> base_;
  bool page_break_ = false;
  bool line_start_ = true;
  std::optional<LinePlacement> placement_;
};

}  // namespace

AozoraParse parse_aozora_ruby(std::string_view text) { return Parser(text).run(); }

}  // namespace tavorin::core::ruby
