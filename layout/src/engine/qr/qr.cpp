/*
 * Checks a QR item's box and content, gets the symbol and packs its dark modules into a grid
 * centred in the box. qr_atom settles the box, content and decoration, then leaves the drawing to
 * qr_modules, which tests the content again and so does not rely on its caller. Symbols, failed
 * ones included, stay in qr_symbols_ between calls, and a module budget limits how many are made
 * and placed.
 */
#include "engine/qr.h"

#include <cmath>

#include "engine/ctx.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;

// Modules smaller than this (points) may not scan once printed.
inline constexpr double kMinModule = 1;

// Modules are packed eight to a byte, lowest bit first, with no padding between rows, so module 10
// is bit 2 of byte 1. A symbol 21 modules wide has 441 of them and takes 56 bytes.
tree::ModuleGrid module_grid(const qr::Symbol& symbol, double module, double x, double y) {
  tree::ModuleGrid grid;
  grid.x = x;
  grid.y = y;
  grid.module = module;
  grid.size = static_cast<std::uint32_t>(symbol.size);
  grid.bits.assign((symbol.modules.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < symbol.modules.size(); ++i)
    if (symbol.modules[i]) grid.bits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  return grid;
}

std::optional<Atom> Ctx::qr_atom(const model::QrCodeItem& item, const Basis& region) {
  ResolvedBox box = ResolvedBox::resolve(item.box ? *item.box : core::geometry::OptBox{}, region, diags);
  if (!box.w || !box.h) {
    report(Diagnostic::make(DiagnosticCode::QrMissingSize));
    return std::nullopt;
  }
  const double w = *box.w, h = *box.h;
  const double cw = box.content_w(w), ch = box.content_h(h);
  // The negated comparisons turn away NaN as well as zero and negative sizes.
  if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch)) {
    report(Diagnostic::make(DiagnosticCode::QrMissingSize));
    return std::nullopt;
  }
  const auto content = resolve_content(item.text, item.data ? &*item.data : nullptr, item.bindings);
  if (!content || content->empty()) {
    report(Diagnostic::make(DiagnosticCode::EmptyQrCodeItem));
    return std::nullopt;
  }
  if (content->size() > qr::kMaxQrBytes) {
    report(Diagnostic::make(DiagnosticCode::QrContentTooLong)
               .arg("bytes", static_cast<double>(content->size()))
               .arg("max", static_cast<double>(qr::kMaxQrBytes)));
    return std::nullopt;
  }
  const double side = std::min(cw, ch);
  const ComputedStyle s = resolve_style(item.style_names, item.style);
  Atom atom;
  if (auto paint = decoration_paint(s, box.left, w, h)) paint->emit(atom.items, 0, h);
  // A content box of 100 by 60 gives a side of 60, moved right by (100 - 60) / 2 = 20. If no
  // symbol is added, the atom still keeps its box and decoration.
  qr_modules(*content, item.error_correction.value_or(model::EcLevel::Medium), atom.items,
             box.left + box.padding[3] + (cw - side) / 2, box.padding[0] + (ch - side) / 2, side);
  atom.boxes.push_back(placed_box(path_id(), name_id(item.id), box, w, h));
  return with_box(std::move(atom), std::move(box), h);
}

void Ctx::qr_modules(std::string_view content, model::EcLevel level, std::vector<tree::LayoutItem>& items, double x,
                     double y, double side) {
  if (content.empty()) {
    report(Diagnostic::make(DiagnosticCode::EmptyQrCodeItem));
    return;
  }
  if (content.size() > qr::kMaxQrBytes) {
    report(Diagnostic::make(DiagnosticCode::QrContentTooLong)
               .arg("bytes", static_cast<double>(content.size()))
               .arg("max", static_cast<double>(qr::kMaxQrBytes)));
    return;
  }
  if (qr_modules_.spent()) return;
  // A symbol is made once per content and level; making it counts against the budget in
  // a trial, whose placements are never drawn, and placing it does outside one.
  std::string key(1, static_cast<char>(level));
  key += content;
  auto found = qr_symbols_.find(key);
  const bool fresh = found == qr_symbols_.end();
  if (fresh) found = qr_symbols_.emplace(std::move(key), qr::encode(content, level)).first;
  const std::optional<qr::Symbol>& symbol = found->second;
  if (!symbol) return;
  const auto side_modules = static_cast<std::uint64_t>(symbol->size);
  // A symbol refused here stays in the map but is not drawn.
  if ((fresh || measuring_ == 0) && !take_qr_modules(side_modules * side_modules)) return;
  // The quiet zone counts on both sides: 21 modules in a side of 58 give 58 / (21 + 8) = 2 points
  // each, the symbol starting 8 points in.
  const double module = side / (symbol->size + 2 * qr::kQuietZone);
  if (module < kMinModule)
    report(Diagnostic::make(DiagnosticCode::QrModuleTooSmall).arg("module", module).arg("min", kMinModule));
  items.emplace_back(module_grid(*symbol, module, x + qr::kQuietZone * module, y + qr::kQuietZone * module));
}

}  // namespace tavorin::layout::engine
