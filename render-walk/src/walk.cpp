#include "tavorin/render_walk/walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <fmt/format.h>

namespace tavorin::render_walk {

namespace {

namespace tree = document::tree;
using image::geom::LineTo;
using image::geom::MoveTo;

// A stroke of no width draws nothing, in either renderer (a PDF viewer would draw the
// thinnest line it can).
std::optional<StrokeStyle> stroke_of(const Rgb& color, double width, const std::optional<tree::Dash>& dash = {}) {
  if (!(std::isfinite(width) && width > 0)) return std::nullopt;
  StrokeStyle out{color, width, {}};
  if (dash) out.dash = {dash->on, dash->off};
  return out;
}

// What makes two cell frames the same path and paint, wherever they stand: the frames
// themselves, moved to the origin and fully opaque (their opacity is painted apart), so
// that whatever else a frame comes to hold tells two shapes apart.
using FramesKey = tree::CellFrames;

FramesKey key_of(const tree::CellFrames& f) {
  FramesKey key = f;
  key.x = key.y = 0;
  key.opacity = 1;
  return key;
}

// Whether `tree::rounded_rect_cmds` gives a square outline for these radii (it does
// for some more: radii it limits to 0).
bool square_corners(double rx, double ry) { return !(rx > 0 && ry > 0); }

// A rectangle as its two corners.
struct Area {
  double x0, y0, x1, y1;
};

}  // namespace

struct Walker::State {
  const LayoutDocument& doc;
  const FontStore& fonts;
  const image::store::AssetStore& assets;
  // The document's face chains as faces, resolved on first use.
  std::vector<std::optional<std::vector<const FontFace*>>> chains;
  // The key an image was first drawn under, by the bytes it holds.
  std::map<const void*, std::string> image_keys;
  // The clip groups around the item being drawn: links reach no further.
  std::vector<Area> clips;
  std::vector<tree::RunView> runs;  // one line's, reused
  // The number of each distinct cell frames met, and the segments of the last drawn (a
  // document's sheets are mostly alike; one grid's segments are all that is kept).
  std::map<FramesKey, std::size_t> frame_shapes;
  std::optional<FramesKey> last_frames;
  std::vector<PathCmd> last_frame_cmds;
  std::vector<tree::ModuleRect> module_rects;  // one QR code's, reused
  Painter* painter = nullptr;

  State(const LayoutDocument& d, const FontStore& f, const image::store::AssetStore& a)
      : doc(d), fonts(f), assets(a), chains(d.face_chains.size()) {}

  std::expected<const std::vector<const FontFace*>*, WalkError> chain(tree::ChainId id) {
    if (id >= chains.size()) return std::unexpected(WalkError{WalkError::Kind::UnknownFont, fmt::format("#{}", id)});
    if (!chains[id]) {
      std::vector<const FontFace*> faces;
      for (const std::string& face_id : doc.face_chains[id]) {
        const FontFace* face = fonts.face(face_id);
        if (!face) return std::unexpected(WalkError{WalkError::Kind::UnknownFont, face_id});
        faces.push_back(face);
      }
      chains[id] = std::move(faces);
    }
    return &*chains[id];
  }

  void link(double x, double y, double w, double h, std::string_view uri) {
    if (uri.empty()) return;
    Area a{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
    for (const Area& c : clips) {
      a.x0 = std::max(a.x0, c.x0), a.y0 = std::max(a.y0, c.y0);
      a.x1 = std::min(a.x1, c.x1), a.y1 = std::min(a.y1, c.y1);
    }
    if (a.x1 > a.x0 && a.y1 > a.y0) painter->link(a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0, uri);
  }

  std::expected<void, WalkError> items(const std::vector<tree::LayoutItem>& list);
  std::expected<void, WalkError> text(const tree::TextBlock& block);
  std::expected<void, WalkError> run(const tree::TextBlock& block, const tree::TextLine& line,
                                     const tree::RunView& view);
  std::expected<void, WalkError> picture(const tree::ImageShape& shape);
  std::expected<void, WalkError> frames(const tree::CellFrames& frames);
  void modules(const tree::ModuleGrid& grid);
  void svg(const image::store::Svg& svg, const tree::ImageShape& shape);
};

namespace {
const std::expected<void, WalkError> kDone{};
std::unexpected<WalkError> refused() { return std::unexpected(WalkError{WalkError::Kind::Painter, {}}); }
}  // namespace

std::expected<void, WalkError> Walker::State::run(const tree::TextBlock& block, const tree::TextLine& line,
                                                  const tree::RunView& view) {
  const tree::RunStyle& style = *view.style;
  auto faces = chain(style.chain);
  if (!faces) return std::unexpected(faces.error());
  const bool vertical = block.vertical();
  painter->opacity(style.opacity);
  // The pen where the run starts: on the baseline in a row, on the centre line in a column.
  const double start_x = vertical ? line.x : line.x + view.offset;
  const double start_y = vertical ? line.y + view.offset : line.baseline;
  const bool stretched = block.stretch != 1 && std::isfinite(block.stretch) && block.stretch > 0;
  if (stretched) {
    const double s = block.stretch;
    // A character stretched down its column is boxed by readers as a square on its
    // longer side, across the columns beside it: its text stands, as a combined cell's
    // does, over the em across and the length it fills down.
    if (vertical) painter->begin_combined(line.x - style.size / 2, line.y, style.size, s * style.size, view.text);
    painter->save();
    painter->transform(vertical ? Matrix{1, 0, 0, s, 0, line.y * (1 - s)} : Matrix{s, 0, 0, 1, line.x * (1 - s), 0});
  }
  for (const tree::GlyphRun& r : doc.runs_of(view.glyphs)) {
    if (r.face >= (*faces)->size())
      return std::unexpected(WalkError{WalkError::Kind::UnknownFont, fmt::format("#{}", style.chain)});
    // What the glyphs stand for, within the run's text however the text was changed.
    const std::size_t lo = std::min<std::size_t>(r.text_begin, view.text.size());
    const std::string_view text = view.text.substr(lo, std::max(r.text_end, r.text_begin) - lo);
    GlyphRun out;
    out.face = (**faces)[r.face];
    out.face_index = static_cast<std::size_t>(out.face - fonts.faces().data());
    out.size = style.size;
    out.text = text;
    out.glyphs = doc.glyphs_of(r);
    out.color = style.color;
    out.synthetic_bold = style.synthetic_bold;
    out.synthetic_italic = style.synthetic_italic;
    out.reading = block.reading;
    bool drawn = false;
    switch (r.orientation) {
      case tree::GlyphOrientation::Row:
        out.x = start_x + r.pen;
        out.y = start_y;
        out.orientation = Orientation::Horizontal;
        drawn = painter->glyphs(out);
        break;
      case tree::GlyphOrientation::Upright:
        out.x = line.x;
        out.y = start_y + r.pen;
        out.orientation = Orientation::Upright;
        drawn = painter->glyphs(out);
        break;
      case tree::GlyphOrientation::Sideways:
        out.x = line.x + r.across;
        out.y = start_y + r.pen;
        out.orientation = Orientation::Sideways;
        drawn = painter->glyphs(out);
        break;
      case tree::GlyphOrientation::Combined:
        // A row on its own baseline, narrowed about the centre line into its em cell.
        out.x = line.x + r.across;
        out.y = start_y + r.pen - r.rise;
        out.orientation = Orientation::Horizontal;
        painter->begin_combined(line.x - style.size / 2, start_y + r.pen, style.size, style.size, text);
        painter->save();
        painter->transform({r.scale, 0, 0, 1, line.x * (1 - r.scale), 0});
        drawn = painter->glyphs(out);
        painter->restore();
        painter->end_combined();
        break;
    }
    if (!drawn) return refused();
  }
  if (stretched) {
    painter->restore();
    if (vertical) painter->end_combined();
  }

  for (const tree::DecorationLine& d : style.decorations) {
    const std::array<PathCmd, 5> bar = vertical ? tree::square_rect_cmds(line.x + d.top - d.thickness, start_y, d.thickness, view.extent)
                                                : tree::square_rect_cmds(start_x, line.baseline - d.top, view.extent, d.thickness);
    painter->draw_path(bar, PathPaint{style.color, std::nullopt});
  }
  if (vertical)
    link(line.x - block.line_pitch / 2, start_y, block.line_pitch, view.extent, style.link);
  else
    link(start_x, line.y, view.extent, block.line_pitch, style.link);
  return kDone;
}

std::expected<void, WalkError> Walker::State::text(const tree::TextBlock& block) {
  for (const tree::TextLine& line : block.lines) {
    // A plain line is one run of the whole line in the block's style, as `line_runs`
    // would give it.
    if (line.runs.empty()) {
      if (auto done = run(block, line, tree::RunView{line.text, &block.style, 0, line.width, line.glyphs}); !done)
        return done;
      continue;
    }
    block.line_runs(line, runs);
    for (const tree::RunView& view : runs)
      if (auto done = run(block, line, view); !done) return done;
  }
  return kDone;
}

void Walker::State::svg(const image::store::Svg& svg, const tree::ImageShape& shape) {
  painter->save();
  painter->transform({shape.w / svg.width(), 0, 0, shape.h / svg.height(), shape.x, shape.y});
  for (const image::svg::SvgPath& p : svg.paths()) {
    PathPaint paint;
    if (p.stroke) paint.stroke = stroke_of(*p.stroke, p.stroke_width);
    if (p.fill) {
      if (const auto* solid = std::get_if<image::svg::paint::Solid>(&*p.fill)) {
        paint.fill = solid->color;
      } else if (const auto* linear = std::get_if<LinearGradient>(&*p.fill)) {
        painter->fill_linear(p.commands, *linear);
      } else {
        painter->fill_radial(p.commands, std::get<RadialGradient>(*p.fill));
      }
    }
    if (paint.fill || paint.stroke) painter->draw_path(p.commands, paint);
  }
  painter->restore();
}

std::expected<void, WalkError> Walker::State::picture(const tree::ImageShape& shape) {
  const image::store::Asset* asset = assets.get(shape.asset_key);
  if (!asset) return std::unexpected(WalkError{WalkError::Kind::UnknownImage, shape.asset_key});
  painter->opacity(shape.opacity);
  if (const auto* raster = std::get_if<image::store::Raster>(&asset->kind)) {
    const std::string& key = image_keys.try_emplace(raster->bytes.get(), shape.asset_key).first->second;
    if (!painter->image(key, *raster, shape.x, shape.y, shape.w, shape.h)) return refused();
  } else {
    svg(std::get<image::store::Svg>(asset->kind), shape);
  }
  link(shape.x, shape.y, shape.w, shape.h, shape.link);
  return kDone;
}

std::expected<void, WalkError> Walker::State::frames(const tree::CellFrames& f) {
  auto stroke = stroke_of(f.color, f.width);
  const bool finite = std::isfinite(f.cell_w) && std::isfinite(f.cell_h) && std::isfinite(f.gap_x) &&
                      std::isfinite(f.gap_y) && std::isfinite(f.x) && std::isfinite(f.y);
  if (!stroke || !finite || f.columns == 0 || f.rows == 0) return kDone;
  const FramesKey key = key_of(f);
  const std::size_t shape = frame_shapes.try_emplace(key, frame_shapes.size()).first->second;
  if (last_frames != key) {
    last_frame_cmds = tree::cell_frame_cmds(f);
    last_frames = key;
  }
  painter->opacity(f.opacity);
  if (!painter->draw_repeated(shape, last_frame_cmds, PathPaint{std::nullopt, std::move(stroke)}, f.x, f.y))
    return refused();
  return kDone;
}

void Walker::State::modules(const tree::ModuleGrid& g) {
  if (!(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.module) && g.module > 0)) return;
  tree::module_rects(g, module_rects);
  if (module_rects.empty()) return;
  painter->opacity(1);
  painter->fill_cells(module_rects, g.x, g.y, g.module, g.color);
}

namespace {

// The fill of a plain rectangle: one colour, square corners, no stroke, fully opaque, of
// positive size (so its outline winds the same way as every other's).
const tree::Rgb* plain_fill(const tree::LayoutItem& item) {
  const auto* r = item.as<tree::RectShape>();
  if (!r || !r->fill || r->stroke || r->rx != 0 || r->ry != 0 || !(r->opacity >= 1) || !(r->w > 0) || !(r->h > 0))
    return nullptr;
  return &*r->fill;
}

}  // namespace

std::expected<void, WalkError> Walker::State::items(const std::vector<tree::LayoutItem>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const tree::LayoutItem& item = list[i];
    // Plain rectangles of one colour drawn one after another (the modules of a QR code,
    // the bars of a table) are filled as one path: the same pixels as filling each, but
    // without the seams that anti-aliasing leaves where two of them meet.
    if (const tree::Rgb* fill = plain_fill(item)) {
      std::size_t j = i + 1;
      while (j < list.size() && plain_fill(list[j]) && *plain_fill(list[j]) == *fill) ++j;
      if (j - i > 1) {
        std::vector<PathCmd> path;
        path.reserve(5 * (j - i));
        for (std::size_t k = i; k < j; ++k) {
          const auto* r = list[k].as<tree::RectShape>();
          const std::array<PathCmd, 5> one = tree::square_rect_cmds(r->x, r->y, r->w, r->h);
          path.insert(path.end(), one.begin(), one.end());
        }
        painter->opacity(1);
        painter->draw_path(path, PathPaint{*fill, std::nullopt});
        i = j - 1;
        continue;
      }
    }
    if (const tree::TextBlock* block = item.text()) {
      if (auto done = text(*block); !done) return done;
    } else if (const auto* r = item.as<tree::RectShape>()) {
      PathPaint paint{r->fill,
                      r->stroke ? stroke_of(r->stroke->color, r->stroke->width, r->stroke->dash) : std::nullopt};
      if (!paint.fill && !paint.stroke) continue;
      painter->opacity(r->opacity);
      if (square_corners(r->rx, r->ry))
        painter->draw_path(tree::square_rect_cmds(r->x, r->y, r->w, r->h), paint);
      else
        painter->draw_path(tree::rounded_rect_cmds(r->x, r->y, r->w, r->h, r->rx, r->ry), paint);
    } else if (const auto* l = item.as<tree::LineShape>()) {
      auto stroke = stroke_of(l->color, l->width, l->dash);
      if (!stroke) continue;
      const PathCmd segment[] = {MoveTo{l->x1, l->y1}, LineTo{l->x2, l->y2}};
      painter->opacity(l->opacity);
      painter->draw_path(segment, PathPaint{std::nullopt, std::move(stroke)});
    } else if (const auto* p = item.as<tree::PathShape>()) {
      PathPaint paint{p->fill, std::nullopt};
      if (p->stroke) paint.stroke = stroke_of(*p->stroke, p->stroke_width);
      if (p->cmds.empty() || (!paint.fill && !paint.stroke)) continue;
      painter->opacity(p->opacity);
      painter->draw_path(p->cmds, paint);
    } else if (const auto* f = item.as<tree::CellFrames>()) {
      if (auto done = frames(*f); !done) return done;
    } else if (const auto* g = item.as<tree::ModuleGrid>()) {
      modules(*g);
    } else if (const auto* img = item.as<tree::ImageShape>()) {
      if (auto done = picture(*img); !done) return done;
    } else if (const auto* c = item.as<tree::ClipShape>()) {
      painter->save();
      painter->clip(tree::rounded_rect_cmds(c->x, c->y, c->w, c->h, c->rx, c->ry));
      clips.push_back({std::min(c->x, c->x + c->w), std::min(c->y, c->y + c->h), std::max(c->x, c->x + c->w),
                       std::max(c->y, c->y + c->h)});
      auto done = items(c->children);
      clips.pop_back();
      painter->restore();
      if (!done) return done;
    }
  }
  return kDone;
}

bool Painter::draw_repeated(std::size_t, std::span<const PathCmd> path, const PathPaint& paint, double x, double y) {
  save();
  transform({1, 0, 0, 1, x, y});
  draw_path(path, paint);
  restore();
  return true;
}

void Painter::fill_cells(std::span<const tree::ModuleRect> rects, double x, double y, double cell, const Rgb& color) {
  std::vector<PathCmd> path;
  path.reserve(5 * rects.size());
  for (const tree::ModuleRect& r : rects) {
    const double left = x + r.column * cell, top = y + r.row * cell;
    const double right = left + r.columns * cell, bottom = top + r.rows * cell;
    path.insert(path.end(), {MoveTo{left, top}, LineTo{right, top}, LineTo{right, bottom}, LineTo{left, bottom},
                             image::geom::Close{}});
  }
  draw_path(path, PathPaint{color, std::nullopt});
}

Walker::Walker(const LayoutDocument& document, const FontStore& fonts, const image::store::AssetStore& assets)
    : s_(std::make_unique<State>(document, fonts, assets)) {}

Walker::~Walker() = default;

std::expected<void, WalkError> Walker::page(std::size_t index, Painter& painter) {
  s_->painter = &painter;
  s_->clips.clear();
  auto done = s_->items(s_->doc.pages[index].items);
  s_->painter = nullptr;
  return done;
}

}  // namespace tavorin::render_walk
