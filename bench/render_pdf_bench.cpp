// Writing PDF pages of Japanese text in BIZ UD Gothic: a face subset to about 2,000 glyphs
// and pages of 10 pt rows, at 10 and at 100 pages so the growth shows. The parts measured
// on their own are hb-subset of the same glyph set and Flate of the same content streams;
// the whole document is measured with compact (renumbered) and with retained glyph ids,
// with the file size as a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>

#include <hb-subset.h>
#include <hb.h>

#include "support/command.h"
#include "tavorin/pdf/writer.h"
#include "tavorin/render_pdf/document.h"

namespace {

using namespace tavorin;
using render_pdf::Glyph;

constexpr const char* kFace = "/usr/share/fonts/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf";
// Caps the characters gathered, not the glyphs. The glyph ids come from shaping, so their number
// can differ from this one.
constexpr std::size_t kDistinctGlyphs = 2000;
constexpr std::size_t kCharsPerRow = 48;
// At 48 characters a row a page holds 2,880, more than the distinct characters there are, so every
// page shows the whole set and the embedded subset stays the same from 10 pages to 100.
constexpr std::size_t kRowsPerPage = 60;
constexpr double kSize = 10;

struct Row {
  std::string text;
  std::vector<Glyph> glyphs;
};

// Built once and shared by the benchmarks here. `face` must outlive the HarfBuzz blobs that point
// into it, and `glyph_ids` is ascending without duplicates.
struct Corpus {
  std::string face;
  std::vector<Row> rows;  // rows cycle through the distinct characters
  std::vector<std::uint32_t> glyph_ids;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    out.face = testing::read_file(kFace);
    // READONLY makes the blob borrow the bytes of `out.face`, so the string must stay unchanged
    // until the blob is destroyed below.
    hb_blob_t* blob = hb_blob_create(out.face.data(), static_cast<unsigned>(out.face.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // Kana and then kanji in code point order: distinct characters with glyphs.
    std::vector<char32_t> chars;
    // The nominal glyph lookup skips code points the face doesn't map; the kanji loop then fills
    // what is left of the limit.
    for (char32_t cp = 0x3041; cp <= 0x30FA && chars.size() < kDistinctGlyphs; ++cp) {
      hb_codepoint_t g = 0;
      if (hb_font_get_nominal_glyph(font, cp, &g)) chars.push_back(cp);
    }
    for (char32_t cp = 0x4E00; cp <= 0x9FFF && chars.size() < kDistinctGlyphs; ++cp) {
      hb_codepoint_t g = 0;
      if (hb_font_get_nominal_glyph(font, cp, &g)) chars.push_back(cp);
    }
    // Handles three-byte UTF-8 only, which covers both ranges above: U+3042 becomes E3 81 82.
    auto utf8 = [](char32_t cp) {
      std::string s;
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
      return s;
    };
    unsigned upem = hb_face_get_upem(face);
    std::size_t next = 0;
    std::set<std::uint32_t> ids;
    while (next < chars.size()) {
      Row row;
      // The modulo fills up the last row from the start of the list. With 2,000 characters there
      // are 42 rows, and the last takes 32 remaining characters and the first 16 again.
      for (std::size_t i = 0; i < kCharsPerRow; ++i) row.text += utf8(chars[next++ % chars.size()]);
      hb_buffer_t* buf = hb_buffer_create();
      hb_buffer_add_utf8(buf, row.text.data(), static_cast<int>(row.text.size()), 0, static_cast<int>(row.text.size()));
      hb_buffer_guess_segment_properties(buf);
      hb_shape(font, buf, nullptr, 0);
      unsigned n = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      for (unsigned i = 0; i < n; ++i) {
        // The font keeps its default scale, so positions are in font units and `kSize / upem`
        // turns them into points: at 2048 units per em an advance of 1024 becomes 5 pt. HarfBuzz's
        // y grows upwards, hence the minus sign. The cluster is a byte offset into `row.text`.
        row.glyphs.push_back({.id = info[i].codepoint,
                              .cluster = info[i].cluster,
                              .advance = pos[i].x_advance * kSize / upem,
                              .x_offset = pos[i].x_offset * kSize / upem,
                              .y_offset = -pos[i].y_offset * kSize / upem});
        ids.insert(info[i].codepoint);
      }
      hb_buffer_destroy(buf);
      out.rows.push_back(std::move(row));
    }
    // The set yields its ids sorted, which the binary search in `Flate` relies on.
    out.glyph_ids.assign(ids.begin(), ids.end());
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
  }();
  return c;
}

// Starts a new document on each call, so nothing carries over between iterations. A failed finish
// gives an empty string, which shows as a `bytes` counter of 0.
std::string document(std::size_t pages, bool retain_gids) {
  const Corpus& c = corpus();
  auto doc = render_pdf::Document::create(595.276, 841.89, {.retain_gids = retain_gids});
  auto font = doc->add_font(c.face);
  std::size_t row = 0;
  for (std::size_t p = 0; p < pages; ++p) {
    render_pdf::Page& page = doc->add_page();
    for (std::size_t r = 0; r < kRowsPerPage; ++r) {
      // `row` runs on across pages, so pages differ: with 42 rows, the second page begins at row
      // 60 % 42 = 18.
      const Row& source = c.rows[row++ % c.rows.size()];
      render_pdf::TextRun run;
      run.font = *font;
      run.size = kSize;
      run.x = 56;
      // Baselines are 12 pt apart, from 56 down to 56 + 12 * 59 = 764, inside the page height of
      // 841.89.
      run.y = 56 + 12.0 * static_cast<double>(r);
      run.text = source.text;
      run.glyphs = source.glyphs;
      (void)page.show_text(run);
    }
  }
  auto pdf = doc->finish();
  return pdf ? std::move(*pdf) : std::string();
}

void Document(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  const bool retain = state.range(1) != 0;
  // Builds the corpus before timing starts; otherwise the first iteration would pay for reading
  // and shaping.
  corpus();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string pdf = document(pages, retain);
    bytes = pdf.size();
    benchmark::DoNotOptimize(pdf);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["glyphs"] = static_cast<double>(corpus().glyph_ids.size());
}
// Retained ids are run at 100 pages only, next to the compact run of the same length.
BENCHMARK(Document)->ArgNames({"pages", "retain_gids"})->Args({10, 0})->Args({100, 0})->Args({100, 1})
    ->Unit(benchmark::kMillisecond);

// hb-subset of the face to every glyph the pages show, with the renderer's flags.
hb_face_t* subset_face(hb_face_t* face, bool retain) {
  const Corpus& c = corpus();
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  // This set and `drop` below belong to `input` and go with it, so neither is destroyed here.
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  for (std::uint32_t g : c.glyph_ids) hb_set_add(glyphs, g);
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  // The pages address glyphs by id after shaping, so the layout tables and the character map
  // aren't needed to draw them.
  for (hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                     HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'), HB_TAG('c', 'm', 'a', 'p'),
                     HB_TAG('p', 'o', 's', 't')})
    hb_set_add(drop, t);
  // Retaining keeps each glyph at its old number, with the unused numbers left as empty slots; the
  // default closes the gaps.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING | (retain ? HB_SUBSET_FLAGS_RETAIN_GIDS : HB_SUBSET_FLAGS_DEFAULT));
  hb_face_t* subset = hb_subset_or_fail(face, input);
  hb_subset_input_destroy(input);
  // The caller owns the returned face and must destroy it.
  return subset;
}

// Holds one reference to the blob and one to the face, released in the destructor; a copy would
// release them twice. The font bytes stay with the static corpus.
struct Face {
  hb_blob_t* blob;
  hb_face_t* face;
  Face() {
    const Corpus& c = corpus();
    blob = hb_blob_create(c.face.data(), static_cast<unsigned>(c.face.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face = hb_face_create(blob, 0);
  }
  ~Face() {
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
};

void Subset(benchmark::State& state) {
  Face f;
  const bool retain = state.range(0) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    hb_face_t* subset = subset_face(f.face, retain);
    // The subset face is a set of tables until this call assembles them into a font file, so it
    // belongs inside the timed loop.
    hb_blob_t* out = hb_face_reference_blob(subset);
    bytes = hb_blob_get_length(out);
    benchmark::DoNotOptimize(bytes);
    hb_blob_destroy(out);
    hb_face_destroy(subset);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(Subset)->ArgName("retain_gids")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Flate of the subset font program, which Flate shrinks far less than content.
void FlateFontProgram(benchmark::State& state) {
  Face f;
  hb_face_t* subset = subset_face(f.face, state.range(0) != 0);
  hb_blob_t* out = hb_face_reference_blob(subset);
  unsigned n = 0;
  // `d` points into `out`, so the blob is released only after the loop.
  const char* d = hb_blob_get_data(out, &n);
  std::size_t flated = 0;
  for (auto _ : state) {
    flated = pdf::flate({d, n}, pdf::kFontFlateLevel)->size();
    benchmark::DoNotOptimize(flated);
  }
  state.counters["bytes_in"] = static_cast<double>(n);
  state.counters["bytes_out"] = static_cast<double>(flated);
  hb_blob_destroy(out);
  hb_face_destroy(subset);
}
BENCHMARK(FlateFontProgram)->ArgName("retain_gids")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Flate of the content streams of `pages` pages, as the renderer writes them.
void Flate(benchmark::State& state) {
  const Corpus& c = corpus();
  const auto pages = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> streams;
  std::size_t row = 0;
  for (std::size_t p = 0; p < pages; ++p) {
    // Rows of one style share a text object, each setting its own text matrix.
    pdf::Writer w;
    w.op("q").integer(0).integer(0).integer(0).op("rg").op("BT").name("F0").integer(10).op("Tf");
    for (std::size_t r = 0; r < kRowsPerPage; ++r) {
      const Row& source = c.rows[row++ % c.rows.size()];
      // The fourth number, -1, flips the vertical axis; the last two place the row at the same x
      // and baseline as `document` does.
      w.integer(1).integer(0).integer(0).integer(-1).integer(56).real(56 + 12.0 * static_cast<double>(r)).op("Tm");
      // Compact CIDs as two-byte literal strings, escaped, as the renderer writes them.
      w.begin_array().raw("(");
      for (const Glyph& g : source.glyphs) {
        // The CID is the glyph's rank in the sorted ids plus one, so 0 is never used: with ids 5,
        // 9 and 30, glyph 9 gets CID 2. About 2,000 ids fit easily in 16 bits.
        auto cid = static_cast<std::uint16_t>(
            std::lower_bound(c.glyph_ids.begin(), c.glyph_ids.end(), g.id) - c.glyph_ids.begin() + 1);
        // High byte first: CID 269 is 0x010D, so its second byte is a carriage return and is
        // written as an escape.
        for (char b : {static_cast<char>(cid >> 8), static_cast<char>(cid & 0xFF)}) {
          // A PDF reader takes a bare carriage return in a literal string as a line feed, which
          // would change the CID.
          if (b == '\r' || b == '\n') {
            w.raw(b == '\r' ? "\\r" : "\\n");
            continue;
          }
          // An unbalanced parenthesis would end the string early or run it on, and a backslash
          // would start an escape.
          if (b == '(' || b == ')' || b == '\\') w.raw("\\");
          w.raw(std::string_view(&b, 1));
        }
      }
      w.raw(")").end_array().op("TJ");
    }
    w.op("ET").op("Q");
    streams.push_back(w.take());
  }
  std::size_t in = 0, out = 0;
  for (auto _ : state) {
    in = out = 0;
    for (const std::string& s : streams) {
      // Each page is compressed on its own, so no match reaches back into an earlier page although
      // the rows repeat.
      auto z = pdf::flate(s, pdf::kContentFlateLevel);
      in += s.size();
      out += z->size();
    }
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes_in"] = static_cast<double>(in);
  state.counters["bytes_out"] = static_cast<double>(out);
}
BENCHMARK(Flate)->ArgName("pages")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
