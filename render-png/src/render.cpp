/*
 * Renders a laid-out document to PNG, all pages or one. Both entry points first check the page
 * size and the path work of the SVG images, so a refused request draws nothing. Then a Walker goes
 * through a page and calls PngPainter, which turns the calls into canvas calls, and the finished
 * canvas is encoded. One Resources and one Walker serve a whole call, while a canvas lives for one
 * page. A painter failure travels back in two parts: false to the walker, the reason in the
 * painter's error field.
 */
#include "tavorin/render_png/render.h"

#include <cmath>
#include <span>
#include <unordered_map>

#include "tavorin/render_png/canvas.h"
#include "tavorin/render_walk/walk.h"

namespace tavorin::render_png {

namespace {

namespace walk = render_walk;
namespace svg = image::svg::paint;

std::vector<GradientStop> stops_of(const std::vector<svg::GradientStop>& stops) {
  std::vector<GradientStop> out;
  for (const svg::GradientStop& s : stops) out.push_back({s.offset, s.r, s.g, s.b, s.opacity});
  return out;
}

Spread spread_of(svg::SpreadMethod s) {
  switch (s) {
    case svg::SpreadMethod::Reflect: return Spread::Reflect;
    case svg::SpreadMethod::Repeat: return Spread::Repeat;
    case svg::SpreadMethod::Pad: break;
  }
  return Spread::Pad;
}

Orientation orientation_of(walk::Orientation o) {
  switch (o) {
    case walk::Orientation::Upright: return Orientation::Upright;
    case walk::Orientation::Sideways: return Orientation::Sideways;
    case walk::Orientation::Horizontal: break;
  }
  return Orientation::Horizontal;
}

// Holds references to the canvas and the resources, so both must outlive it; draw() makes a new
// painter for each page.
class PngPainter final : public walk::Painter {
 public:
  PngPainter(Canvas& canvas, Resources& resources) : c_(canvas), resources_(resources) {}

  // Set before image() returns false. The walker then reports the kind Painter, and draw() takes
  // the cause from here.
  std::optional<RenderPngError> error;

  void save() override { c_.save(); }
  void restore() override { c_.restore(); }
  void transform(const Matrix& m) override { c_.transform(m); }
  void opacity(double alpha) override { c_.opacity(alpha, alpha); }

  void clip(std::span<const PathCmd> path) override {
    c_.path(path);
    c_.clip();
  }

  void draw_path(std::span<const PathCmd> path, const walk::PathPaint& paint) override {
    if (paint.fill) c_.fill_color(*paint.fill);
    if (paint.stroke) {
      c_.stroke_color(paint.stroke->color);
      c_.line_width(paint.stroke->width);
      c_.dash(paint.stroke->dash);
    }
    c_.path(path);
    if (paint.fill && paint.stroke)
      c_.fill_stroke();
    else if (paint.fill)
      c_.fill();
    else
      c_.stroke();
  }

  // The canvas takes the path together with the gradient, so no path() call comes first.
  void fill_linear(std::span<const PathCmd> path, const svg::LinearGradient& g) override {
    c_.fill_gradient(path, LinearGradient{g.x1, g.y1, g.x2, g.y2, stops_of(g.stops), g.matrix,
                                          spread_of(g.spread)});
  }
  void fill_radial(std::span<const PathCmd> path, const svg::RadialGradient& g) override {
    c_.fill_gradient(path, RadialGradient{g.cx, g.cy, g.r, g.fx, g.fy, g.fr, stops_of(g.stops), g.matrix,
                                          spread_of(g.spread)});
  }

  bool glyphs(const walk::GlyphRun& run) override {
    // A member, cleared and refilled for each run, so that its memory is reused.
    glyphs_.clear();
    for (const walk::Glyph& g : run.glyphs) glyphs_.push_back({g.id, g.advance, g.x_offset, g.y_offset});
    c_.show_text(TextRun{run.face, run.size, run.x, run.y, orientation_of(run.orientation), glyphs_, run.color,
                         run.synthetic_bold, run.synthetic_italic});
    return true;
  }

  bool image(std::string_view key, const image::store::Raster& raster, double x, double y, double w,
             double h) override {
    auto index = resources_.raster(key, raster);
    if (!index) {
      error = index.error();
      return false;
    }
    auto drawn = c_.draw_image(*index, x, y, w, h);
    if (!drawn) error = drawn.error();
    return drawn.has_value();
  }

  // Links and the text of combined cells have no place in pixels.
  void link(double, double, double, double, std::string_view) override {}
  void begin_combined(double, double, double, double, std::string_view) override {}
  void end_combined() override {}

 private:
  Canvas& c_;
  Resources& resources_;
  std::vector<Glyph> glyphs_;
};

// The path work of SVG images (see kMaxPreviewPathWork): the weights of a unit by how
// its path is drawn, from what each way costs a pixel of a long edge crossing many others.
constexpr double kStrokeWork = 48;
// The two fill weights are told apart by length: paths with more commands than the LongPaths limit
// get the coverage weight, a sixteenth of this one.
constexpr double kCairoFillWork = 16;
constexpr double kCoverageFillWork = 1;

// What the paths of one SVG image ask for, in its own units: by way of drawing, the
// commands and the extents of their edges along x and along y.
struct SvgWork {
  struct Part {
    double commands = 0, x = 0, y = 0;
    void add(const Part& o) { commands += o.commands, x += o.x, y += o.y; }
  };
  Part stroke, cairo_fill, coverage_fill;

  // A path both stroked and filled is counted once for each. Extents stay in the image's own
  // units, so that one SvgWork can be priced by at() for any placement size.
  explicit SvgWork(const image::store::Svg& svg) {
    const std::size_t long_path = LongPaths{}.commands;
    for (const image::svg::SvgPath& p : svg.paths()) {
      const Part part = extents(p.commands);
      if (p.stroke) stroke.add(part);
      if (p.fill) (p.commands.size() > long_path ? coverage_fill : cairo_fill).add(part);
    }
  }

  // At `sx`, `sy` pixels a unit.
  double at(double sx, double sy) const {
    // A 100 by 50 rectangle has 5 commands and extents of 200 along x and 100 along y. At 2 pixels
    // a unit that is 5 + 400 + 200 = 605, which counts 29040 when stroked and 9680 when filled by
    // cairo.
    auto of = [&](const Part& p) { return p.commands + p.x * sx + p.y * sy; };
    return kStrokeWork * of(stroke) + kCairoFillWork * of(cairo_fill) + kCoverageFillWork * of(coverage_fill);
  }

 private:
  static Part extents(std::span<const PathCmd> cmds) {
    using image::geom::Close, image::geom::CubicTo, image::geom::LineTo, image::geom::MoveTo;
    Part part;
    part.commands = static_cast<double>(cmds.size());
    // (cx, cy) is the current point and (sx, sy) the start of the subpath, which Close needs.
    double cx = 0, cy = 0, sx = 0, sy = 0;
    auto to = [&](double x, double y) {
      part.x += std::abs(x - cx), part.y += std::abs(y - cy);
      cx = x, cy = y;
    };
    for (const PathCmd& c : cmds) {
      if (const auto* m = std::get_if<MoveTo>(&c)) {
        // A move draws no edge, so it adds no extent, though it still counts among the commands.
        sx = cx = m->x, sy = cy = m->y;
      } else if (const auto* l = std::get_if<LineTo>(&c)) {
        to(l->x, l->y);
      } else if (const auto* q = std::get_if<CubicTo>(&c)) {
        // A curve is measured along its control points, which is never less than the curve's own
        // travel along either axis.
        to(q->x1, q->y1), to(q->x2, q->y2), to(q->x, q->y);
      } else {
        to(sx, sy);
      }
    }
    return part;
  }
};

// The path work of the SVG images on `pages` at `scale`; the paths of an image are
// looked at once however often it is placed.
double svg_path_work(std::span<const document::tree::LayoutPage> pages, const image::store::AssetStore& assets,
                     double scale) {
  // Keyed by the address of the image, so assets that share one image are measured once too.
  std::unordered_map<const image::svg::SvgImage*, SvgWork> works;
  double total = 0;
  auto visit = [&](auto& self, const std::vector<document::tree::LayoutItem>& items) -> void {
    for (const document::tree::LayoutItem& item : items) {
      if (const auto* clip = item.as<document::tree::ClipShape>()) {
        // Children count in full, even where the clip would hide them.
        self(self, clip->children);
      } else if (const auto* shape = item.as<document::tree::ImageShape>()) {
        const image::store::Asset* asset = assets.get(shape->asset_key);
        const auto* svg = asset ? std::get_if<image::store::Svg>(&asset->kind) : nullptr;
        // Only SVG images have path work; a raster or a missing asset adds nothing here.
        if (!svg) continue;
        const SvgWork& work = works.try_emplace(svg->image.get(), *svg).first->second;
        // Pixels per image unit: an image 100 units wide placed 200 wide at scale 2 gives 4.
        // Negative sizes would subtract work, hence the absolute values.
        const double w = work.at(std::abs(shape->w / svg->width()) * scale, std::abs(shape->h / svg->height()) * scale);
        // One NaN would turn the whole total into NaN and so refuse the render. An infinite amount
        // is kept and exceeds any budget.
        if (!std::isnan(w)) total += w;
      }
    }
  };
  for (const document::tree::LayoutPage& page : pages) visit(visit, page.items);
  return total;
}

// The checks every render makes before it draws, giving the pixels of a page.
std::expected<std::uint64_t, RenderPngError> drawable(const document::tree::LayoutDocument& document, double scale) {
  if (document.pages.empty()) return std::unexpected(RenderPngError::no_pages());
  auto size = canvas_size(document.page_width, document.page_height, scale);
  if (!size) return std::unexpected(size.error());
  // Widened before multiplying, so that the product is formed in 64 bits.
  return std::uint64_t{size->width} * size->height;
}

// The walker and resources come from the caller, so that glyph masks made for one page serve the
// next. Walker errors are translated into this renderer's own kinds.
std::expected<std::string, RenderPngError> draw(walk::Walker& walker, Resources& resources,
                                                const document::tree::LayoutDocument& document, double scale,
                                                std::size_t index) {
  auto canvas = Canvas::create(resources, document.page_width, document.page_height, scale);
  if (!canvas) return std::unexpected(canvas.error());
  PngPainter painter(*canvas, resources);
  if (auto drawn = walker.page(index, painter); !drawn) {
    const walk::WalkError& e = drawn.error();
    switch (e.kind) {
      case walk::WalkError::Kind::UnknownFont: return std::unexpected(RenderPngError::unknown_font(e.name));
      case walk::WalkError::Kind::UnknownImage: return std::unexpected(RenderPngError::unknown_image(e.name));
      case walk::WalkError::Kind::Painter: break;
    }
    // The fallback covers a painter failure that left no reason behind.
    return std::unexpected(painter.error.value_or(RenderPngError::encode("a page could not be drawn")));
  }
  return canvas->encode();
}

}  // namespace

std::expected<std::vector<std::string>, RenderPngError> render_png(const document::tree::LayoutDocument& document,
                                                                   const text::font::FontStore& fonts,
                                                                   const image::store::AssetStore& assets,
                                                                   double scale,
                                                                   PreviewBudgets budgets) {
  auto page_pixels = drawable(document, scale);
  if (!page_pixels) return std::unexpected(page_pixels.error());
  // Dividing the budget avoids a product that could overflow and gives the same answer: with a
  // budget of 100 and 30 pixels a page, 3 pages pass and 4 are refused.
  if (document.pages.size() > budgets.pixels / *page_pixels)
    return std::unexpected(RenderPngError::preview_budget(document.pages.size(), *page_pixels, budgets.pixels));
  // Written as a negated comparison so that NaN would be refused as well.
  if (const double work = svg_path_work(document.pages, assets, scale); !(work <= static_cast<double>(budgets.path_work)))
    return std::unexpected(RenderPngError::path_budget(work, scale, budgets.path_work));
  Resources resources;
  walk::Walker walker(document, fonts, assets);
  std::vector<std::string> pages;
  // Each canvas is gone before the next page starts, so only the encoded files add up in memory.
  // The first failing page ends the call and the pages already finished are dropped.
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    auto png = draw(walker, resources, document, scale, i);
    if (!png) return std::unexpected(png.error());
    pages.push_back(std::move(*png));
  }
  return pages;
}

std::expected<std::string, RenderPngError> render_png_page(const document::tree::LayoutDocument& document,
                                                           const text::font::FontStore& fonts,
                                                           const image::store::AssetStore& assets, double scale,
                                                           std::size_t index,
                                                           std::uint64_t path_work) {
  // Comes before the index check, so an empty document is reported as having no pages rather than
  // as a bad index.
  if (auto ok = drawable(document, scale); !ok) return std::unexpected(ok.error());
  // Must precede subspan() below, whose behaviour is undefined for an offset past the end.
  if (index >= document.pages.size()) return std::unexpected(RenderPngError::page_index(index, document.pages.size()));
  // Only the requested page is measured, so heavy images on other pages do not count against this
  // budget.
  const double work = svg_path_work(std::span(document.pages).subspan(index, 1), assets, scale);
  if (!(work <= static_cast<double>(path_work))) return std::unexpected(RenderPngError::path_budget(work, scale, path_work));
  Resources resources;
  walk::Walker walker(document, fonts, assets);
  return draw(walker, resources, document, scale, index);
}

}  // namespace tavorin::render_png
