// Text items: their content from `text`, a data binding or rich spans, set as a
// horizontal or vertical block in their box with its frame, ruby readings and links; and the
// resolution of bound values, the value formatter's one caller.
#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/ctx.h"
#include "engine/text/ruby.h"
#include "engine/text/setter.h"
#include "engine/text/vertical.h"
#include "tavorin/core/interpolate/segments.h"
#include "tavorin/core/params/path.h"
#include "tavorin/diagnostics/echo.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;

// Letter spacing beyond this many points either way counts as 0.
inline constexpr double kMaxLetterSpacing = 1000;
// What `vertical_text_unsupported` names for a vertical text item with spans.
inline constexpr std::string_view kRichSpansFeature = "rich text (spans)";

namespace {

// The raw value as text: a string unchanged, anything else as compact JSON.
std::string raw_text(const json::Value& v) {
  if (const auto* s = v.as_string()) return *s;
  return json::write(v);
}

}  // namespace

// Lets a finite value within the limit through unchanged, the limit itself included: 1000 and
// -1000 pass, while 1000.5, a NaN or an infinity is reported and replaced by 0.
double Ctx::sane_letter_spacing(double value) {
  if (std::isfinite(value) && std::abs(value) <= kMaxLetterSpacing) return value;
  report(Diagnostic::make(DiagnosticCode::InvalidLetterSpacing).arg("value", value).arg("max", kMaxLetterSpacing));
  return 0;
}

// Merges the glyphs missed by one setting into the collection kept on the context and remembers,
// for a face seen for the first time, the item path current at that moment. The paths lie in a
// vector parallel to the collection's entries, so the two must grow together and in the same
// order.
void Ctx::note_missing_glyphs(const font::MissingGlyphs& found) {
  if (found.entries().empty()) return;
  const std::string at = joined_path();
  for (const auto& e : found.entries()) {
    const auto& known = missing_glyphs_.entries();
    if (std::none_of(known.begin(), known.end(), [&](const auto& k) { return k.face == e.face; })) {
      missing_glyphs_.add(*e.face, e.chars);
      missing_glyph_paths_.push_back(at);
    }
  }
  // Follows the loop because the loop tells a new face by its absence from the collection.
  missing_glyphs_.merge(found);
}

// Sends one diagnostic per collected entry, so a face missed by many items is reported once, with
// all its characters and the place where it was first missed.
void Ctx::report_missing_glyphs() {
  const auto& entries = missing_glyphs_.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Diagnostic d = Diagnostic::make(DiagnosticCode::MissingGlyph)
                       .arg("font", diagnostics::Echo::clipped_to(entries[i].face->face_id(), kEchoShort).str())
                       .arg("chars", font::MissingGlyphs::chars_text(entries[i]));
    if (i < missing_glyph_paths_.size() && !missing_glyph_paths_[i].empty()) d.with_path(missing_glyph_paths_[i]);
    report(std::move(d));
  }
}

namespace {

// A plain block set in the rectangle (x, 0, width, height) within the paddings, its paint
// and the block appended to `into`.
SetText set_plain_block(Ctx& ctx, std::vector<LayoutItem>& into, std::string_view text, const ComputedStyle& s,
                        double x, double width, double height, const Edges& padding, bool definite,
                        const ResolvedChain* chain, const wrap::Wrapped* wrapped, bool metrics) {
  TextSetter setter(ctx, s, false, chain);
  setter.add_lent(text, s, "");
  TextArea area;
  area.x = x + padding[3];
  // The paddings run top, right, bottom, left. Paddings wider than the box leave a width of 0, not
  // a negative one.
  area.width = std::max(width - padding[3] - padding[1], 0.0);
  area.top = padding[0];
  // Only a definite height gives the setter something to fit and align in. Otherwise `height` is
  // ignored and the block grows with its text: paddings of 5 and 5 around 30 of content give 40.
  if (definite) {
    area.avail = std::max(height - padding[0] - padding[2], 0.0);
    area.align = true;
  }
  area.metrics = metrics;
  SetText set = setter.set(area, wrapped);
  const double h = definite ? height : padding[0] + set.content_height + padding[2];
  // The frame needs the final height, known only once the text is set, yet its paint goes into the
  // list first so that it lies behind the text.
  if (auto paint = ctx.decoration_paint(s, x, width, h)) paint->emit(into, 0, h);
  push_block(into, set);
  return set;
}

}  // namespace

// Works on an item list of its own and asks for the line metrics. `text_block_into` runs the same
// setting but appends to the caller's list and leaves the metrics out. The content height of both
// excludes the paddings.
TextBlockOut Ctx::text_block(std::string_view text, const ComputedStyle& s, double x, double width, double height,
                             const Edges& padding, bool definite, const ResolvedChain* chain,
                             const wrap::Wrapped* wrapped) {
  TextBlockOut out;
  SetText set = set_plain_block(*this, out.items, text, s, x, width, height, padding, definite, chain, wrapped, true);
  out.metrics = std::move(set.metrics);
  out.content_height = set.content_height;
  return out;
}

double Ctx::text_block_into(std::vector<LayoutItem>& into, std::string_view text, const ComputedStyle& s, double x,
                            double width, double height, const Edges& padding, bool definite,
                            const ResolvedChain* chain, const wrap::Wrapped* wrapped) {
  return set_plain_block(*this, into, text, s, x, width, height, padding, definite, chain, wrapped, false)
      .content_height;
}

namespace {

// A span's style: the item's, then the span's named styles, then its own keys.
ComputedStyle span_style(const ComputedStyle& item, const model::Span& span, const model::Template& tpl) {
  // Later layers win: with a size of 10 on the item, 12 in a named style and 14 on the span, the
  // span is set at 14. A key that neither the named styles nor the span sets stays the item's.
  ComputedStyle s = item;
  // Names past the limit are not read, and a name the template does not define is skipped without
  // a report here.
  for (std::size_t i = 0; i < span.style_names.size() && i < kMaxStyleNames; ++i) {
    auto it = tpl.styles.find(span.style_names[i]);
    if (it != tpl.styles.end()) s = ComputedStyle::overlaid(s, it->second);
  }
  return ComputedStyle::overlaid(s, span.style);
}

}  // namespace

// Resolves style and content, sets the text as columns or lines in the content box, then assembles
// the atom in paint order: frame, mark, text, readings. In split mode the frame is not painted
// here but returned as pending, with the space above and below the text.
TextAtom Ctx::text_atom(const model::TextItem& item, const Basis& region, TextMode mode) {
  const bool split = mode == TextMode::Split;
  const ComputedStyle s = resolve_style(item.style_names, item.style);
  ResolvedBox box = ResolvedBox::resolve(item.box ? *item.box : core::geometry::OptBox{}, region, diags);
  const bool rich = !item.spans.empty();
  // A text without placeholders is read from the template where it lies.
  std::optional<std::string> content;
  std::optional<std::string_view> literal;
  if (!rich) {
    // At most one of the two is filled: `literal` views the template, `content` owns an expanded
    // text. An empty `text` gives an empty literal and is no error; the diagnostic is for an item
    // with neither text nor binding.
    literal = literal_content(item.text, item.data ? &*item.data : nullptr);
    if (!literal) content = expand_content(item.text, item.data ? &*item.data : nullptr, item.bindings);
    if (!literal && !content) {
      report(Diagnostic::make(DiagnosticCode::EmptyTextItem));
      return {};
    }
  }
  const std::string link = resolve_link(item.link, item.bindings).value_or("");

  // Rich spans stay horizontal.
  const bool vertical = s.vertical() && !rich;
  if (s.vertical() && rich)
    report(Diagnostic::make(DiagnosticCode::VerticalTextUnsupported).arg("feature", kRichSpansFeature));
  // Asks the styles as written, where the key is optional, because the computed style cannot tell
  // a written value from a default.
  if (vertical && authored(item.style_names, item.style, [](const core::style::Style& st) {
        return st.vertical_align.has_value();
      }))
    report(Diagnostic::make(DiagnosticCode::VerticalStyleIgnored).arg("prop", "verticalAlign"));

  const double width = box.w_or_fill(region, std::nan(""));
  const auto& pad = box.padding;
  SetText set;
  double height = 0;
  RubyCarry readings;
  if (vertical) {
    ColumnArea area;
    area.x = box.left + pad[3];
    area.width = std::max(width - pad[3] - pad[1], 0.0);
    area.top = pad[0];
    // Columns run down the box's height, else down what the region leaves.
    std::optional<double> length;
    // A height serves both as break length and as the length columns align in. The other two cases
    // give just a break length, so columns then align to the longest of them.
    if (box.h) {
      area.definite = std::max(*box.h - pad[0] - pad[2], 0.0);
      length = area.definite;
    } else if (box.max_h) {
      length = std::max(*box.max_h - pad[0] - pad[2], 0.0);
    } else if (region.definite_height) {
      // Only here do the margins come off, as the region has to hold the whole box: 200 less
      // margins of 10 and 10 and paddings of 5 and 5 breaks columns at 170.
      length = std::max(*region.definite_height - box.margin_top() - box.margin_bottom() - pad[0] - pad[2], 0.0);
    }
    area.length = length.value_or(kUnboundedColumn);
    area.cut_resolves = split;
    SetColumns cols = set_columns(*this, literal ? *literal : std::string_view(*content), s, area, link);
    set = std::move(cols.set);
    height = box.h.value_or(pad[0] + set.content_height + pad[2]);
    // The readings are placed against text already set, with the faces and line height it was set
    // in, so this must follow the setting.
    if (!item.ruby.empty()) readings = set_ruby(*this, item, set, cols.chain, cols.line_height, region);
  } else {
    TextSetter setter(*this, s, rich);
    if (rich) {
      for (std::size_t i = 0; i < item.spans.size() && i < model::kMaxSpans; ++i) {
        const model::Span& span = item.spans[i];
        // A span's binding wins over its text.
        std::optional<std::string> text =
            span.data ? resolve_content(std::nullopt, &*span.data, item.bindings)
                      : resolve_content(span.text, nullptr, item.bindings);
        // A span link that does not resolve falls back to the item's link, as does a span without
        // one.
        std::string span_link = span.link ? resolve_link(span.link, item.bindings).value_or(link) : link;
        // A span without content is added as empty text; it does not make the item fail.
        setter.add(std::move(text).value_or(""), span_style(s, span, tpl), std::move(span_link));
      }
    } else if (literal) {
      setter.add_lent(*literal, s, link);
    } else {
      // The string is moved into the setter, so `content` must not be read after this.
      setter.add(std::move(*content), s, link);
    }
    TextArea area;
    area.x = box.left + pad[3];
    area.width = std::max(width - pad[3] - pad[1], 0.0);
    area.top = pad[0];
    // A maximum alone limits the text but does not align it, because the box may still end up
    // shorter than that maximum.
    if (box.h) {
      area.avail = std::max(*box.h - pad[0] - pad[2], 0.0);
      area.align = true;
    } else if (box.max_h) {
      // An auto height that the maximum limits overflows like a definite one.
      area.avail = std::max(*box.max_h - pad[0] - pad[2], 0.0);
    }
    set = setter.set(area);
    height = box.h.value_or(pad[0] + set.content_height + pad[2]);
    if (!item.ruby.empty()) readings = set_ruby(*this, item, set, setter.chain(), setter.line_height(), region);
  }
  // The minimum comes second and so wins a conflict: a content height of 300 with a maximum of 200
  // and a minimum of 250 gives 250.
  if (!box.h) {
    if (box.max_h) height = std::min(height, *box.max_h);
    if (box.min_h) height = std::max(height, *box.min_h);
  }

  TextAtom out;
  Atom atom = atom_with_room();
  auto paint = decoration_paint(s, box.left, width, height);
  std::optional<TextMarkPaint> mark = item.mark ? text_mark(*item.mark, region) : std::nullopt;
  if (split) {
    // Column fragments are each as tall as the block: their frames hold no lead or tail.
    const double tail = vertical ? 0 : height - pad[0] - pad[2] - set.lead - set.content_height;
    // The tail is what the height leaves below the text: 100 less paddings of 10 and 10, a lead of
    // 15 and 50 of content is 15. Text taller than the box would make it negative, hence the floor
    // of 0.
    out.frame = PendingFrame{std::move(paint), vertical ? 0 : set.lead, std::max(tail, 0.0), mark};
  } else if (paint) {
    paint->emit(atom.items, 0, height);
  }
  out.ruby_lines = std::move(readings.lines);
  PlacedBox placed = placed_box(path_id(), name_id(item.id), box, width, height);
  placed.metrics = std::move(set.metrics);
  // Behind the text, so that a filled mark lights it up rather than hiding it.
  if (mark) atom.items.push_back(text_mark_ring(*mark, placed));
  push_block(atom.items, set);
  for (auto& r : readings.readings) atom.items.emplace_back(std::move(r));
  // Looks through the items gathered so far, so the text and the readings must already be in the
  // list.
  placed.linked = linked(atom.items);
  atom.boxes.push_back(std::move(placed));
  out.atom = with_box(std::move(atom), std::move(box), height);
  return out;
}

// Returns a view of a text that needs no expansion, or nothing when there is a binding, no text or
// a `{` in it. An empty text gives an empty view, which callers must keep apart from nothing. The
// view points into `text`, which has to outlive it. Repeated content that exceeds the expansion
// budget also becomes an empty view.
std::optional<std::string_view> Ctx::literal_content(const std::optional<std::string>& text,
                                                     const model::Binding* data) {
  if (data || !text || text->find('{') != std::string::npos) return std::nullopt;
  // As `expand_content` takes the one literal of such a text from the budget.
  if (text->empty() || (content_repeated() && !take_expanded(text->size()))) return std::string_view();
  return std::string_view(*text);
}

// Tries the literal first and expands otherwise, as `text_atom` does, but copies the literal so
// that the result owns its characters.
std::optional<std::string> Ctx::resolve_content(const std::optional<std::string>& text, const model::Binding* data,
                                                const model::Bindings& bindings) {
  if (auto literal = literal_content(text, data)) return std::string(*literal);
  return expand_content(text, data, bindings);
}

// A binding replaces the text altogether. Otherwise the text is cut into literals and keys and
// joined again with the keys resolved: "Dear {name}" becomes "Dear Ada" where `name` holds that
// string and no format applies. Nothing is returned only if both text and binding are absent.
std::optional<std::string> Ctx::expand_content(const std::optional<std::string>& text, const model::Binding* data,
                                               const model::Bindings& bindings) {
  const json::Value* element = scope_ && scope_->element ? scope_->element.get() : nullptr;
  const std::string_view scope_name = scope_ ? std::string_view(scope_->name) : std::string_view();
  if (data) return resolve_binding(data->key, data->format, data->placeholder, data->scope, element, scope_name);
  if (!text) return std::nullopt;
  const bool repeated = content_repeated();
  // Read before the loop to tell a budget that runs out in this text from one spent earlier; a
  // text met later keeps its unrepeated literals.
  const bool spent_before = expansion_spent();
  std::string out;
  for (const auto& seg : core::interpolate::parse_segments(*text)) {
    if (const auto* lit = seg.literal()) {
      if (!repeated || take_expanded(lit->text.size())) out += lit->text;
      continue;
    }
    const auto& k = *seg.key();
    if (auto it = bindings.find(k.key); it != bindings.end()) {
      const auto& b = it->second;
      // A format written in the placeholder wins over the binding's own; the binding still
      // supplies key, placeholder and scope.
      out += resolve_binding(b.key, k.format ? k.format : b.format, b.placeholder, b.scope, element, scope_name);
    } else {
      // A key without a binding is itself the path into the data.
      out += resolve_binding(k.key, k.format, std::nullopt, std::nullopt, element, scope_name);
    }
  }
  // The text that met the limit is left out whole: the document is refused, and what
  // fitted of it would only cost the layout.
  if (!spent_before && expansion_spent()) out.clear();
  return out;
}

// Looks the key up in the current element, then in the params; document scope skips the element. A
// missing value gives way to the binding's placeholder, then the catalog's, then an empty text,
// and a value the formatter refuses is shown raw. With a memo, a number met again reuses its text.
std::string Ctx::resolve_binding(std::string_view key, const std::optional<std::string>& format,
                                 const std::optional<std::string>& placeholder,
                                 std::optional<model::BindingScope> binding_scope, const json::Value* element,
                                 std::string_view scope_name, BindingMemo* memo) {
  // Past the budget nothing more is formatted: the document is refused already.
  if (expansion_spent()) return {};
  const bool in_element = element && binding_scope != model::BindingScope::Document;
  const json::Value* value = in_element ? core::params::resolve_path(*element, key) : nullptr;
  // Remembered because a value found by falling back to the params is described by a scalar field
  // of the catalog, not by one of the array's.
  const bool from_element = value != nullptr;
  if (!value) value = core::params::resolve_path(params, key);

  const core::catalog::FieldSpec* field = nullptr;
  // A number of the element's is known by its kind and bits.
  std::optional<std::pair<std::size_t, std::uint64_t>> number;
  // The memo is searched by number alone, so one memo must serve a single key, format and array.
  if (memo && from_element && scope_ && memo->worth_keeping()) {
    // The variant's index is part of the lookup, so a signed 1, an unsigned 1 and 1.0 keep
    // separate texts.
    if (const auto* u = std::get_if<std::uint64_t>(&value->v)) number.emplace(value->v.index(), *u);
    if (const auto* i = std::get_if<std::int64_t>(&value->v)) number.emplace(value->v.index(), std::bit_cast<std::uint64_t>(*i));
    if (const auto* d = std::get_if<double>(&value->v)) number.emplace(value->v.index(), std::bit_cast<std::uint64_t>(*d));
    if (number) {
      ++memo->probes;
      if (auto it = memo->numbers.find(*number); it != memo->numbers.end()) {
        ++memo->hits;
        // A hit skips the catalog and the formatter but passes through `expanded` like a fresh
        // text.
        return expanded(it->second);
      }
    }
  }
  if (catalog) {
    if (from_element && scope_) {
      // The catalog is asked once per memo. `field_found` records that the question was put, so a
      // null answer is kept too and not sought again.
      if (!memo || !memo->field_found) field = catalog->array_field(scope_->array_path, key);
      if (memo && !memo->field_found) memo->field = field, memo->field_found = true;
      if (memo) field = memo->field;
    } else {
      field = catalog->scalar(key);
    }
  }
  // Reported even when a placeholder fills the gap.
  if (!value) {
    report(Diagnostic::make(DiagnosticCode::MissingData)
               .arg("scope", in_element ? std::string(scope_name) + " data " : std::string())
               .arg("key", key));
    if (placeholder) return expanded(*placeholder);
    if (field && field->placeholder) return expanded(*field->placeholder);
    return {};
  }
  std::optional<std::string_view> fmt_name;
  if (format) fmt_name = *format;
  auto formatted = formatter::format::format_value(*value, field, fmt_name, formats, pack);
  if (!formatted) {
    report(Diagnostic::make(DiagnosticCode::FormatError).arg("key", key).arg("detail", formatted.error().message()));
    return expanded(raw_text(*value));
  }
  // A text with a warning is not kept, since a hit returns before the warning step below. `number`
  // is set only when there is a memo, so the pointer is valid here.
  if (number && !formatted->warning) {
    // A full memo is emptied whole, which bounds its size without tracking which entries are in
    // use.
    if (memo->numbers.size() == kKeptNumbers) memo->numbers.clear();
    memo->numbers.emplace(*number, formatted->text);
  }
  if (const auto& w = formatted->warning) {
    // The codes after FormatError must stand in the order of the warning's positions: position 0
    // is the code right after it, position 2 the third. Reordering either side would report the
    // wrong code.
    const auto code = static_cast<DiagnosticCode>(static_cast<std::size_t>(DiagnosticCode::FormatError) + 1 +
                                                  w->position());
    // Joins code and key, so one key can still be reported once for each different warning.
    std::string once = std::string(diagnostics::as_str(code)) + ":" + std::string(key);
    if (first_time(Once::Format, once)) {
      Diagnostic d = Diagnostic::make(code).arg("key", key);
      if (w->kind != formatter::format::FormatWarning::Kind::FormatPatternIgnored) d.arg("detail", w->message());
      report(std::move(d));
    }
  }
  return expanded(std::move(formatted->text));
}

}  // namespace tavorin::layout::engine
