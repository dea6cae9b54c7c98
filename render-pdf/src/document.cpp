#include "tavorin/render_pdf/document.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "objects.h"

namespace tavorin::render_pdf {

namespace {

constexpr std::string_view kPdfVersion = "1.7";
// Opacity steps: a thousandth is finer than any output shows, and equal values share one
// ExtGState.
constexpr double kAlphaSteps = 1000;
// TJ adjustments are thousandths of the em; a tenth of one is far below a device pixel.
constexpr int kAdjustDecimals = 1;
// A glyph further than this (points) across the writing direction from where the text
// position puts it starts a new positioning instead of an adjustment.
constexpr double kCrossTolerance = 0.001;
constexpr double kItalicShear = 0.2;
// The stretch of hidden text along its square: enough digits that its end lands within a
// ten-thousandth of a point of the square's.
constexpr int kStretchDecimals = 7;
constexpr double kBoldStrokeDivisor = 30;
// Bytes of the SHA-256 digest of the file that make up each half of its /ID.
constexpr std::size_t kIdBytes = 16;

constexpr std::string_view kHex = "0123456789ABCDEF";

// What follows the backslash that escapes a byte of a CID inside a literal string, or 0
// for a byte written as it is. The strings are literal and binary: Flate makes them
// smaller than hex, and they are half the bytes to compress. Carriage return and line
// feed are escaped too, so that no reader's end-of-line handling can change them.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> e{};
  e['('] = '(';
  e[')'] = ')';
  e['\\'] = '\\';
  e['\r'] = 'r';
  e['\n'] = 'n';
  return e;
}();

char* put_escaped(char* out, unsigned char c) {
  if (const char e = kEscapes[c]; e != 0) {
    *out++ = '\\';
    *out++ = e;
  } else {
    *out++ = static_cast<char>(c);
  }
  return out;
}

EscapedCid escaped(std::uint16_t cid) {
  EscapedCid e{};
  char* end = put_escaped(put_escaped(e.bytes, static_cast<unsigned char>(cid >> 8)), static_cast<unsigned char>(cid & 0xFF));
  e.length = static_cast<std::uint8_t>(end - e.bytes);
  return e;
}

// A glyph id below 65536 as the two bytes that stand for it in a page's content until the
// fonts are subset, in the machine's order: one store, and one load when it is replaced.
void put_glyph_id(char* at, std::uint32_t id) {
  const auto v = static_cast<std::uint16_t>(id);
  std::memcpy(at, &v, 2);
}

// What ends a run's last array and its text object; a run that continues the object takes
// back the object's end.
constexpr std::string_view kRunEnd = ")]TJ ET Q";
constexpr std::string_view kTextEnd = " ET Q";

// Where a run's strings break before a glyph: a new text position at (x, y), or a move
// along the line by `x` thousandths of the em.
struct GlyphStep {
  std::uint32_t glyph;  // its index in the run
  bool move;            // a new position rather than an adjustment
  double x, y;
};

// Glyphs [first, end) of a run shown in a span whose /ActualText is bytes [from, to) of
// the run's text.
struct TextSpan {
  std::uint32_t first, end, from, to;
};

int alpha_step(double a) { return static_cast<int>(std::lround(std::clamp(std::isfinite(a) ? a : 1.0, 0.0, 1.0) * kAlphaSteps)); }

std::string uri_ascii(std::string_view uri) {
  std::string out;
  for (char c : uri) {
    auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

}  // namespace

struct DocumentState {
  double width = 0, height = 0;
  EmbedOptions font_options;
  // Images, forms, graphics states and shadings are written as they are added; pages,
  // fonts and the rest when the document is finished.
  pdf::File file;
  std::vector<EmbeddedFont> fonts;
  std::map<std::string, std::size_t, std::less<>> image_keys;
  std::vector<pdf::Ref> images;
  std::uint64_t thorough_flate_left = kThoroughFlateBytes;
  std::vector<pdf::Ref> forms;
  // The forms' compressor, set up for the first, and its output.
  std::optional<pdf::Deflater> form_deflater;
  std::string form_data;
  std::map<std::pair<int, int>, std::size_t> alpha_gstates;
  std::vector<pdf::Ref> gstates;
  std::vector<pdf::Ref> shadings;
  std::deque<Page> pages;
  Metadata metadata;
  // After the fonts are written: each font's CIDs by glyph id as a page's strings hold
  // them, looked up once a glyph.
  std::vector<std::vector<EscapedCid>> escaped_cids;
  std::string glyph_bytes;  // a run's glyph ids on their way to its page, reused
  std::vector<GlyphStep> glyph_steps;  // and where its strings move, reused
  std::vector<TextSpan> text_spans;    // and the spans of its exact text, reused
  // What a text run writes from its "q" to its first position, for the last style met:
  // runs of one style one after another write the same bytes.
  struct RunKey {
    std::size_t font = 0;
    bool vertical = false, bold = false, italic = false, invisible = false;
    // The bits of the values: the size is a double, the colour's components floats.
    std::uint64_t size = 0;
    std::uint32_t r = 0, g = 0, b = 0;
    friend bool operator==(const RunKey&, const RunKey&) = default;
  };
  struct RunHead {
    RunKey key;
    std::string bytes;
    std::string matrix;  // the text matrix up to its translation, as a later position writes it
    bool known = false;
  } run_head;
  // Counts the styles met one after another, so that a page knows whether its last text
  // object was written in the style just met.
  std::uint64_t run_style = 0;

  // What `finish` writes, in the order it writes them.
  // The Type 0 fonts the pages' resources name.
  struct Fonts {
    std::vector<pdf::Ref> horizontal, vertical;  // by font index, empty where unused
  };
  // The fonts the pages show, each subset and written whole.
  std::expected<Fonts, RenderError> write_fonts();
  // One compressor and two buffers serve every page's content in turn.
  struct ContentBuffers {
    pdf::Deflater deflater{pdf::kContentFlateLevel};
    std::string content, data;
  };
  // A page's content stream, its link annotations and the page itself, in the tree
  // `tree`; the page's content is let go once it is written.
  std::expected<pdf::Ref, RenderError> write_page(Page& page, pdf::Ref tree, const Fonts& fonts, ContentBuffers& buffers);
  // The file identifier, the cross-reference table and the trailer.
  std::expected<void, RenderError> write_trailer(pdf::Ref catalog, pdf::Ref info);
};

// ---- Page ----

void Page::content_with_cids(std::span<const std::vector<EscapedCid>> cids, std::string& out) const {
  const std::string& content = content_.bytes();
  // An id's two bytes become at most four once escaped; each is written as four, the
  // room that leaves being at least the two an id takes and the two it may grow by.
  out.resize_and_overwrite(content.size() + 2 * glyph_total_, [&](char* buf, std::size_t) {
    const char* from = content.data();
    char* o = buf;
    std::size_t copied = 0;
    for (const GlyphIds& ids : glyph_ids_) {
      o = std::copy(from + copied, from + ids.at, o);
      const EscapedCid* map = cids[ids.font].data();
      const std::size_t size = cids[ids.font].size();
      const auto* p = reinterpret_cast<const unsigned char*>(from + ids.at);
      for (std::uint32_t i = 0; i < ids.count; ++i, p += 2) {
        std::uint16_t glyph;
        std::memcpy(&glyph, p, 2);
        const EscapedCid& e = glyph < size ? map[glyph] : kNotdefCid;
        std::memcpy(o, e.bytes, 4);
        o += e.length;
      }
      copied = ids.at + 2 * std::size_t{ids.count};
    }
    o = std::copy(from + copied, from + content.size(), o);
    return static_cast<std::size_t>(o - buf);
  });
}

void Page::add_use(std::vector<std::size_t>& list, std::size_t index) {
  for (std::size_t used : list)
    if (used == index) return;
  auto it = std::lower_bound(list.begin(), list.end(), index);
  if (it == list.end() || *it != index) list.insert(it, index);
}

void Page::save() {
  content_.save();
  alpha_stack_.emplace_back(fill_alpha_, stroke_alpha_);
}

void Page::restore() {
  if (alpha_stack_.empty()) return;  // an unbalanced restore would corrupt the page
  content_.restore();
  std::tie(fill_alpha_, stroke_alpha_) = alpha_stack_.back();
  alpha_stack_.pop_back();
}

void Page::change_opacity(double fill, double stroke) {
  std::pair key{alpha_step(fill), alpha_step(stroke)};
  if (key == std::pair{alpha_step(fill_alpha_), alpha_step(stroke_alpha_)}) return;
  DocumentState& d = *doc_;
  auto [it, added] = d.alpha_gstates.try_emplace(key, d.gstates.size());
  if (added) {
    const pdf::Ref gs = d.file.take();
    objects::write_opacity(d.file, gs, key.first / kAlphaSteps, key.second / kAlphaSteps);
    d.gstates.push_back(gs);
  }
  use(gstates_, it->second);
  content_.ext_gstate(fmt::format("GS{}", it->second));
  fill_alpha_ = key.first / kAlphaSteps;
  stroke_alpha_ = key.second / kAlphaSteps;
}

namespace {

// `std::round` without a library call for the magnitudes adjustments have.
double round_half_away(double v) {
  if (!(std::abs(v) < 0x1p52)) return std::round(v);
  const auto whole = static_cast<std::int64_t>(v);  // toward zero
  const double part = v - static_cast<double>(whole);  // exact
  return static_cast<double>(whole + (part >= 0.5 ? 1 : 0) - (part <= -0.5 ? 1 : 0));
}

// The spans that make every cluster of `run` extract as its own characters, into `spans`:
// a cluster of one glyph whose ToUnicode text is the cluster's needs none. The glyphs
// after the first of a cluster carry no text of their own, so a later use could still
// give them one: such a cluster is always a span. Clusters out of text order (where a
// cluster's glyphs need not stand together) make the whole run one span. Spans that touch
// are joined.
void exact_spans(const TextRun& run, const EmbeddedFont& font, std::vector<TextSpan>& spans) {
  const auto n = static_cast<std::uint32_t>(run.glyphs.size());
  const auto text_size = static_cast<std::uint32_t>(run.text.size());
  auto start = [&](std::uint32_t i) { return std::min(run.glyphs[i].cluster, text_size); };
  for (std::uint32_t i = 1; i < n; ++i)
    if (start(i) < start(i - 1)) {
      spans.push_back({0, n, 0, text_size});
      return;
    }
  for (std::uint32_t i = 0; i < n;) {
    const std::uint32_t from = start(i);
    std::uint32_t next = i + 1;
    while (next < n && start(next) == from) ++next;
    const std::uint32_t to = next < n ? start(next) : text_size;
    const bool exact =
        next == i + 1 && font.text_of(run.glyphs[i].id).value_or(std::string_view()) == run.text.substr(from, to - from);
    if (!exact) {
      if (!spans.empty() && spans.back().end == i)
        spans.back().end = next, spans.back().to = to;
      else
        spans.push_back({i, next, from, to});
    }
    i = next;
  }
}

// The steps of a run's glyphs into `steps` and their ids, two bytes each, into `ids`; the
// number of steps. `metrics` gives a glyph's vertical metrics in a column, its width in a
// row: when that makes no call, neither does the loop, and the pen stays in registers.
//
// Where the text position must be for each glyph to land at the pen plus its offsets: in
// a column the glyph hangs from its vertical origin, `v` away from its own origin.
template <bool kVertical, class Metrics>
std::size_t plan_glyphs(const TextRun& run, double scale, unsigned glyph_count, Metrics metrics, char* ids,
                        GlyphStep* steps) {
  const double step = std::pow(10.0, kAdjustDecimals);
  double pen_x = run.x, pen_y = run.y;
  double cur_x = 0, cur_y = 0;
  bool open = false;
  double last_advance = 0;  // the displacement the viewer applies after the previous glyph
  std::size_t count = 0;
  const std::size_t n = run.glyphs.size();
  const Glyph* glyphs = run.glyphs.data();
  // A synthetic italic shears each glyph of a column about the centre line, where its
  // vertical origin lies; the text position, at the em box's corner half an em left of
  // that, moves along the column by as much as the shear moves the corner.
  const double corner_shear = kVertical && run.synthetic_italic ? kItalicShear * kEmBoxCornerX * scale : 0;
  if constexpr (!kVertical) {
    if (scale != 0 && n != 0) {
      // A row, as the loop below plans it, with its first glyph taken apart: the first
      // starts the text position, and only a glyph moved across the row starts another.
      const Glyph& g0 = glyphs[0];
      const std::uint32_t id0 = g0.id < glyph_count ? g0.id : 0;
      cur_x = pen_x + g0.x_offset;
      cur_y = pen_y + g0.y_offset;
      last_advance = metrics(id0) * scale;
      steps[count++] = {0, true, cur_x, cur_y};
      put_glyph_id(ids, id0);
      pen_x += g0.advance;
      for (std::size_t i = 1; i < n; ++i) {
        const Glyph& g = glyphs[i];
        const std::uint32_t id = g.id < glyph_count ? g.id : 0;
        const double want_x = pen_x + g.x_offset, want_y = pen_y + g.y_offset;
        const double displacement = metrics(id) * scale;
        const double natural_x = cur_x + last_advance;
        const double along = want_x - natural_x, cross = want_y - cur_y;
        cur_x = natural_x;
        if (std::abs(cross) > kCrossTolerance) {
          steps[count++] = {static_cast<std::uint32_t>(i), true, want_x, want_y};
          cur_x = want_x;
          cur_y = want_y;
        } else if (along != 0) {
          const double v = -along / scale * step;
          const double adjust = std::abs(v) < 0.5 ? 0 : round_half_away(v) / step;
          if (adjust != 0) {
            steps[count++] = {static_cast<std::uint32_t>(i), false, adjust, 0};
            cur_x += -adjust * scale;
          }
        }
        put_glyph_id(ids + 2 * i, id);
        last_advance = displacement;
        pen_x += g.advance;
      }
      return count;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Glyph& g = glyphs[i];
    // A glyph id the face lacks is shown, and measured, as .notdef.
    const std::uint32_t id = g.id < glyph_count ? g.id : 0;
    double want_x = pen_x + g.x_offset, want_y = pen_y + g.y_offset;
    double displacement = 0;
    if constexpr (kVertical) {
      const VerticalMetrics m = metrics(id);
      want_x += m.vx * scale;
      want_y += corner_shear - m.vy * scale;
      displacement = -m.advance * scale;
    } else {
      displacement = metrics(id) * scale;
    }
    double along = 0, cross = 0;
    if (open) {
      double natural_x = kVertical ? cur_x : cur_x + last_advance;
      double natural_y = kVertical ? cur_y + last_advance : cur_y;
      along = kVertical ? want_y - natural_y : want_x - natural_x;
      cross = kVertical ? want_x - natural_x : want_y - natural_y;
      cur_x = natural_x;
      cur_y = natural_y;
    }
    if (!open || std::abs(cross) > kCrossTolerance || scale == 0) {
      steps[count++] = {static_cast<std::uint32_t>(i), true, want_x, want_y};
      cur_x = want_x;
      cur_y = want_y;
      open = true;
    } else if (along != 0) {
      // Horizontal: the position moves by -n/1000 em; vertical: by +n/1000 em down the page.
      // The adjustment is rounded as written and the rounding carried to the next glyph.
      // Most glyphs sit exactly where the last one's width puts them, or so near that the
      // adjustment rounds to nothing.
      const double v = (kVertical ? along : -along) / scale * step;
      const double adjust = std::abs(v) < 0.5 ? 0 : round_half_away(v) / step;
      if (adjust != 0) {
        steps[count++] = {static_cast<std::uint32_t>(i), false, adjust, 0};
        (kVertical ? cur_y : cur_x) += kVertical ? adjust * scale : -adjust * scale;
      }
    }
    put_glyph_id(ids + 2 * i, id);
    last_advance = displacement;
    if constexpr (kVertical)
      pen_y += g.advance;
    else
      pen_x += g.advance;
  }
  return count;
}

}  // namespace

std::expected<void, RenderError> Page::show_text(const TextRun& run) {
  DocumentState& d = *doc_;
  if (run.font >= d.fonts.size()) return std::unexpected(RenderError::unknown_font(fmt::format("#{}", run.font)));
  if (run.glyphs.empty()) return {};
  EmbeddedFont& font = d.fonts[run.font];
  const auto font_index = static_cast<std::uint32_t>(run.font);
  const bool vertical = run.vertical;
  use(vertical ? fonts_v_ : fonts_h_, run.font);

  // A column's glyphs, and a row's of exact text, are recorded before anything else: the
  // spans of exact text read what the run records. A row's are measured as they are
  // recorded; any other row's glyphs are measured as they are planned, their marks read on
  // the way, and recorded after only when one of them is new.
  std::span<const double> widths;
  const bool record_after = !vertical && !run.exact_text;
  if (vertical)
    font.use(run.glyphs, run.text, true);
  else if (!record_after)
    widths = font.use_across(run.glyphs, run.text);
  std::vector<TextSpan>& spans = d.text_spans;
  spans.clear();
  if (run.exact_text) exact_spans(run, font, spans);

  pdf::Writer& w = content_.writer();
  const double size = std::isfinite(run.size) && run.size > 0 ? run.size : 0;
  const double scale = size / 1000;  // points per thousandth of the em
  // The text matrix flips text space back upright; a synthetic italic shears it along the
  // writing direction so a column stays straight.
  const double shear = run.synthetic_italic ? kItalicShear : 0;
  DocumentState::RunHead& head = d.run_head;
  const DocumentState::RunKey key{run.font,
                                  vertical,
                                  run.synthetic_bold,
                                  run.synthetic_italic,
                                  run.invisible,
                                  std::bit_cast<std::uint64_t>(size),
                                  std::bit_cast<std::uint32_t>(run.color.r),
                                  std::bit_cast<std::uint32_t>(run.color.g),
                                  std::bit_cast<std::uint32_t>(run.color.b)};
  if (!head.known || !(head.key == key)) {
    // Written after a "q" of its own, so that each token is spaced as on the page.
    Content c;
    c.save();
    const bool painted = !run.invisible;
    if (painted) c.fill_color(run.color);
    if (painted && run.synthetic_bold) {
      c.stroke_color(run.color);
      c.line_width(size / kBoldStrokeDivisor);
    }
    pdf::Writer& h = c.writer();
    h.op("BT");
    if (!painted)
      h.integer(3).op("Tr");
    else if (run.synthetic_bold)
      h.integer(2).op("Tr");
    char font_name[24] = {'F'};
    char* name_end = std::to_chars(font_name + 1, font_name + sizeof font_name - 1, run.font).ptr;
    if (vertical) *name_end++ = 'V';
    h.name(std::string_view(font_name, static_cast<std::size_t>(name_end - font_name))).real(size).op("Tf");
    const std::size_t matrix_at = h.size();
    h.integer(1).real(vertical ? shear : 0).real(vertical ? 0 : shear).integer(-1);
    head.key = key;
    head.known = true;
    head.bytes = c.bytes();
    // A token of its own: a later position writes it after a space, as the writer would.
    head.matrix = c.bytes().substr(matrix_at + 1);
    ++d.run_style;
  }
  // A run in the style of the text object the content ends with reopens that object: no
  // operator came between them, so the graphics and text state are still the style's, and
  // only the text matrix is set again.
  const bool continues = text_end_ != 0 && text_end_ == w.size() && text_style_ == d.run_style;
  if (continues) {
    w.truncate(text_close_);
  } else {
    w.op(head.bytes);
  }

  // The first position's matrix up to its translation is the head's end.
  bool first = !continues;
  auto position = [&](double x, double y) {
    if (first)
      w.operation({x, y}, "Tm");
    else
      w.operation(head.matrix, {x, y}, "Tm");
    first = false;
  };

  const std::size_t count = run.glyphs.size();
  glyph_total_ += count;
  // Both buffers only grow: what a longer run left in them is overwritten, never read. The
  // ids stand after the two bytes that open an array and its string, and before the bytes
  // that close the run, so that a run of one array goes into the content at once.
  std::string& bytes = d.glyph_bytes;
  if (bytes.size() < 2 * count + kRunEnd.size() + 2) bytes.resize(2 * count + kRunEnd.size() + 2);
  bytes[0] = '[', bytes[1] = '(';
  char* const ids = bytes.data() + 2;
  std::vector<GlyphStep>& steps = d.glyph_steps;
  if (steps.size() < count) steps.resize(count);
  const unsigned glyph_count = font.glyph_count();
  std::size_t step_count = 0;
  if (vertical) {
    step_count = plan_glyphs<true>(run, scale, glyph_count, [&](std::uint32_t id) { return font.vertical_metrics(id); },
                                   ids, steps.data());
  } else if (record_after) {
    const EmbeddedFont::AcrossTables tables = font.across_tables();
    std::uint8_t marks = 0xFF;
    step_count = plan_glyphs<false>(
        run, scale, glyph_count,
        [&, advances = tables.advances, known = tables.marks](std::uint32_t id) {
          marks &= known[id];
          const double w = advances[id];
          return std::isnan(w) ? font.width(id) : w;
        },
        ids, steps.data());
    if (!EmbeddedFont::known_across(marks)) font.use(run.glyphs, run.text, false);
  } else if (widths.size() == glyph_count && glyph_count > 0) {
    step_count = plan_glyphs<false>(run, scale, glyph_count, [w = widths.data()](std::uint32_t id) { return w[id]; },
                                    ids, steps.data());
  } else {
    step_count = plan_glyphs<false>(run, scale, glyph_count, [&](std::uint32_t id) { return font.width(id); },
                                    ids, steps.data());
  }

  // Most runs are one array from one position: the array, its ids and the run's end go
  // into the content at once.
  if (step_count == 1 && spans.empty()) {
    std::memcpy(ids + 2 * count, kRunEnd.data(), kRunEnd.size());
    const std::string_view array(bytes.data(), 2 * count + kRunEnd.size() + 2);
    if (first)
      w.operation({steps[0].x, steps[0].y}, "Tm").raw(array);
    else
      w.operation(head.matrix, {steps[0].x, steps[0].y}, "Tm", array);
    glyph_ids_.push_back({w.size() - array.size() + 2, static_cast<std::uint32_t>(count), font_index});
    text_close_ = w.size() - kTextEnd.size();
    text_end_ = w.size();
    text_style_ = d.run_style;
    return {};
  }

  // The ids between two steps go into the content together.
  std::size_t from = 0;  // the first glyph whose id is not written yet
  auto flush = [&](std::size_t to) {
    if (to == from) return;
    glyph_ids_.push_back({w.size(), static_cast<std::uint32_t>(to - from), font_index});
    w.raw(std::string_view(ids + 2 * from, 2 * (to - from)));
    from = to;
  };
  // Where the glyphs' strings break: at each step, and where a span begins or ends, which
  // closes the array so that the span's operators stand between two of them.
  bool array_open = false;
  bool in_span = false;
  std::size_t k = 0, next_span = 0;
  for (;;) {
    const std::size_t step_at = k < step_count ? steps[k].glyph : count;
    std::size_t edge = count;
    if (next_span < spans.size()) edge = in_span ? spans[next_span].end : spans[next_span].first;
    const std::size_t at = std::min(step_at, edge);
    if (at >= count) break;
    flush(at);
    const GlyphStep* step = step_at == at ? &steps[k++] : nullptr;
    if (edge != at) {
      if (step->move) {
        if (array_open) w.raw(")]TJ");
        position(step->x, step->y);
        w.raw("[(");
        array_open = true;
      } else {
        w.raw(")").real(step->x, kAdjustDecimals).raw("(");
      }
      continue;
    }
    if (array_open) w.raw(")]TJ");
    if (in_span) {
      w.op("EMC");
      in_span = false;
      ++next_span;
    }
    if (step && step->move) position(step->x, step->y);
    if (!in_span && next_span < spans.size() && spans[next_span].first == at) {
      const TextSpan& span = spans[next_span];
      begin_actual_text(run.text.substr(span.from, span.to - span.from));
      in_span = true;
    }
    if (step && !step->move)
      w.raw("[").real(step->x, kAdjustDecimals).raw("(");
    else
      w.raw("[(");
    array_open = true;
  }
  flush(count);
  // The arrays' brackets are written as bytes: every one opened here is closed here.
  w.raw(in_span ? ")]TJ EMC ET Q" : kRunEnd);
  text_close_ = w.size() - kTextEnd.size();
  text_end_ = w.size();
  text_style_ = d.run_style;
  return {};
}

std::expected<void, RenderError> Page::show_hidden_text(std::size_t font, std::uint32_t glyph, double x, double y,
                                                        double size, double length, std::string_view text) {
  DocumentState& d = *doc_;
  if (font >= d.fonts.size()) return std::unexpected(RenderError::unknown_font(fmt::format("#{}", font)));
  if (!(std::isfinite(size) && size > 0)) return {};
  EmbeddedFont& f = d.fonts[font];
  if (glyph >= f.glyph_count()) glyph = 0;
  use(fonts_h_, font);
  f.use(glyph, {}, false);
  // A row turned a quarter clockwise, its advance stretched to the box's length and the
  // band between its ascent and descent (where readers box it across) centred on the
  // box's middle.
  const double advance = f.width(glyph);
  const double stretch = (advance > 0 ? 1000 / advance : 1) * (std::isfinite(length) && length > 0 ? length / size : 1);
  const double base = x + size / 2 - static_cast<double>(f.ascent() + f.descent()) / 2000 * size;
  pdf::Writer& w = content_.writer();
  char font_name[24] = {'F'};
  char* name_end = std::to_chars(font_name + 1, font_name + sizeof font_name - 1, font).ptr;
  w.op("q").op("BT").integer(3).op("Tr");
  w.name(std::string_view(font_name, static_cast<std::size_t>(name_end - font_name))).real(size).op("Tf");
  w.integer(0).real(stretch, kStretchDecimals).integer(1).integer(0).real(base).real(y).op("Tm");
  begin_actual_text(text);
  w.begin_array().raw("(");
  glyph_ids_.push_back({w.size(), 1, static_cast<std::uint32_t>(font)});
  ++glyph_total_;
  char id[2];
  put_glyph_id(id, glyph);
  w.raw(std::string_view(id, 2));
  w.raw(")").end_array().op("TJ").op("EMC").op("ET").op("Q");
  return {};
}

void Page::begin_actual_text(std::string_view text) {
  content_.writer().name("Span").begin_dict().name("ActualText").text(text).end_dict().op("BDC");
}

void Page::end_actual_text() { content_.writer().op("EMC"); }

std::expected<void, RenderError> Page::draw_image(std::size_t image, double x, double y, double width, double height) {
  if (image >= doc_->images.size()) return std::unexpected(RenderError::unknown_image(fmt::format("#{}", image)));
  use(images_, image);
  content_.save();
  content_.transform({width, 0, 0, -height, x, y + height});
  content_.draw_xobject(fmt::format("Im{}", image));
  content_.restore();
  return {};
}

std::expected<void, RenderError> Page::draw_form(std::size_t form, double x, double y) {
  if (form >= doc_->forms.size()) return std::unexpected(RenderError::write(fmt::format("no form #{}", form)));
  use(forms_, form);
  content_.save();
  content_.transform({1, 0, 0, 1, x, y});
  content_.draw_xobject(fmt::format("Fm{}", form));
  content_.restore();
  return {};
}

void Page::fill_gradient(std::span<const PathCmd> path, const Gradient& gradient, FillRule rule) {
  if (path.empty()) return;
  DocumentState& d = *doc_;
  std::vector<GradientStop> stops =
      normalized_stops(std::visit([](const auto& g) -> const std::vector<GradientStop>& { return g.stops; }, gradient));
  bool uniform = std::all_of(stops.begin(), stops.end(),
                             [&](const GradientStop& s) { return alpha_step(s.opacity) == alpha_step(stops[0].opacity); });
  content_.save();
  content_.path(path);
  content_.clip(rule);
  double saved_fill = fill_alpha_, saved_stroke = stroke_alpha_;
  if (uniform) {
    opacity(fill_alpha_ * std::clamp(stops[0].opacity, 0.0, 1.0), stroke_alpha_);
  } else {
    // The stop opacities as a luminosity mask: the same shading in gray, drawn by a form
    // that covers the path.
    image::geom::Bounds box = image::geom::bounds(path);
    if (box.empty()) box = {0, 0, 0, 0};
    const pdf::Ref mask_shading = write_shading(d.file, gradient, ShadingChannel::Opacity);
    const pdf::Ref form = d.file.take();
    objects::write_form(d.file, form, {.data = "/Sh0 sh", .filter = {}, .box = box, .group_gray = true, .shading = mask_shading});
    const pdf::Ref gs = d.file.take();
    objects::write_soft_mask(d.file, gs, fill_alpha_, form);
    std::size_t index = d.gstates.size();
    d.gstates.push_back(gs);
    use(gstates_, index);
    content_.ext_gstate(fmt::format("GS{}", index));
  }
  const pdf::Ref shading = write_shading(d.file, gradient, ShadingChannel::Color);
  std::size_t index = d.shadings.size();
  d.shadings.push_back(shading);
  use(shadings_, index);
  content_.shade(fmt::format("Sh{}", index));
  content_.restore();
  fill_alpha_ = saved_fill;
  stroke_alpha_ = saved_stroke;
}

void Page::link(double x, double y, double width, double height, std::string_view uri) {
  double h = doc_->height;
  links_.push_back({std::min(x, x + width), h - std::max(y, y + height), std::max(x, x + width), h - std::min(y, y + height),
                    uri_ascii(uri)});
}

// ---- Document ----

Document::Document(std::unique_ptr<DocumentState> s) : s_(std::move(s)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::expected<Document, RenderError> Document::create(double width, double height, EmbedOptions fonts) {
  if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0))
    return std::unexpected(RenderError::page_size(width, height));
  auto s = std::make_unique<DocumentState>();
  s->width = width;
  s->height = height;
  s->font_options = fonts;
  s->file.header(kPdfVersion);
  return Document(std::move(s));
}

std::expected<std::size_t, RenderError> Document::add_font(std::string_view bytes) {
  auto font = EmbeddedFont::load(bytes, s_->font_options);
  if (!font) return std::unexpected(font.error());
  s_->fonts.push_back(std::move(*font));
  return s_->fonts.size() - 1;
}

const EmbeddedFont& Document::font(std::size_t index) const { return s_->fonts.at(index); }
std::size_t Document::font_count() const { return s_->fonts.size(); }

std::optional<std::size_t> Document::image(std::string_view key) const {
  auto it = s_->image_keys.find(key);
  if (it == s_->image_keys.end()) return std::nullopt;
  return it->second;
}

std::expected<std::size_t, RenderError> Document::add_raster(std::string_view key, const RasterImage& image) {
  if (auto known = this->image(key)) return *known;
  auto number = write_raster(s_->file, image, s_->thorough_flate_left);
  if (!number) return std::unexpected(RenderError::image_rejected(std::string(key), number.error()));
  s_->images.push_back(*number);
  return s_->image_keys[std::string(key)] = s_->images.size() - 1;
}

std::expected<std::size_t, RenderError> Document::add_jpeg(std::string_view key, std::string_view jpeg) {
  if (auto known = this->image(key)) return *known;
  auto number = write_jpeg(s_->file, jpeg);
  if (!number) return std::unexpected(RenderError::image_rejected(std::string(key), number.error()));
  s_->images.push_back(*number);
  return s_->image_keys[std::string(key)] = s_->images.size() - 1;
}

std::expected<std::size_t, RenderError> Document::add_form(const Content& content, const image::geom::Bounds& box) {
  DocumentState& d = *s_;
  pdf::Deflater& deflater = d.form_deflater ? *d.form_deflater : d.form_deflater.emplace(pdf::kContentFlateLevel);
  if (auto done = deflater.flate(content.bytes(), d.form_data); !done) return std::unexpected(RenderError::write(done.error()));
  const pdf::Ref form = s_->file.take();
  objects::write_form(s_->file, form,
                      {.data = d.form_data, .filter = pdf::kFlateDecode, .box = box.empty() ? image::geom::Bounds{0, 0, 0, 0} : box});
  s_->forms.push_back(form);
  return s_->forms.size() - 1;
}

Page& Document::add_page() {
  // A document's pages are mostly alike: the content starts with room for as much as the
  // last page's, rather than growing to it step by step.
  const std::size_t last = s_->pages.empty() ? 0 : s_->pages.back().content_.bytes().size();
  s_->pages.push_back(Page(*s_, s_->height));
  Page& page = s_->pages.back();
  if (s_->pages.size() > 1) {
    Page& before = s_->pages[s_->pages.size() - 2];
    page.content_.writer().reserve(last + last / 8);
    // Likewise the places of its glyph ids.
    const std::size_t runs = before.glyph_ids_.size();
    page.glyph_ids_.reserve(runs + runs / 8);
    // The page before is drawn: the digits it remembers serve this one, one table a
    // document.
    page.content_.writer().remember_reals(before.content_.writer());
  }
  return page;
}

std::size_t Document::page_count() const { return s_->pages.size(); }

void Document::set_metadata(Metadata metadata) { s_->metadata = std::move(metadata); }

std::expected<DocumentState::Fonts, RenderError> DocumentState::write_fonts() {
  Fonts out;
  out.horizontal.resize(fonts.size());
  out.vertical.resize(fonts.size());
  std::optional<FontCompressors> compressors;  // set up for the first font used
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (!fonts[i].used_horizontally() && !fonts[i].used_vertically()) continue;
    auto written = fonts[i].write(file, compressors ? *compressors : compressors.emplace());
    if (!written) return std::unexpected(written.error());
    out.horizontal[i] = written->horizontal;
    out.vertical[i] = written->vertical;
  }
  return out;
}

std::expected<pdf::Ref, RenderError> DocumentState::write_page(Page& page, pdf::Ref tree, const Fonts& written_fonts,
                                                               ContentBuffers& buffers) {
  page.content_with_cids(escaped_cids, buffers.content);
  page.content_ = Content();
  page.glyph_ids_ = {};
  if (auto done = buffers.deflater.flate(buffers.content, buffers.data); !done)
    return std::unexpected(RenderError::write(done.error()));
  const pdf::Ref content = file.take();
  file.stream(content, buffers.data, pdf::kFlateDecode);
  const pdf::Ref self = file.take();
  std::vector<pdf::Ref> links;
  for (const Page::Link& link : page.links_) {
    links.push_back(file.take());
    objects::write_link(file, links.back(), {self, link.x0, link.y0, link.x1, link.y1, link.uri});
  }
  objects::write_page(file, self,
                      {.tree = tree,
                       .width = width,
                       .height = height,
                       .content = content,
                       .resources = {.fonts = {"F", page.fonts_h_, written_fonts.horizontal},
                                     .vertical_fonts = {"F", page.fonts_v_, written_fonts.vertical, "V"},
                                     .images = {"Im", page.images_, images},
                                     .forms = {"Fm", page.forms_, forms},
                                     .gstates = {"GS", page.gstates_, gstates},
                                     .shadings = {"Sh", page.shadings_, shadings}},
                       .annotations = links});
  return self;
}

std::expected<void, RenderError> DocumentState::write_trailer(pdf::Ref catalog, pdf::Ref info) {
  // The file identifier: a digest of everything written, so equal documents share it and
  // no clock or random source is involved.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned digest_len = 0;
  if (EVP_Digest(file.bytes().data(), file.bytes().size(), digest, &digest_len, EVP_sha256(), nullptr) != 1 ||
      digest_len < kIdBytes)
    return std::unexpected(RenderError::write("the file digest could not be computed"));
  const std::string_view id(reinterpret_cast<const char*>(digest), kIdBytes);
  auto done = file.finish(catalog, [&](pdf::Dict& t) {
    if (info) t.ref("Info", info);
    t.array("ID", [&](pdf::Array& a) { a.hex(id).hex(id); });
  });
  if (!done) return std::unexpected(RenderError::write(done.error().display()));
  return {};
}

std::expected<std::string, RenderError> Document::finish() {
  DocumentState& d = *s_;
  if (d.pages.empty()) return std::unexpected(RenderError::no_pages());
  auto fonts = d.write_fonts();
  if (!fonts) return std::unexpected(fonts.error());
  d.escaped_cids.resize(d.fonts.size());
  for (std::size_t i = 0; i < d.fonts.size(); ++i) {
    const std::span<const std::uint16_t> cids = d.fonts[i].cids();
    std::vector<EscapedCid>& table = d.escaped_cids[i];
    table.assign(cids.size(), kNotdefCid);
    for (std::size_t g = 0; g < cids.size(); ++g)
      if (cids[g] != 0) table[g] = escaped(cids[g]);
  }
  // The pages refer to their tree, written after them.
  const pdf::Ref tree = d.file.take();
  std::vector<pdf::Ref> pages;
  DocumentState::ContentBuffers buffers;
  for (Page& page : d.pages) {
    auto written = d.write_page(page, tree, *fonts, buffers);
    if (!written) return std::unexpected(written.error());
    pages.push_back(*written);
  }
  objects::write_page_tree(d.file, tree, pages);
  const pdf::Ref info = objects::write_info(d.file, d.metadata);
  const pdf::Ref catalog = objects::write_catalog(d.file, tree, d.metadata.lang);
  if (auto done = d.write_trailer(catalog, info); !done) return std::unexpected(done.error());
  d.pages.clear();
  return d.file.take_bytes();
}

}  // namespace tavorin::render_pdf
