#include "tavorin/core/style/border.h"

#include <fmt/format.h>

#include "tavorin/core/geometry/edges.h"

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

namespace tavorin::core::parse {

using style::BorderColor;
using style::BorderStyle;
using style::BorderStyleKind;
using style::BorderWidth;
using style::SideMap;

namespace {

// The side map shared by the three records: side keys only, each value read as `V`.
// A side given twice keeps its last value.
template <class V, class In>
Result<SideMap<V>> read_sides(const In& in) {
  SideMap<V> out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    auto key = key_text(in, i);
    if (!key) return std::unexpected(in.key(i).fail(msg::invalid_type(in.key(i).describe(), msg::kWantString)));
    std::size_t side = 0;
    while (side < 4 && geometry::kSideNames[side] != *key) ++side;
    if (side == 4) {
      // Located at the border key itself: the tracker does not take the refused key.
      return std::unexpected(
          in.key(i).fail(fmt::format("unknown border side `{}` (expected top/right/bottom/left)", *key)));
    }
    auto r = with_value(in, i, [](const In& v) { return Reader<V>::read(v); });
    if (!r) return placed(in, Result<SideMap<V>>(std::unexpected(std::move(r.error()))));
    out[side] = std::move(*r);
  }
  return out;
}

}  // namespace

template <class In>
Result<BorderWidth> Reader<BorderWidth>::read(const In& in) {
  auto refuse = [&] {
    return std::unexpected(in.fail(msg::invalid_type(describe_value(in), style::msg::kBorderWidthExpected)));
  };
  auto negative = [&] { return std::unexpected(in.fail(std::string(style::msg::kBorderWidthNegative))); };
  if (tagged_value(in)) return refuse();
  switch (in.kind()) {
    case Kind::UInt: return BorderWidth{static_cast<double>(in.uint())};
    case Kind::Int: return negative();
    case Kind::Float:
      if (in.real() < 0) return negative();
      return BorderWidth{in.real()};
    case Kind::Map: {
      auto sides = read_sides<double>(in);
      if (!sides) return std::unexpected(std::move(sides.error()));
      // The signs are tested once the whole map is read.
      for (const auto& w : *sides) {
        if (w && *w < 0) return negative();
      }
      return BorderWidth{std::move(*sides)};
    }
    default: return refuse();
  }
}

template <class In>
Result<BorderColor> Reader<BorderColor>::read(const In& in) {
  auto refuse = [&] {
    return std::unexpected(in.fail(msg::invalid_type(describe_value(in), style::msg::kBorderColorExpected)));
  };
  if (tagged_value(in)) return refuse();
  switch (in.kind()) {
    case Kind::Str: return BorderColor{std::string(in.text())};
    case Kind::Map: {
      auto sides = read_sides<std::string>(in);
      if (!sides) return std::unexpected(std::move(sides.error()));
      return BorderColor{std::move(*sides)};
    }
    default: return refuse();
  }
}

template <class In>
Result<BorderStyle> Reader<BorderStyle>::read(const In& in) {
  auto refuse = [&] {
    return std::unexpected(in.fail(msg::invalid_type(describe_value(in), style::msg::kBorderStyleExpected)));
  };
  if (tagged_value(in)) return refuse();
  switch (in.kind()) {
    case Kind::Str: {
      constexpr std::span<const std::string_view> words(Keywords<BorderStyleKind>::words);
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == in.text()) return BorderStyle{static_cast<BorderStyleKind>(i)};
      }
      return std::unexpected(in.fail(
          fmt::format("unknown border style `{}` (expected solid, double, dashed or dotted)", in.text())));
    }
    case Kind::Map: {
      auto sides = read_sides<BorderStyleKind>(in);
      if (!sides) return std::unexpected(std::move(sides.error()));
      return BorderStyle{std::move(*sides)};
    }
    default: return refuse();
  }
}

template Result<BorderWidth> Reader<BorderWidth>::read<StreamIn>(const StreamIn&);
template Result<BorderWidth> Reader<BorderWidth>::read<BufferedIn>(const BufferedIn&);
template Result<BorderWidth> Reader<BorderWidth>::read<TreeIn>(const TreeIn&);
template Result<BorderColor> Reader<BorderColor>::read<StreamIn>(const StreamIn&);
template Result<BorderColor> Reader<BorderColor>::read<BufferedIn>(const BufferedIn&);
template Result<BorderColor> Reader<BorderColor>::read<TreeIn>(const TreeIn&);
template Result<BorderStyle> Reader<BorderStyle>::read<StreamIn>(const StreamIn&);
template Result<BorderStyle> Reader<BorderStyle>::read<BufferedIn>(const BufferedIn&);
template Result<BorderStyle> Reader<BorderStyle>::read<TreeIn>(const TreeIn&);

}  // namespace tavorin::core::parse
