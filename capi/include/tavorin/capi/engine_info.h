// What the engine reports about itself: its version, the fixed list of feature names
// hosts test for, and the locale packs built into it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tavorin/diagnostics/json.h"

namespace tavorin::capi {

// Holds no per-object state: the data is static constexpr, so two EngineInfo objects report the
// same thing and to_json() depends on nothing set beforehand. The views point at string literals,
// which live as long as the program, so copying one out is cheap and it cannot dangle. Both arrays
// state their length by hand. One name more than the length stops the build, but one name fewer
// compiles and leaves an empty string_view at the end, so change the number together with the
// list.
struct EngineInfo {
  // Separate from TAVORIN_ABI_VERSION, which is 1 and moves only when the C interface breaks; this
  // text can change while that number stays. The comment on tavorin_engine_info in tavorin.h
  // quotes the same "0.3.0", so the two have to be edited together.
  static constexpr std::string_view kVersion = "0.3.0";
  // A fixed constant: reported unchanged, not derived from what the build contains.
  static constexpr std::array<std::string_view, 158> kCapabilities = {
    "text", "rect", "line", "image", "container", "table", "repeat", "repeat_flow", "page_number",
    "qr_code", "list", "page_break", "ellipse", "checkbox", "text.mark", "checkbox.auto_size",
    "inspect.text_metrics", "inspect.boxes.all_items", "inspect.boxes.linked", "char_grid",
    "char_grid.markup.aozora", "text.ruby", "char_grid.containers", "repeat.breakBefore",
    "repeat.grid.gap", "repeat.cutMarks", "binding.scope", "table.column.cell",
    "binding.placeholder", "binding.declarations", "char_grid.textAlign",
    "char_grid.markup.aozora.page_break", "char_grid.markup.aozora.large",
    "char_grid.markup.aozora.placement", "inspect.text_metrics.vertical", "line.length",
    "item.visible", "line.anchor", "ellipse.anchor", "box.margin", "box.padding", "box.percent",
    "box.flex", "box.grid", "grid.fr", "box.minmax", "box.flexGrow", "box.alignItems.baseline",
    "image.fit.cover_none", "image.svg.gradient", "image.cells", "image.opacity", "margin.auto",
    "page.margin", "flow.box.optional", "page.size.presets", "length.physical", "length.em_rem",
    "style.fontSize.length", "style.letterSpacing.length", "flow.gap.length", "grid.auto",
    "box.flexBasis", "styles", "styleNames", "style.fontWeight", "style.fontStyle",
    "style.letterSpacing", "style.lineBreak", "style.lineBreak.strict_loose",
    "style.textSpacingTrim", "style.hangingPunctuation", "style.backgroundColor",
    "style.backgroundColor.box", "style.border", "style.textOverflow", "style.textOverflow.clip",
    "style.overflow", "style.verticalAlign", "style.textDecoration", "style.opacity",
    "style.writingMode", "style.textOrientation", "style.textCombineUpright",
    "style.textCombineUpright.all", "style.writingMode.surfaces", "template.version.scalar",
    "text.spans", "link.url", "table.column.width.length", "table.row.height", "table.style",
    "table.keepTogether", "table.boxes", "table.header.hidden_boxes",
    "table.row.conditionalStyles", "repeat.boxes", "style.border.sides", "style.borderStyle",
    "style.borderStyle.dashed_dotted", "style.borderRadius", "line.style", "grid.span",
    "table.headerGroups", "table.mergeEmptyCells", "table.header.visuallyHidden",
    "table.column.type", "table.box", "fonts.face.url", "locale.builtin", "format.wareki",
    "format.patterns.cldr", "format.currency.variants", "format.units.semantic",
    "template.defaults", "template.formats", "template.defaults.document",
    "template.document.metadata", "definitions.field.image", "style.writingMode.block_styles",
    "format.currency.coerce", "format.number.groupSizes", "table.headerGroups.style.fill",
    "table.header.style.verticalAlign", "table.style.verticalAlign", "format.catalog",
    "format.dated.declared_first", "format.catalog.dropsTime", "locale.facts",
    "style.textDecoration.combined", "render.pdf", "preview.png", "preview.raw", "preview.page",
    "inspect.boxes", "mcp.stdio", "mcp.inline_sources", "mcp.asset_policy", "mcp.examples",
    "mcp.formats", "mcp.reference", "wasm.bindings", "wasm.errors.typed", "wasm.fonts.subset",
    "wasm.fonts.faces", "wasm.render.pdf", "capi.abi", "capi.sign.external", "cli.report",
    "cli.sign.external", "cli.font.add", "diagnostics.args", "diagnostics.parse_error",
    "diagnostics.layout.path", "definitions.schema", "definitions.enum.labels",
    "style.shapes.unified", "diagnostics.deprecated_syntax",  };
  // The array length is 2, so a third locale needs it raised to 3. Hosts see these tags under the
  // "builtinLocales" key, spelled as here with a hyphen and an upper-case region.
  static constexpr std::array<std::string_view, 2> kBuiltinLocales = {"ja-JP", "en-US"};

  // Builds the object tavorin_engine_info documents, with the keys "builtinLocales",
  // "capabilities" and "version". Renaming a key or a capability breaks hosts that look it up.
  // Capability names need whole-string comparison: a prefix test for "style.border" would also
  // accept "style.borderRadius", and "box.flex" would accept "box.flexGrow".
  json::Value to_json() const;
};

}  // namespace tavorin::capi
