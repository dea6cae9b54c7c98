// The sheets of a character grid: each sheet an atom with the box's paint, the cell
// frames, the characters with their em boxes centred in their cells and the readings
// beside their bases; a grid in a flow body takes as many sheets as its text needs, a
// grid anywhere else its first sheet only.
#include <algorithm>
#include <cmath>
#include <optional>

#include "font/shaping.h"
#include "tavorin/layout/engine/ctx.h"
#include "tavorin/layout/engine/flow.h"
#include "tavorin/layout/font/metrics.h"

namespace tavorin::layout::engine {

using char_grid::GridChar;
using char_grid::GridPrep;
using char_grid::GridRuby;

namespace {

// Border widths above this are not taken for the cell frames.
constexpr double kMaxFrameWidth = 100;

// From an em box's top to its baseline: the face's ascender and descender centred on the
// em, as the text layout sets a line box one em tall.
double baseline_in_em(const font::FontFace* face, double size) {
  const font::Extent e = face ? font::extent_at(face->metrics(), face->units_per_em(), size)
                              : font::extent_at(font::FaceMetrics{}, 1000, size);
  return font::line_box(e, size, 1).baseline;
}

// The cells of one sheet placed on the page: where a cell of a line starts across and
// along, in atom coordinates.
struct SheetGeometry {
  const GridPrep& g;
  double left = 0, right = 0, top = 0;

  // The top-left corner of the cell at `pos` cells along line `line` of the sheet.
  std::pair<double, double> corner(std::uint64_t line, double pos) const {
    const auto l = static_cast<double>(line);
    if (!g.vertical) return {left + pos * (g.cell + g.char_gap), top + l * (g.cell + g.line_gap)};
    return {right - (l + 1) * g.cell - l * g.line_gap, top + pos * (g.cell + g.char_gap)};
  }
  // The length along the line of `cells` cells and the gaps between them.
  double span(std::uint32_t cells) const {
    return static_cast<double>(cells) * g.cell + static_cast<double>(cells - 1) * g.char_gap;
  }
};

// The sheet's cells as frames on the page: its lines are rows, or in vertical writing
// columns from the right, so the gaps across and down follow the writing mode.
tree::CellFrames frames_of(const SheetGeometry& geo) {
  const GridPrep& g = geo.g;
  tree::CellFrames f;
  f.cell_w = f.cell_h = g.cell;
  const auto lines = static_cast<std::uint32_t>(g.lines), columns = static_cast<std::uint32_t>(g.columns);
  if (!g.vertical) {
    f.x = geo.left, f.y = geo.top;
    f.columns = columns, f.rows = lines;
    f.gap_x = g.char_gap, f.gap_y = g.line_gap;
  } else {
    f.x = geo.right - static_cast<double>(lines) * g.cell - static_cast<double>(lines - 1) * g.line_gap;
    f.y = geo.top;
    f.columns = lines, f.rows = columns;
    f.gap_x = g.line_gap, f.gap_y = g.char_gap;
  }
  return f;
}

// Where a character of `width` starts in a row when its em box starts at `em_left`: a
// closing mark at the em's start and an opening mark at its end, as a full-width face
// draws them, so that a proportional face's marks keep their quadrant; anything else
// centred in the em.
double row_start(std::string_view text, double em_left, double size, double width) {
  const char32_t first = font::code_point_at(text, 0);
  if (font::kClosingMarks.find(first) != std::u32string_view::npos) return em_left;
  if (font::kOpeningMarks.find(first) != std::u32string_view::npos) return em_left + size - width;
  return em_left + (size - width) / 2;
}

template <class T>
std::pair<std::size_t, std::size_t> on_sheet(const std::vector<T>& v, std::uint64_t first, std::uint64_t end) {
  auto by_cell = [](const T& t, std::uint64_t c) { return t.cell < c; };
  const auto lo = std::lower_bound(v.begin(), v.end(), first, by_cell);
  const auto hi = std::lower_bound(lo, v.end(), end, by_cell);
  return {static_cast<std::size_t>(lo - v.begin()), static_cast<std::size_t>(hi - v.begin())};
}

}  // namespace

Atom Ctx::sheet_atom(const model::CharGridItem& item, const GridPrep& g, std::uint64_t sheet) {
  Atom atom;
  const auto& pad = g.box.padding;
  if (auto paint = decoration_paint(g.style, g.box.left, g.width, g.height)) paint->emit(atom.items, 0, g.height);
  const SheetGeometry geo{g, g.box.left + pad[3], g.box.left + g.width - pad[1], pad[0]};
  const float opacity = checked_opacity(g.style.opacity);

  tree::CellFrames frames = frames_of(geo);
  const double bw = g.style.border_width[0];
  frames.width = static_cast<float>(bw > 0 && bw <= kMaxFrameWidth ? bw : char_grid::kDefaultFrameWidth);
  frames.color = color_or_black(g.style.border_color[0]);
  frames.opacity = opacity;
  atom.items.emplace_back(frames);

  const font::FontFace* primary = g.chain.primary();
  tree::RunStyle run;
  run.chain = chain_id(g.chain);
  run.color = color_or_black(g.style.color);
  run.opacity = opacity;
  run.synthetic_bold = primary && g.style.bold && !primary->bold();
  run.synthetic_italic = primary && g.style.italic && !primary->italic();
  auto block_of = [&](double size) {
    tree::TextBlock b;
    b.style = run;
    b.style.size = size;
    b.direction = g.vertical ? tree::Direction::VerticalRl : tree::Direction::Horizontal;
    // A cell holds one character, standing upright with its vertical form.
    b.orientation = core::style::TextOrientation::Upright;
    b.line_pitch = size;
    return b;
  };

  // The characters in cell order, which is their reading order, a block for each run of
  // them at one size: text extraction takes a glyph to follow the one drawn before it.
  std::optional<tree::TextBlock> block;
  std::uint32_t block_cells = 0;
  const std::uint64_t per = g.cells_per_sheet(), first = sheet * per;
  const auto [lo, hi] = on_sheet(g.chars, first, first + per);
  for (std::size_t i = lo; i < hi; ++i) {
    const GridChar& ch = g.chars[i];
    const std::uint64_t at = ch.cell - first;
    const double size = g.font_size * ch.cells;
    if (!block || block_cells != ch.cells) {
      if (block) atom.items.emplace_back(std::move(*block));
      block = block_of(size);
      block_cells = ch.cells;
    }
    const auto [x, y] = geo.corner(at / g.columns, static_cast<double>(at % g.columns + ch.hang));
    const double along = geo.span(ch.cells) / 2;  // from the cell's start to the span's middle
    tree::TextLine line;
    line.text = ch.text;
    if (!g.vertical) {
      const double em_top = y + g.cell / 2 - size / 2;
      line.width = ch.advance * ch.cells;
      line.x = row_start(ch.text, x + along - size / 2, size, line.width);
      line.y = em_top;
      line.baseline = em_top + baseline_in_em(primary, size);
    } else {
      line.x = x + g.cell / 2;
      line.y = y + along - size / 2;
      line.width = size;
    }
    block->lines.push_back(std::move(line));
  }
  if (block) atom.items.emplace_back(std::move(*block));

  const auto [rlo, rhi] = on_sheet(g.ruby, first, first + per);
  for (std::size_t i = rlo; i < rhi; ++i) {
    const GridRuby& r = g.ruby[i];
    const std::uint64_t at = r.cell - first;
    const auto [x, y] = geo.corner(at / g.columns, static_cast<double>(at % g.columns));
    const double middle = geo.span(r.cells) / 2;
    tree::TextBlock b = block_of(g.ruby_size);
    b.reading = true;
    tree::TextLine line;
    line.text = r.text;
    line.width = r.advance;
    if (!g.vertical) {
      // Above the cells, its em box touching their top.
      const double em_top = y - g.ruby_size;
      line.x = x + middle - r.advance / 2;
      line.y = em_top;
      line.baseline = em_top + baseline_in_em(primary, g.ruby_size);
    } else {
      // Right of the cells.
      line.x = x + g.cell + g.ruby_size / 2;
      line.y = y + middle - r.advance / 2;
    }
    b.lines.push_back(std::move(line));
    atom.items.emplace_back(std::move(b));
  }

  atom.boxes.push_back(placed_box(path_id(), name_id(item.id), g.box, g.width, g.height));
  return with_box(std::move(atom), g.box, g.height);
}

std::optional<Atom> Ctx::char_grid_atom(const model::CharGridItem& item, const Basis& region) {
  auto grid = char_grid_prep(item, region, 1);
  if (!grid) return std::nullopt;
  if (grid->dropped > 0) {
    report(Diagnostic::make(DiagnosticCode::CharGridOverflow)
               .arg("cells", grid->cells_per_sheet())
               .arg("dropped", grid->dropped));
  }
  return sheet_atom(item, *grid, 0);
}

void Ctx::flow_char_grid(const model::CharGridItem& item, const Basis& region, flow::FlowLayouter& fl) {
  auto grid = char_grid_prep(item, region, char_grid::kFlowMaxSheets);
  if (!grid) return;
  const std::uint64_t sheets = grid->sheets();
  for (std::uint64_t s = 0; s < sheets && !fl.stopped; ++s)
    fl.place(flow::h_auto_margin(sheet_atom(item, *grid, s), region), diags);
}

}  // namespace tavorin::layout::engine
