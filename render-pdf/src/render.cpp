#include "tavorin/render_pdf/render.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "tavorin/image/decode.h"
#include "tavorin/render_pdf/document.h"
#include "tavorin/render_walk/walk.h"

namespace tavorin::render_pdf {

namespace {

namespace walk = render_walk;
namespace svg = image::svg::paint;

// A repeated or reflected gradient is written as one gradient over as many periods as
// cover its path, at most this many stitched stops in all.
constexpr std::size_t kMaxPeriodicStops = 1024;

std::string_view bytes_of(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::optional<Matrix> inverse(const Matrix& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  Matrix inv{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
  inv.e = -(inv.a * m.e + inv.c * m.f);
  inv.f = -(inv.b * m.e + inv.d * m.f);
  return inv;
}

std::vector<PathCmd> mapped(std::span<const PathCmd> path, const Matrix& m) {
  auto at = [&](double& x, double& y) {
    const double nx = m.a * x + m.c * y + m.e;
    y = m.b * x + m.d * y + m.f;
    x = nx;
  };
  std::vector<PathCmd> out(path.begin(), path.end());
  for (PathCmd& cmd : out) {
    if (auto* mv = std::get_if<MoveTo>(&cmd)) {
      at(mv->x, mv->y);
    } else if (auto* l = std::get_if<LineTo>(&cmd)) {
      at(l->x, l->y);
    } else if (auto* c = std::get_if<CubicTo>(&cmd)) {
      at(c->x1, c->y1), at(c->x2, c->y2), at(c->x, c->y);
    }
  }
  return out;
}

// The corners of the box around every point of the path.
std::vector<std::pair<double, double>> corners(std::span<const PathCmd> path) {
  const image::geom::Bounds b = image::geom::bounds(path);
  if (b.empty()) return {};
  return {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
}

std::vector<GradientStop> stops_of(const std::vector<svg::GradientStop>& stops) {
  std::vector<GradientStop> out;
  for (const svg::GradientStop& s : stops) out.push_back({s.offset, s.r, s.g, s.b, s.opacity});
  return out;
}

// The stops of periods k0 .. k1 of a repeated (or, every other period turned round,
// reflected) gradient, as offsets along all of them.
std::vector<GradientStop> periodic(const std::vector<GradientStop>& stops, long k0, long k1, bool reflect) {
  std::vector<GradientStop> out;
  const double n = static_cast<double>(k1 - k0);
  for (long j = k0; j < k1; ++j) {
    const bool flip = reflect && (j % 2 != 0);
    for (std::size_t i = 0; i < stops.size(); ++i) {
      GradientStop s = stops[flip ? stops.size() - 1 - i : i];
      const double o = flip ? 1 - s.offset : s.offset;
      s.offset = (static_cast<double>(j - k0) + o) / n;
      out.push_back(s);
    }
  }
  return out;
}

// How many periods fit the stop budget.
long period_cap(std::size_t stops) {
  return static_cast<long>(std::max<std::size_t>(1, kMaxPeriodicStops / std::max<std::size_t>(stops, 1)));
}

// The gradient in its own space, over the periods that cover `path` (in that space too)
// when it repeats or reflects.
Gradient linear(const svg::LinearGradient& g, std::span<const PathCmd> path) {
  LinearGradient out{g.x1, g.y1, g.x2, g.y2, stops_of(g.stops)};
  const double dx = g.x2 - g.x1, dy = g.y2 - g.y1, len2 = dx * dx + dy * dy;
  if (g.spread == svg::SpreadMethod::Pad || !(len2 > 0) || !std::isfinite(len2)) return out;
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (auto [x, y] : corners(path)) {
    const double t = ((x - g.x1) * dx + (y - g.y1) * dy) / len2;
    lo = std::min(lo, t), hi = std::max(hi, t);
  }
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return out;
  const long k0 = static_cast<long>(std::floor(std::max(lo, -1e6)));
  const long k1 = std::clamp(static_cast<long>(std::ceil(std::min(hi, 1e6))), k0 + 1, k0 + period_cap(out.stops.size()));
  out.stops = periodic(out.stops, k0, k1, g.spread == svg::SpreadMethod::Reflect);
  out.x0 = g.x1 + static_cast<double>(k0) * dx, out.y0 = g.y1 + static_cast<double>(k0) * dy;
  out.x1 = g.x1 + static_cast<double>(k1) * dx, out.y1 = g.y1 + static_cast<double>(k1) * dy;
  return out;
}

Gradient radial(const svg::RadialGradient& g, std::span<const PathCmd> path) {
  RadialGradient out{g.cx, g.cy, g.r, g.fx, g.fy, stops_of(g.stops)};
  // Circle t runs from the focus (t = 0) through the end circle (t = 1), growing by
  // r - |c - f| at least per period: that bounds the periods a point needs.
  const double gap = g.r - std::hypot(g.cx - g.fx, g.cy - g.fy);
  if (g.spread == svg::SpreadMethod::Pad || !(gap > 0) || !std::isfinite(gap)) return out;
  double hi = 1;
  for (auto [x, y] : corners(path)) hi = std::max(hi, std::hypot(x - g.fx, y - g.fy) / gap);
  if (!std::isfinite(hi)) return out;
  const long k1 = std::clamp(static_cast<long>(std::ceil(std::min(hi, 1e6))), 1L, period_cap(out.stops.size()));
  out.stops = periodic(out.stops, 0, k1, g.spread == svg::SpreadMethod::Reflect);
  const double k = static_cast<double>(k1);
  out.cx = g.fx + k * (g.cx - g.fx), out.cy = g.fy + k * (g.cy - g.fy), out.r = k * g.r;
  return out;
}

void stroke_style(Content& c, const walk::StrokeStyle& stroke) {
  c.stroke_color(stroke.color);
  c.line_width(stroke.width);
  if (!stroke.dash.empty()) c.dash(stroke.dash);
}

// The paint of a path just as its operators: colours, line style, the path and the
// painting operator.
void paint_path(Content& c, std::span<const PathCmd> path, const walk::PathPaint& paint) {
  if (paint.stroke) stroke_style(c, *paint.stroke);
  if (paint.fill) c.fill_color(*paint.fill);
  c.path(path);
  if (paint.fill && paint.stroke)
    c.fill_stroke();
  else if (paint.fill)
    c.fill();
  else
    c.stroke();
}

class PdfPainter final : public walk::Painter {
 public:
  // `forms` holds, by the walk's number of a repeated path, the form it was written as:
  // shared by every page of the document.
  PdfPainter(Document& doc, Page& page, const std::vector<std::optional<std::size_t>>& fonts,
             std::vector<std::optional<std::size_t>>& forms)
      : doc_(doc), page_(page), c_(page.content()), fonts_(fonts), forms_(forms) {}

  std::optional<RenderError> error;

  void save() override { page_.save(); }
  void restore() override { page_.restore(); }
  void transform(const Matrix& m) override { c_.transform(m); }
  void opacity(double alpha) override { page_.opacity(alpha, alpha); }

  void clip(std::span<const PathCmd> path) override {
    c_.path(path);
    c_.clip();
  }

  void draw_path(std::span<const PathCmd> path, const walk::PathPaint& paint) override {
    if (!paint.stroke) return paint_path(c_, path, paint);
    // A stroke's width and dash stay with it: the next path starts from a clean state.
    // Nothing between the "q" and the "Q" changes the page's opacity, so the content alone
    // saves and restores the graphics state; the style begins with the "q".
    const std::string& style = stroke_style_bytes(*paint.stroke);
    // A stroke alone of a few moves and lines, and a close at most after them (a rule, a
    // border), is written with its style and its painting in one go.
    if (!paint.fill && path.size() <= kPlainPath) {
      double xy[2 * kPlainPath];
      char ops[kPlainPath];
      std::size_t points = 0;
      bool plain = true, closed = false;
      for (const PathCmd& cmd : path) {
        if (closed) plain = false;
        if (const auto* m = std::get_if<MoveTo>(&cmd)) {
          xy[2 * points] = m->x, xy[2 * points + 1] = m->y, ops[points++] = 'm';
        } else if (const auto* l = std::get_if<LineTo>(&cmd)) {
          xy[2 * points] = l->x, xy[2 * points + 1] = l->y, ops[points++] = 'l';
        } else if (std::holds_alternative<Close>(cmd)) {
          closed = true;
        } else {
          plain = false;
        }
      }
      if (plain && points != 0) {
        c_.writer().point_operations(style, std::span<const double>(xy, 2 * points), std::string_view(ops, points),
                                     closed ? " h S Q" : " S Q");
        return;
      }
    }
    c_.writer().op(style);
    if (paint.fill) c_.fill_color(*paint.fill);
    c_.path(path);
    // Both operators follow an operator of the path or the style.
    c_.writer().raw(paint.fill ? " B Q" : " S Q");
  }

  // Written once as a form, the first time it is met; every page that draws it again
  // costs one placement.
  bool draw_repeated(std::size_t shape, std::span<const PathCmd> path, const walk::PathPaint& paint, double x,
                     double y) override {
    if (shape >= forms_.size()) forms_.resize(shape + 1);
    if (!forms_[shape]) {
      Content form;
      paint_path(form, path, paint);
      image::geom::Bounds box = image::geom::bounds(path);
      // The box takes in the stroke on every side.
      const double pad = paint.stroke ? paint.stroke->width : 0;
      if (!box.empty()) box = {box.x0 - pad, box.y0 - pad, box.x1 + pad, box.y1 + pad};
      auto added = doc_.add_form(form, box);
      if (!added) {
        error = added.error();
        return false;
      }
      forms_[shape] = *added;
    }
    auto drawn = page_.draw_form(*forms_[shape], x, y);
    if (!drawn) error = drawn.error();
    return drawn.has_value();
  }

  // Written in the cells' own space, where every corner is a whole number.
  void fill_cells(std::span<const document::tree::ModuleRect> rects, double x, double y, double cell,
                  const Rgb& color) override {
    page_.save();
    c_.transform({cell, 0, 0, cell, x, y});
    c_.fill_color(color);
    pdf::Writer& w = c_.writer();
    for (const document::tree::ModuleRect& r : rects) w.integer(r.column).integer(r.row).integer(r.columns).integer(r.rows).op("re");
    c_.fill();
    page_.restore();
  }

  void fill_linear(std::span<const PathCmd> path, const svg::LinearGradient& g) override {
    fill_in_gradient_space(path, g.matrix, [&](std::span<const PathCmd> p) { return linear(g, p); });
  }
  void fill_radial(std::span<const PathCmd> path, const svg::RadialGradient& g) override {
    fill_in_gradient_space(path, g.matrix, [&](std::span<const PathCmd> p) { return radial(g, p); });
  }

  bool glyphs(const walk::GlyphRun& run) override {
    const std::optional<std::size_t> font = run.face_index < fonts_.size() ? fonts_[run.face_index] : std::nullopt;
    if (!font) {
      error = RenderError::unknown_font(run.face->face_id());
      return false;
    }
    TextRun out;
    out.font = *font;
    out.size = run.size;
    out.vertical = run.orientation == walk::Orientation::Upright;
    out.text = run.text;
    out.glyphs = run.glyphs;
    out.color = run.color;
    out.synthetic_bold = run.synthetic_bold;
    out.synthetic_italic = run.synthetic_italic;
    // A column's runs carry their characters exactly; a combined cell's glyphs carry none
    // (its text comes after them).
    out.exact_text = run.orientation != walk::Orientation::Horizontal;
    if (cell_ && !cell_->font) cell_->font = *font, cell_->glyph = run.glyphs.empty() ? 0 : run.glyphs[0].id;
    if (!run.reading || run.orientation == walk::Orientation::Horizontal) return show(out, run, run.x);
    // A reading right of a column sits so near the next column that readers take its
    // characters for that column's: the glyphs are shown with no text, and the same glyphs
    // again, not painted, half the reading's em nearer its base, where readers box them.
    page_.begin_actual_text("");
    out.exact_text = false;
    const bool shown = show(out, run, run.x);
    page_.end_actual_text();
    out.exact_text = out.invisible = true;
    return shown && show(out, run, run.x - run.size / 2);
  }

  bool image(std::string_view key, const image::store::Raster& raster, double x, double y, double w,
             double h) override {
    std::optional<std::size_t> index = doc_.image(key);
    if (!index) {
      auto added = add(key, raster);
      if (!added) {
        error = added.error();
        return false;
      }
      index = *added;
    }
    auto drawn = page_.draw_image(*index, x, y, w, h);
    if (!drawn) error = drawn.error();
    return drawn.has_value();
  }

  void link(double x, double y, double w, double h, std::string_view uri) override { page_.link(x, y, w, h, uri); }
  // A combined cell's glyphs stand across the column, where readers take them for a row
  // of their own: they are shown in a span of no text, and the cell's characters follow as
  // text turned down the column over the cell's em, drawn with the cell's first glyph and
  // not painted.
  void begin_combined(double x, double y, double size, double length, std::string_view text) override {
    cell_ = Cell{x, y, size, length, text, std::nullopt, 0};
    page_.begin_actual_text("");
  }
  void end_combined() override {
    page_.end_actual_text();
    const std::optional<Cell> cell = std::exchange(cell_, std::nullopt);
    if (!cell || !cell->font || error) return;
    auto shown = page_.show_hidden_text(*cell->font, cell->glyph, cell->x, cell->y, cell->size, cell->length, cell->text);
    if (!shown) error = shown.error();
  }

 private:
  // JPEG files go in as they are; every other raster is decoded and compressed anew.
  std::expected<std::size_t, RenderError> add(std::string_view key, const image::store::Raster& raster) {
    const std::vector<std::uint8_t>& bytes = *raster.bytes;
    if (raster.format == image::store::RasterFormat::Jpeg) return doc_.add_jpeg(key, bytes_of(bytes));
    auto decoded = image::decode::decode_raster(bytes, raster.format);
    if (!decoded) return std::unexpected(RenderError::image_rejected(std::string(key), decoded.error().display()));
    return doc_.add_raster(key, RasterImage{decoded->width, decoded->height, 4, decoded->pixels});
  }

  // The path drawn under the gradient's own matrix, so that the shading is written in
  // gradient space; a matrix that cannot be inverted paints nothing.
  template <class Make>
  void fill_in_gradient_space(std::span<const PathCmd> path, const Matrix& m, const Make& make) {
    const std::optional<Matrix> inv = inverse(m);
    if (!inv) return;
    const std::vector<PathCmd> local = mapped(path, *inv);
    page_.save();
    c_.transform(m);
    page_.fill_gradient(local, make(local));
    page_.restore();
  }

  // The run with its pen at (x, run.y); a sideways run as a row turned a quarter
  // clockwise about its pen.
  bool show(TextRun& out, const walk::GlyphRun& run, double x) {
    out.x = x, out.y = run.y;
    const bool sideways = run.orientation == walk::Orientation::Sideways;
    if (sideways) {
      page_.save();
      c_.transform({0, 1, -1, 0, x, run.y});
      out.x = out.y = 0;
    }
    auto shown = page_.show_text(out);
    if (sideways) page_.restore();
    if (!shown) error = shown.error();
    return shown.has_value();
  }

  // The most commands of a path written with its style and painting in one go.
  static constexpr std::size_t kPlainPath = 16;

  // A "q" and the stroke style: rules and borders of one style, one after another on a
  // page, write the same bytes, kept from the last style met.
  const std::string& stroke_style_bytes(const walk::StrokeStyle& stroke) {
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const bool same = stroke_.known && stroke_.style.color == stroke.color && bits(stroke_.style.width) == bits(stroke.width) &&
                      std::equal(stroke_.style.dash.begin(), stroke_.style.dash.end(), stroke.dash.begin(), stroke.dash.end(),
                                 [&](double a, double b) { return bits(a) == bits(b); });
    if (!same) {
      Content c;
      c.save();
      stroke_style(c, stroke);
      stroke_.style = stroke;
      stroke_.bytes = c.bytes();
      stroke_.known = true;
    }
    return stroke_.bytes;
  }

  struct Cell {
    double x, y, size, length;
    std::string_view text;
    std::optional<std::size_t> font;  // of its first glyph, once drawn
    std::uint32_t glyph;
  };

  Document& doc_;
  Page& page_;
  Content& c_;
  std::optional<Cell> cell_;  // the combined cell being drawn
  struct {
    walk::StrokeStyle style;
    std::string bytes;
    bool known = false;
  } stroke_;
  const std::vector<std::optional<std::size_t>>& fonts_;
  std::vector<std::optional<std::size_t>>& forms_;
};

RenderError from_walk(const walk::WalkError& e, PdfPainter& painter) {
  switch (e.kind) {
    case walk::WalkError::Kind::UnknownFont: return RenderError::unknown_font(e.name);
    case walk::WalkError::Kind::UnknownImage: return RenderError::unknown_image(e.name);
    case walk::WalkError::Kind::Painter: break;
  }
  return painter.error.value_or(RenderError::write("a page could not be drawn"));
}

}  // namespace

std::expected<std::string, RenderError> render_pdf(const document::tree::LayoutDocument& document,
                                                   const text::font::FontStore& fonts,
                                                   const image::store::AssetStore& assets) {
  if (document.pages.empty()) return std::unexpected(RenderError::no_pages());
  auto doc = Document::create(document.page_width, document.page_height);
  if (!doc) return std::unexpected(doc.error());

  // The faces that some face chain names, registered in the store's order; a face no
  // text can use is never read.
  const std::span<const text::font::FontFace> faces = fonts.faces();
  std::vector<bool> named(faces.size(), false);
  for (const document::tree::FaceChain& chain : document.face_chains)
    for (const std::string& id : chain)
      if (const text::font::FontFace* f = fonts.face(id)) named[static_cast<std::size_t>(f - faces.data())] = true;
  std::vector<std::optional<std::size_t>> font_of(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (!named[i]) continue;
    auto added = doc->add_font(bytes_of(faces[i].bytes()));
    if (!added) return std::unexpected(added.error());
    font_of[i] = *added;
  }

  walk::Walker walker(document, fonts, assets);
  std::vector<std::optional<std::size_t>> forms;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    PdfPainter painter(*doc, doc->add_page(), font_of, forms);
    if (auto drawn = walker.page(i, painter); !drawn) return std::unexpected(from_walk(drawn.error(), painter));
  }

  const document::tree::DocumentMetadata& m = document.metadata;
  doc->set_metadata({m.title, m.description.value_or(""), m.keywords, m.authors, m.language.value_or("")});
  return doc->finish();
}

}  // namespace tavorin::render_pdf
