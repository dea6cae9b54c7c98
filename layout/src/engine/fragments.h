// The vertical extent an item covers on each page it reaches, for items that the flow
// cuts across pages: their placed boxes and frames are drawn per page from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/atom.h"
#include "engine/decoration.h"

namespace tavorin::layout::engine::fragments {

class Fragments {
 public:
  struct Entry {
    std::size_t page = 0;
    double top = 0, bottom = 0;
  };

  // Widens the page's entry to cover (top, bottom), or records the page.
  void cover(std::size_t page, double top, double bottom);
  // A placed box over each recorded page's extent, on the pages that exist.
  void emit(TextId path, TextId name, double x, double width, std::vector<PageBuild>& pages) const;
  // The frame's side borders around each recorded page's extent (a frame cut across
  // pages is drawn side by side; a uniform paint draws nothing here).
  void draw_frame(const DecorationPaint& frame, std::vector<PageBuild>& pages, double x, double width) const;

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace tavorin::layout::engine::fragments
