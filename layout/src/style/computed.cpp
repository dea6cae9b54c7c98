/*
 * Builds an item's style and turns written colours into numbers. A child starts from its parent's
 * style with the per-item half reset; each style laid over that result replaces only the keys it
 * sets, so a later one wins key by key. Font size and letter spacing become points at each
 * overlay, so the next one works from resolved numbers.
 */
#include "style/computed.h"

namespace tavorin::layout::style {

using core::geometry::LengthKind;

namespace {

// A length laid over a size: `%` and `em` of `current`, `rem` of `root`.
double relative(const Length& l, double current, double root) {
  switch (l.kind) {
    case LengthKind::Pt:
    case LengthKind::Physical: return *l.points();
    case LengthKind::Percent: return l.value / 100 * current;
    case LengthKind::Em: return l.value * current;
    case LengthKind::Rem: return l.value * root;
  }
  return current;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Assigning through the base-class reference replaces only the `ItemStyle` part of the copy; the
// inherited text properties stay.
ComputedStyle ComputedStyle::base(const ComputedStyle& parent) {
  ComputedStyle s = parent;
  static_cast<ItemStyle&>(s) = ItemStyle{};
  return s;
}

ComputedStyle ComputedStyle::overlaid(const ComputedStyle& computed, const cs::Style& st) {
  ComputedStyle s = computed;
  // Percent and em read the size from before this overlay: over 10 points, 150% gives 15, and a
  // second overlay of 150% gives 22.5.
  if (st.font_size) s.font_size = relative(*st.font_size, computed.font_size, computed.root_font_size);
  if (st.font_family) s.font_family = st.font_family;
  if (st.line_height) s.line_height = *st.line_height;
  if (st.color) s.color = st.color;
  if (st.text_align) s.text_align = *st.text_align;
  if (st.vertical_align) s.vertical_align = *st.vertical_align;
  if (st.line_break) s.line_break = *st.line_break;
  if (st.text_spacing_trim) s.text_spacing_trim = *st.text_spacing_trim;
  if (st.hanging_punctuation) s.hanging_punctuation = *st.hanging_punctuation;
  if (st.background_color) s.background_color = st.background_color;
  if (st.border_width) s.border_width = st.border_width->sides();
  if (st.border_color) s.border_color = st.border_color->sides();
  if (st.border_style) s.border_style = st.border_style->sides();
  if (st.border_radius) s.border_radius = st.border_radius;
  if (st.text_overflow) s.text_overflow = *st.text_overflow;
  // A weight other than bold switches an inherited bold off; an unset one leaves it.
  if (st.font_weight) s.bold = *st.font_weight == cs::FontWeight::Bold;
  if (st.font_style) s.italic = *st.font_style == cs::FontStyle::Italic;
  // Has to follow the font size: when the same style takes the size from 10 to 20, 0.1em is 2
  // points, not 1.
  if (st.letter_spacing) s.letter_spacing = relative(*st.letter_spacing, s.font_size, s.root_font_size);
  if (st.overflow) s.overflow = *st.overflow;
  if (st.text_decoration) s.text_decoration = *st.text_decoration;
  if (st.opacity) s.opacity = *st.opacity;
  if (st.writing_mode) s.writing_mode = *st.writing_mode;
  if (st.text_orientation) s.text_orientation = *st.text_orientation;
  if (st.text_combine_upright) s.text_combine_upright = st.text_combine_upright;
  return s;
}

std::optional<tree::Rgb> parse_color(std::string_view t) {
  if (t.size() != 7 || t[0] != '#') return std::nullopt;
  float c[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = hex(t[1 + 2 * i]), lo = hex(t[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "#ff8000" gives 1, 128 / 255 (about 0.5) and 0.
    c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return tree::Rgb{c[0], c[1], c[2]};
}

}  // namespace tavorin::layout::style
