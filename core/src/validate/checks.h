// The checks of the validation pass, each in a file of its own. Checks never fail and
// never read what another check reported; they only append diagnostics, and the pass
// runs them in a fixed order (validate.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/catalog/catalog.h"
#include "tavorin/core/model/template.h"
#include "tavorin/diagnostics/diagnostic.h"
#include "tavorin/diagnostics/json.h"

namespace tavorin::core::validate {

using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;
using diagnostics::Diagnostics;
using model::Item;
using model::Items;
using model::ItemKind;

// Template forms on their way out (deprecated.cpp).
void check_deprecated(const model::Template& tpl, Diagnostics& out);

// Spans of text items (spans.cpp).
void check_text_spans(const model::TextItem& text, const std::string& path, Diagnostics& out);
void check_spans(const model::Template& tpl, Diagnostics& out);

// Ruby entries of text items (ruby.cpp).
void check_text_ruby(const model::TextItem& text, const std::string& path, Diagnostics& out);
void check_ruby(const model::Template& tpl, Diagnostics& out);

// Style keys that have no effect on a drawn shape (shapes.cpp); `item_word` is "mark",
// "rect", "ellipse" or "checkbox".
void flag_inert(const style::Style& style, std::string_view item_word, const std::string& path, Diagnostics& out);
void check_shape_styles(const model::Template& tpl, Diagnostics& out);

// Box keys without effect where they are written, and the pagination keys of tables
// outside the flow body (box_keys.cpp).
void check_box_keys(const model::Template& tpl, Diagnostics& out);
void check_table_pagination_keys(const model::Template& tpl, Diagnostics& out);

// The styles registry and every `styleNames` list (styles.cpp).
void check_style_names(const model::Template& tpl, Diagnostics& out);

// Named formats and the format defaults (formats.cpp).
void check_formats(const model::Template& tpl, Diagnostics& out);

// That the params hold an array at `key` (validate.cpp); `kind` names what reads it
// ("table", "repeat", "repeat_flow"). Nothing without params.
void check_array_params(const json::Value* params, std::string_view key, std::string_view kind, const std::string& path,
                        Diagnostics& out);

// Tables: their data, columns and row conditions (tables.cpp).
void check_tables(const model::Template& tpl, const catalog::Catalog* catalog, const json::Value* params,
                  Diagnostics& out);

// `visible` conditions and marks (presence.cpp).
void check_presence(const model::Template& tpl, const catalog::Catalog* catalog, const json::Value* params,
                    Diagnostics& out);

}  // namespace tavorin::core::validate
