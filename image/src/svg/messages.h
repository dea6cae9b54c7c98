// Every text the SVG reader can report: the warnings it pushes and the details of the
// errors that fail an image. User text quoted in them is cleaned and clipped first.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::image::svg::messages {

// Warnings.
inline constexpr std::string_view kUnsupportedElement = "unsupported element <{}> skipped";
inline constexpr std::string_view kRoundedRect = "rounded rect corners are drawn square";
inline constexpr std::string_view kPathTruncated = "invalid path data truncated";
inline constexpr std::string_view kNonFinitePath = "non-finite path coordinate truncated";
// The backquotes belong to the template, so the argument is passed without them.
inline constexpr std::string_view kTransformTruncated = "invalid transform `{}` truncated";
inline constexpr std::string_view kInvalidNumber = "invalid `{}` value `{}` treated as {}";
inline constexpr std::string_view kUnsupportedPaint = "unsupported paint `{}` ignored";
inline constexpr std::string_view kPartialTransparency = "partial paint transparency ignored";
inline constexpr std::string_view kGradientStroke = "gradient stroke ignored";
inline constexpr std::string_view kInvalidStrokeWidth = "invalid stroke-width `{}` ignored";
inline constexpr std::string_view kUnsupportedAttribute = "unsupported attribute `{}` ignored";
// The arrow names what is used instead; parse_def leaves the units at their bounding-box default.
inline constexpr std::string_view kGradientUnits = "unsupported gradientUnits `{}` -> objectBoundingBox";
// As with the units, the definition keeps its default spread.
inline constexpr std::string_view kSpreadMethod = "unsupported spreadMethod `{}` -> pad";
// Takes the attribute name, then its quoted text. Stop offsets are read by the same function, so
// the name can be `offset` as well as a gradient coordinate.
inline constexpr std::string_view kInvalidGradientCoord = "invalid gradient `{}` `{}` ignored";
inline constexpr std::string_view kGradientUnit = "unsupported unit in gradient `{}` ignored";
// The `#` is part of the template, so the id is passed without it.
inline constexpr std::string_view kUnknownGradient = "unknown gradient `#{}` ignored";
// Pushed only for bounding-box units, when the shape has no box or a side that is not positive.
// User-space gradients need no box.
inline constexpr std::string_view kEmptyShapeGradient = "gradient on an empty shape ignored";
// Arises only while stops are being looked for; a gradient with stops of its own never follows its
// href.
inline constexpr std::string_view kHrefCycle = "gradient href cycle ignored";
// After either href warning the gradient has no stops, so resolve gives no paint.
inline constexpr std::string_view kHrefTooDeep = "gradient href chain too deep";

// Error details.
inline constexpr std::string_view kXml = "xml: {}";
inline constexpr std::string_view kXmlAt = "{} at offset {}";
inline constexpr std::string_view kDoctype = "document type declarations are not allowed";
inline constexpr std::string_view kRoot = "root element is <{}>, expected <svg>";
inline constexpr std::string_view kViewBox = "viewBox: {}";
inline constexpr std::string_view kNoSize = "svg has neither viewBox nor width/height";
inline constexpr std::string_view kLength = "length `{}`: {}";
inline constexpr std::string_view kDimensionUnit = "unsupported unit in `{}`";
inline constexpr std::string_view kNotPositive = "`{}` is not a positive size";
inline constexpr std::string_view kTooManyElements = "more than {} elements";
inline constexpr std::string_view kTooDeep = "nesting exceeds {} levels";
inline constexpr std::string_view kTooManyCommands = "more than {} path commands";

// User text inside a message.
inline std::string quoted(std::string_view text) { return diagnostics::Echo::inline_(text).str(); }

// The template is a run-time value, so fmt cannot check it while compiling: too few arguments
// throw fmt::format_error when the message is built. Arguments are inserted in order and as they
// are, so user text has to go through quoted first, as gradient.cpp does with attribute values and
// ids.
template <typename... A>
std::string format(std::string_view tpl, A&&... args) {
  return fmt::format(fmt::runtime(tpl), std::forward<A>(args)...);
}

}  // namespace tavorin::image::svg::messages
