// Numbers as text: fixed point, correctly rounded with ties to the even digit, with the
// locale's separators and digit grouping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tavorin/formatter/lang/pack.h"
#include "tavorin/formatter/lang/specs.h"

namespace tavorin::formatter::format {

// Digits after the point are capped at this many.
inline constexpr std::uint32_t kMaxFractionDigits = 20;

// With a precision: that many fraction digits (at most 20), trailing zeros kept.
// Without: two, then trailing zeros and a trailing point dropped.
std::string format_number(double value, std::optional<std::uint32_t> precision, const lang::LangPack& pack);
void append_number(std::string& out, double value, std::optional<std::uint32_t> precision,
                   const lang::specs::NumberSpec& conventions);

// Every occurrence of `from` in `text` replaced by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace tavorin::formatter::format
