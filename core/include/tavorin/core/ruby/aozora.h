// Aozora-style markup of character-grid text: ruby readings in 《》 after their base,
// an explicit base opened by a bar, and editorial notes in ［＃…］ for page breaks,
// line placement and enlarged text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/ruby/warning.h"

namespace tavorin::core::ruby {

// Longest reading, in characters (Unicode scalar values), that is applied.
inline constexpr std::size_t kMaxReadingChars = 64;
// Longest note body, in characters, that is looked for before the note counts as unclosed.
inline constexpr std::size_t kMaxNoteChars = 64;

// Where a placement note puts the line it opens.
struct LinePlacement {
  enum class Kind : std::uint8_t {
    Indent,  // starts `cells` cells in from the line's start (1 to 99)
    Bottom,  // ends `cells` cells before the line's end (0 to 99; 0 is flush)
    Center,  // centred; `cells` is 0
  };
  Kind kind = Kind::Center;
  std::uint32_t cells = 0;

  static constexpr LinePlacement indent(std::uint32_t n) { return {Kind::Indent, n}; }
  static constexpr LinePlacement bottom(std::uint32_t n) { return {Kind::Bottom, n}; }
  static constexpr LinePlacement center() { return {Kind::Center, 0}; }

  friend bool operator==(const LinePlacement&, const LinePlacement&) = default;
};

// One piece of parsed text; the segments in order give the text to lay out.
struct RubySegment {
  // Never empty. A segment that a line feed ended has it as its last character; markup
  // given back as literal text may carry line feeds inside.
  std::string text;
  // The reading set beside `text` (1 to 64 characters).
  std::optional<std::string> ruby;
  // Enlargement factor of `text` (2 to 99).
  std::optional<std::uint64_t> enlarge;
  // Placement of the line this segment lies on.
  std::optional<LinePlacement> placement;
  // The segment starts a new sheet.
  bool new_page = false;

  friend bool operator==(const RubySegment&, const RubySegment&) = default;
};

struct AozoraParse {
  std::vector<RubySegment> segments;
  std::vector<RubyWarning> warnings;  // in input order, one per problem
};

// Splits aozora-marked text into segments. Never fails: markup that cannot be applied
// stays in the text as written and adds a warning. Any bytes are accepted; each
// ill-formed UTF-8 sequence reads as one U+FFFD, so every output text is valid UTF-8.
// Runs in time linear in the input.
AozoraParse parse_aozora_ruby(std::string_view text);

}  // namespace tavorin::core::ruby
