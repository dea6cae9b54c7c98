// Where each item landed: the placed boxes that anchored marks are resolved against and
// that travel with the laid-out document. Plain types, beside the layout tree.
//
// A box names its item path and its `id` by handles into one table of texts per layout
// call (`Texts`), so the many boxes of a long document that share a path share its text.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::document::boxes {

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The glyph geometry of one row of text, in page coordinates.
struct LineMetric {
  double x = 0, width = 0;
  double baseline = 0;
  double cap_top = 0;
  double ascender_top = 0;
  double descender_bottom = 0;
  friend bool operator==(const LineMetric&, const LineMetric&) = default;
};

// The glyph geometry of one column of vertical text: its centre line, the half width of
// its glyphs' em boxes, and its extent down the column.
struct ColumnMetric {
  double centre = 0, half_width = 0;
  double top = 0, length = 0;
  friend bool operator==(const ColumnMetric&, const ColumnMetric&) = default;
};

struct TextMetrics {
  std::vector<LineMetric> lines;      // rows
  std::vector<ColumnMetric> columns;  // vertical writing
  bool empty() const { return lines.empty() && columns.empty(); }
  friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

// A handle into `Texts`.
using TextId = std::uint32_t;
inline constexpr TextId kNoText = 0xffffffffu;

// The texts of one layout call, each stored once.
class Texts {
 public:
  TextId intern(std::string_view text);
  // The text of a handle; empty for `kNoText`.
  std::string_view at(TextId id) const;
  // The handle of a stored text, or `kNoText`.
  TextId find(std::string_view text) const;
  std::size_t size() const { return texts_.size(); }

 private:
  void grow();
  // The texts' bytes, end to end in blocks that are never grown past the room they were
  // made with, so that a text stays in place as more are stored; a text is found by its
  // block and place, which a copy of the whole keeps meaning.
  struct Place {
    std::uint32_t block = 0, offset = 0, size = 0;
  };
  std::deque<std::string> blocks_;
  std::vector<Place> texts_;
  // Open addressing by the text's hash: each slot a text's handle + 1, 0 when free;
  // never more than half full, its size a power of two. A long document's item paths
  // differ only near their ends, which a tree ordered by them compares again and again.
  std::vector<TextId> slots_;
};

struct PlacedBox {
  TextId path = kNoText;  // the item path
  TextId name = kNoText;  // the item's `id`, when it has one
  Rect outer;
  Rect content;  // the outer rectangle less the paddings, sizes not below 0
  TextMetrics metrics;  // for text; empty otherwise
  bool blank = false;   // laid out but not drawn
  bool linked = false;  // the item carries a link

  PlacedBox shifted(double dy) const {
    PlacedBox b = *this;
    b.move(0, dy);
    return b;
  }
  void move(double dx, double dy);
  friend bool operator==(const PlacedBox&, const PlacedBox&) = default;
};

// Both rectangles (x, y, w, h); no metrics, flags clear.
PlacedBox placed_box_rect(TextId path, TextId name, double x, double y, double w, double h);
// The rectangle between two points: from the smaller coordinates, the differences'
// magnitudes as its size.
PlacedBox line_placed_box(TextId path, TextId name, double x1, double y1, double x2, double y2);

// The placed boxes of every page, in page order, with the texts they name.
struct BoxIndex {
  std::vector<std::vector<PlacedBox>> pages;
  Texts texts;

  std::string_view path(const PlacedBox& b) const { return texts.at(b.path); }
  std::string_view name(const PlacedBox& b) const { return texts.at(b.name); }
};

}  // namespace tavorin::document::boxes
