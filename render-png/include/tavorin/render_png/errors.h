// Why the PNG renderer could not draw a page. `display()` is the exact text the caller
// sees.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavorin::render_png {

struct RenderPngError {
  enum class Kind : std::uint8_t {
    NoPages,
    Scale,         // the scale
    PageSize,      // width, height in points
    CanvasCap,     // width, height in pixels, the cap
    UnknownFont,   // face id
    UnknownImage,  // asset key
    ImageDecode,   // asset key, why
    Encode,        // why
    PageIndex,     // index, page count
    NoPixels,      // the scale, the least scale that draws
    PreviewBudget, // pages, pixels a page, the budget
    PathBudget,    // the work, the scale, the budget
  };
  static constexpr std::array<std::string_view, 12> kTexts = {
      "layout document has no pages",
      "scale {} is not a positive finite number",
      "page size {}x{}pt is not positive",
      "canvas {}x{}px exceeds the {} pixel cap",
      "layout references unknown font `{}`",
      "layout references unknown image asset `{}`",
      "image asset `{}` could not be decoded: {}",
      "failed to encode PNG: {}",
      "page index {} is out of range (document has {} pages)",
      "`scale` {} gives no pixels: it must be at least {}",
      "{} pages of {} pixels each exceed the {} pixels a preview draws; preview fewer pages with `pageIndex` or at "
      "a smaller `scale`",
      "the SVG images of the pages drawn need {} units of path work at scale {}, over the {} a preview does; "
      "preview fewer pages with `pageIndex` or at a smaller `scale`",
  };

  Kind kind = Kind::Encode;
  // The values the text shows, in its order, already written out (and quoted texts made
  // safe to quote).
  std::string first;
  std::string second;
  std::string third;

  static RenderPngError no_pages();
  static RenderPngError scale(double scale);
  static RenderPngError page_size(double width, double height);
  static RenderPngError canvas_cap(double width_px, double height_px, std::uint64_t cap);
  static RenderPngError unknown_font(std::string_view face_id);
  static RenderPngError unknown_image(std::string_view key);
  static RenderPngError image_decode(std::string_view key, std::string_view why);
  static RenderPngError encode(std::string_view why);
  static RenderPngError page_index(std::uint64_t index, std::uint64_t pages);
  static RenderPngError no_pixels(double scale, double least);
  static RenderPngError preview_budget(std::uint64_t pages, std::uint64_t page_pixels, std::uint64_t budget);
  static RenderPngError path_budget(double work, double scale, std::uint64_t budget);

  std::string display() const;
  friend bool operator==(const RenderPngError&, const RenderPngError&) = default;
};

}  // namespace tavorin::render_png
