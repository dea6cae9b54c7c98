/*
 * Expands a border record, which holds either one value or a map of sides, into four values in the
 * map's own index order. One value is repeated for the four sides; an unset side becomes width 0
 * or a solid style, while an unset colour stays empty so that the caller can still see it is
 * missing.
 */
#include "tavorin/core/style/border.h"

namespace tavorin::core::style {

std::array<double, 4> BorderWidth::sides() const {
  if (const double* all = std::get_if<double>(&value)) return {*all, *all, *all, *all};
  const auto& map = std::get<SideMap<double>>(value);
  std::array<double, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = map[i].value_or(0.0);
  return out;
}

std::array<std::optional<std::string>, 4> BorderColor::sides() const {
  if (const std::string* all = std::get_if<std::string>(&value)) return {*all, *all, *all, *all};
  return std::get<SideMap<std::string>>(value);
}

std::array<BorderStyleKind, 4> BorderStyle::sides() const {
  if (const auto* all = std::get_if<BorderStyleKind>(&value)) return {*all, *all, *all, *all};
  const auto& map = std::get<SideMap<BorderStyleKind>>(value);
  std::array<BorderStyleKind, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = map[i].value_or(BorderStyleKind::Solid);
  return out;
}

}  // namespace tavorin::core::style
