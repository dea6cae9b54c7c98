// Text items until the text layout lands: plain text set one line per paragraph (no
// wrapping, no rich runs, ruby or marks), measured with the advances of the first face
// of the chain that has each character. Bound content is resolved in full.
#include <algorithm>
#include <cmath>

#include "tavorin/core/interpolate/segments.h"
#include "tavorin/core/params/path.h"
#include "tavorin/diagnostics/echo.h"
#include "tavorin/layout/engine/ctx.h"

namespace tavorin::layout::engine {

using layout_box::ResolvedBox;

// How far lines may pass a definite height before the overflow is reported.
inline constexpr double kTextFitTolerance = 0.01;

namespace {

// The face's ascender and descender at a size: hhea, else OS/2 typographic, else the
// ideographic em box's 0.88 em above and 0.12 em below the baseline.
struct Extent {
  double ascent, descent, cap;
};
Extent extent_of(const font::FontFace* face, double size) {
  if (!face) return {0.88 * size, -0.12 * size, 0.7 * size};
  const auto& m = face->metrics();
  const double scale = size / face->units_per_em();
  Extent e{0.88 * size, -0.12 * size, 0.7 * size};
  if (m.ascender && m.descender) e.ascent = *m.ascender * scale, e.descent = *m.descender * scale;
  e.cap = m.cap_height ? *m.cap_height * scale : e.ascent;
  return e;
}

// The advance width of a line of text in points.
double advance_of(const ResolvedChain& chain, std::string_view text, double size, double letter_spacing) {
  double width = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t n = diagnostics::decode_utf8(text, i, cp);
    if (n == 0) n = 1, cp = 0xfffd;
    i += n;
    const font::FontFace* face = chain.primary();
    hb_codepoint_t glyph = 0;
    for (const auto* f : chain.faces) {
      if (hb_font_get_nominal_glyph(f->hb_font(), cp, &glyph)) {
        face = f;
        break;
      }
      glyph = 0;
    }
    if (!face) continue;
    width += static_cast<double>(hb_font_get_glyph_h_advance(face->hb_font(), glyph)) * size / face->units_per_em();
    ++count;
  }
  if (count > 1) width += letter_spacing * static_cast<double>(count - 1);
  return width;
}

std::vector<std::string_view> paragraphs(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

// The raw value as text: a string unchanged, anything else as compact JSON.
std::string raw_text(const json::Value& v) {
  if (const auto* s = v.as_string()) return *s;
  return json::write(v);
}

}  // namespace

TextBlockOut Ctx::text_block(std::string_view text, const ComputedStyle& s, double x, double width, double height,
                             const Edges& padding, bool definite) {
  const double size = sane_font_size(s.font_size);
  const double line_height = sane_line_height(s.line_height);
  const double pitch = size * line_height;
  const ResolvedChain chain = resolved_chain(s);
  const font::FontFace* primary = chain.primary();
  const Extent ext = extent_of(primary, size);

  tree::TextBlock block;
  block.style.chain = chain_id(chain);
  block.style.size = size;
  block.style.color = color_or_black(s.color);
  block.style.opacity = checked_opacity(s.opacity);
  block.style.letter_spacing = s.letter_spacing;
  block.style.synthetic_bold = primary && s.bold && !primary->bold();
  block.style.synthetic_italic = primary && s.italic && !primary->italic();
  if (s.text_decoration.underline() || s.text_decoration.line_through()) {
    const auto& m = primary ? primary->metrics() : font::FaceMetrics{};
    const double scale = primary ? size / primary->units_per_em() : 0;
    auto line = [&](const std::optional<font::LineMetric>& lm, double top_em) {
      if (lm) return tree::DecorationLine{lm->position * scale, lm->thickness * scale};
      return tree::DecorationLine{top_em * size, 0.05 * size};
    };
    if (s.text_decoration.underline()) block.style.decorations.push_back(line(m.underline, -0.1));
    if (s.text_decoration.line_through()) block.style.decorations.push_back(line(m.strikeout, 0.3));
  }
  block.spacing_trim = s.text_spacing_trim;
  block.line_pitch = pitch;

  const auto paras = paragraphs(text);
  const double content_x = x + padding[3];
  const double content_w = std::max(width - padding[3] - padding[1], 0.0);
  const double content_h = static_cast<double>(paras.size()) * pitch;
  double top = padding[0];
  if (definite) {
    const double avail = std::max(height - padding[0] - padding[2], 0.0);
    if (content_h > avail + kTextFitTolerance) {
      report(Diagnostic::make(DiagnosticCode::TextOverflow).arg("content", content_h).arg("avail", avail));
    } else if (s.vertical_align == core::style::VerticalAlign::Middle) {
      top += (avail - content_h) / 2;
    } else if (s.vertical_align == core::style::VerticalAlign::Bottom) {
      top += avail - content_h;
    }
  }
  const double baseline_in_line = (pitch - (ext.ascent - ext.descent)) / 2 + ext.ascent;

  TextBlockOut out;
  for (std::size_t k = 0; k < paras.size(); ++k) {
    tree::TextLine line;
    line.text = paras[k];
    line.width = advance_of(chain, paras[k], size, s.letter_spacing);
    line.x = content_x;
    if (s.text_align == core::style::TextAlign::Center) line.x += (content_w - line.width) / 2;
    if (s.text_align == core::style::TextAlign::Right) line.x += content_w - line.width;
    line.y = top + static_cast<double>(k) * pitch;
    line.baseline = line.y + baseline_in_line;
    out.metrics.lines.push_back(boxes::LineMetric{line.x, line.width, line.baseline, line.baseline - ext.cap,
                                                  line.baseline - ext.ascent, line.baseline - ext.descent});
    block.lines.push_back(std::move(line));
  }
  out.content_height = content_h;
  out.items.emplace_back(std::move(block));
  return out;
}

std::optional<Atom> Ctx::text_atom(const model::TextItem& item, const Basis& region) {
  const ComputedStyle s = resolve_style(item.style_names, item.style);
  ResolvedBox box = ResolvedBox::resolve(item.box ? *item.box : core::geometry::OptBox{}, region, diags);
  std::string content = resolve_content(item.text, item.data ? &*item.data : nullptr, item.bindings).value_or("");
  for (const auto& span : item.spans) {
    content += resolve_content(span.text, span.data ? &*span.data : nullptr, item.bindings).value_or("");
  }
  const double width = box.w_or_fill(region, std::nan(""));
  const bool definite = box.h.has_value();
  TextBlockOut block = text_block(content, s, box.left, width, box.h.value_or(0), box.padding, definite);
  const double height = definite ? *box.h : box.padding[0] + block.content_height + box.padding[2];

  Atom atom;
  auto paint = decoration_paint(s, box.left, width, height);
  if (split_mode) {
    pending_frame = PendingFrame{std::move(paint), box.padding[0], box.padding[2]};
  } else if (paint) {
    paint->emit(atom.items, 0, height);
  }
  if (auto link = resolve_link(item.link, item.bindings)) {
    for (auto& it : block.items)
      if (auto* t = it.text()) t->style.link = *link;
  }
  PlacedBox placed = placed_box(path_id(), name_id(item.id), box, width, height);
  placed.metrics = std::move(block.metrics);
  std::move(block.items.begin(), block.items.end(), std::back_inserter(atom.items));
  placed.linked = linked(atom.items);
  atom.boxes.push_back(std::move(placed));
  return with_box(std::move(atom), std::move(box), height);
}

std::optional<std::string> Ctx::resolve_content(const std::optional<std::string>& text, const model::Binding* data,
                                                const model::Bindings& bindings) {
  const json::Value* element = scope && scope->element ? scope->element.get() : nullptr;
  const std::string_view scope_name = scope ? std::string_view(scope->name) : std::string_view();
  if (data) return resolve_binding(data->key, data->format, data->placeholder, data->scope, element, scope_name);
  if (!text) return std::nullopt;
  std::string out;
  for (const auto& seg : core::interpolate::parse_segments(*text)) {
    if (const auto* lit = seg.literal()) {
      out += lit->text;
      continue;
    }
    const auto& k = *seg.key();
    if (auto it = bindings.find(k.key); it != bindings.end()) {
      const auto& b = it->second;
      out += resolve_binding(b.key, k.format ? k.format : b.format, b.placeholder, b.scope, element, scope_name);
    } else {
      out += resolve_binding(k.key, k.format, std::nullopt, std::nullopt, element, scope_name);
    }
  }
  return out;
}

std::string Ctx::resolve_binding(std::string_view key, const std::optional<std::string>& format,
                                 const std::optional<std::string>& placeholder,
                                 std::optional<model::BindingScope> binding_scope, const json::Value* element,
                                 std::string_view scope_name) {
  const bool in_element = element && binding_scope != model::BindingScope::Document;
  const json::Value* value = in_element ? core::params::resolve_path(*element, key) : nullptr;
  const bool from_element = value != nullptr;
  if (!value) value = core::params::resolve_path(params, key);

  const core::catalog::FieldSpec* field = nullptr;
  if (catalog) {
    field = from_element && scope ? catalog->array_field(scope->array_path, key) : catalog->scalar(key);
  }
  if (!value) {
    report(Diagnostic::make(DiagnosticCode::MissingData)
               .arg("scope", in_element ? std::string(scope_name) + " data " : std::string())
               .arg("key", key));
    if (placeholder) return *placeholder;
    if (field && field->placeholder) return *field->placeholder;
    return {};
  }
  std::optional<std::string_view> fmt_name;
  if (format) fmt_name = *format;
  auto formatted = formatter::format::format_value(*value, field, fmt_name, formats, pack);
  if (!formatted) {
    report(Diagnostic::make(DiagnosticCode::FormatError).arg("key", key).arg("detail", formatted.error().message()));
    return raw_text(*value);
  }
  if (const auto& w = formatted->warning) {
    const auto code = static_cast<DiagnosticCode>(static_cast<std::size_t>(DiagnosticCode::FormatError) + 1 +
                                                  w->position());
    std::string once = std::string(diagnostics::as_str(code)) + ":" + std::string(key);
    if (reported_format.insert(std::move(once)).second) {
      Diagnostic d = Diagnostic::make(code).arg("key", key);
      if (w->kind != formatter::format::FormatWarning::Kind::FormatPatternIgnored) d.arg("detail", w->message());
      report(std::move(d));
    }
  }
  return std::move(formatted->text);
}

}  // namespace tavorin::layout::engine
