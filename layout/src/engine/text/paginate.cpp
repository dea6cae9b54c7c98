// Text items in a flow body: a block taller than the whole flow region is cut into page
// fragments of whole lines, a vertical block wider than its box into fragments of whole
// columns, each framed as a box of its own and carrying the readings of its lines; any
// other block is placed whole.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/ctx.h"
#include "engine/flow.h"

namespace tavorin::layout::engine {

namespace {

// How far a block may pass the flow region's height and still be placed whole.
constexpr double kSplitTolerance = 0.01;

const tree::TextBlock* main_block(const std::vector<tree::LayoutItem>& items) {
  for (const auto& item : items)
    if (const auto* t = item.text()) return t;
  return nullptr;
}

// The lines of the atom's first text block, taken out of it: the block is left holding
// only its settings, which each fragment copies whole before it takes its own lines (a
// copy of every line for each fragment would grow a long block's fragments in the square
// of its lines).
std::vector<tree::TextLine> take_lines(Atom& atom) {
  for (auto& item : atom.items)
    if (auto* t = item.text()) return std::exchange(t->lines, {});
  return {};
}

// The lines [first, first + count) of `lines`, set in a copy of `settings` (a block
// without lines), line k at y = top + k × pitch, and how far each moved.
tree::TextBlock fragment_lines(const tree::TextBlock& settings, const std::vector<tree::TextLine>& lines,
                               std::size_t first, std::size_t count, double top, std::vector<double>& moved) {
  tree::TextBlock out = settings;
  moved.clear();
  out.lines.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    tree::TextLine line = lines[first + k];
    const double dy = top + static_cast<double>(k) * settings.line_pitch - line.y;
    line.y += dy;
    line.baseline += dy;
    moved.push_back(dy);
    out.lines.push_back(std::move(line));
  }
  return out;
}

// The block's box (`whole`, its metrics taken out) cut to a fragment of `height` (margins
// included), with the metrics of its lines (from `lines`, the block's) moved as they were.
PlacedBox fragment_box(const PlacedBox& whole, const std::vector<boxes::LineMetric>& lines, double mt, double mb,
                       double pt, double pb, double height, std::size_t first, const std::vector<double>& moved) {
  PlacedBox b = whole;
  b.outer.y = mt;
  b.outer.h = std::max(height - mt - mb, 0.0);
  b.content.y = mt + pt;
  b.content.h = std::max(b.outer.h - pt - pb, 0.0);
  b.metrics.lines.reserve(moved.size());
  for (std::size_t k = 0; k < moved.size() && first + k < lines.size(); ++k) {
    boxes::LineMetric m = lines[first + k];
    m.baseline += moved[k];
    m.cap_top += moved[k];
    m.ascender_top += moved[k];
    m.descender_bottom += moved[k];
    b.metrics.lines.push_back(m);
  }
  return b;
}

}  // namespace

void Ctx::flow_text(flow::FlowLayouter& fl, const model::TextItem& item, const Basis& region) {
  const std::size_t first_report = diags.size();
  TextAtom made = text_atom(item, region, TextMode::Split);
  std::optional<Atom>& atom = made.atom;
  if (!atom) return;
  RubyCarry carry;
  carry.lines = std::move(made.ruby_lines);
  const PendingFrame frame = std::move(made.frame).value_or(PendingFrame{});

  const bool split = (!item.box || !item.box->h) && atom->height > (fl.bottom - fl.top) + kSplitTolerance;
  carry.readings = ruby_readings(atom->items);
  const tree::TextBlock* main = main_block(atom->items);
  if (main && main->vertical() && carry.readings.size() == carry.lines.size() && atom->box && !atom->boxes.empty() &&
      main->line_pitch > 0) {
    const ResolvedBox& box = *atom->box;
    const double inner = std::max(box.w_or_fill(region, 1.0) - box.padding[1] - box.padding[3], 0.0);
    const bool unresolved = std::any_of(diags.begin() + static_cast<std::ptrdiff_t>(first_report), diags.end(),
                                        [](const Diagnostic& d) { return d.code == DiagnosticCode::VerticalTextOverflow; });
    if (!unresolved && inner + kSplitTolerance < static_cast<double>(main->lines.size()) * main->line_pitch) {
      VerticalFragments cut;
      cut.carry = std::move(carry);
      cut.paint = frame.paint;
      cut.mark = frame.mark;
      cut.placed = atom->boxes.front();
      cut.height = atom->height;
      cut.content_x = box.left + box.padding[3];
      cut.content_width = inner;
      place_column_fragments(fl, std::move(*atom), cut, region);
      return;
    }
  }
  if (split && main && !main->vertical() && carry.readings.size() == carry.lines.size() && !main->lines.empty() &&
      main->line_pitch > 0 && atom->box && !atom->boxes.empty()) {
    place_fragments(fl, std::move(*atom), frame, carry, region);
    return;
  }
  // Placed whole, the block is framed here: text_atom left its frame to the flow.
  if (frame.paint && atom->box) {
    std::vector<tree::LayoutItem> items;
    const double mt = atom->box->margin_top(), mb = atom->box->margin_bottom();
    frame.paint->emit(items, mt, atom->height - mt - mb);
    std::move(atom->items.begin(), atom->items.end(), std::back_inserter(items));
    atom->items = std::move(items);
  }
  Atom placed = flow::h_auto_margin(std::move(*atom), region);
  fl.place_from(placed, diags);
  give_back_room(placed);
}

void Ctx::place_fragments(flow::FlowLayouter& fl, Atom atom, const PendingFrame& frame, const RubyCarry& carry,
                          const Basis& region) {
  const std::vector<tree::TextLine> block_lines = take_lines(atom);
  const tree::TextBlock& block = *main_block(atom.items);
  const ResolvedBox& box = *atom.box;
  const double mt = box.margin_top(), mb = box.margin_bottom();
  const double pt = box.padding[0], pb = box.padding[2];
  const double pitch = block.line_pitch;
  const std::size_t n = block_lines.size();
  double top = frame.lead + mt + pt;
  // The metrics of every line go to the fragments line by line, so each fragment holds
  // only its own lines: copying the whole box's into each made the fragments of a long
  // block take memory in the square of its lines.
  const std::vector<boxes::LineMetric> line_metrics = std::exchange(atom.boxes.front().metrics, {}).lines;
  std::vector<double> moved;
  for (std::size_t first = 0; first < n;) {
    auto available = [&] { return (fl.bottom - fl.cursor - top - (mb + pb)) / pitch; };
    double avail = available();
    if (avail < 1 && !fl.fresh) {
      if (!fl.break_page(diags)) return;
      avail = available();
    }
    // At least one line, even on a fresh page it does not fit.
    const double lines = std::min(std::max(std::floor(avail), 1.0), static_cast<double>(n - first));
    const auto take = static_cast<std::size_t>(lines);
    const bool last = first + take == n;
    const double height = top + static_cast<double>(take) * pitch + (last ? frame.tail : 0) + mb + pb;

    Atom piece;
    piece.box = atom.box;
    piece.height = height;
    if (frame.paint) frame.paint->emit(piece.items, mt, height - mt - mb);
    tree::TextBlock part = fragment_lines(block, block_lines, first, take, top, moved);
    PlacedBox placed = fragment_box(atom.boxes.front(), line_metrics, mt, mb, pt, pb, height, first, moved);
    if (frame.mark) piece.items.push_back(text_mark_ring(*frame.mark, placed));
    piece.items.emplace_back(std::move(part));
    const std::vector<tree::TextBlock> readings = carry.for_lines(first, first + take);
    std::size_t reading = 0;
    for (std::size_t i = 0; i < carry.lines.size(); ++i) {
      if (carry.lines[i] < first || carry.lines[i] >= first + take) continue;
      tree::LayoutItem r(readings[reading++]);
      tree::translate(r, 0, moved[carry.lines[i] - first]);
      piece.items.push_back(std::move(r));
    }
    piece.boxes.push_back(std::move(placed));
    fl.place(flow::h_auto_margin(std::move(piece), region), diags);
    if (fl.stopped) return;
    first += take;
    top = mt + pt;
  }
}

void Ctx::place_column_fragments(flow::FlowLayouter& fl, Atom atom, const VerticalFragments& cut,
                                 const Basis& region) {
  const std::vector<tree::TextLine> columns = take_lines(atom);
  const tree::TextBlock& block = *main_block(atom.items);
  const double mt = atom.box->margin_top(), mb = atom.box->margin_bottom();
  const double pitch = block.line_pitch;
  const std::size_t n = columns.size();
  const auto per = static_cast<std::size_t>(std::max(std::floor(cut.content_width / pitch), 1.0));
  const double right = cut.content_x + cut.content_width;
  // Each fragment's box gets the metrics of its own columns only (see `take_lines`).
  PlacedBox shell = cut.placed;
  shell.metrics = {};
  for (std::size_t first = 0; first < n; first += per) {
    if (first > 0 && !fl.break_page(diags)) return;
    const std::size_t count = std::min(per, n - first);
    // Column k of the fragment has its centre line k + 1/2 pitches left of the content
    // box's right edge.
    std::vector<double> moved;
    tree::TextBlock piece_block = block;
    piece_block.lines.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      tree::TextLine col = columns[first + k];
      const double dx = right - (static_cast<double>(k) + 0.5) * pitch - col.x;
      col.x += dx;
      moved.push_back(dx);
      piece_block.lines.push_back(std::move(col));
    }

    Atom piece;
    piece.box = atom.box;
    piece.height = cut.height;
    PlacedBox placed = shell;
    placed.metrics.columns.reserve(count);
    for (std::size_t k = 0; k < count && first + k < cut.placed.metrics.columns.size(); ++k) {
      boxes::ColumnMetric m = cut.placed.metrics.columns[first + k];
      m.centre += moved[k];
      placed.metrics.columns.push_back(m);
    }
    if (cut.paint) cut.paint->emit(piece.items, mt, cut.height - mt - mb);
    if (cut.mark) piece.items.push_back(text_mark_ring(*cut.mark, placed));
    piece.items.emplace_back(std::move(piece_block));
    const std::vector<tree::TextBlock> readings = cut.carry.for_lines(first, first + count);
    std::size_t reading = 0;
    for (std::size_t i = 0; i < cut.carry.lines.size(); ++i) {
      if (cut.carry.lines[i] < first || cut.carry.lines[i] >= first + count) continue;
      tree::LayoutItem r(readings[reading++]);
      tree::translate(r, moved[cut.carry.lines[i] - first], 0);
      piece.items.push_back(std::move(r));
    }
    piece.boxes.push_back(std::move(placed));
    fl.place(flow::h_auto_margin(std::move(piece), region), diags);
    if (fl.stopped) return;
  }
}

}  // namespace tavorin::layout::engine
