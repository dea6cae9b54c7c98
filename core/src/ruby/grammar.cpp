/*
 * Sorts the body of a note into an enlargement, a line placement, a move by zero or no match, by
 * comparing fixed phrases at its ends and reading a short number between them. `classify` is the
 * entry point and tries the forms in turn; the digit helpers serve both the enlarge and the
 * placement forms. The enlarge target and the digit remainder are views into the text passed in,
 * so that text must outlive the result.
 */
#include "tavorin/core/ruby/grammar.h"

#include <cstddef>

namespace tavorin::core::ruby::grammar {
namespace {

constexpr std::string_view kOpenQuote = "「";
constexpr std::string_view kCloseQuote = "」";
constexpr std::string_view kTopic = "は";
constexpr std::string_view kLarge = "大書き";
constexpr std::string_view kTimes = "倍の";
constexpr std::string_view kFlushBottom = "地付き";
constexpr std::string_view kCenter = "中央";
constexpr std::string_view kFromBottom = "地から";
constexpr std::string_view kRaise = "字上げ";
constexpr std::string_view kIndent = "字下げ";

// The byte length of a digit at `i` (1 for ASCII, 3 for full-width U+FF10..U+FF19),
// or 0 when there is none; its value goes to `value`.
std::size_t digit_at(std::string_view s, std::size_t i, std::uint32_t& value) {
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    value = static_cast<std::uint32_t>(s[i] - '0');
    return 1;
  }
  // The subtraction is unsigned, so `i` must not exceed the size; callers pass 0 or the position
  // just after a digit. As an example, `３` is EF BC 93 and gives 3.
  if (s.size() - i >= 3 && s[i] == '\xEF' && s[i + 1] == '\xBC') {
    auto last = static_cast<unsigned char>(s[i + 2]);
    if (last >= 0x90 && last <= 0x99) {
      value = last - 0x90u;
      return 3;
    }
  }
  return 0;
}

// The count of a placement note: exactly N, or none.
std::optional<std::uint32_t> exact_count(std::string_view text) {
  auto digits = take_digits(text);
  if (!digits || !digits->rest.empty()) return std::nullopt;
  return digits->value;
}

// Matches `「target」は[N倍の]大書き`. `「山」は３倍の大書き` gives target `山` and factor 3, and without the number
// the factor is 2.
std::optional<NoteKind> enlarge_form(std::string_view body) {
  if (!body.starts_with(kOpenQuote)) return std::nullopt;
  std::size_t close = body.find(kCloseQuote, kOpenQuote.size());
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view target = body.substr(kOpenQuote.size(), close - kOpenQuote.size());
  std::string_view rest = body.substr(close + kCloseQuote.size());
  // The length test keeps the two phrases from overlapping and the subtraction below from
  // wrapping.
  if (rest.size() < kTopic.size() + kLarge.size() || !rest.starts_with(kTopic) || !rest.ends_with(kLarge))
    return std::nullopt;
  std::string_view factor = rest.substr(kTopic.size(), rest.size() - kTopic.size() - kLarge.size());
  if (factor.empty()) return Enlarge{target, 2};
  auto digits = take_digits(factor);
  if (!digits || digits->rest != kTimes) return std::nullopt;
  // A factor of 0 or 1 is passed on unchanged; the caller warns about it.
  return Enlarge{target, digits->value};
}

// Keeps a missing or malformed count apart from a count of zero, so that the caller can give a
// different warning for each.
NoteKind move_by(std::optional<std::uint32_t> count, LinePlacement (*make)(std::uint32_t)) {
  if (!count) return Unmatched{};
  if (*count == 0) return ZeroMove{};
  return Place{make(*count)};
}

}  // namespace

// Reads one or two digits, ASCII and full-width freely mixed, so the value is at most 99 and
// cannot overflow. `12倍の` gives 12 with `倍の` left over, while a third digit refuses the whole text
// instead of splitting the number.
std::optional<Digits> take_digits(std::string_view text) {
  std::uint32_t d = 0;
  std::size_t i = digit_at(text, 0, d);
  if (i == 0) return std::nullopt;
  std::uint32_t value = d;
  if (std::size_t n = digit_at(text, i, d)) {
    value = value * 10 + d;
    i += n;
    if (digit_at(text, i, d) != 0) return std::nullopt;
  }
  return Digits{value, text.substr(i)};
}

NoteKind classify(std::string_view body) {
  if (auto large = enlarge_form(body)) return *large;
  // Built directly rather than through `move_by`, which would turn this valid offset of 0 into a
  // `ZeroMove`.
  if (body == kFlushBottom) return Place{LinePlacement::bottom(0)};
  if (body == kCenter) return Place{LinePlacement::center()};
  if (body.size() >= kFromBottom.size() + kRaise.size() && body.starts_with(kFromBottom) &&
      body.ends_with(kRaise)) {
    // `地から３字上げ` leaves `３` here and becomes `bottom(3)`. With nothing between the phrases the
    // count is missing and the note is unmatched.
    std::string_view n = body.substr(kFromBottom.size(), body.size() - kFromBottom.size() - kRaise.size());
    return move_by(exact_count(n), LinePlacement::bottom);
  }
  if (body.ends_with(kIndent)) {
    return move_by(exact_count(body.substr(0, body.size() - kIndent.size())), LinePlacement::indent);
  }
  return Unmatched{};
}

}  // namespace tavorin::core::ruby::grammar
