#include "tavorin/core/geometry/page.h"

#include <fmt/format.h>

namespace tavorin::core::geometry {
namespace {

// Portrait width and height in points, in the order of `NamedSize`.
constexpr std::pair<double, double> kNamedSizes[] = {
    {841.89, 1190.55}, {595.28, 841.89}, {419.53, 595.28}, {728.5, 1031.81},
    {515.91, 728.5},   {612, 792},       {612, 1008},      {792, 1224},
};

}  // namespace

std::pair<double, double> PageSize::portrait_pt() const {
  if (const auto* named = std::get_if<NamedSize>(&value)) return kNamedSizes[static_cast<std::size_t>(*named)];
  const Custom& c = std::get<Custom>(value);
  return {c.w.points().value_or(0), c.h.points().value_or(0)};
}

std::pair<double, double> PageSpec::dimensions_pt() const {
  auto [w, h] = size.portrait_pt();
  if (orientation == Orientation::Landscape && std::holds_alternative<NamedSize>(size.value)) return {h, w};
  return {w, h};
}

}  // namespace tavorin::core::geometry

namespace tavorin::core::parse {

using geometry::Length;
using geometry::PageSize;

namespace {

// The custom shape: `w` and `h` once each, both lengths; other keys are passed over.
template <class In>
std::optional<PageSize::Custom> custom_size(const In& in) {
  if (in.kind() != Kind::Map) return std::nullopt;
  std::optional<Length> w, h;
  for (std::size_t i = 0; i < in.size(); ++i) {
    auto key = key_text(in, i);
    if (!key || (*key != "w" && *key != "h")) continue;
    std::optional<Length>& side = *key == "w" ? w : h;
    if (side) return std::nullopt;
    side = try_read<Length>(in.value(i));
    if (!side) return std::nullopt;
  }
  if (!w || !h) return std::nullopt;
  return PageSize::Custom{*w, *h};
}

bool valid_side(const Length& l) {
  auto p = l.points();
  return p && *p > 0 && *p <= geometry::kMaxPageSide;
}

}  // namespace

template <class In>
Result<PageSize> Reader<PageSize>::read(const In& in) {
  if constexpr (In::route == Route::Streamed) {
    // An untagged choice: read from the captured node.
    auto b = capture(in);
    if (!b) return std::unexpected(std::move(b.error()));
    return Reader<PageSize>::read(*b);
  } else {
    if (in.kind() == Kind::Str) {
      std::string_view name = in.text();
      for (std::size_t i = 0; i < std::size(geometry::kSizeNames); ++i) {
        if (geometry::kSizeNames[i] == name) return PageSize{static_cast<geometry::NamedSize>(i)};
      }
      return std::unexpected(in.fail(fmt::format(
          "unknown page size `{}`: expected A3/A4/A5, B4/B5 (JIS), Letter/Legal/Tabloid, or {{ w, h }} (pt or "
          "mm/cm/in)",
          geometry::echo32(name))));
    }
    auto custom = custom_size(in);
    if (!custom) return std::unexpected(in.fail(msg::untagged("PageSizeRepr")));
    if (!valid_side(custom->w) || !valid_side(custom->h)) {
      return std::unexpected(in.fail(
          fmt::format("custom page size must be absolute (pt or mm/cm/in), positive, and at most {}pt per side",
                      msg::number_text(geometry::kMaxPageSide))));
    }
    return PageSize{*custom};
  }
}

template Result<PageSize> Reader<PageSize>::read<StreamIn>(const StreamIn&);
template Result<PageSize> Reader<PageSize>::read<BufferedIn>(const BufferedIn&);
template Result<PageSize> Reader<PageSize>::read<TreeIn>(const TreeIn&);

}  // namespace tavorin::core::parse
