#include "tavorin/render_png/render.h"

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

Matrix matrix_of(const svg::Transform& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }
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

class PngPainter final : public walk::Painter {
 public:
  PngPainter(Canvas& canvas, Resources& resources) : c_(canvas), resources_(resources) {}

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

  void fill_linear(std::span<const PathCmd> path, const svg::LinearGradient& g) override {
    c_.fill_gradient(path, LinearGradient{g.x1, g.y1, g.x2, g.y2, stops_of(g.stops), matrix_of(g.matrix),
                                          spread_of(g.spread)});
  }
  void fill_radial(std::span<const PathCmd> path, const svg::RadialGradient& g) override {
    c_.fill_gradient(path, RadialGradient{g.cx, g.cy, g.r, g.fx, g.fy, g.fr, stops_of(g.stops), matrix_of(g.matrix),
                                          spread_of(g.spread)});
  }

  bool glyphs(const walk::GlyphRun& run) override {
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

// The checks every render makes before it draws.
std::expected<void, RenderPngError> drawable(const document::tree::LayoutDocument& document, double scale) {
  if (document.pages.empty()) return std::unexpected(RenderPngError::no_pages());
  auto size = canvas_size(document.page_width, document.page_height, scale);
  if (!size) return std::unexpected(size.error());
  return {};
}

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
    return std::unexpected(painter.error.value_or(RenderPngError::encode("a page could not be drawn")));
  }
  return canvas->encode();
}

}  // namespace

std::expected<std::vector<std::string>, RenderPngError> render_png(const document::tree::LayoutDocument& document,
                                                                   const text::font::FontStore& fonts,
                                                                   const image::store::AssetStore& assets,
                                                                   double scale, text::font::ShapingContext* shaping) {
  if (auto ok = drawable(document, scale); !ok) return std::unexpected(ok.error());
  Resources resources;
  walk::Walker walker(document, fonts, assets, shaping);
  std::vector<std::string> pages;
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
                                                           std::size_t index, text::font::ShapingContext* shaping) {
  if (auto ok = drawable(document, scale); !ok) return std::unexpected(ok.error());
  if (index >= document.pages.size()) return std::unexpected(RenderPngError::page_index(index, document.pages.size()));
  Resources resources;
  walk::Walker walker(document, fonts, assets, shaping);
  return draw(walker, resources, document, scale, index);
}

}  // namespace tavorin::render_png
