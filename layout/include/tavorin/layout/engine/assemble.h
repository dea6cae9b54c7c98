// The layout entry: a template with its params laid out into pages. A pure function of
// its inputs; every problem is a diagnostic, and its errors refuse the document.
#pragma once

#include <cstdint>

#include "tavorin/box_math/basis.h"
#include "tavorin/core/catalog/catalog.h"
#include "tavorin/core/model/template.h"
#include "tavorin/diagnostics/diagnostic.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/document/boxes/placed.h"
#include "tavorin/document/tree/tree.h"
#include "tavorin/formatter/lang/pack.h"
#include "tavorin/image/store.h"
#include "tavorin/image/svg/svg.h"
#include "tavorin/text/font/shape.h"
#include "tavorin/text/font/store.h"

namespace tavorin::layout::engine {

// Bytes of text that expansion may produce in one layout call: the values put in for
// placeholders and data bindings, the texts of page-number and overflow formats, and the
// template text laid out again on each page of a band or for each element of a repeat,
// table or list. Counted each time such a text is produced (a text measured before it is
// laid out counts twice), so that it bounds the text laid out: at its dearest, a
// megabyte set as one vertical block or shrunk into a box, it costs under 2 s and some
// 330 MiB.
inline constexpr std::uint64_t kExpandedTextBudget = 1'048'576;
// Path commands of the SVG images one layout call may place: every placement draws all
// of its image's paths again, in the PDF as in pixels. Four placements of the largest
// image an SVG may be (image::svg::kMaxCommands), so one of any image fits; a render
// writes that many in about a second and 200 MiB.
inline constexpr std::uint64_t kSvgCommandBudget = 4 * image::svg::kMaxCommands;
// QR modules (a symbol's side squared) one layout call may make: every placement counts,
// and so does every symbol encoded in a trial; a content met again reuses its symbol, so
// its encoding is paid once. Encoding a symbol (libqrencode tries all eight masks) and
// drawing its modules cost some 100 to 300 ns a module: this many answer within 2 s in
// a render and in a preview.
inline constexpr std::uint64_t kQrModuleBudget = 5'000'000;

struct Inputs {
  const core::model::Template& tpl;
  const json::Value& params;
  const formatter::lang::LangPack& pack;
  const text::font::FontStore& fonts;
  const core::catalog::Catalog* catalog = nullptr;
  const image::store::AssetStore* assets = nullptr;
  // The shaping state to measure text with, when the caller keeps it for drawing the
  // result; the call makes its own otherwise.
  text::font::ShapingContext* shaping = nullptr;
  // The expanded-text budget of the call.
  std::uint64_t expanded_text_budget = kExpandedTextBudget;
  // The SVG command and QR module budgets of the call.
  std::uint64_t svg_command_budget = kSvgCommandBudget;
  std::uint64_t qr_module_budget = kQrModuleBudget;
  // False sets every text through the whole line breaker and every table cell anew: the
  // document is the same, which is what tests that set it show.
  bool text_shortcuts = true;
};

}  // namespace tavorin::layout::engine

namespace tavorin::layout::engine::assemble {

struct LayoutResult {
  document::tree::LayoutDocument document;
  document::boxes::BoxIndex boxes;
  diagnostics::Diagnostics diagnostics;  // duplicates removed
  box_math::Edges margins{};             // the page margins, top, right, bottom, left
};

// Ends with the document's glyphs set (`set_glyphs`).
LayoutResult layout(const Inputs& inputs);

// The glyphs of every line of the document's text blocks, shaped (a column arranged) as
// layout measures it, with the document's face chains and language, in place of those the
// document held: how layout ends, and how a tree built or changed by hand gets the glyphs
// the renderers draw.
void set_glyphs(document::tree::LayoutDocument& document, const text::font::FontStore& fonts);

}  // namespace tavorin::layout::engine::assemble
