// Drawing an A4 page of 2,000 glyphs of 10 pt BIZ UDPGothic and a few shapes (rounded and
// stroked boxes, a dashed rule, a gradient, a clip) into PNG at scale 1 and 2, so the cost
// per pixel shows. A first page reads its glyph outlines (cold); later pages of the same
// render take them from the render's cache (warm). Drawing and encoding are also measured
// on their own.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <optional>
#include <string>
#include <vector>

#include "tavorin/document/tree/tree.h"
#include "tavorin/formatter/lang/packs.h"
#include "tavorin/render_png/canvas.h"
#include "tavorin/text/font/store.h"

namespace {

using namespace tavorin;
using text::font::FontStore;
using render_png::Canvas;
using render_png::Glyph;
using render_png::Resources;

constexpr double kWidth = 595.276, kHeight = 841.89;
constexpr double kSize = 10;
constexpr std::size_t kRows = 40, kPerRow = 50;  // 2,000 glyphs

struct Page {
  FontStore store;
  const text::font::FontFace* face = nullptr;
  std::vector<std::vector<Glyph>> rows;
};

const Page& page() {
  static const Page p = [] {
    Page out;
    formatter::lang::fonts::LocaleFonts fonts{{"biz-ud"}, "biz-udp-gothic", {}};
    auto specs = formatter::lang::packs::resolve_face_specs(&fonts, {TAVORIN_FONT_PACKS});
    if (!specs) return out;
    auto store = FontStore::load_from_specs(*specs, "ja-JP", &fonts);
    if (!store) return out;
    out.store = std::move(*store);
    out.face = out.store.face("biz-udp-gothic");
    hb_font_t* font = out.face->hb_font();
    const double k = kSize / out.face->units_per_em();
    // Kana and kanji in code point order, each row different.
    char32_t cp = 0x3041;
    for (std::size_t r = 0; r < kRows; ++r) {
      std::u32string text;
      while (text.size() < kPerRow) {
        hb_codepoint_t g = 0;
        if (hb_font_get_nominal_glyph(font, cp, &g)) text += cp;
        cp = cp == 0x30FA ? 0x4E00 : cp + 1;
      }
      hb_buffer_t* buf = hb_buffer_create();
      hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()), 0,
                          static_cast<int>(text.size()));
      hb_buffer_guess_segment_properties(buf);
      hb_shape(font, buf, nullptr, 0);
      unsigned n = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      std::vector<Glyph> row;
      for (unsigned i = 0; i < n; ++i)
        row.push_back({info[i].codepoint, pos[i].x_advance * k, pos[i].x_offset * k, -pos[i].y_offset * k});
      hb_buffer_destroy(buf);
      out.rows.push_back(std::move(row));
    }
    return out;
  }();
  return p;
}

void paint(Canvas& c, const Page& p) {
  c.fill_color({0.95, 0.95, 0.9});
  c.rect(30, 30, kWidth - 60, kHeight - 60, 12, 12);
  c.fill();
  c.stroke_color({0.2, 0.2, 0.4});
  c.line_width(1.5);
  c.rect(30, 30, kWidth - 60, kHeight - 60, 12, 12);
  c.stroke();
  const double dash[] = {4, 2};
  c.dash(dash);
  c.rect(40, 70, kWidth - 80, 0);
  c.stroke();
  c.dash({});
  render_png::LinearGradient g{.x1 = 40, .x2 = kWidth - 40, .stops = {{0, 0.2, 0.4, 0.8, 1}, {1, 0.9, 0.9, 1, 1}}};
  c.fill_gradient(document::tree::rounded_rect_cmds(40, 40, kWidth - 80, 24, 4, 4), g);
  c.save();
  c.rect(40, 80, kWidth - 80, kHeight - 120, 8, 8);
  c.clip();
  for (std::size_t r = 0; r < p.rows.size(); ++r) {
    render_png::TextRun run;
    run.face = p.face;
    run.size = kSize;
    run.x = 50;
    run.y = 100 + r * 17.5;
    run.glyphs = p.rows[r];
    c.show_text(run);
  }
  c.restore();
  for (int i = 0; i < 8; ++i) {
    c.fill_color({0.1f * i, 0.5f, 1 - 0.1f * i});
    c.opacity(0.6, 1);
    c.rect(50 + i * 62, kHeight - 90, 50, 30, 6, 6);
    c.fill();
  }
}

// The whole page to PNG bytes; cold with resources of its own, warm with a render's.
void WholePage(benchmark::State& state) {
  const Page& p = page();
  if (p.face == nullptr) return state.SkipWithError("packs/fonts has no biz-ud pack: run scripts/setup");
  const double scale = static_cast<double>(state.range(0));
  const bool warm = state.range(1) != 0;
  std::optional<Resources> shared;
  if (warm) shared.emplace();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::optional<Resources> own;
    Resources& resources = warm ? *shared : own.emplace();
    auto canvas = Canvas::create(resources, kWidth, kHeight, scale);
    paint(*canvas, p);
    auto png = canvas->encode();
    bytes = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(warm ? "warm" : "cold");
  state.counters["png_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(WholePage)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// Drawing alone, outlines cached.
void Draw(benchmark::State& state) {
  const Page& p = page();
  if (p.face == nullptr) return state.SkipWithError("packs/fonts has no biz-ud pack: run scripts/setup");
  Resources resources;
  for (auto _ : state) {
    auto canvas = Canvas::create(resources, kWidth, kHeight, static_cast<double>(state.range(0)));
    paint(*canvas, p);
    benchmark::DoNotOptimize(canvas);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Draw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Encoding alone, of the same drawn page.
void Encode(benchmark::State& state) {
  const Page& p = page();
  if (p.face == nullptr) return state.SkipWithError("packs/fonts has no biz-ud pack: run scripts/setup");
  Resources resources;
  auto canvas = Canvas::create(resources, kWidth, kHeight, static_cast<double>(state.range(0)));
  paint(*canvas, p);
  for (auto _ : state) benchmark::DoNotOptimize(canvas->encode());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Encode)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
