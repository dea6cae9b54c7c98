/*
 * Decides what a block of bytes is and builds the asset from it. The raster signatures are tried
 * first; bytes without one must begin, after white space, with `<` and be valid UTF-8 to be read
 * as SVG.
 */
#include "tavorin/image/prepare/load.h"

#include <algorithm>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/image/raster.h"

namespace tavorin::image::prepare::load {
namespace {

// ASCII white space before markup: tab, line feed, form feed, carriage return, space.
bool leading_space(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' '; }

}  // namespace

std::expected<store::AssetKind, error::ImageError> svg_kind(std::string_view text, const policy::AssetPolicy& policy) {
  // Only the element and nesting caps come from the policy; the command cap keeps its default,
  // kMaxCommands.
  auto image = svg::parse_svg(text, {policy.svg_max_elements, policy.svg_max_depth});
  if (!image) return std::unexpected(std::move(image.error()));
  return store::Svg{std::make_shared<const svg::SvgImage>(std::move(*image))};
}

std::expected<store::AssetKind, error::ImageError> kind_from_bytes(std::vector<std::uint8_t> bytes,
                                                                   const policy::AssetPolicy& policy) {
  if (auto format = raster::sniff(bytes)) {
    auto dims = raster::checked_dimensions(bytes, policy.max_pixels);
    if (!dims) return std::unexpected(std::move(dims.error()));
    // The bytes are moved away here, so the header must have been measured before this point.
    return store::Raster{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), dims->width, dims->height,
                         *format};
  }
  auto first = std::find_if_not(bytes.begin(), bytes.end(), leading_space);
  // Empty input and input of white space alone end here too, as an unrecognised format.
  if (first == bytes.end() || *first != '<') {
    return std::unexpected(error::malformed(std::string(raster::kUnrecognizedFormat)));
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The parser expects UTF-8, so raw bytes are checked before they are handed over as text.
  if (!diagnostics::valid_utf8(text)) return std::unexpected(error::malformed(std::string(kMarkupNotUtf8)));
  return svg_kind(text, policy);
}

}  // namespace tavorin::image::prepare::load
