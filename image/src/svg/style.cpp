/*
 * Derives an element's fill and stroke from its parent's and its attributes, and offers the value
 * readers for that. The parent's style is copied first and a field is replaced only by a value
 * that parses, so a bad attribute costs a warning and leaves the inherited value. Paints are tried
 * in a fixed order: none, gradient reference, colour.
 */
#include "svg/style.h"

#include <cmath>

#include "svg/messages.h"
#include "svg/syntax.h"
#include "svg/xml.h"

namespace tavorin::image::svg::style {
namespace {

using syntax::trim;

// Attributes the reader reports and does not apply, in the order it checks them.
constexpr std::string_view kUnsupported[] = {"style",     "opacity", "fill-opacity", "stroke-opacity",
                                             "clip-path", "mask",    "filter"};

// Channels go from 0..255 to 0..1, so 51 becomes 0.2. Alpha only decides whether to warn.
geom::Rgb opaque(const syntax::Rgba8& c, Warnings& warnings) {
  if (c.a < 255) warnings.push(std::string(messages::kPartialTransparency));
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
}

}  // namespace

// Text that is no colour gives no warning here; the caller must handle the empty result.
std::optional<geom::Rgb> parse_color(std::string_view text, Warnings& warnings) {
  auto c = syntax::parse_css_color(trim(text));
  if (!c) return std::nullopt;
  return opaque(*c, warnings);
}

std::optional<std::string> gradient_ref_id(std::string_view t) {
  // Five characters is the length of "url()", so the subtraction below cannot wrap. For "url(#a)"
  // it leaves the two characters "#a".
  if (t.size() < 5 || !t.starts_with("url(") || !t.ends_with(")")) return std::nullopt;
  std::string_view inner = trim(t.substr(4, t.size() - 5));
  if (!inner.starts_with("#")) return std::nullopt;
  std::string_view id = trim(inner.substr(1));
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

Style Style::updated(const Style& parent, pugi::xml_node el, Warnings& warnings) {
  Style s = parent;
  if (auto fill = xml::attr(el, "fill")) {
    std::string_view t = trim(*fill);
    if (t == "none") {
      s.fill = NoFill{};
    } else if (auto id = gradient_ref_id(t)) {
      s.fill = GradientRef{std::move(*id)};
    } else if (auto c = syntax::parse_css_color(t)) {
      s.fill = opaque(*c, warnings);
    } else {
      warnings.push(messages::format(messages::kUnsupportedPaint, messages::quoted(t)));
    }
  }
  if (auto stroke = xml::attr(el, "stroke")) {
    std::string_view t = trim(*stroke);
    if (t == "none") {
      s.stroke.reset();
    } else if (gradient_ref_id(t)) {
      // The inherited stroke stays in place; only the warning tells of the gradient.
      warnings.push(std::string(messages::kGradientStroke));
    } else if (auto c = syntax::parse_css_color(t)) {
      s.stroke = opaque(*c, warnings);
    } else {
      warnings.push(messages::format(messages::kUnsupportedPaint, messages::quoted(t)));
    }
  }
  if (auto width = xml::attr(el, "stroke-width")) {
    auto len = syntax::parse_length(*width);
    // Zero is a valid width, but a negative or infinite one is refused.
    if (len && (len->unit == syntax::Unit::None || len->unit == syntax::Unit::Px) && std::isfinite(len->value) &&
        len->value >= 0) {
      s.stroke_width = len->value;
    } else {
      warnings.push(messages::format(messages::kInvalidStrokeWidth, messages::quoted(*width)));
    }
  }
  // Presence alone is reported, whatever the value.
  for (std::string_view name : kUnsupported) {
    if (xml::find_attr(el, name)) warnings.push(messages::format(messages::kUnsupportedAttribute, name));
  }
  return s;
}

double attr_num(pugi::xml_node el, std::string_view name, double fallback, Warnings& warnings) {
  auto text = xml::attr(el, name);
  if (!text) return fallback;
  auto len = syntax::parse_length(*text);
  // Unlike stroke-width, negative numbers pass, since coordinates may need them.
  if (len && (len->unit == syntax::Unit::None || len->unit == syntax::Unit::Px) && std::isfinite(len->value)) {
    return len->value;
  }
  warnings.push(messages::format(messages::kInvalidNumber, name, messages::quoted(*text), syntax::shortest(fallback)));
  return fallback;
}

}  // namespace tavorin::image::svg::style
