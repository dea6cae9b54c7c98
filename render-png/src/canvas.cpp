#include "tavorin/render_png/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "canvas_state.h"
#include "png_writer.h"
#include "tavorin/document/tree/tree.h"
#include "tavorin/image/decode.h"
#include "tavorin/out_of_memory.h"

namespace tavorin::render_png {

namespace {

using image::geom::Close;
using image::geom::CubicTo;
using image::geom::LineTo;
using image::geom::MoveTo;

// The widest and tallest image surface cairo makes.
constexpr std::uint32_t kMaxSurfaceSide = 32767;
// Cairo holds device coordinates as 24.8 fixed-point numbers: a canvas side beyond this
// cannot be addressed at all.
constexpr std::uint32_t kMaxCanvasSide = (1u << 23) - 1;

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
// An opacity that is not a number leaves things opaque.
double alpha(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0; }

bool finite(std::span<const PathCmd> cmds) {
  auto ok = [](std::initializer_list<double> vs) {
    return std::all_of(vs.begin(), vs.end(), [](double v) { return std::isfinite(v); });
  };
  for (const PathCmd& c : cmds) {
    if (const auto* m = std::get_if<MoveTo>(&c); m && !ok({m->x, m->y})) return false;
    if (const auto* l = std::get_if<LineTo>(&c); l && !ok({l->x, l->y})) return false;
    if (const auto* q = std::get_if<CubicTo>(&c); q && !ok({q->x1, q->y1, q->x2, q->y2, q->x, q->y})) return false;
  }
  return true;
}

const auto kSame = [](double x, double y) { return std::pair{x, y}; };

cairo_fill_rule_t cairo_rule(FillRule rule) {
  return rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

// Whether the path just built is made of lines along the pixel axes (rectangles, as a
// clip), which cairo clips to without a mask.
bool axis_boxes(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_set_matrix(cr, &m);
  bool boxes = path->status == CAIRO_STATUS_SUCCESS;
  double sx = 0, sy = 0, cx = 0, cy = 0;  // the subpath's start and the current point
  for (int i = 0; boxes && i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t& d = path->data[i];
    switch (d.header.type) {
      case CAIRO_PATH_MOVE_TO:
        sx = cx = path->data[i + 1].point.x;
        sy = cy = path->data[i + 1].point.y;
        break;
      case CAIRO_PATH_LINE_TO: {
        double x = path->data[i + 1].point.x, y = path->data[i + 1].point.y;
        boxes = x == cx || y == cy;
        cx = x, cy = y;
        break;
      }
      case CAIRO_PATH_CLOSE_PATH:
        boxes = sx == cx || sy == cy;
        cx = sx, cy = sy;
        break;
      case CAIRO_PATH_CURVE_TO:
        boxes = false;
        break;
    }
  }
  cairo_path_destroy(path);
  return boxes;
}

// Memory running out is no fault of the page: it leaves the call (see out_of_memory.h).
std::string cairo_problem(cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) out_of_memory();
  return cairo_status_to_string(status);
}

// Rows of an RGB24 image surface (0x00RRGGBB words) as RGB bytes.
void rgb_rows(const unsigned char* data, int stride, std::uint32_t width, std::uint32_t rows, std::uint8_t* out,
              std::size_t out_stride, std::uint32_t out_x = 0) {
  for (std::uint32_t y = 0; y < rows; ++y) {
    const unsigned char* row = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    std::uint8_t* o = out + y * out_stride + std::size_t{out_x} * 3;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t p;
      std::memcpy(&p, row + std::size_t{x} * 4, 4);
      o[0] = static_cast<std::uint8_t>(p >> 16);
      o[1] = static_cast<std::uint8_t>(p >> 8);
      o[2] = static_cast<std::uint8_t>(p);
      o += 3;
    }
  }
}

struct SurfaceRows : RowSource {
  cairo_surface_t* surface;
  explicit SurfaceRows(cairo_surface_t* s) : surface(s) {}
  void rows(std::uint32_t first, std::uint32_t count, std::uint8_t* out, std::size_t stride) override {
    int s = cairo_image_surface_get_stride(surface);
    rgb_rows(cairo_image_surface_get_data(surface) + static_cast<std::size_t>(first) * static_cast<std::size_t>(s), s,
             static_cast<std::uint32_t>(cairo_image_surface_get_width(surface)), count, out, stride);
  }
};

// A recording replayed tile by tile into image surfaces no larger than cairo allows.
struct RecordingRows : RowSource {
  cairo_surface_t* recording;
  std::uint32_t width;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  RecordingRows(cairo_surface_t* r, std::uint32_t w) : recording(r), width(w) {}
  void rows(std::uint32_t first, std::uint32_t count, std::uint8_t* out, std::size_t stride) override {
    for (std::uint32_t x0 = 0; x0 < width; x0 += kMaxSurfaceSide) {
      std::uint32_t tile = std::min(kMaxSurfaceSide, width - x0);
      cairo_surface_t* img =
          cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(tile), static_cast<int>(count));
      cairo_t* cr = cairo_create(img);
      cairo_set_source_surface(cr, recording, -static_cast<double>(x0), -static_cast<double>(first));
      cairo_paint(cr);
      if (status == CAIRO_STATUS_SUCCESS) status = cairo_status(cr);
      cairo_destroy(cr);
      cairo_surface_flush(img);
      if (status == CAIRO_STATUS_SUCCESS && cairo_surface_status(img) == CAIRO_STATUS_SUCCESS)
        rgb_rows(cairo_image_surface_get_data(img), cairo_image_surface_get_stride(img), tile, count, out, stride, x0);
      else if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(img);
      cairo_surface_destroy(img);
    }
  }
};

}  // namespace

// ---- sizes and shapes ----

std::expected<PixelSize, RenderPngError> canvas_size(double width, double height, double scale) {
  if (!(std::isfinite(scale) && scale > 0)) return std::unexpected(RenderPngError::scale(scale));
  if (scale < kMinScale) return std::unexpected(RenderPngError::no_pixels(scale, kMinScale));
  if (!(std::isfinite(width) && width > 0 && std::isfinite(height) && height > 0))
    return std::unexpected(RenderPngError::page_size(width, height));
  // A side too small to reach one pixel still gets one.
  double w = std::max(1.0, std::ceil(width * scale)), h = std::max(1.0, std::ceil(height * scale));
  if (!(w * h <= static_cast<double>(kMaxCanvasPixels)))
    return std::unexpected(RenderPngError::canvas_cap(w, h, kMaxCanvasPixels));
  return PixelSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// ---- resources ----

Resources::Resources(std::uint64_t image_bytes) : s_(std::make_unique<State>()) { s_->capacity = image_bytes; }
Resources::Resources(Resources&&) noexcept = default;
Resources& Resources::operator=(Resources&&) noexcept = default;
Resources::~Resources() = default;

std::uint64_t Resources::State::glyph_key(const FontFace& face, std::uint32_t glyph) {
  auto at = std::find(faces.begin(), faces.end(), &face);
  if (at == faces.end()) at = faces.insert(faces.end(), &face);
  return (static_cast<std::uint64_t>(at - faces.begin()) << 32) | glyph;
}

std::span<const PathCmd> Resources::State::outline(const FontFace& face, std::uint32_t glyph) {
  const std::uint64_t key = glyph_key(face, glyph);
  auto it = outlines.find(key);
  if (it == outlines.end()) it = outlines.emplace(key, face.glyph_path(glyph)).first;
  return it->second;
}

std::span<const PathCmd> Resources::outline(const FontFace& face, std::uint32_t glyph) {
  return s_->outline(face, glyph);
}

std::optional<std::size_t> Resources::image(std::string_view key) const {
  auto it = s_->image_keys.find(key);
  if (it == s_->image_keys.end() || s_->images[it->second].surface == nullptr) return std::nullopt;
  return it->second;
}

std::uint64_t Resources::held_bytes() const { return s_->held; }

void Resources::State::make_room(std::uint64_t bytes) {
  while (held > 0 && held + bytes > capacity) {
    Image* oldest = nullptr;
    for (Image& i : images)
      if (i.surface != nullptr && (oldest == nullptr || i.last_use < oldest->last_use)) oldest = &i;
    cairo_surface_destroy(oldest->surface);
    held -= oldest->bytes;
    *oldest = Image{};
  }
}

std::size_t Resources::State::hold(std::string_view key, cairo_surface_t* surface) {
  auto it = image_keys.find(key);
  if (it == image_keys.end()) {
    it = image_keys.emplace(std::string(key), images.size()).first;
    images.emplace_back();
  }
  const std::uint64_t bytes = std::uint64_t(cairo_image_surface_get_stride(surface)) *
                              std::uint64_t(cairo_image_surface_get_height(surface));
  images[it->second] = Image{surface, bytes, ++uses};
  held += bytes;
  return it->second;
}

namespace {

// The pixels premultiplied into cairo's ARGB32 words; an image larger than a surface may
// be is first reduced by whole factors, each output pixel the mean of its block.
std::expected<cairo_surface_t*, std::string> image_surface(const RasterImage& image) {
  if (image.width == 0 || image.height == 0)
    return std::unexpected(fmt::format("the image is {}x{} pixels", image.width, image.height));
  if (image.channels != 3 && image.channels != 4)
    return std::unexpected(fmt::format("pixels of {} channels are not RGB or RGBA", image.channels));
  const std::uint64_t count = std::uint64_t{image.width} * image.height;
  if (count > UINT64_MAX / image.channels || count * image.channels != image.pixels.size())
    return std::unexpected(fmt::format("{} bytes of pixels for a {}x{} image of {} channels", image.pixels.size(),
                                       image.width, image.height, image.channels));
  const std::uint32_t fx = (image.width + kMaxSurfaceSide - 1) / kMaxSurfaceSide;
  const std::uint32_t fy = (image.height + kMaxSurfaceSide - 1) / kMaxSurfaceSide;
  const std::uint32_t w = (image.width + fx - 1) / fx, h = (image.height + fy - 1) / fy;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string why = cairo_problem(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return std::unexpected(why);
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  const unsigned ch = image.channels;
  for (std::uint32_t oy = 0; oy < h; ++oy) {
    for (std::uint32_t ox = 0; ox < w; ++ox) {
      std::uint64_t sum[4] = {0, 0, 0, 0};  // premultiplied r, g, b, then alpha
      std::uint32_t n = 0;
      for (std::uint32_t y = oy * fy; y < std::min(image.height, (oy + 1) * fy); ++y) {
        for (std::uint32_t x = ox * fx; x < std::min(image.width, (ox + 1) * fx); ++x) {
          const std::uint8_t* p = image.pixels.data() + (std::uint64_t{y} * image.width + x) * ch;
          const unsigned a = ch == 4 ? p[3] : 255;
          for (int i = 0; i < 3; ++i) sum[i] += (p[i] * a + 127) / 255;
          sum[3] += a;
          ++n;
        }
      }
      auto mean = [&](int i) { return static_cast<std::uint32_t>((sum[i] + n / 2) / n); };
      std::uint32_t word = (mean(3) << 24) | (mean(0) << 16) | (mean(1) << 8) | mean(2);
      std::memcpy(data + oy * stride + std::size_t{ox} * 4, &word, 4);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Straight RGBA pixels made, where they lie, into cairo's premultiplied ARGB32 words (in
// the byte order of the machine), rounded as image_surface rounds them.
void premultiply_in_place(std::uint8_t* p, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const std::uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
    const std::uint32_t word = a == 255 ? 0xFF000000u | r << 16 | g << 8 | b
                                        : a << 24 | (r * a + 127) / 255 << 16 | (g * a + 127) / 255 << 8 |
                                              (b * a + 127) / 255;
    std::memcpy(p, &word, 4);
  }
}

// The key under which a surface holds its pixels: only its address counts.
const cairo_user_data_key_t kPixelsKey{};

// A surface over the decoded pixels themselves, which it owns from then on: they are
// freed when cairo lets the surface go, however long a recording canvas keeps it.
std::expected<cairo_surface_t*, std::string> surface_over(image::decode::DecodedRaster&& decoded) {
  const std::size_t count = std::size_t{decoded.width} * decoded.height;
  if (decoded.pixels.size() != count * 4)
    return std::unexpected(fmt::format("{} bytes of pixels for a {}x{} image of 4 channels", decoded.pixels.size(),
                                       decoded.width, decoded.height));
  premultiply_in_place(decoded.pixels.data(), count);
  auto* pixels = new std::vector<std::uint8_t>(std::move(decoded.pixels));
  const int w = static_cast<int>(decoded.width), h = static_cast<int>(decoded.height);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels->data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS)
    status = cairo_surface_set_user_data(surface, &kPixelsKey, pixels,
                                         [](void* p) { delete static_cast<std::vector<std::uint8_t>*>(p); });
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    delete pixels;
    return std::unexpected(cairo_problem(status));
  }
  return surface;
}

std::uint64_t rgba_bytes(std::uint64_t width, std::uint64_t height) {
  std::uint64_t n = 0;
  return __builtin_mul_overflow(width, height, &n) || n > UINT64_MAX / 4 ? UINT64_MAX : n * 4;
}

}  // namespace

std::expected<std::size_t, RenderPngError> Resources::add_raster(std::string_view key, const RasterImage& image) {
  if (auto known = this->image(key)) return *known;
  s_->make_room(rgba_bytes(image.width, image.height));
  auto surface = image_surface(image);
  if (!surface) return std::unexpected(RenderPngError::image_decode(key, surface.error()));
  return s_->hold(key, *surface);
}

std::expected<std::size_t, RenderPngError> Resources::raster(std::string_view key, const image::store::Raster& raster) {
  if (auto known = this->image(key)) return *known;
  // The room is made before decoding, so the image let go and the one decoded are never
  // held at once.
  s_->make_room(rgba_bytes(raster.width, raster.height));
  auto decoded = image::decode::decode_raster(*raster.bytes, raster.format);
  if (!decoded) return std::unexpected(RenderPngError::image_decode(key, decoded.error().display()));
  std::expected<cairo_surface_t*, std::string> surface;
  if (decoded->width <= kMaxSurfaceSide && decoded->height <= kMaxSurfaceSide) {
    surface = surface_over(std::move(*decoded));
  } else {
    surface = image_surface(RasterImage{decoded->width, decoded->height, 4, decoded->pixels});
  }
  if (!surface) return std::unexpected(RenderPngError::image_decode(key, surface.error()));
  return s_->hold(key, *surface);
}

// ---- canvas state ----

void ensure_scan_memory(std::size_t commands) {
  // A fixed part for cairo's polygon and converter, and for each command more than the
  // edges a curve flattens into take.
  constexpr std::size_t kBase = std::size_t{4} << 20, kPerCommand = 1024;
  const std::size_t want = commands > (SIZE_MAX - kBase) / kPerCommand ? SIZE_MAX : kBase + commands * kPerCommand;
  if (!memory_available(want)) out_of_memory();
}

void Canvas::State::set_source(const Rgb& c, double a) { cairo_set_source_rgba(cr, unit(c.r), unit(c.g), unit(c.b), a); }

bool Canvas::State::take_path() {
  path_commands = 0;
  if (path_dropped || current.hidden) {
    cairo_new_path(cr);
    path_dropped = false;
    return false;
  }
  return true;
}

namespace {

struct Point {
  double x = 0, y = 0;
};

// One segment of a path in device space: a line or a curve to `to`.
struct Segment {
  bool curve = false;
  Point c1, c2, to;
};

// Strokes a device-space path piece by piece on `cr`, whose matrix is the stroke's: each
// piece ends at a vertex and the next begins with the segment that ends there again, so
// that the join at the vertex is drawn; a closed figure split into pieces is closed by a
// line back to its start and its first segment again, for the join at the start. Caps are
// butt, so the ends inside a figure add nothing.
class PieceStroker {
 public:
  PieceStroker(cairo_t* cr, const cairo_matrix_t& m, std::size_t piece) : cr_(cr), m_(m), piece_(std::max<std::size_t>(1, piece)) {}

  void run(const cairo_path_t* path) {
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
      const cairo_path_data_t* d = &path->data[i];
      switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
          // A full piece ends between figures, where nothing needs joining.
          if (segments_ >= piece_) flush();
          start_ = at_ = {d[1].point.x, d[1].point.y};
          figure_split_ = has_first_ = has_last_ = false;
          emit_move(start_);
          break;
        case CAIRO_PATH_LINE_TO:
          segment({false, {}, {}, {d[1].point.x, d[1].point.y}});
          break;
        case CAIRO_PATH_CURVE_TO:
          segment({true, {d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y}, {d[3].point.x, d[3].point.y}});
          break;
        case CAIRO_PATH_CLOSE_PATH:
          if (!figure_split_) {
            cairo_close_path(cr_);
          } else {
            emit({false, {}, {}, start_});
            if (has_first_) emit(first_);
          }
          // What follows a closed figure starts at its start, as a new figure.
          at_ = start_;
          figure_split_ = has_first_ = has_last_ = false;
          emit_move(start_);
          break;
      }
    }
    flush();
  }

 private:
  void segment(const Segment& seg) {
    if (!has_first_) first_ = seg, has_first_ = true;
    if (segments_ >= piece_) {
      // The piece ends at the current point; the next starts with the segment before it.
      flush();
      if (has_last_) {
        emit_move(last_from_);
        emit(last_);
        figure_split_ = true;
      } else {
        emit_move(at_);
      }
    }
    last_from_ = at_;
    last_ = seg;
    has_last_ = true;
    emit(seg);
    at_ = seg.to;
  }

  void emit_move(const Point& p) { cairo_move_to(cr_, p.x, p.y); }
  void emit(const Segment& seg) {
    if (seg.curve)
      cairo_curve_to(cr_, seg.c1.x, seg.c1.y, seg.c2.x, seg.c2.y, seg.to.x, seg.to.y);
    else
      cairo_line_to(cr_, seg.to.x, seg.to.y);
    ++segments_;
  }
  // Strokes the piece built so far with the stroke's matrix, its points already in device
  // space.
  void flush() {
    cairo_set_matrix(cr_, &m_);
    cairo_stroke(cr_);
    cairo_identity_matrix(cr_);
    segments_ = 0;
  }

  cairo_t* cr_;
  cairo_matrix_t m_;
  std::size_t piece_;
  std::size_t segments_ = 0;  // in the piece being built
  Point start_, at_, last_from_;
  Segment first_, last_;
  bool has_first_ = false, has_last_ = false;  // of the figure being built
  bool figure_split_ = false;  // the figure being built began in an earlier piece
};

// The device-space box around a path's points, grown by what a stroke with a miter join
// may reach beyond them, in whole pixels.
void stroke_reach_box(cairo_t* cr, const cairo_path_t* path, const cairo_matrix_t& m) {
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length)
    for (int k = 1; k < path->data[i].header.length; ++k) {
      x1 = std::min(x1, path->data[i + k].point.x), x2 = std::max(x2, path->data[i + k].point.x);
      y1 = std::min(y1, path->data[i + k].point.y), y2 = std::max(y2, path->data[i + k].point.y);
    }
  const double scale = std::sqrt(m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy);
  const double reach = cairo_get_line_width(cr) / 2 * std::max(1.0, cairo_get_miter_limit(cr)) * scale + 1;
  cairo_rectangle(cr, std::floor(x1 - reach), std::floor(y1 - reach), std::ceil(x2 - x1 + 2 * reach) + 1,
                  std::ceil(y2 - y1 + 2 * reach) + 1);
}

}  // namespace

namespace {

// The rows of coverage one mask band holds.
constexpr int kBandRows = 64;

struct Line {
  double x0, y0, x1, y1;
};

// Coverage of a band of pixel rows by a polygon under the non-zero rule, found by
// accumulating each edge's signed area into the cells it crosses and summing the cells
// along each row: the sum over a pixel is the polygon's winding number integrated over
// it, taken as coverage up to 1 in either direction. That is exact wherever the winding
// is 0 or ±1 across a pixel and where it only grows inward (the inside of a figure that
// crosses itself), and its cost is the pixels each edge crosses, whatever the edges'
// order or how often they cross.
class BandCoverage {
 public:
  BandCoverage(int width, int rows) : w_(width), rows_(rows), acc_(static_cast<std::size_t>(width + 2) * rows, 0.0f) {}

  // An edge in band coordinates, from (x0, y0) to (x1, y1); what lies beyond the band's
  // right side covers nothing in it, what lies left of it covers from its left side on.
  void add(Line l) {
    if (l.y0 == l.y1 || std::max(l.y0, l.y1) <= 0 || std::min(l.y0, l.y1) >= rows_) return;
    const double w = w_;
    if (l.x0 >= w && l.x1 >= w) return;
    // The point where the edge crosses x = at, which it does.
    auto cross = [&](double at) { return l.y0 + (l.y1 - l.y0) * (at - l.x0) / (l.x1 - l.x0); };
    if (l.x0 > w) l.y0 = cross(w), l.x0 = w;
    if (l.x1 > w) l.y1 = cross(w), l.x1 = w;
    if (l.x0 <= 0 && l.x1 <= 0) return edge(0, l.y0, 0, l.y1);
    if (l.x0 < 0) {
      const double y = cross(0);
      edge(0, l.y0, 0, y);
      return edge(0, y, l.x1, l.y1);
    }
    if (l.x1 < 0) {
      const double y = cross(0);
      edge(l.x0, l.y0, 0, y);
      return edge(0, y, 0, l.y1);
    }
    edge(l.x0, l.y0, l.x1, l.y1);
  }

  // Row `r`'s coverage, times `alpha`, as A8 bytes into `out`.
  void row(int r, unsigned char* out, double alpha) const {
    const float* a = acc_.data() + static_cast<std::size_t>(r) * (w_ + 2);
    const float scale = static_cast<float>(std::clamp(alpha, 0.0, 1.0) * 255.0);
    float sum = 0;
    for (int x = 0; x < w_; ++x) {
      sum += a[x];
      out[x] = static_cast<unsigned char>(std::min(1.0f, std::abs(sum)) * scale + 0.5f);
    }
  }

 private:
  void edge(double x0, double y0, double x1, double y1) {
    if (y0 == y1) return;
    float dir = 1;
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1), dir = -1;
    const double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    if (y0 < 0) x -= y0 * dxdy;
    const int first = std::max(0, static_cast<int>(std::floor(y0)));
    const int last = std::min(rows_, static_cast<int>(std::ceil(y1)));
    for (int y = first; y < last; ++y) {
      float* a = acc_.data() + static_cast<std::size_t>(y) * (w_ + 2);
      const double dy = std::min(y + 1.0, y1) - std::max(static_cast<double>(y), y0);
      const double xnext = std::clamp(x + dxdy * dy, 0.0, static_cast<double>(w_));
      const double d = dy * dir;
      const double lo = std::min(x, xnext), hi = std::max(x, xnext);
      const double lo_floor = std::floor(lo);
      const int lo_i = static_cast<int>(lo_floor), hi_i = static_cast<int>(std::ceil(hi));
      if (hi_i <= lo_i + 1) {
        // Within one cell: the part right of the edge's mean position spills into the next.
        const double right = 0.5 * (x + xnext) - lo_floor;
        a[lo_i] += static_cast<float>(d - d * right);
        a[lo_i + 1] += static_cast<float>(d * right);
      } else {
        // Across cells: each takes the area the edge sweeps within it.
        const double s = 1 / (hi - lo);
        const double lo_f = lo - lo_floor;
        const double a0 = 0.5 * s * (1 - lo_f) * (1 - lo_f);
        const double hi_f = hi - std::ceil(hi) + 1;
        const double am = 0.5 * s * hi_f * hi_f;
        a[lo_i] += static_cast<float>(d * a0);
        if (hi_i == lo_i + 2) {
          a[lo_i + 1] += static_cast<float>(d * (1 - a0 - am));
        } else {
          const double a1 = s * (1.5 - lo_f);
          a[lo_i + 1] += static_cast<float>(d * (a1 - a0));
          for (int xi = lo_i + 2; xi < hi_i - 1; ++xi) a[xi] += static_cast<float>(d * s);
          const double a2 = a1 + (hi_i - lo_i - 3) * s;
          a[hi_i - 1] += static_cast<float>(d * (1 - a2 - am));
        }
        a[hi_i] += static_cast<float>(d * am);
      }
      x = xnext;
    }
  }

  int w_, rows_;
  std::vector<float> acc_;  // w + 2 cells a row: an edge at the right side spills past it
};

// The edges of a flattened device-space path, every figure closed as a fill closes it.
std::vector<Line> edges_of(const cairo_path_t* path) {
  std::vector<Line> out;
  double sx = 0, sy = 0, cx = 0, cy = 0;
  bool open = false;
  auto close = [&] {
    if (open && (cx != sx || cy != sy)) out.push_back({cx, cy, sx, sy});
    cx = sx, cy = sy;
  };
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        close();
        sx = cx = d[1].point.x, sy = cy = d[1].point.y;
        open = true;
        break;
      case CAIRO_PATH_LINE_TO:
        out.push_back({cx, cy, d[1].point.x, d[1].point.y});
        cx = d[1].point.x, cy = d[1].point.y;
        break;
      case CAIRO_PATH_CURVE_TO:  // a flat copy has none; its end point keeps the figure whole
        out.push_back({cx, cy, d[3].point.x, d[3].point.y});
        cx = d[3].point.x, cy = d[3].point.y;
        break;
      case CAIRO_PATH_CLOSE_PATH:
        close();
        break;
    }
  }
  close();
  return out;
}

}  // namespace

bool Canvas::State::fill_through_coverage(std::size_t commands_hint, double alpha) {
  if (commands_hint <= long_paths.commands) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  cairo_set_matrix(cr, &m);
  std::size_t commands = 0;
  for (int i = 0; flat->status == CAIRO_STATUS_SUCCESS && i < flat->num_data; i += flat->data[i].header.length) ++commands;
  if (flat->status != CAIRO_STATUS_SUCCESS || commands <= long_paths.commands) {
    cairo_path_destroy(flat);
    return false;
  }
  const std::vector<Line> lines = edges_of(flat);
  cairo_path_destroy(flat);
  double px1 = INFINITY, py1 = INFINITY, px2 = -INFINITY, py2 = -INFINITY;
  for (const Line& l : lines) {
    px1 = std::min({px1, l.x0, l.x1}), px2 = std::max({px2, l.x0, l.x1});
    py1 = std::min({py1, l.y0, l.y1}), py2 = std::max({py2, l.y0, l.y1});
  }
  // The clip's extents, in device space like the edges.
  cairo_identity_matrix(cr);
  double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
  cairo_set_matrix(cr, &m);
  const int x0 = static_cast<int>(std::floor(std::max(px1, cx1))), y0 = static_cast<int>(std::floor(std::max(py1, cy1)));
  const int x1 = static_cast<int>(std::ceil(std::min(px2, cx2))), y1 = static_cast<int>(std::ceil(std::min(py2, cy2)));
  const int width = x1 - x0;
  for (int band = y0; width > 0 && band < y1; band += kBandRows) {
    const int rows = std::min(kBandRows, y1 - band);
    BandCoverage coverage(width, rows);
    for (const Line& l : lines) coverage.add({l.x0 - x0, l.y0 - band, l.x1 - x0, l.y1 - band});
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, rows);
    if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(mask);
      unsigned char* data = cairo_image_surface_get_data(mask);
      const int stride = cairo_image_surface_get_stride(mask);
      for (int r = 0; r < rows; ++r) coverage.row(r, data + static_cast<std::size_t>(r) * stride, alpha);
      cairo_surface_mark_dirty(mask);
      // The mask lies in device space while the source keeps the user space it was set in.
      cairo_pattern_t* through = cairo_pattern_create_for_surface(mask);
      cairo_matrix_t to_mask = m;
      cairo_matrix_t shift;
      cairo_matrix_init_translate(&shift, -x0, -band);
      cairo_matrix_multiply(&to_mask, &m, &shift);
      cairo_pattern_set_matrix(through, &to_mask);
      cairo_mask(cr, through);
      cairo_pattern_destroy(through);
    }
    cairo_surface_destroy(mask);
  }
  return true;
}

void Canvas::State::fill_path(cairo_fill_rule_t rule, bool keep) {
  set_source(current.fill, current.fill_alpha);
  cairo_set_fill_rule(cr, rule);
  // A long path under the non-zero rule is covered through masks of its own, cairo's scan
  // conversion growing with the square of the edges a row crosses.
  if (rule == CAIRO_FILL_RULE_WINDING && fill_through_coverage(path_commands, 1)) {
    if (!keep) cairo_new_path(cr);
    return;
  }
  ensure_scan_memory(path_commands);
  keep ? cairo_fill_preserve(cr) : cairo_fill(cr);
}

void Canvas::State::stroke_path() {
  const bool plain = cairo_get_dash_count(cr) == 0 && cairo_get_line_cap(cr) == CAIRO_LINE_CAP_BUTT;
  if (path_commands <= long_paths.commands || !plain) {
    set_source(current.stroke, current.stroke_alpha);
    ensure_scan_memory(path_commands);
    cairo_stroke(cr);
    return;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  std::size_t commands = 0;
  for (int i = 0; path->status == CAIRO_STATUS_SUCCESS && i < path->num_data; i += path->data[i].header.length) ++commands;
  if (path->status != CAIRO_STATUS_SUCCESS || commands <= long_paths.commands) {
    // Not long after all: the path goes back as it was.
    if (path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, path);
    cairo_set_matrix(cr, &m);
    cairo_path_destroy(path);
    set_source(current.stroke, current.stroke_alpha);
    ensure_scan_memory(commands);
    cairo_stroke(cr);
    return;
  }
  // Opaque pieces go straight onto the page; translucent ones are drawn into a mask first,
  // so that where they overlap the line is no darker than elsewhere.
  const bool opaque = current.stroke_alpha >= 1;
  if (opaque) {
    set_source(current.stroke, 1);
  } else {
    cairo_save(cr);
    stroke_reach_box(cr, path, m);
    cairo_clip(cr);
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
  }
  ensure_scan_memory(long_paths.piece);
  PieceStroker(cr, m, long_paths.piece).run(path);
  cairo_path_destroy(path);
  if (!opaque) {
    cairo_pattern_t* mask = cairo_pop_group(cr);
    set_source(current.stroke, current.stroke_alpha);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
    cairo_restore(cr);
  }
  cairo_set_matrix(cr, &m);
}

// ---- canvas ----

Canvas::Canvas(std::unique_ptr<State> s) : s_(std::move(s)) {}
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

std::expected<Canvas, RenderPngError> Canvas::create(Resources& resources, double width, double height, double scale) {
  auto size = canvas_size(width, height, scale);
  if (!size) return std::unexpected(size.error());
  if (size->width > kMaxCanvasSide || size->height > kMaxCanvasSide)
    return std::unexpected(RenderPngError::encode(fmt::format(
        "the canvas is {}x{}px, beyond the {} pixels a side may have", size->width, size->height, kMaxCanvasSide)));
  auto s = std::make_unique<State>();
  s->resources = resources.s_.get();
  s->size = *size;
  if (size->width <= kMaxSurfaceSide && size->height <= kMaxSurfaceSide) {
    cairo_surface_t*& spare = s->resources->spare_page;
    if (spare != nullptr && cairo_image_surface_get_width(spare) == static_cast<int>(size->width) &&
        cairo_image_surface_get_height(spare) == static_cast<int>(size->height)) {
      s->surface = std::exchange(spare, nullptr);
    } else {
      if (spare != nullptr) cairo_surface_destroy(std::exchange(spare, nullptr));
      s->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size->width),
                                              static_cast<int>(size->height));
    }
  } else {
    cairo_rectangle_t extents{0, 0, static_cast<double>(size->width), static_cast<double>(size->height)};
    s->surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extents);
    s->recording = true;
  }
  if (cairo_surface_status(s->surface) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(RenderPngError::encode(cairo_problem(cairo_surface_status(s->surface))));
  s->cr = cairo_create(s->surface);
  if (cairo_status(s->cr) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(RenderPngError::encode(cairo_problem(cairo_status(s->cr))));
  cairo_set_source_rgb(s->cr, 1, 1, 1);
  cairo_paint(s->cr);
  cairo_scale(s->cr, scale, scale);
  return Canvas(std::move(s));
}

PixelSize Canvas::size() const { return s_->size; }

void Canvas::State::push_level(bool group) {
  saved.push_back({current, group, std::move(clips)});
  clips.clear();
  if (group)
    cairo_push_group(cr);
  else
    cairo_save(cr);
}

void Canvas::State::lay_on_mask_clips() {
  while (!clips.empty()) {
    MaskClip c = clips.back();
    clips.pop_back();
    cairo_pop_group_to_source(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    ensure_scan_memory(static_cast<std::size_t>(std::max(c.outline->num_data, 0)));
    cairo_append_path(cr, c.outline);
    cairo_set_fill_rule(cr, c.rule);
    cairo_fill(cr);
    cairo_set_matrix(cr, &m);
    cairo_path_destroy(c.outline);
  }
}

void Canvas::State::pop_level() {
  lay_on_mask_clips();
  current = saved.back().frame;
  clips = std::move(saved.back().clips);
  saved.pop_back();
}

void Canvas::save() { s_->push_level(false); }

void Canvas::restore() {
  State& s = *s_;
  if (s.saved.empty() || s.saved.back().group) return;
  s.pop_level();
  cairo_restore(s.cr);
}

void Canvas::transform(const Matrix& m) {
  State& s = *s_;
  if (s.current.hidden) return;
  cairo_matrix_t by{m.a, m.b, m.c, m.d, m.e, m.f}, ctm, product;
  cairo_get_matrix(s.cr, &ctm);
  cairo_matrix_multiply(&product, &by, &ctm);
  cairo_matrix_t inverse = product;
  bool ok = std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
            std::isfinite(m.e) && std::isfinite(m.f) && cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
  if (!ok) {
    s.current.hidden = true;
    return;
  }
  cairo_set_matrix(s.cr, &product);
}

void Canvas::path(std::span<const PathCmd> cmds) {
  State& s = *s_;
  if (s.current.hidden || s.path_dropped) return;
  if (!finite(cmds)) {
    s.path_dropped = true;
    return;
  }
  s.append(cmds, kSame);
}

void Canvas::rect(double x, double y, double width, double height, double rx, double ry) {
  path(document::tree::rounded_rect_cmds(x, y, width, height, rx, ry));
}

void Canvas::fill(FillRule rule) {
  State& s = *s_;
  const std::size_t commands = s.path_commands;
  if (!s.take_path()) return;
  s.path_commands = commands;
  s.fill_path(cairo_rule(rule), false);
}

void Canvas::long_paths(const LongPaths& paths) { s_->long_paths = paths; }

void Canvas::stroke() {
  State& s = *s_;
  const std::size_t commands = s.path_commands;
  if (!s.take_path()) return;
  s.path_commands = commands;
  s.stroke_path();
}

void Canvas::fill_stroke(FillRule rule) {
  State& s = *s_;
  const std::size_t commands = s.path_commands;
  if (!s.take_path()) return;
  s.path_commands = commands;
  s.fill_path(cairo_rule(rule), true);
  s.stroke_path();
}

void Canvas::clip(FillRule rule) {
  State& s = *s_;
  ensure_scan_memory(s.path_commands);
  s.path_commands = 0;
  if (s.current.hidden) {
    cairo_new_path(s.cr);
    return;
  }
  // A dropped path clips everything away, as no path can be inside it.
  if (s.path_dropped) {
    cairo_new_path(s.cr);
    s.path_dropped = false;
  }
  cairo_set_fill_rule(s.cr, cairo_rule(rule));
  if (axis_boxes(s.cr)) {
    cairo_clip(s.cr);
    return;
  }
  // Anything else becomes a mask: the outline kept in device space, a clip to the whole
  // pixels around it so the group is no larger, and the group.
  cairo_matrix_t m;
  cairo_get_matrix(s.cr, &m);
  cairo_identity_matrix(s.cr);
  MaskClip c{cairo_copy_path(s.cr), cairo_rule(rule)};
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_fill_extents(s.cr, &x1, &y1, &x2, &y2);
  cairo_new_path(s.cr);
  cairo_rectangle(s.cr, std::floor(x1), std::floor(y1), std::ceil(x2) - std::floor(x1), std::ceil(y2) - std::floor(y1));
  cairo_clip(s.cr);
  cairo_set_matrix(s.cr, &m);
  cairo_push_group(s.cr);
  s.clips.push_back(c);
}

void Canvas::fill_color(const Rgb& c) { s_->current.fill = c; }
void Canvas::stroke_color(const Rgb& c) { s_->current.stroke = c; }
void Canvas::line_width(double w) { cairo_set_line_width(s_->cr, std::isfinite(w) ? std::max(0.0, w) : 0.0); }

void Canvas::line_cap(LineCap cap) {
  cairo_set_line_cap(s_->cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                             : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
}

void Canvas::line_join(LineJoin join) {
  cairo_set_line_join(s_->cr, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                              : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
}

void Canvas::dash(std::span<const double> pattern, double phase) {
  // Cairo refuses negative lengths and a pattern of zeros outright: those are drawn solid.
  std::vector<double> lengths;
  for (double v : pattern) lengths.push_back(std::isfinite(v) ? std::max(0.0, v) : 0.0);
  bool any = std::any_of(lengths.begin(), lengths.end(), [](double v) { return v > 0; });
  if (!any) lengths.clear();
  cairo_set_dash(s_->cr, lengths.data(), static_cast<int>(lengths.size()), any && std::isfinite(phase) ? phase : 0);
}

void Canvas::opacity(double fill, double stroke) {
  s_->current.fill_alpha = alpha(fill);
  s_->current.stroke_alpha = alpha(stroke);
}

void Canvas::begin_group() { s_->push_level(true); }

void Canvas::end_group(double opacity) {
  State& s = *s_;
  if (s.saved.empty() || !s.saved.back().group) return;
  s.pop_level();
  cairo_pop_group_to_source(s.cr);
  if (!s.current.hidden) cairo_paint_with_alpha(s.cr, alpha(opacity));
  cairo_set_source_rgb(s.cr, 0, 0, 0);  // lets the group's surface go
}

void Canvas::fill_gradient(std::span<const PathCmd> path, const Gradient& gradient, FillRule rule) {
  State& s = *s_;
  if (s.current.hidden || path.empty() || !finite(path)) return;
  const auto& raw = std::visit([](const auto& g) -> const std::vector<GradientStop>& { return g.stops; }, gradient);
  std::vector<GradientStop> stops = normalized_stops(raw);
  if (stops.empty()) return;
  const Matrix& m = std::visit([](const auto& g) -> const Matrix& { return g.matrix; }, gradient);
  const Spread spread = std::visit([](const auto& g) { return g.spread; }, gradient);
  cairo_matrix_t to_gradient{m.a, m.b, m.c, m.d, m.e, m.f};
  if (cairo_matrix_invert(&to_gradient) != CAIRO_STATUS_SUCCESS) return;
  ensure_scan_memory(path.size());

  cairo_pattern_t* pattern = nullptr;
  bool solid = false;
  if (const auto* l = std::get_if<LinearGradient>(&gradient)) {
    if (!(std::isfinite(l->x1) && std::isfinite(l->y1) && std::isfinite(l->x2) && std::isfinite(l->y2))) return;
    solid = l->x1 == l->x2 && l->y1 == l->y2;
    if (!solid) pattern = cairo_pattern_create_linear(l->x1, l->y1, l->x2, l->y2);
  } else {
    const auto& r = std::get<RadialGradient>(gradient);
    for (double v : {r.cx, r.cy, r.r, r.fx, r.fy, r.fr})
      if (!std::isfinite(v)) return;
    solid = !(r.r > 0);
    if (!solid) pattern = cairo_pattern_create_radial(r.fx, r.fy, std::clamp(r.fr, 0.0, r.r), r.cx, r.cy, r.r);
  }
  if (solid) {
    const GradientStop& last = stops.back();
    pattern = cairo_pattern_create_rgba(last.r, last.g, last.b, last.opacity);
  } else {
    for (const GradientStop& stop : stops)
      cairo_pattern_add_color_stop_rgba(pattern, stop.offset, stop.r, stop.g, stop.b, stop.opacity);
    cairo_pattern_set_matrix(pattern, &to_gradient);
    cairo_pattern_set_extend(pattern, spread == Spread::Reflect  ? CAIRO_EXTEND_REFLECT
                                      : spread == Spread::Repeat ? CAIRO_EXTEND_REPEAT
                                                                 : CAIRO_EXTEND_PAD);
  }
  cairo_save(s.cr);
  cairo_new_path(s.cr);
  s.path_dropped = false;
  s.append(path, kSame);
  s.path_commands = 0;
  cairo_set_fill_rule(s.cr, cairo_rule(rule));
  cairo_set_source(s.cr, pattern);
  if (rule != FillRule::NonZero || !s.fill_through_coverage(path.size(), s.current.fill_alpha)) {
    cairo_clip(s.cr);
    cairo_paint_with_alpha(s.cr, s.current.fill_alpha);
  }
  cairo_restore(s.cr);
  cairo_pattern_destroy(pattern);
}

std::expected<void, RenderPngError> Canvas::draw_image(std::size_t image, double x, double y, double width,
                                                       double height) {
  State& s = *s_;
  auto& images = s.resources->images;
  if (image >= images.size() || images[image].surface == nullptr)
    return std::unexpected(RenderPngError::unknown_image(fmt::format("#{}", image)));
  images[image].last_use = ++s.resources->uses;
  if (s.current.hidden) return {};
  for (double v : {x, y, width, height})
    if (!std::isfinite(v)) return {};
  if (width == 0 || height == 0) return {};
  cairo_new_path(s.cr);
  s.path_dropped = false;
  cairo_surface_t* surface = images[image].surface;
  const int iw = cairo_image_surface_get_width(surface), ih = cairo_image_surface_get_height(surface);
  cairo_save(s.cr);
  cairo_translate(s.cr, x, y);
  cairo_scale(s.cr, width / iw, height / ih);
  cairo_rectangle(s.cr, 0, 0, iw, ih);
  cairo_clip(s.cr);
  cairo_set_source_surface(s.cr, surface, 0, 0);
  // Padding keeps the edge pixels whole instead of fading them into the transparent
  // outside when the image is scaled.
  cairo_pattern_set_extend(cairo_get_source(s.cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(s.cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(s.cr, s.current.fill_alpha);
  cairo_restore(s.cr);
  return {};
}

std::expected<std::string, RenderPngError> Canvas::encode() {
  State& s = *s_;
  // Groups and mask clips still open are laid on the page first.
  while (!s.saved.empty()) {
    bool group = s.saved.back().group;
    s.pop_level();
    if (group) {
      cairo_pop_group_to_source(s.cr);
      cairo_paint(s.cr);
    } else {
      cairo_restore(s.cr);
    }
  }
  s.lay_on_mask_clips();
  if (cairo_status(s.cr) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(RenderPngError::encode(cairo_problem(cairo_status(s.cr))));
  std::expected<std::string, std::string> png;
  if (s.recording) {
    RecordingRows rows(s.surface, s.size.width);
    png = write_png(s.size.width, s.size.height, rows);
    if (rows.status != CAIRO_STATUS_SUCCESS) return std::unexpected(RenderPngError::encode(cairo_problem(rows.status)));
  } else {
    cairo_surface_flush(s.surface);
    SurfaceRows rows(s.surface);
    png = write_png(s.size.width, s.size.height, rows);
  }
  if (!png) return std::unexpected(RenderPngError::encode(png.error()));
  return std::move(*png);
}

}  // namespace tavorin::render_png
