// The inside of a canvas and of the resources its pages share, for the files that draw.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavorin/render_png/canvas.h"

namespace tavorin::render_png {

// A glyph filled once into an alpha mask at one size in pixels and one position within
// a pixel, and where the mask's top-left pixel lies from the pixel the glyph's origin
// falls in. An outline without ink has no surface.
struct GlyphMask {
  cairo_surface_t* surface = nullptr;  // A8
  int dx = 0, dy = 0;
};

// What a glyph mask is made for: the face (by its outline index) and glyph, the em in
// pixels, the origin's position within its pixel in quarters, and synthetic bold.
struct MaskKey {
  std::uint64_t glyph = 0;  // as the outlines are keyed
  double em_px = 0;
  std::uint8_t qx = 0, qy = 0;
  bool bold = false;
  friend bool operator==(const MaskKey&, const MaskKey&) = default;
};
struct MaskKeyHash {
  std::size_t operator()(const MaskKey& k) const {
    std::size_t h = std::hash<std::uint64_t>{}(k.glyph);
    h ^= std::hash<double>{}(k.em_px) + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
    return h ^ (static_cast<std::size_t>(k.qx) << 1) ^ (static_cast<std::size_t>(k.qy) << 3) ^
           (static_cast<std::size_t>(k.bold) << 5);
  }
};

struct Resources::State {
  // Faces by the index their outlines are kept under, in first-use order.
  std::vector<const FontFace*> faces;
  // By face index in the high half and glyph id in the low half.
  std::unordered_map<std::uint64_t, std::vector<PathCmd>> outlines;
  std::unordered_map<MaskKey, GlyphMask, MaskKeyHash> masks;
  // Every image converted so far keeps its slot; only a held one has a surface.
  struct Image {
    cairo_surface_t* surface = nullptr;  // premultiplied ARGB32
    std::uint64_t bytes = 0;
    std::uint64_t last_use = 0;
  };
  std::map<std::string, std::size_t, std::less<>> image_keys;
  std::vector<Image> images;
  std::uint64_t held = 0;  // bytes of the held surfaces
  std::uint64_t capacity = kImageCacheBytes;
  std::uint64_t uses = 0;
  // The image surface of the page drawn last, kept for the next page of the same size:
  // painted white again, it saves mapping and clearing a new one for every page.
  cairo_surface_t* spare_page = nullptr;

  // Lets go of the images drawn least recently until `bytes` more fit within the cache,
  // or none is held.
  void make_room(std::uint64_t bytes);
  // Holds `surface` under `key`, in the slot the key had or a new one.
  std::size_t hold(std::string_view key, cairo_surface_t* surface);

  // The key of the face's glyph among the outlines, the face indexed on first use.
  std::uint64_t glyph_key(const FontFace& face, std::uint32_t glyph);
  std::span<const PathCmd> outline(const FontFace& face, std::uint32_t glyph);

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    for (const Image& i : images)
      if (i.surface != nullptr) cairo_surface_destroy(i.surface);
    for (auto& [key, mask] : masks)
      if (mask.surface != nullptr) cairo_surface_destroy(mask.surface);
    if (spare_page != nullptr) cairo_surface_destroy(spare_page);
  }
};

// What save and restore keep besides cairo's own state.
struct Frame {
  Rgb fill, stroke;
  double fill_alpha = 1, stroke_alpha = 1;
  bool hidden = false;  // a transform that is not invertible hides what is drawn
};

// A clip that is not a set of pixel-aligned boxes, applied as a mask: what is drawn inside
// it goes into a group, which is laid on the page through the clip's outline when the
// state it belongs to is restored. Cairo would otherwise rasterise such a clip for every
// operation drawn inside it.
struct MaskClip {
  cairo_path_t* outline = nullptr;  // device space
  cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
};

struct Canvas::State {
  Resources::State* resources = nullptr;  // stays where it is when its Resources moves
  PixelSize size;
  // A canvas wider or taller than an image surface can be is drawn into a recording and
  // rasterised in bands when it is encoded.
  bool recording = false;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  Frame current;
  std::vector<MaskClip> clips;  // of the current save level, innermost last
  struct Saved {
    Frame frame;
    bool group = false;
    std::vector<MaskClip> clips;  // of the level saved
  };
  std::vector<Saved> saved;
  bool path_dropped = false;  // the path being built had a coordinate that is not finite
  std::size_t path_commands = 0;  // appended to the path being built (`ensure_scan_memory`, long paths)
  LongPaths long_paths;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    for (const Saved& level : saved)
      for (const MaskClip& c : level.clips) cairo_path_destroy(c.outline);
    for (const MaskClip& c : clips) cairo_path_destroy(c.outline);
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr && !recording && resources != nullptr &&
        cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      if (resources->spare_page != nullptr) cairo_surface_destroy(resources->spare_page);
      resources->spare_page = surface;
    } else if (surface != nullptr) {
      cairo_surface_destroy(surface);
    }
  }

  void set_source(const Rgb& c, double alpha);
  // Strokes the path being built with the current colour and opacity, a long one a piece
  // at a time.
  void stroke_path();
  // Fills it with the current colour and opacity, a long one under the non-zero rule
  // through coverage masks of its own; `keep` keeps the path for a stroke.
  void fill_path(cairo_fill_rule_t rule, bool keep);
  // Lays the current source on through the path's non-zero coverage times `alpha`, found
  // band by band, when the path (of about `commands_hint` commands) is long; false,
  // having drawn nothing, when it is not. The path stays.
  bool fill_through_coverage(std::size_t commands_hint, double alpha);
  // Ends the path being built; false when there is nothing to paint with it.
  bool take_path();
  // Appends commands to cairo's path, each point first mapped by `map`.
  template <typename Map>
  void append(std::span<const PathCmd> cmds, const Map& map);
  // Starts a level (a save or a group) and ends one, laying on its mask clips.
  void push_level(bool group);
  void pop_level();
  void lay_on_mask_clips();
};

// Cairo's scan conversion takes the edges of a path from a pool whose allocation
// failure jumps to a target set only later (into garbage, ending the process): before a
// path of `commands` is filled, stroked or clipped to, at least as much memory as its
// edges can take must be at hand, or the call runs out of memory here instead.
void ensure_scan_memory(std::size_t commands);

template <typename Map>
void Canvas::State::append(std::span<const PathCmd> cmds, const Map& map) {
  path_commands += cmds.size();
  for (const PathCmd& c : cmds) {
    if (const auto* m = std::get_if<image::geom::MoveTo>(&c)) {
      auto [x, y] = map(m->x, m->y);
      cairo_move_to(cr, x, y);
    } else if (const auto* l = std::get_if<image::geom::LineTo>(&c)) {
      auto [x, y] = map(l->x, l->y);
      cairo_line_to(cr, x, y);
    } else if (const auto* q = std::get_if<image::geom::CubicTo>(&c)) {
      auto [x1, y1] = map(q->x1, q->y1);
      auto [x2, y2] = map(q->x2, q->y2);
      auto [x, y] = map(q->x, q->y);
      cairo_curve_to(cr, x1, y1, x2, y2, x, y);
    } else {
      cairo_close_path(cr);
    }
  }
}

}  // namespace tavorin::render_png
