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
};

}  // namespace tavorin::layout::engine

namespace tavorin::layout::engine::assemble {

struct LayoutResult {
  document::tree::LayoutDocument document;
  document::boxes::BoxIndex boxes;
  diagnostics::Diagnostics diagnostics;  // duplicates removed
  box_math::Edges margins{};             // the page margins, top, right, bottom, left
};

LayoutResult layout(const Inputs& inputs);

}  // namespace tavorin::layout::engine::assemble
