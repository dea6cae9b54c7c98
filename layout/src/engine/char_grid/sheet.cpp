// The sheets of a character grid: each sheet an atom with the box's paint, the cell
// frames (and the frame round them when the first line has a reading band), the
// characters with their em boxes centred in their cells and the readings beside their
// bases in the band on their line's reading side; a grid in a flow body takes as many
// sheets as its text needs, a grid anywhere else its first sheet only.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/ctx.h"
#include "engine/flow.h"
#include "font/shaping.h"
#include "tavorin/text/font/metrics.h"

namespace tavorin::layout::engine {

using char_grid::GridChar;
using char_grid::GridPrep;
using char_grid::GridRuby;

namespace {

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
    if (!g.vertical) return {left + pos * (g.cell + g.char_gap), top + g.first_band + l * (g.cell + g.line_gap)};
    return {right - g.first_band - (l + 1) * g.cell - l * g.line_gap, top + pos * (g.cell + g.char_gap)};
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
    f.x = geo.left, f.y = geo.top + g.first_band;
    f.columns = columns, f.rows = lines;
    f.gap_x = g.char_gap, f.gap_y = g.line_gap;
  } else {
    f.x = geo.right - static_cast<double>(lines) * g.cell - static_cast<double>(lines - 1) * g.line_gap -
          g.first_band;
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
  frames.width = static_cast<float>(g.frame_width);
  frames.color = color_or_black(g.style.border_color[0]);
  frames.opacity = opacity;
  if (g.first_band > 0) {
    // The frame round the whole grid closes the first line's reading band, as manuscript
    // paper's outer frame does.
    tree::RectShape outer;
    outer.w = g.vertical ? g.lines_extent() : g.line_length();
    outer.h = g.vertical ? g.line_length() : g.lines_extent();
    outer.x = g.vertical ? geo.right - outer.w : geo.left;
    outer.y = geo.top;
    outer.stroke = tree::Stroke{frames.color, frames.width, std::nullopt};
    outer.opacity = opacity;
    atom.items.emplace_back(outer);
  }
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
  // them with one enlargement: text extraction takes a glyph to follow the one drawn
  // before it. An enlarged character keeps the line's font size across it and is
  // stretched along the line to fill its cells as a character fills one, so that it
  // stays within its line.
  std::optional<tree::TextBlock> block;
  std::uint32_t block_cells = 0;
  const double margin = g.cell - g.font_size;  // what a cell leaves beside its character's em box
  const std::uint64_t per = g.cells_per_sheet(), first = sheet * per;
  const auto [lo, hi] = on_sheet(g.chars, first, first + per);
  for (std::size_t i = lo; i < hi; ++i) {
    const GridChar& ch = g.chars[i];
    const std::uint64_t at = ch.cell - first;
    const double size = g.font_size;
    const double length = ch.cells > 1 ? geo.span(ch.cells) - margin : size;  // the em box along the line
    if (!block || block_cells != ch.cells) {
      if (block) atom.items.emplace_back(std::move(*block));
      block = block_of(size);
      block->stretch = length / size;
      block_cells = ch.cells;
    }
    const auto [x, y] = geo.corner(at / g.columns, static_cast<double>(at % g.columns + ch.hang));
    const double along = geo.span(ch.cells) / 2;  // from the cell's start to the span's middle
    tree::TextLine line;
    line.text = ch.text;
    if (!g.vertical) {
      const double em_top = y + g.cell / 2 - size / 2;
      line.width = ch.cells > 1 ? ch.advance * block->stretch : ch.advance;
      line.x = row_start(ch.text, x + along - length / 2, length, line.width);
      line.y = em_top;
      line.baseline = em_top + baseline_in_em(primary, size);
    } else {
      line.x = x + g.cell / 2;
      line.y = y + along - length / 2;
      line.width = length;
    }
    block->lines.push_back(std::move(line));
  }
  if (block) atom.items.emplace_back(std::move(*block));

  // Each reading is centred in the band on its line's reading side, between the cell
  // lines (the sheet's frame for the first line), and along the line on its base, moved
  // to stay within the line's ends.
  const auto [rlo, rhi] = on_sheet(g.ruby, first, first + per);
  for (std::size_t i = rlo; i < rhi; ++i) {
    const GridRuby& r = g.ruby[i];
    const std::uint64_t at = r.cell - first;
    const std::uint64_t on_line = at / g.columns;
    const auto [x, y] = geo.corner(on_line, static_cast<double>(at % g.columns));
    const auto [line_x, line_y] = geo.corner(on_line, 0);
    const double start = g.vertical ? line_y : line_x;
    const double centred = (g.vertical ? y : x) + geo.span(r.cells) / 2 - r.advance / 2;
    const double from = std::clamp(centred, start, std::max(start, start + g.line_length() - r.advance));
    tree::TextBlock b = block_of(r.size);
    b.reading = true;
    tree::TextLine line;
    line.text = r.text;
    line.width = r.advance;
    if (!g.vertical) {
      const double em_top = y - g.line_gap / 2 - r.size / 2;
      line.x = from;
      line.y = em_top;
      line.baseline = em_top + baseline_in_em(primary, r.size);
    } else {
      line.x = x + g.cell + g.line_gap / 2;
      line.y = from;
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
