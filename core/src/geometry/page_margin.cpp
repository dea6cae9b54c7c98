#include "tavorin/core/geometry/page_margin.h"

#include <fmt/format.h>

#include <cmath>

namespace tavorin::core::geometry {

std::array<Length, 4> PageMargin::edges() const {
  if (const auto* array = std::get_if<std::array<Length, 4>>(&value)) return *array;
  return std::get<EdgeSpec>(value).edges();
}

}  // namespace tavorin::core::geometry

namespace tavorin::core::parse {

using geometry::EdgeSpec;
using geometry::Length;
using geometry::PageMargin;

namespace {
std::string margin_got_string(std::string_view text) {
  return fmt::format(
      "page margin takes a number (all sides), a {{ top/right/bottom/left }} mapping, or a [top, right, bottom, left] "
      "array, got string `{}`",
      geometry::echo32(text));
}
}  // namespace

template <class In>
Result<PageMargin> Reader<PageMargin>::read(const In& in) {
  auto refuse = [&](std::string_view message) -> Result<PageMargin> {
    return std::unexpected(in.fail(std::string(message)));
  };
  if (tagged_value(in)) return refuse(msg::invalid_type(describe_value(in), geometry::msg::kMarginExpected));
  switch (in.kind()) {
    case Kind::UInt: return PageMargin::uniform(static_cast<double>(in.uint()));
    case Kind::Int: return refuse(geometry::msg::kMarginNegative);
    case Kind::Float: {
      double v = in.real();
      if (!std::isfinite(v)) return refuse(geometry::msg::not_finite(v));
      if (v < 0) return refuse(geometry::msg::kMarginNegative);
      return PageMargin::uniform(v);
    }
    case Kind::Str: return refuse(margin_got_string(in.text()));
    case Kind::Map: {
      auto spec = geometry::read_edge_map(in);
      if (!spec) return std::unexpected(std::move(spec.error()));
      // Every side is tested for `auto` before any for its sign.
      for (const auto& side : spec->sides) {
        if (side && side->is_auto) return refuse(geometry::msg::kMarginAuto);
      }
      for (const auto& side : spec->sides) {
        if (side && side->length.value < 0) return refuse(geometry::msg::kMarginNegative);
      }
      return PageMargin{std::move(*spec)};
    }
    case Kind::Seq: {
      std::size_t n = in.size();
      std::array<Length, 4> sides{};
      for (std::size_t i = 0; i < n && i < 4; ++i) {
        auto r = with_elem(in, i, [](const In& v) { return Reader<Length>::read(v); });
        if (!r) return placed(in, Result<PageMargin>(std::unexpected(std::move(r.error()))));
        sides[i] = *r;
      }
      if (n < 4) return refuse(msg::invalid_length(n, "an array of length 4"));
      for (const Length& l : sides) {
        if (l.value < 0) return refuse(geometry::msg::kMarginNegative);
      }
      if (n > 4) return refuse(msg::invalid_length(n, "sequence of 4 elements"));
      return PageMargin{sides};
    }
    default: return refuse(msg::invalid_type(describe_value(in), geometry::msg::kMarginExpected));
  }
}

template Result<PageMargin> Reader<PageMargin>::read<StreamIn>(const StreamIn&);
template Result<PageMargin> Reader<PageMargin>::read<BufferedIn>(const BufferedIn&);
template Result<PageMargin> Reader<PageMargin>::read<TreeIn>(const TreeIn&);

}  // namespace tavorin::core::parse
