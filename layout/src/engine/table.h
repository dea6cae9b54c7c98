// Tables: one row per element of a params array, in columns, under an optional header
// row and header-group row. The records here are made once per table and read by every
// row builder; the rows themselves are the context's (`Ctx::table_row_atom`,
// `Ctx::table_header_atom`, `Ctx::header_group_atom`, `Ctx::row_atom`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/ctx.h"
#include "engine/decoration.h"
#include "names.h"
#include "style/computed.h"
#include "tavorin/core/model/kinds/container.h"
#include "tavorin/core/model/kinds/image.h"
#include "tavorin/core/style/style.h"
#include "tavorin/document/boxes/placed.h"

namespace tavorin::layout::engine::table {

// A body row is at least this tall unless `row.minHeight` says otherwise.
inline constexpr double kDefaultMinRowHeight = 24;
// The padding of every cell, on all four sides, unless `cellPadding` says otherwise.
inline constexpr double kDefaultCellPadding = 4;
// The grid lines without a `borderWidth`, and with a per-side one (which frames the table).
inline constexpr double kDefaultGridLine = 0.5;
// The background of both header rows unless their style sets one.
inline constexpr std::string_view kHeaderBackground = "#ededed";
// How far the columns may pass the flow's width before `table_too_wide`.
inline constexpr double kWidthTolerance = 0.01;
// Row conditions a table may list that are looked at.
inline constexpr std::size_t kMaxRowConditions = 16;
// What `border_radius_ignored` names.
inline constexpr std::string_view kRadiusContext = "a table";

// The grid each row draws, and the optional frame around the whole table.
struct GridBorder {
  double line_width = 0;  // 0: no grid lines
  Rgb line_color;
  std::optional<SideBorders> frame;
};

struct RowGeometry {
  std::optional<double> row_height;     // fixed body rows
  std::optional<double> header_height;  // fixed header rows
  double min_row_height = kDefaultMinRowHeight;
  double cell_padding = kDefaultCellPadding;
};

struct CellPath;

struct TableFrame {
  RowGeometry geometry;
  GridBorder grid;
  std::vector<double> column_widths;  // in column order
  double x = 0;                       // the content box's left edge
  std::optional<core::style::VerticalAlign> vertical_align;  // the table's authored one
  std::vector<std::string> column_segments;  // "columns[{}]" of each column, written once for every row

  // The path segment of a cell, as `CellPath::segment`.
  std::string segment(const CellPath& path) const;
};

// The style of one body row and its authored vertical alignment.
struct RowStyle {
  ComputedStyle style;
  std::optional<core::style::VerticalAlign> vertical_align;
};

// A text cell's block is kept for the rows after it only when its text is at most this
// long, and a table keeps at most this many blocks (forgotten a column at a time when
// full): a column that repeats a few short texts gains, one of long texts would only
// hold them.
inline constexpr std::size_t kKeptCellTextBytes = 256;
inline constexpr std::size_t kKeptCellBlocks = 4096;

// How many distinct body-row styles a table keeps its columns' cell styles for (odd and
// even rows, and a few that conditions select), and how many cell styles those hold
// at most: a table of more columns works out each row's anew.
inline constexpr std::size_t kRowStyleVariants = 8;
inline constexpr std::size_t kKeptCellStyles = 1024;
// The columns whose bindings keep their formatted numbers: the memory they hold is
// bounded however many columns a table has.
inline constexpr std::size_t kMemoColumns = 64;

// What names a cell's placed box: a column or a header group by index, or nothing.
struct CellPath {
  enum class Kind : std::uint8_t { None, Column, HeaderGroup };
  Kind kind = Kind::None;
  std::size_t index = 0;
  // "columns[{}]" or "headerGroups[{}]"; empty for none.
  std::string segment() const;
};

struct TextContent {
  std::string text;
};
struct QrContent {
  std::string text;
};
struct ImageContent {
  std::string key;
  core::model::ImageFit fit = core::model::ImageFit::Contain;
};
struct ContainerContent {
  const core::model::ContainerItem* cell = nullptr;
  Scope scope;  // the row's element
};
using CellContent = std::variant<TextContent, QrContent, ImageContent, ContainerContent>;

struct Cell {
  CellPath path;
  ComputedStyle style;  // with the cell's vertical alignment
  std::optional<std::string> id;
  CellContent content;
  double width = 0;
  // Which of the memo's row styles the cell's style was made under (`RowMemo::Variant`):
  // cells of a column with the same one have the same style. 0 for none.
  std::uint32_t style_made = 0;
};

// What every body row of one table shares, worked out by the first row that needs it:
// the row spec's own style under the table's, the cell style of each column under each
// distinct row style met (a cell's style is its column's cascade over its row's, nothing
// else), and the path handle of each column's cells (their path names the table and the
// column, never the row).
struct RowMemo {
  std::optional<RowStyle> base;
  struct Variant {
    RowStyle row;
    std::vector<ComputedStyle> cells;  // in column order, with their vertical alignment
    std::uint32_t serial = 0;          // from 1, never given to another
  };
  std::vector<Variant> variants;  // the one met last at the back
  std::uint32_t serials = 0;
  std::vector<std::optional<TextId>> paths;  // by column
  std::vector<BindingMemo> bindings;         // by column, of its `data`, the first kMemoColumns

  // The items of a column's text cells, by text, as set in one style, `x`, `width` and
  // `height` (another of those forgets them): a cell that sets the same text again
  // copies them. Only a setting that reported nothing, took no budget and found every
  // glyph is kept, as only then does setting it again make nothing but its items.
  struct TextBlocks {
    struct Hash {
      using is_transparent = void;
      std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::uint32_t style_made = 0;  // the style, by `Cell::style_made`
    double x = 0, width = 0, height = 0;
    std::unordered_map<std::string, std::vector<LayoutItem>, Hash, std::equal_to<>> items;
  };
  std::vector<TextBlocks> texts;  // by column
  std::size_t kept_blocks = 0;

  // The room of a row's cells and their working lists, kept for the next row.
  struct Spare {
    std::vector<Cell> cells;
    std::vector<double> widths;
    std::vector<const text::wrap::Wrapped*> lines;
    std::vector<char> met;
    // The lists of the last row placed, emptied, for the next row's atom.
    std::vector<LayoutItem> items;
    std::vector<PlacedBox> boxes;
  };
  Spare spare;
};

// An empty text cell that is not the first is absorbed (its width added) by the last
// kept cell, unless that cell is itself empty text.
std::vector<Cell> merge_empty(std::vector<Cell> cells);

// The box of a cell: (x, 0, width, height), and within the padding on every side.
PlacedBox cell_box(TextId path, TextId name, double x, double width, double height, double padding, bool blank);

// The grid of one row: its outline and a line between each pair of neighbouring cells.
void push_grid_lines(std::vector<LayoutItem>& items, const GridBorder& grid, double x,
                     const std::vector<double>& widths, double height);

// The value of a style key as authored on a table part: the inline style's when it sets
// the key, else that of the last of the first 16 named styles in the registry that sets
// it. Parents and computed styles are not consulted.
template <class Get>
auto authored(const std::map<std::string, core::style::Style, std::less<>>& registry,
              const std::vector<std::string>& names, const core::style::Style& inline_style, Get get)
    -> std::remove_cvref_t<decltype(get(inline_style))> {
  if (auto v = get(inline_style)) return v;
  std::remove_cvref_t<decltype(get(inline_style))> out;
  for (std::size_t i = 0; i < names.size() && i < kMaxStyleNames; ++i) {
    auto it = registry.find(names[i]);
    if (it == registry.end()) continue;
    if (auto v = get(it->second)) out = v;
  }
  return out;
}

// A table's rows, built under the table's own style so that rows and cells inherit its
// text properties: the header-group row and the header row when the table has them, made
// first, then the body rows one at a time, one per element, so that a table of many rows
// holds one row's atom at a time rather than every row's. A finding a body row makes
// that an earlier one made already is dropped at once (the layout's findings are kept
// once each in the end), so that one every row repeats, a field missing from each,
// costs nothing per row.
class RowBuilder {
 public:
  RowBuilder(Ctx& ctx, const core::model::TableItem& table, const TableFrame& frame,
             const std::vector<const json::Value*>& rows);

  std::optional<Atom> group;
  std::optional<Atom> header;

  bool done() const { return next_ == rows_.size(); }
  // The next body row; only while not done.
  Atom next();
  // A row placed (its items moved out or not): its lists are kept for the next row.
  void give_back(Atom row);

 private:
  Ctx& ctx_;
  const core::model::TableItem& table_;
  const TableFrame& frame_;
  const std::vector<const json::Value*>& rows_;
  ComputedStyle style_;  // the table's
  std::size_t next_ = 0;
  RowMemo memo_;
  // The findings the body rows made, each once.
  std::set<std::tuple<DiagnosticCode, std::optional<std::string>, std::string>> seen_;
};

// The frame every row builder reads; `space` is what lengths resolve against and its x
// the table's content left.
TableFrame make_frame(Ctx& ctx, const core::model::TableItem& table, const Basis& space, std::vector<double> widths);

// The authored `verticalAlign` of a table part.
std::optional<core::style::VerticalAlign> authored_valign(
    const std::map<std::string, core::style::Style, std::less<>>& registry, const std::vector<std::string>& names,
    const core::style::Style& inline_style);

}  // namespace tavorin::layout::engine::table
