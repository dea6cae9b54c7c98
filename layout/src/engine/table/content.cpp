// One row of a table, body or header: its cells measured for the row's height, then
// painted and placed side by side from the table's content left, with the grid on top.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

#include "engine/cell.h"
#include "engine/container.h"
#include "engine/table.h"
#include "engine/text/setter.h"
#include "tavorin/text/font/vertical.h"
#include "tavorin/text/wrap/wrap.h"

namespace tavorin::layout::engine {

using table::Cell;

namespace {

// Each line of `text`, split at line feeds.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

// In vertical writing each line of the text is one column, as long as its glyphs'
// advances down the column.
std::vector<double> column_lengths(Ctx& ctx, const ComputedStyle& s, const ResolvedChain& chain,
                                   const std::vector<std::string_view>& lines, double size, double spacing) {
  font::ShapeOptions options;
  options.size = size;
  options.letter_spacing = spacing;
  options.spacing_trim = s.text_spacing_trim;
  options.language = ctx.pack.id;
  const font::VerticalSetting setting{s.text_orientation, s.text_combine_upright};
  std::vector<double> out;
  out.reserve(lines.size());
  for (std::string_view line : lines)
    out.push_back(font::arrange_vertical(ctx.shaping(), chain.faces, line, options, setting).length);
  return out;
}

// The face chain of a cell's style, as the context keeps it; past what it keeps, in the
// cell texts' room, which holds it while the cell is set.
const ResolvedChain& cell_chain(Ctx& ctx, table::CellTexts& kept, const ComputedStyle& s) {
  return ctx.style_chain(s, kept.spare_chain());
}

// The kept blocks of a column's text cells, as set in the cell's style, x, width and
// `height`: those set otherwise are forgotten.
table::RowMemo::TextBlocks& kept_blocks(table::RowMemo& memo, const Cell& cell, double x, double height) {
  const std::size_t k = cell.path.index;
  if (memo.texts.size() <= k) memo.texts.resize(k + 1);
  table::RowMemo::TextBlocks& kept = memo.texts[k];
  auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
  if (kept.style_made != cell.style_made || !same(kept.x, x) || !same(kept.width, cell.width) ||
      !same(kept.height, height)) {
    memo.kept_blocks -= kept.items.size();
    kept.items.clear();
    kept.style_made = cell.style_made;
    kept.x = x;
    kept.width = cell.width;
    kept.height = height;
  }
  return kept;
}

// The height a vertical text cell needs: its longest column within the padding.
double column_height(Ctx& ctx, const Cell& cell, std::string_view text, double padding) {
  const ComputedStyle& s = cell.style;
  const double size = ctx.sane_font_size(s.font_size);
  const double spacing = ctx.sane_letter_spacing(s.letter_spacing);
  ResolvedChain spare;
  const ResolvedChain& chain = ctx.style_chain(s, spare);
  const auto lengths = column_lengths(ctx, s, chain, split_lines(text), size, spacing);
  return *std::max_element(lengths.begin(), lengths.end()) + 2 * padding;
}

// Vertical text set top to bottom in columns from the cell's right edge, one column per
// line.
std::vector<LayoutItem> vertical_text(Ctx& ctx, std::string_view text, const ComputedStyle& s, double x, double w,
                                      double padding, float opacity) {
  const double size = ctx.sane_font_size(s.font_size);
  const double pitch = size * ctx.sane_line_height(s.line_height);
  const double spacing = ctx.sane_letter_spacing(s.letter_spacing);
  ResolvedChain spare;
  const ResolvedChain& chain = ctx.style_chain(s, spare);
  const auto lines = split_lines(text);
  const auto lengths = column_lengths(ctx, s, chain, lines, size, spacing);

  tree::TextBlock block;
  block.style.chain = ctx.chain_id(chain);
  block.style.size = size;
  block.style.color = ctx.color_or_black(s.color);
  block.style.opacity = opacity;
  block.style.letter_spacing = spacing;
  block.spacing_trim = s.text_spacing_trim;
  block.direction = tree::Direction::VerticalRl;
  block.orientation = s.text_orientation;
  block.combine = s.text_combine_upright;
  block.line_pitch = pitch;
  const double right = x + w - padding;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    tree::TextLine line;
    line.text = lines[k];
    line.x = right - (static_cast<double>(k) + 0.5) * pitch;
    line.y = padding;
    line.width = lengths[k];
    block.lines.push_back(std::move(line));
  }
  std::vector<LayoutItem> out;
  out.emplace_back(std::move(block));
  return out;
}

// A column's cell: its container laid out in the slot under the cell's style, with the
// row as its data scope.
CellFill cell_under_column(Ctx& ctx, const table::ContainerContent& c, const ComputedStyle& cell_style,
                           const CellSlot& slot) {
  const auto inherit = ctx.with_style(cell_style);
  return ctx.layout_cell_slot(*c.cell, slot, c.scope);
}

// The height a container cell asks for: a trial in a slot of open height, which leaves
// no trace.
double container_height(Ctx& ctx, const table::ContainerContent& c, const Cell& cell, double x) {
  Measured trial = ctx.begin_measure();
  const double extent = cell_under_column(ctx, c, cell.style, CellSlot{std::nullopt, x, cell.width}).extent;
  ctx.end_measure(std::move(trial));
  return extent;
}

}  // namespace

Atom Ctx::row_atom(const table::TableFrame& frame, std::optional<double> fixed, const std::vector<Cell>& cells,
                   const ComputedStyle& row_style, bool hidden, table::RowMemo* memo) {
  const double p = frame.geometry.cell_padding;
  // A body row works in the room the row before it kept.
  table::RowMemo::Spare spare;
  if (memo) spare = std::move(memo->spare);
  std::vector<double>& widths = spare.widths;
  widths.clear();
  widths.reserve(cells.size());
  double total = 0;
  for (const auto& c : cells) widths.push_back(c.width), total += c.width;

  // Every body row's cell of a column has the same path: its handle is spelt once.
  auto cell_path_id = [&](const table::CellPath& path) {
    if (!memo || path.kind != table::CellPath::Kind::Column) return path_id();
    if (memo->paths.size() <= path.index) memo->paths.resize(path.index + 1);
    std::optional<TextId>& id = memo->paths[path.index];
    if (!id) id = path_id();
    return *id;
  };

  // Each cell's diagnostics carry its path within the table.
  auto in_cell = [&](const Cell& cell, auto&& work) {
    const std::string segment = frame.segment(cell.path);
    if (segment.empty()) return work();
    push_segment(segment);
    const std::size_t start = diags.size();
    work();
    leave_item(start);
  };

  // The lines of each horizontal text cell, wrapped once: for the row's height, then
  // set.
  std::vector<const wrap::Wrapped*>& lines = spare.lines;
  lines.assign(cells.size(), nullptr);
  // Whether the memo of cell texts had those lines already: a text met again.
  std::vector<char>& met = spare.met;
  met.assign(cells.size(), 0);
  auto wrap_cell = [&](std::size_t k, const Cell& cell, std::string_view text, double size, double spacing,
                       const ResolvedChain& chain) {
    bool again = false;
    lines[k] = &cell_texts_.wrapped(shaping(), text, chain, size, spacing,
                                    wrap_options(*this, cell.style, std::max(cell.width - p - p, 0.0)), &again);
    met[k] = again ? 1 : 0;
  };
  double h = 0;
  if (fixed) {
    h = *fixed;
  } else {
    h = frame.geometry.min_row_height;
    double x = frame.x;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const Cell& cell = cells[k];
      in_cell(cell, [&] {
        if (const auto* t = std::get_if<table::TextContent>(&cell.content)) {
          if (cell.style.vertical()) {
            h = std::max(h, column_height(*this, cell, t->text, p));
          } else {
            const double size = sane_font_size(cell.style.font_size);
            const double spacing = sane_letter_spacing(cell.style.letter_spacing);
            const ResolvedChain& chain = cell_chain(*this, cell_texts_, cell.style);
            const double line_height = sane_line_height(cell.style.line_height);
            wrap_cell(k, cell, t->text, size, spacing, chain);
            h = std::max(h, static_cast<double>(lines[k]->lines.size()) * size * line_height + 2 * p);
          }
        } else if (const auto* c = std::get_if<table::ContainerContent>(&cell.content)) {
          h = std::max(h, container_height(*this, *c, cell, x));
        }
      });
      x += cell.width;
    }
  }

  Atom atom;
  atom.items = std::move(spare.items);
  atom.boxes = std::move(spare.boxes);
  atom.height = h;
  // The row's paint, a block per cell and the grid's outline and lines, at most once
  // grown for cells that paint their own boxes too.
  atom.items.reserve(2 * cells.size() + 2);
  atom.boxes.reserve(cells.size());
  if (!hidden) {
    if (auto paint = decoration_paint(row_style, frame.x, total, h)) paint->emit(atom.items, 0, h);
  }
  const double ch = h - 2 * p;
  double x = frame.x;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const Cell& cell = cells[k];
    in_cell(cell, [&] {
      const double w = cell.width;
      const double cw = w - 2 * p;
      const bool room = std::isfinite(cw) && std::isfinite(ch) && cw > 0 && ch > 0;
      // A horizontal text block paints its own box; every other cell is painted here.
      const auto* t = std::get_if<table::TextContent>(&cell.content);
      if (!t || cell.style.vertical()) {
        if (auto paint = decoration_paint(cell.style, x, w, h)) paint->emit(atom.items, 0, h);
      }
      if (t) {
        std::vector<LayoutItem> items;
        if (cell.style.vertical()) {
          items = vertical_text(*this, t->text, cell.style, x, w, p, checked_opacity(cell.style.opacity));
        } else {
          // A short text of a body column met before, set in the same style and box, is
          // set as it was.
          table::RowMemo::TextBlocks* kept =
              memo && cell.path.kind == table::CellPath::Kind::Column && cell.style_made != 0 &&
                      cell.style.text_overflow != core::style::TextOverflow::Shrink &&
                      t->text.size() <= table::kKeptCellTextBytes
                  ? &kept_blocks(*memo, cell, x, h)
                  : nullptr;
          const std::vector<LayoutItem>* set_before = nullptr;
          if (kept) {
            if (auto found = kept->items.find(std::string_view(t->text)); found != kept->items.end())
              set_before = &found->second;
          }
          if (set_before) {
            atom.items.insert(atom.items.end(), set_before->begin(), set_before->end());
          } else {
            const std::size_t reported = diags.size();
            // In the order the text block asks for them, which asks again.
            const double size = sane_font_size(cell.style.font_size);
            sane_line_height(cell.style.line_height);
            const double spacing = sane_letter_spacing(cell.style.letter_spacing);
            const ResolvedChain& chain = cell_chain(*this, cell_texts_, cell.style);
            if (!lines[k]) wrap_cell(k, cell, t->text, size, spacing, chain);
            // Set in place, at the end of the row's items.
            const auto from = static_cast<std::ptrdiff_t>(atom.items.size());
            text_block_into(atom.items, t->text, cell.style, x, w, h, {p, p, p, p}, true, &chain, lines[k]);
            if (kept && met[k] && diags.size() == reported && lines[k]->missing.entries().empty()) {
              if (memo->kept_blocks == table::kKeptCellBlocks) {
                memo->kept_blocks -= kept->items.size();
                kept->items.clear();
              }
              if (memo->kept_blocks < table::kKeptCellBlocks) {
                // This block and every copy of it have the same glyphs.
                const auto set = std::span(atom.items).subspan(static_cast<std::size_t>(from));
                for (LayoutItem& item : set)
                  if (tree::TextBlock* block = item.text()) block->set_as = block_mark();
                kept->items.emplace(t->text, std::vector<LayoutItem>(set.begin(), set.end()));
                ++memo->kept_blocks;
              }
            }
          }
          lines[k] = nullptr;
        }
        if (!items.empty()) std::move(items.begin(), items.end(), std::back_inserter(atom.items));
      } else if (const auto* q = std::get_if<table::QrContent>(&cell.content)) {
        // The largest square that fits the content box, centred in it.
        if (room) {
          const double side = std::min(cw, ch);
          qr_modules(q->text, model::EcLevel::Medium, atom.items, x + p + (cw - side) / 2, p + (ch - side) / 2, side);
        }
      } else if (const auto* img = std::get_if<table::ImageContent>(&cell.content)) {
        if (room) {
          const image::store::Asset* asset = assets ? assets->get(img->key) : nullptr;
          if (!asset) {
            report(Diagnostic::make(DiagnosticCode::MissingAsset).arg("key", img->key));
          } else if (take_svg_placement(*asset)) {
            atom.items.push_back(
                fitted_image(*asset, img->key, "", img->fit, x + p, p, cw, ch, checked_opacity(cell.style.opacity)));
          }
        }
      } else if (const auto* c = std::get_if<table::ContainerContent>(&cell.content)) {
        // No cell padding: the container's own box applies.
        CellFill fill = cell_under_column(*this, *c, cell.style, CellSlot{h, x, w});
        std::move(fill.items.begin(), fill.items.end(), std::back_inserter(atom.items));
        std::move(fill.boxes.begin(), fill.boxes.end(), std::back_inserter(atom.boxes));
      }
      if (cell.path.kind != table::CellPath::Kind::None) {
        atom.boxes.push_back(table::cell_box(cell_path_id(cell.path), name_id(cell.id), x, w, h, p, hidden));
      }
    });
    x += cell.width;
  }
  if (!hidden) table::push_grid_lines(atom.items, frame.grid, frame.x, widths, h);
  cell_texts_.end_row();
  if (memo) memo->spare = std::move(spare);
  return atom;
}

}  // namespace tavorin::layout::engine
