// Marks anchored to other items by `id`: lines whose endpoints name items and ellipses
// drawn around another item's text. They wait in the context's queue until every page
// exists and is in page coordinates, and are then resolved against the placed boxes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/atom.h"
#include "engine/decoration.h"
#include "names.h"
#include "tavorin/core/geometry/point_spec.h"
#include "tavorin/document/boxes/placed.h"

namespace tavorin::layout::engine::anchor {

using core::geometry::PointSpec;

struct PendingLine {
  PointSpec from;
  PointSpec to;
  tree::LineShape shape;  // the endpoints are filled in when it is resolved
  bool is_double = false;
};

struct PendingEllipse {
  std::optional<double> width, height;
  std::string target;  // the `anchor` id
  ShapePaint paint;
  bool drawn = true;
};

using PendingKind = std::variant<PendingLine, PendingEllipse>;

struct PendingAnchor {
  std::optional<std::size_t> page;  // set by the band that lays it out
  PendingKind kind;
  std::string path;                 // the queued item's path
  std::optional<std::string> id;    // the queued item's own `id`
  bool blank = false;               // laid out but not drawn
};

// For each box name, the first page it lies on and, per page, its first box there and
// whether it occurs more than once on that page. Blank boxes count like the others.
class TargetIndex {
 public:
  struct Found {
    std::size_t page = 0;
    const PlacedBox* box = nullptr;
    bool ambiguous = false;
  };
  struct Unknown {};  // no box has the name
  struct OffPage {};  // boxes have it, but none on the page asked for
  using Lookup = std::variant<Unknown, OffPage, Found>;

  static TargetIndex build(const std::vector<PageBuild>& pages, const boxes::Texts& texts);
  // On `page` when given, else on the name's first page.
  Lookup lookup(std::string_view name, std::optional<std::size_t> page) const;

 private:
  struct OnPage {
    const PlacedBox* first = nullptr;
    bool more = false;
  };
  struct Placements {
    std::size_t first_page = 0;
    std::map<std::size_t, OnPage> pages;
  };
  std::map<std::string, Placements, std::less<>> names_;
};

// The rectangle spanning a text box's glyph lines (or columns); any other box's outer
// rectangle.
boxes::Rect glyph_band(const PlacedBox& box);

}  // namespace tavorin::layout::engine::anchor
