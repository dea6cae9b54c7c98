/*
 * Turns style names, fonts, colours and page margins from the template into values the layout can
 * use, reporting bad input and putting a fallback in its place. resolve_style builds the computed
 * style, and style_chain finds the fonts for it, keeping a limited number of chains for later
 * calls. The remaining methods each settle one kind of value and share the same diagnostics.
 */
#include <cmath>

#include "engine/ctx.h"
#include "tavorin/diagnostics/echo.h"

namespace tavorin::layout::engine {

using box_math::resolve_x;
using diagnostics::Echo;

// Messages name the fallback of an unreadable colour.
inline constexpr std::string_view kUsingBlack = "using black";
inline constexpr std::string_view kBackgroundSkipped = "background skipped";

// Later layers go over earlier ones: the inherited style_, the named styles in list order, then
// the inline style. Unknown names and those past kMaxStyleNames are skipped without a report here.
ComputedStyle Ctx::resolve_style(const std::vector<std::string>& names, const core::style::Style& inline_style) {
  ComputedStyle s = ComputedStyle::base(style_);
  for (std::size_t i = 0; i < names.size() && i < kMaxStyleNames; ++i) {
    auto it = tpl.styles.find(names[i]);
    if (it != tpl.styles.end()) s = ComputedStyle::overlaid(s, it->second);
  }
  return ComputedStyle::overlaid(s, inline_style);
}

void Ctx::check_family(const ComputedStyle& s, bool known) {
  // first_time comes last in the condition so that only an unknown family is marked as seen.
  if (s.font_family && !known && first_time(Once::Family, *s.font_family)) {
    report(Diagnostic::make(DiagnosticCode::UnknownFontFamily)
               .arg("family", Echo::clipped_to(*s.font_family, kEchoShort).str()));
  }
}

ResolvedChain Ctx::resolved_chain(const ComputedStyle& s) {
  check_family(s, !s.font_family || fonts.has_family(*s.font_family));
  std::optional<std::string_view> family;
  if (s.font_family) family = *s.font_family;
  return fonts.resolve_chain(family, s.bold, s.italic);
}

// The result refers either to a kept chain or to `spare`, so `spare` must live as long as the
// reference is used.
const ResolvedChain& Ctx::style_chain(const ComputedStyle& s, ResolvedChain& spare) {
  for (const KeptChain& k : kept_chains_) {
    if (k.bold == s.bold && k.italic == s.italic && k.family == s.font_family) {
      // A hit still checks the family, using the answer stored with the chain instead of asking
      // the fonts again.
      check_family(s, k.known);
      return k.chain;
    }
  }
  // Nothing is evicted: once the list is full, other combinations are resolved anew on each call.
  if (kept_chains_.size() == kKeptChains) {
    spare = resolved_chain(s);
    return spare;
  }
  const bool known = !s.font_family || fonts.has_family(*s.font_family);
  return kept_chains_.emplace_back(KeptChain{s.font_family, s.bold, s.italic, known, resolved_chain(s)}).chain;
}

namespace {

// Positive and finite; then at most the cap. Anything else falls back to the default.
double sane(Diagnostics& diags, double value, double fallback, double cap, DiagnosticCode invalid,
            DiagnosticCode over) {
  if (!(value > 0) || !std::isfinite(value)) {
    diags.push(Diagnostic::make(invalid).arg("value", value).arg("default", fallback));
    return fallback;
  }
  // A value over the cap becomes the default, not the cap.
  if (value > cap) {
    diags.push(Diagnostic::make(over).arg("value", value).arg("max", cap).arg("default", fallback));
    return fallback;
  }
  return value;
}

}  // namespace

double Ctx::sane_font_size(double value) {
  return sane(diags, value, style::kDefaultFontSize, kMaxFontSize, DiagnosticCode::InvalidFontSize,
              DiagnosticCode::FontSizeOutOfRange);
}

double Ctx::sane_line_height(double value) {
  return sane(diags, value, style::kDefaultLineHeight, kMaxLineHeight, DiagnosticCode::InvalidLineHeight,
              DiagnosticCode::LineHeightOutOfRange);
}

Rgb Ctx::color_or_black(const std::optional<std::string>& text) {
  if (!text) return Rgb{};
  if (auto c = style::parse_color(*text)) return *c;
  report(Diagnostic::make(DiagnosticCode::InvalidColor)
             .arg("value", Echo::clipped_to(*text, kEchoShort).str())
             .arg("fallback", kUsingBlack));
  return Rgb{};
}

// Unlike color_or_black, this returns no colour for missing or unreadable text, so no background
// is painted instead of a black one.
std::optional<Rgb> Ctx::background_fill(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (auto c = style::parse_color(*text)) return c;
  report(Diagnostic::make(DiagnosticCode::InvalidColor)
             .arg("value", Echo::clipped_to(*text, kEchoShort).str())
             .arg("fallback", kBackgroundSkipped));
  return std::nullopt;
}

Edges Ctx::resolve_page_margin(double page_width, double page_height) {
  Basis page;
  page.definite_height = page_height;
  page.width = page_width;
  page.em = style_.font_size;
  page.rem = style_.root_font_size;
  const auto lengths = tpl.page.margin.edges();
  Edges m{};
  // The edges run top, right, bottom, left; one that does not resolve counts as 0.
  for (std::size_t i = 0; i < 4; ++i) m[i] = resolve_x(lengths[i], page, diags).value_or(0);
  auto check = [&](std::size_t a, std::size_t b, std::string_view axis, std::string_view dimension, double total) {
    // Margins that leave no space between them are both dropped, each axis on its own: left 300
    // and right 300 on a width of 595 become 0, while top and bottom stay. The report comes before
    // the reset because it quotes the old values.
    if (m[a] + m[b] < total) return;
    report(Diagnostic::make(DiagnosticCode::PageMarginTooLarge)
               .arg("axis", axis)
               .arg("a", m[a])
               .arg("b", m[b])
               .arg("dimension", dimension)
               .arg("total", total));
    m[a] = m[b] = 0;
  };
  check(3, 1, "left+right", "width", page_width);
  check(0, 2, "top+bottom", "height", page_height);
  return m;
}

}  // namespace tavorin::layout::engine
