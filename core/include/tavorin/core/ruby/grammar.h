// The grammar of note bodies: which notes the parser acts on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "tavorin/core/ruby/aozora.h"

namespace tavorin::core::ruby::grammar {

struct Digits {
  std::uint32_t value = 0;
  std::string_view rest;
};

// One or two leading decimal digits, ASCII or full-width (kinds may mix), and the rest
// of the text; none when the text does not start with a digit or a third digit follows.
std::optional<Digits> take_digits(std::string_view text);

// ［＃「target」は大書き］ (factor 2) or ［＃「target」はN倍の大書き］.
struct Enlarge {
  std::string_view target;  // points into the classified body
  std::uint32_t factor = 2;
  friend bool operator==(const Enlarge&, const Enlarge&) = default;
};
struct Place {
  LinePlacement placement;
  friend bool operator==(const Place&, const Place&) = default;
};
// An indent or raise of 0 cells.
struct ZeroMove {
  friend bool operator==(const ZeroMove&, const ZeroMove&) = default;
};
struct Unmatched {
  friend bool operator==(const Unmatched&, const Unmatched&) = default;
};
using NoteKind = std::variant<Enlarge, Place, ZeroMove, Unmatched>;

// Matches a closed note body (the text between ［＃ and ］) exactly: no trimming, no
// normalisation, no alternative brackets.
NoteKind classify(std::string_view body);

}  // namespace tavorin::core::ruby::grammar
