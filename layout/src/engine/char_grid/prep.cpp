// Preparing a character grid: its geometry from `grid` and the box, and its text cut
// into cells (one grapheme each, 。 sharing its cell with a closing bracket), line after
// line under the line-start rules, with the aozora readings, enlargements, line
// placements and page breaks.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/ctx.h"
#include "engine/text/ruby.h"
#include "engine/text/setter.h"
#include "font/shaping.h"
#include "tavorin/core/ruby/aozora.h"
#include "tavorin/core/ruby/report.h"
#include "tavorin/text/wrap/wrap.h"

namespace tavorin::layout::engine {

using box_math::ResolvedBox;
using box_math::resolve_x;
using char_grid::GridChar;
using char_grid::GridPrep;
using char_grid::GridRuby;
using char_grid::kMaxCellsPerSheet;
using core::ruby::LinePlacement;
using core::ruby::RubySegment;

namespace char_grid {

std::uint64_t GridPrep::used_cells() const {
  std::uint64_t used = 1;
  for (const auto& c : chars) used = std::max(used, c.cell + c.cells);
  return used;
}

std::uint64_t GridPrep::sheets() const {
  const std::uint64_t per = cells_per_sheet();
  return per == 0 ? 1 : (used_cells() + per - 1) / per;
}

}  // namespace char_grid

namespace {

bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// One cell's worth of text before it is placed.
struct Unit {
  std::string_view text;
  char32_t first = 0;
  std::uint32_t cells = 1;
  std::int64_t group = -1;  // the reading it belongs to
  bool newline = false;
};

// A unit placed on the line being filled.
struct OnLine {
  std::string_view text;
  std::uint32_t col = 0;
  std::uint32_t cells = 1;
  std::uint32_t hang = 0;
  std::int64_t group = -1;
};

// The note texts that a clamped value is quoted with, as the markup writes them.
std::string indent_note(std::uint32_t n) { return std::to_string(n) + "字下げ"; }
std::string raise_note(std::uint32_t n) { return "地から" + std::to_string(n) + "字上げ"; }
std::string enlarge_note(std::string_view text, std::uint64_t k) {
  return "「" + std::string(text) + "」は" + std::to_string(k) + "倍の大書き";
}

// Fills lines and sheets with units; the characters it places go to `out`.
class Filler {
 public:
  Filler(Ctx& ctx, GridPrep& out, std::size_t max_sheets, bool school, std::optional<LinePlacement> align)
      : ctx_(ctx), out_(out), school_(school), align_(align) {
    cols_ = static_cast<std::uint32_t>(out.columns);
    cap_lines_ = out.lines * std::max<std::size_t>(max_sheets, 1);
  }

  // A segment's units in order. `group` names its reading (-1 for none).
  void segment(const RubySegment& seg, std::int64_t group) {
    if (seg.new_page) page_break();
    std::uint32_t cells = 1;
    if (seg.enlarge) {
      std::uint64_t k = *seg.enlarge;
      if (k > cols_) {
        ctx_.report(Diagnostic::make(DiagnosticCode::CharGridMarkupClamped)
                        .arg("note", enlarge_note(seg.text, k))
                        .arg("value", k)
                        .arg("max", cols_));
        k = cols_;
      }
      cells = static_cast<std::uint32_t>(k);
    }
    std::vector<Unit> units = cut(seg.text, cells, group);
    if (group >= 0) {
      std::uint64_t total = 0;
      for (const auto& u : units) total += u.newline ? 0 : u.cells;
      group_cells_ = total;
    }
    for (std::size_t i = 0; i < units.size(); ++i) unit(units[i], seg.placement, i == 0);
  }

  void finish() { flush(); }

  // The segment of each reading placed, in the order of `GridPrep::ruby`.
  const std::vector<std::int64_t>& reading_segments() const { return reading_segments_; }

 private:
  // The grapheme clusters of `text`, 。 and a closing bracket after it taken together.
  std::vector<Unit> cut(std::string_view text, std::uint32_t cells, std::int64_t group) {
    std::vector<Unit> units;
    const auto bounds = font::grapheme_bounds(ctx_.shaping().impl(), text);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      Unit u;
      u.text = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
      u.first = font::code_point_at(text, bounds[i]);
      u.cells = cells;
      u.group = group;
      u.newline = u.text == "\n" || u.text == "\r\n";
      if (!u.newline && (u.first < 0x20 || u.first == 0x7F)) continue;  // a control takes no cell
      if (u.first == U'。' && u.text.size() == 3 && i + 2 < bounds.size() &&
          in(char_grid::kClosingBrackets, font::code_point_at(text, bounds[i + 1]))) {
        u.text = text.substr(bounds[i], bounds[i + 2] - bounds[i]);
        ++i;
      }
      units.push_back(u);
    }
    return units;
  }

  bool stopped() const { return line_ >= cap_lines_; }

  void unit(const Unit& u, const std::optional<LinePlacement>& placement, bool group_start) {
    if (u.newline) {
      if (after_break_) {
        after_break_ = false;  // the line of the page-break note itself
        return;
      }
      flush();
      ++line_;
      col_ = 0;
      fresh_ = true;
      return;
    }
    after_break_ = false;
    if (stopped()) {
      ++out_.dropped;
      return;
    }
    if (fresh_) start_line(placement);
    const std::uint32_t k = std::min(u.cells, width_);
    if (u.group >= 0 && group_start && group_cells_ <= width_ && col_ > 0 && col_ + group_cells_ > width_) wrap();
    if (col_ + k > width_) {
      if (school_ && k == 1 && col_ == width_ && !on_line_.empty() && in(char_grid::kLineStartForbidden, u.first)) {
        on_line_.push_back({u.text, width_ - 1, 1, ++hangs_, u.group});
        return;
      }
      wrap();
    }
    if (school_ && k == 1 && width_ > 1 && col_ == width_ - 1 && in(font::kOpeningMarks, u.first)) wrap();
    if (stopped()) {
      ++out_.dropped;
      return;
    }
    on_line_.push_back({u.text, col_, k, 0, u.group});
    col_ += k;
  }

  // The line's placement, clamped to what the grid allows, and the cells it leaves.
  void start_line(const std::optional<LinePlacement>& placement) {
    fresh_ = false;
    place_ = placement ? placement : align_;
    width_ = cols_;
    if (!place_) return;
    const std::uint32_t max = cols_ - 1;
    if (place_->kind != LinePlacement::Kind::Center && place_->cells > max) {
      const bool indent = place_->kind == LinePlacement::Kind::Indent;
      ctx_.report(Diagnostic::make(DiagnosticCode::CharGridMarkupClamped)
                      .arg("note", indent ? indent_note(place_->cells) : raise_note(place_->cells))
                      .arg("value", place_->cells)
                      .arg("max", max));
      place_->cells = max;
    }
    if (place_->kind != LinePlacement::Kind::Center) width_ = cols_ - place_->cells;
  }

  void wrap() {
    flush();
    ++line_;
    col_ = 0;
  }

  void page_break() {
    if (!on_line_.empty() || col_ > 0) wrap();
    if (line_ % out_.lines != 0) line_ = (line_ / out_.lines + 1) * out_.lines;
    fresh_ = true;
    after_break_ = true;
  }

  // The line's units into their cells, moved by the line's placement.
  void flush() {
    hangs_ = 0;
    if (on_line_.empty()) return;
    std::uint32_t offset = 0;
    if (place_) {
      switch (place_->kind) {
        case LinePlacement::Kind::Indent: offset = place_->cells; break;
        case LinePlacement::Kind::Bottom: offset = cols_ - place_->cells - col_; break;
        case LinePlacement::Kind::Center: offset = (cols_ - col_) / 2; break;
      }
    }
    const std::uint64_t base = line_ * cols_ + offset;
    std::int64_t open = -1;  // the reading whose base goes on along this line
    for (const auto& p : on_line_) {
      out_.chars.push_back(GridChar{std::string(p.text), base + p.col, p.cells, p.hang, 0});
      if (p.group < 0 || p.hang > 0) continue;
      if (p.group > done_group_) {
        // A base cut by a line end keeps its reading over the part on its first line.
        out_.ruby.push_back(GridRuby{"", base + p.col, p.cells, 0});
        reading_segments_.push_back(p.group);
        done_group_ = open = p.group;
      } else if (p.group == open) {
        out_.ruby.back().cells += p.cells;
      }
    }
    on_line_.clear();
  }

  Ctx& ctx_;
  GridPrep& out_;
  bool school_;
  std::optional<LinePlacement> align_;
  std::uint32_t cols_ = 1;
  std::uint64_t cap_lines_ = 1;
  std::uint64_t line_ = 0;  // over all sheets
  std::uint32_t col_ = 0;
  std::uint32_t width_ = 1;  // the cells the line's placement leaves
  std::uint32_t hangs_ = 0;
  bool fresh_ = true;        // a source line starts with the next unit
  bool after_break_ = false;
  std::optional<LinePlacement> place_;
  std::uint64_t group_cells_ = 0;
  std::int64_t done_group_ = -1;
  std::vector<OnLine> on_line_;
  std::vector<std::int64_t> reading_segments_;
};

// The grid within the cap: the cells of a line within 1..=10,000, then the lines within
// what those leave of the cells a sheet may have.
struct Clamped {
  std::uint64_t columns, lines;
};
Clamped clamp_grid(std::uint64_t columns, std::uint64_t lines) {
  const std::uint64_t c = std::clamp<std::uint64_t>(columns, 1, kMaxCellsPerSheet);
  const std::uint64_t l = std::clamp<std::uint64_t>(lines, 1, kMaxCellsPerSheet / c);
  return {c, l};
}

}  // namespace

std::optional<GridPrep> Ctx::char_grid_prep(const model::CharGridItem& item, const Basis& region,
                                            std::size_t max_sheets) {
  GridPrep g;
  g.style = resolve_style(item.style_names, item.style);
  g.box = ResolvedBox::resolve(item.box ? *item.box : core::geometry::OptBox{}, region, diags);
  g.vertical = item.writing_mode == core::style::WritingMode::VerticalRl;

  const auto& spec = item.grid;
  const Clamped clamped = clamp_grid(spec.chars_per_line, spec.lines);
  if (clamped.columns != spec.chars_per_line || clamped.lines != spec.lines) {
    report(Diagnostic::make(DiagnosticCode::CharGridClamped)
               .arg("columns", spec.chars_per_line)
               .arg("lines", spec.lines)
               .arg("max", kMaxCellsPerSheet)
               .arg("clamped_columns", clamped.columns)
               .arg("clamped_lines", clamped.lines));
  }
  g.columns = clamped.columns;
  g.lines = clamped.lines;

  auto gap = [&](const std::optional<core::geometry::Length>& len) {
    if (!len) return 0.0;
    return std::max(resolve_x(*len, region, diags).value_or(0), 0.0);
  };
  g.line_gap = gap(spec.line_gap);
  g.char_gap = gap(spec.char_gap);
  g.frame_width = char_grid::frame_width(g.style);
  const auto across = static_cast<double>(g.vertical ? g.lines : g.columns);
  const auto down = static_cast<double>(g.vertical ? g.columns : g.lines);

  const auto& pad = g.box.padding;
  std::optional<double> cell;
  if (spec.cell_size) cell = resolve_x(*spec.cell_size, region, diags);
  const bool own_size = cell.has_value();
  // The cells that fill the box, with the gaps and the first line's reading band as they
  // stand.
  auto fitted_cell = [&] {
    const double gap_across = g.vertical ? g.line_gap : g.char_gap;
    const double gap_down = g.vertical ? g.char_gap : g.line_gap;
    const double avail_w = g.box.content_w(g.box.w_or_fill(region, std::nan("")));
    double c = (avail_w - (across - 1) * gap_across - (g.vertical ? g.first_band : 0)) / across;
    if (g.box.h)
      c = std::min(c, (g.box.content_h(*g.box.h) - (down - 1) * gap_down - (g.vertical ? 0 : g.first_band)) / down);
    return c;
  };
  auto sane_cell = [&](double c) {
    if (c > 0 && std::isfinite(c)) return true;
    report(Diagnostic::make(DiagnosticCode::InvalidCellSize).arg("value", std::isfinite(c) ? c : 0.0));
    return false;
  };
  if (!cell) cell = fitted_cell();
  if (!sane_cell(*cell)) return std::nullopt;
  g.cell = *cell;

  const bool sized = authored(item.style_names, item.style, [](const core::style::Style& st) {
    return st.font_size.has_value();
  });
  const double authored_size = sized ? sane_font_size(g.style.font_size) : 0;
  auto size_text = [&] {
    g.font_size = sized ? std::min(authored_size, g.cell) : g.cell * char_grid::kCellFontShare;
    g.ruby_size = ruby_size(item.ruby_size, g.font_size, region.rem);
  };
  size_text();
  g.chain = resolved_chain(g.style);

  std::optional<std::string> content = resolve_content(item.text, item.data ? &*item.data : nullptr, item.bindings);
  if (!content) {
    report(Diagnostic::make(DiagnosticCode::EmptyCharGridItem));
    content.emplace();
  }
  std::vector<RubySegment> segments;
  if (item.markup == model::Markup::Aozora) {
    auto parsed = core::ruby::parse_aozora_ruby(*content);
    for (const auto& w : parsed.warnings) report(core::ruby::to_diagnostic(w));
    segments = std::move(parsed.segments);
  } else if (!content->empty()) {
    segments.push_back(RubySegment{std::move(*content), std::nullopt, std::nullopt, std::nullopt, false});
  }

  std::optional<LinePlacement> align;
  if (g.style.text_align == core::style::TextAlign::Center) align = LinePlacement::center();
  if (g.style.text_align == core::style::TextAlign::Right) align = LinePlacement::bottom(0);
  const bool school = item.kinsoku.value_or(model::KinsokuMode::School) == model::KinsokuMode::School;
  Filler filler(*this, g, max_sheets, school, align);
  for (std::size_t i = 0; i < segments.size(); ++i)
    filler.segment(segments[i], segments[i].ruby ? static_cast<std::int64_t>(i) : -1);
  filler.finish();
  for (std::size_t r = 0; r < g.ruby.size(); ++r) g.ruby[r].text = *segments[filler.reading_segments()[r]].ruby;

  // Readings sit in the band on their line's reading side: between two lines the line
  // gap, before the first line a band as wide inside the sheet's frame. A grid with
  // readings that sets no line gap gets one they fit in at the ruby size.
  if (!g.ruby.empty()) {
    if (!spec.line_gap) g.line_gap = g.ruby_size + g.frame_width;
    g.first_band = g.line_gap;
    if (!own_size && g.first_band > 0) {
      const double fitted = fitted_cell();
      if (!sane_cell(fitted)) return std::nullopt;
      g.cell = fitted;
      size_text();
    }
  }
  const double grid_w = g.vertical ? g.lines_extent() : g.line_length();
  const double grid_h = g.vertical ? g.line_length() : g.lines_extent();
  g.width = g.box.w.value_or(own_size ? grid_w + pad[1] + pad[3] : g.box.w_or_fill(region, std::nan("")));
  g.height = g.box.h.value_or(grid_h + pad[0] + pad[2]);

  // Advances along a row, each distinct text shaped once.
  font::ShapeOptions options;
  options.language = pack.id;
  font::MissingGlyphs missing;
  std::map<std::string, double, std::less<>> advances;
  auto advance = [&](const std::string& text, double size) {
    options.size = size;
    const auto run = font::shape_run(shaping(), g.chain.faces, text, options);
    if (!run.missing.empty() && g.chain.primary()) missing.add(*g.chain.primary(), run.missing);
    return run.width;
  };
  for (auto& c : g.chars) {
    auto it = advances.find(c.text);
    if (it == advances.end()) it = advances.emplace(c.text, advance(c.text, g.font_size)).first;
    c.advance = it->second;
  }
  // Across, a reading takes the ruby size where the band between the strokes of the cell
  // lines has room for it, else the band's width. Along, a reading longer than its whole
  // line is set smaller again to keep within it. Neither goes below the floor every
  // reading keeps: a band or a line too short for that is overrun, and reported once.
  const double room = g.line_gap - g.frame_width;
  const double floor = ruby_floor(g.ruby_size);
  const double reading = std::max(std::min(g.ruby_size, room), floor);
  bool overrun = !g.ruby.empty() && room < floor;
  for (auto& r : g.ruby) {
    r.size = reading;
    r.advance = advance(r.text, reading);
    if (r.advance > g.line_length()) {
      r.size = std::max(reading * g.line_length() / r.advance, std::min(floor, reading));
      r.advance = advance(r.text, r.size);
      overrun = overrun || r.advance > g.line_length() + wrap::kFitSlack;
    }
  }
  if (overrun) report(Diagnostic::make(DiagnosticCode::RubyOverflow).arg("min", floor));
  note_missing_glyphs(missing);
  return g;
}

}  // namespace tavorin::layout::engine
