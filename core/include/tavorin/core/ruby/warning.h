// Markup problems found in aozora-style text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavorin::core::ruby {

// One markup problem. Every kind but UnknownNote has a fixed English text, reported
// as `ruby_markup_invalid` with that text as `detail`; UnknownNote carries the body of
// a closed note that matches no form and is reported as `aozora_note_ignored`.
struct RubyWarning {
  enum class Kind : std::uint8_t {
    UnclosedReading,
    EmptyReading,
    MissingBase,
    ReadingTooLong,
    BarWithoutReading,
    UnclosedNote,
    LargeTextNotBefore,
    FactorBelowTwo,
    PlacementNotAtLineStart,
    SecondPlacement,
    ZeroMove,
    UnknownNote,
  };

  Kind kind{};
  // The note body (0 to 64 characters) for UnknownNote; empty for every other kind.
  std::string note;

  static RubyWarning unknown_note(std::string body) { return {Kind::UnknownNote, std::move(body)}; }

  // The fixed text of a unit kind; empty for UnknownNote.
  std::string_view detail() const;
  // The message the user sees: the fixed text, or the ignored-note message.
  std::string display() const;

  friend bool operator==(const RubyWarning&, const RubyWarning&) = default;
};

// The fixed text of a unit kind; empty for UnknownNote.
std::string_view warning_text(RubyWarning::Kind kind);

}  // namespace tavorin::core::ruby
