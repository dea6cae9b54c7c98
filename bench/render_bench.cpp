// Rendering Japanese prose, a text item per paragraph in 10 pt BIZ UDGothic on A4: the
// render operation whole at 10 and 100 pages' worth of text, cold (the process-wide face
// cache cleared, so every face file is read and checked again) and warm, with the PDF's
// size and the pages laid out as counters; the same prose in vertical columns and
// vertical character grids; its parts on their own (laying out, shaping every line again
// as the renderers do, drawing the PDF); and preview pages per second at scale 1 and 2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "japanese_prose.h"
#include "tavorin/layout/engine/assemble.h"
#include "tavorin/pipeline/pipeline.h"
#include "tavorin/pipeline/stages.h"
#include "tavorin/render_pdf/render.h"
#include "tavorin/render_png/render.h"
#include "tavorin/text/font/face_cache.h"

namespace {

using namespace tavorin;

pipeline::Request request(std::size_t pages) {
  pipeline::Request r;
  r.template_text = bench::prose_template(pages);
  r.params = "{}";
  r.font_dirs = {TAVORIN_FONT_PACKS};
  return r;
}

void Render(benchmark::State& state) {
  const pipeline::Request r = request(static_cast<std::size_t>(state.range(0)));
  const bool cold = state.range(1) == 1;
  std::size_t bytes = 0, pages = 0;
  for (auto _ : state) {
    if (cold) {
      // A cold process has no faces of an earlier call to unmap: dropping them is not timed.
      state.PauseTiming();
      text::font::clear_face_cache();
      state.ResumeTiming();
    }
    auto out = pipeline::render(r);
    if (!out) {
      state.SkipWithError("the render failed");
      return;
    }
    bytes = out->pdf.size();
    pages = out->page_count;
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(Render)->ArgNames({"pages", "cold"})->Args({10, 0})->Args({100, 0})->Args({10, 1})->Args({100, 1})->Unit(benchmark::kMillisecond);

// Vertical writing drawn to PDF, at 10 and 100 pages' worth: the same prose set in
// columns (one vertical text item, its paragraphs on lines of their own, running from page
// to page) or in a vertical character grid of 20 × 20 cells (over as many sheets as the
// text needs), so that the cost of a column's runs and of a grid's cells shows per page.
pipeline::Request vertical_request(std::size_t pages, bool grid) {
  pipeline::Request r;
  // A page holds about 37 columns of 55 characters at 10 pt, a sheet 400 cells.
  const std::size_t per_page = grid ? 400 : 37 * 55;
  std::string text;
  std::size_t chars = 0;
  for (const std::string& p : bench::prose(pages * per_page * 3)) {
    if (chars >= pages * per_page * 9 / 10) break;
    chars += p.size() / 3 + 1;
    text += p + "\\n";
  }
  std::string yaml = "page: {size: A4, margin: 36}\nsections:\n  body:\n    type: flow\n    items:\n";
  if (grid)
    yaml += "      - {type: char_grid, writingMode: vertical_rl, grid: {charsPerLine: 20, lines: 20, cellSize: 24}, "
            "text: \"" + text + "\"}\n";
  else
    yaml += "      - {type: text, style: {fontSize: 10, writingMode: vertical_rl}, text: \"" + text + "\"}\n";
  r.template_text = yaml;
  r.params = "{}";
  r.font_dirs = {TAVORIN_FONT_PACKS};
  return r;
}

void RenderVertical(benchmark::State& state) {
  const pipeline::Request r = vertical_request(static_cast<std::size_t>(state.range(0)), state.range(1) == 1);
  std::size_t bytes = 0, pages = 0;
  for (auto _ : state) {
    auto out = pipeline::render(r);
    if (!out) {
      state.SkipWithError("the render failed");
      return;
    }
    bytes = out->pdf.size();
    pages = out->page_count;
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(RenderVertical)->ArgNames({"pages", "grid"})->Args({10, 0})->Args({100, 0})->Args({10, 1})->Args({100, 1})->Unit(benchmark::kMillisecond);

// The lay-out step alone.
void LayOut(benchmark::State& state) {
  const pipeline::Request r = request(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto laid = pipeline::lay_out(r, pipeline::kStepRender);
    benchmark::DoNotOptimize(laid);
  }
}
BENCHMARK(LayOut)->ArgNames({"pages"})->Arg(100)->Unit(benchmark::kMillisecond);

const pipeline::Laid& laid(std::size_t pages) {
  static const std::size_t made = pages;
  static const pipeline::Laid l = std::move(*pipeline::lay_out(request(made), pipeline::kStepRender));
  return l;
}

// The glyphs of every line run set again in a fresh context, as for a document built or
// changed outside layout.
void Reshape(benchmark::State& state) {
  const pipeline::Laid& l = laid(100);
  document::tree::LayoutDocument doc = l.document;
  for (auto _ : state) {
    layout::engine::assemble::set_glyphs(doc, l.fonts);
    benchmark::DoNotOptimize(doc.glyphs.data());
  }
  state.counters["glyphs"] = static_cast<double>(doc.glyphs.size());
}
BENCHMARK(Reshape)->Unit(benchmark::kMillisecond);

// The PDF renderer alone, from the document's glyphs: content streams, subsetting, Flate.
void DrawPdf(benchmark::State& state) {
  const pipeline::Laid& l = laid(100);
  for (auto _ : state) {
    auto pdf = render_pdf::render_pdf(l.document, l.fonts, l.assets);
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(DrawPdf)->Unit(benchmark::kMillisecond);

// Preview of the first ten pages; the rate is pages per second.
void Preview(benchmark::State& state) {
  const pipeline::Laid& l = laid(100);
  document::tree::LayoutDocument ten;
  ten.page_width = l.document.page_width, ten.page_height = l.document.page_height;
  ten.face_chains = l.document.face_chains;
  ten.lang = l.document.lang;
  ten.glyph_runs = l.document.glyph_runs;
  ten.glyphs = l.document.glyphs;
  ten.pages.assign(l.document.pages.begin(), l.document.pages.begin() + std::min<std::size_t>(10, l.document.pages.size()));
  const double scale = static_cast<double>(state.range(0));
  for (auto _ : state) {
    auto pngs = render_png::render_png(ten, l.fonts, l.assets, scale);
    benchmark::DoNotOptimize(pngs);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ten.pages.size()));
}
BENCHMARK(Preview)->ArgNames({"scale"})->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
