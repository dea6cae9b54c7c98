// The layout tree: the laid-out document as the renderers draw it. It is the one
// contract between layout and the renderers, so every item carries what a renderer
// needs without looking back into the template: absolute page coordinates in points
// (origin top-left, y down), resolved colours, face chains by font-store face id, image
// asset keys, clip groups and link targets. Text is kept as text with its style and
// with the glyphs layout measured it with, in arenas of the document: the renderers
// draw those glyphs and shape nothing.
//
// Plain types only: the renderers include this without seeing the layout engine. The
// records are kept small (lengths that never need double precision, such as stroke
// widths and dash lengths, are floats) so that hundreds of dense pages stay well within
// memory. A text block is held in its item itself, which spares each block, and each copy
// of a table cell's, an allocation of its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tavorin/core/style/enums.h"
#include "tavorin/core/style/writing.h"
#include "tavorin/image/geom.h"
#include "tavorin/large_blocks.h"

namespace tavorin::document::tree {

using image::geom::PathCmd;
using image::geom::Rgb;

// A dash pattern: on length, off length, in points.
struct Dash {
  float on = 0, off = 0;
  friend bool operator==(const Dash&, const Dash&) = default;
};

struct Stroke {
  Rgb color;
  float width = 0;
  std::optional<Dash> dash;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// A rectangle with optional fill and stroke; rx/ry are the corner radii (0: square).
struct RectShape {
  double x = 0, y = 0, w = 0, h = 0;
  std::optional<Rgb> fill;
  std::optional<Stroke> stroke;
  double rx = 0, ry = 0;
  float opacity = 1;
  friend bool operator==(const RectShape&, const RectShape&) = default;
};

struct LineShape {
  std::optional<Dash> dash;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float width = 0;
  Rgb color;
  float opacity = 1;
  friend bool operator==(const LineShape&, const LineShape&) = default;
};

// An image from the asset store, drawn into the rectangle. `link` is a checked URI;
// empty when the image links nowhere (an empty URI is never kept).
struct ImageShape {
  std::string asset_key;
  std::string link;
  double x = 0, y = 0, w = 0, h = 0;
  float opacity = 1;
  friend bool operator==(const ImageShape&, const ImageShape&) = default;
};

// A free path (ellipse marks, check marks).
struct PathShape {
  std::vector<PathCmd> cmds;
  std::optional<Rgb> stroke;
  std::optional<Rgb> fill;
  float stroke_width = 0;
  float opacity = 1;
  friend bool operator==(const PathShape&, const PathShape&) = default;
};

// The stroked frames of a regular grid of cells (a manuscript sheet), kept as its
// measures rather than its segments, so that a sheet costs the same whatever its cells:
// `columns` x `rows` cells of `cell_w` x `cell_h`, `gap_x` apart across and `gap_y` down
// the page, the first cell's top-left corner at (x, y). The renderers stroke the path
// `cell_frame_cmds` gives, which draws an edge two cells share once.
struct CellFrames {
  double x = 0, y = 0;
  double cell_w = 0, cell_h = 0;
  double gap_x = 0, gap_y = 0;
  std::uint32_t columns = 0, rows = 0;
  Rgb color;
  float width = 0;
  float opacity = 1;
  friend bool operator==(const CellFrames&, const CellFrames&) = default;
  friend auto operator<=>(const CellFrames&, const CellFrames&) = default;
};

// The dark modules of a QR code, kept as the symbol's bits rather than as shapes, so that
// a code costs a bit a module: `size` x `size` square modules of `module` points, the
// top-left one's corner at (x, y). The renderers fill the rectangles `module_rects` gives
// as one path.
struct ModuleGrid {
  double x = 0, y = 0;
  double module = 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> bits;  // row by row, module i in bit i % 8 of byte i / 8; set for dark
  Rgb color;

  bool dark(std::uint32_t row, std::uint32_t column) const {
    const std::size_t i = static_cast<std::size_t>(row) * size + column;
    return (bits[i / 8] >> (i % 8)) & 1;
  }
  friend bool operator==(const ModuleGrid&, const ModuleGrid&) = default;
};

// Dark modules `columns` across and `rows` down from the one at (column, row).
struct ModuleRect {
  std::uint32_t column = 0, row = 0, columns = 0, rows = 0;
  friend bool operator==(const ModuleRect&, const ModuleRect&) = default;
};

// A decoration line of a text block or run: its top edge above the baseline (negative
// below it; in vertical text, right of the column's centre line) and its thickness, in
// points.
struct DecorationLine {
  double top = 0;
  double thickness = 0;
  friend bool operator==(const DecorationLine&, const DecorationLine&) = default;
};

// One glyph as the renderers draw it, in points: the pen moves by `advance` after it
// (right in a row, down in a column), and the glyph's own origin sits at the pen plus the
// offsets (page space, y down). `cluster` is the byte of its glyph run's text
// (`GlyphRun::text_begin` on) where the characters it stands for start.
struct Glyph {
  std::uint32_t id = 0;  // in the face
  std::uint32_t cluster = 0;
  double advance = 0;
  double x_offset = 0, y_offset = 0;
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

// How a glyph run stands on its line.
enum class GlyphOrientation : std::uint8_t {
  Row,       // along a row: its pen starts on the baseline
  Upright,   // down a column: its pen starts on the centre line at the top of its first glyph
  Sideways,  // a row turned 90° clockwise about its pen, running down the column
  Combined,  // one cell of a column set as a row on its own baseline, scaled across by `scale`
};

// Glyphs of one face and one orientation, drawn in one call: the glyphs of a run of a
// line (`RunView`), from its start. `pen` is how far along the line (across a row, down
// a column) the first glyph's pen lies from the run's start. A row's pen starts at
// x = line.x + run offset + pen on the baseline; an upright run's at the column's centre
// line, y = line.y + run offset + pen; a sideways run's `across` right of the centre line
// (the first glyph's offset across), at the same y. A combined cell is a row whose pen
// starts `across` right of the centre line (unscaled) and `rise` above y = line.y + run
// offset + pen, the top of the cell's em; it is drawn narrowed by `scale` about the centre
// line. `text_begin` and `text_end` are the bytes of the run's text its glyphs stand for.
struct GlyphRun {
  double pen = 0;
  double across = 0;
  double rise = 0;
  double scale = 1;
  std::uint32_t glyphs_begin = 0, glyphs_end = 0;  // in `LayoutDocument::glyphs`
  std::uint32_t text_begin = 0, text_end = 0;
  std::uint32_t face = 0;  // the face's place in the run's chain
  GlyphOrientation orientation = GlyphOrientation::Row;
  friend bool operator==(const GlyphRun&, const GlyphRun&) = default;
};

// The glyph runs [begin, end) of `LayoutDocument::glyph_runs` that draw a run of a line.
struct GlyphRuns {
  std::uint32_t begin = 0, end = 0;
  friend bool operator==(const GlyphRuns&, const GlyphRuns&) = default;
};

enum class Direction : std::uint8_t { Horizontal, VerticalRl };

// An index into `LayoutDocument::face_chains`.
using ChainId = std::uint32_t;

// The style values that shaping and painting read, shared by a block and its runs.
// `link` is a checked URI, empty when the text links nowhere.
struct RunStyle {
  ChainId chain = 0;
  double size = 10;
  Rgb color;
  float opacity = 1;
  double letter_spacing = 0;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
  std::vector<DecorationLine> decorations;
  std::string link;
  friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// One styled run of a rich line: its text, style, and its offset and extent along the
// line from the line's start.
struct TextRun {
  std::string text;
  RunStyle style;
  double offset = 0;
  double extent = 0;
  GlyphRuns glyphs;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// One row of a block (one column in vertical writing). For a row: x is the left end of
// the line as drawn (alignment applied), y the top of its line box, baseline the
// baseline y, width its advance width (the sum of every glyph advance, a hanging mark's
// included). For a column: x is the column's centre line, y its top, width its length
// down the column. `text` is the line's whole text (a rich line's runs joined); plain
// lines carry no runs.
struct TextLine {
  std::string text;
  double x = 0, y = 0, baseline = 0, width = 0;
  bool end_trimmed = false;  // a line-final closing mark was set at half width to fit
  // The advance of the line's last mark when it hangs past the line's end, 0 when
  // nothing hangs. It counts for nothing in alignment: the aligned line ends at
  // x + width - hang.
  double hang = 0;
  std::vector<TextRun> runs;
  GlyphRuns glyphs;  // a plain line's
  friend bool operator==(const TextLine&, const TextLine&) = default;
};

// A run of a line as it is shaped and drawn: the run's own text, style and glyphs, or for
// a plain line the whole line with its block's style.
struct RunView {
  std::string_view text;
  const RunStyle* style = nullptr;
  double offset = 0;
  double extent = 0;
  GlyphRuns glyphs;
};

// A block of text lines. Each run of a line (`line_runs`) is drawn from its glyph runs,
// which layout shaped as it measured the line: a row's with the run's chain, size and
// letter spacing, the block's spacing trim and direction, the document's language and the
// run's place on its line; a column's arranged under the block's orientation and combine
// setting as well.
struct TextBlock {
  RunStyle style;
  core::style::TextSpacingTrim spacing_trim = core::style::TextSpacingTrim::SpaceAll;
  Direction direction = Direction::Horizontal;
  core::style::TextOrientation orientation = core::style::TextOrientation::Mixed;  // vertical blocks
  std::optional<core::style::TextCombineUpright> combine;                          // vertical blocks
  double line_pitch = 0;
  // The glyphs drawn this many times as long along the line as across it, about each
  // line's start (x in a row, y in a column): an enlarged character of a character grid
  // fills its cells along its line and keeps the line's size across. 1 for other text.
  double stretch = 1;
  std::vector<TextLine> lines;
  bool reading = false;  // ruby: each line a reading beside its base in another block
  // Layout's mark on the copies of a block it set once (a table cell's text met again):
  // blocks that share a nonzero mark have the same lines in the same styles, so their
  // glyphs are found once. 0 once the document's glyphs are set.
  std::uint32_t set_as = 0;

  bool vertical() const { return direction == Direction::VerticalRl; }
  // One view per run of the line; a plain line is one run of the whole line.
  std::vector<RunView> line_runs(const TextLine& line) const;
  // The same views into `out`, which keeps its room from line to line.
  void line_runs(const TextLine& line, std::vector<RunView>& out) const;
  friend bool operator==(const TextBlock&, const TextBlock&) = default;
};

struct LayoutItem;

// Children drawn inside a clip rectangle with corner radii.
struct ClipShape {
  std::vector<LayoutItem> children;
  double x = 0, y = 0, w = 0, h = 0;
  double rx = 0, ry = 0;
  friend bool operator==(const ClipShape&, const ClipShape&);
};

struct LayoutItem
    : std::variant<TextBlock, RectShape, LineShape, ImageShape, PathShape, ClipShape, CellFrames, ModuleGrid> {
  using variant::variant;

  const TextBlock* text() const { return std::get_if<TextBlock>(this); }
  TextBlock* text() { return std::get_if<TextBlock>(this); }
  template <class T>
  const T* as() const {
    return std::get_if<T>(this);
  }
  template <class T>
  T* as() {
    return std::get_if<T>(this);
  }
};

inline bool operator==(const ClipShape& a, const ClipShape& b) {
  return a.children == b.children && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.rx == b.rx &&
         a.ry == b.ry;
}

struct LayoutPage {
  std::vector<LayoutItem> items;  // drawn in order
  friend bool operator==(const LayoutPage&, const LayoutPage&) = default;
};

struct DocumentMetadata {
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> language;
  std::vector<std::string> keywords;
  std::vector<std::string> authors;
  friend bool operator==(const DocumentMetadata&, const DocumentMetadata&) = default;
};

// A face chain: font-store face ids, the primary face first.
using FaceChain = std::vector<std::string>;

// The laid-out document, a complete result on its own: its pages, and the glyphs of
// every line in two arenas that the lines' `GlyphRuns` index. Two documents are equal
// when their pages and their arenas are: a line names its glyphs by where they lie, and
// the arenas hold what lies there.
struct LayoutDocument {
  std::vector<LayoutPage> pages;
  DocumentMetadata metadata;
  double page_width = 0, page_height = 0;  // every page has this size
  std::vector<FaceChain> face_chains;       // indexed by `RunStyle::chain`
  std::string lang;                         // the locale pack's id, the language tag shaping used
  // A long document's glyphs run to megabytes, filled once per call.
  std::vector<GlyphRun, LargeBlockAllocator<GlyphRun>> glyph_runs;
  std::vector<Glyph, LargeBlockAllocator<Glyph>> glyphs;

  // The glyph runs of a run of a line, and the glyphs of one; a range past the arena
  // holds nothing.
  std::span<const GlyphRun> runs_of(GlyphRuns range) const;
  std::span<const Glyph> glyphs_of(const GlyphRun& run) const;
  friend bool operator==(const LayoutDocument&, const LayoutDocument&) = default;
};

// Moves every item down by dy and right by dx, inside clip groups too.
void translate(LayoutItem& item, double dx, double dy);

// The control-point distance of a cubic quarter arc, as a share of its radius.
inline constexpr double kKappa = 0.5522847498307939;

// The outline of the rectangle (x, y, w, h) with corner radii rx and ry as path
// commands, the one outline layout, the PDF and the PNG renderer share: a plain
// rectangle when either radius is 0, else four straight sides joined by quarter ellipses.
// Each radius is limited to half the side it runs along (a radius that is not finite
// counts as 0), and a negative width or height keeps the corners inside.
std::vector<PathCmd> rounded_rect_cmds(double x, double y, double w, double h, double rx, double ry);
// The plain rectangle's outline rounded_rect_cmds gives, as an array: what a renderer
// draws for the many rectangles without rounded corners (borders, decoration bars)
// without an allocation.
std::array<PathCmd, 5> square_rect_cmds(double x, double y, double w, double h);

// The frames' segments, each a move and a line, relative to the first cell's corner
// (x, y): the horizontal edges from the top, then the vertical ones from the left. Where
// there is no gap across (or down) an edge runs on over every cell as one segment and
// the edge two neighbours share is drawn once, so a grid without gaps costs its rows plus
// its columns, not four sides a cell.
std::vector<PathCmd> cell_frame_cmds(const CellFrames& frames);

// The grid's dark modules as rectangles, into `out`: each row's runs of dark modules, a
// run that starts and ends where one of the row above does lengthening that one's
// rectangle instead; in the order of their top rows, then of their columns.
void module_rects(const ModuleGrid& grid, std::vector<ModuleRect>& out);

}  // namespace tavorin::document::tree
