// QR codes: the symbols decode (zbarimg reads them back from the drawn modules), the
// version and level chosen, and the item's box, quiet zone, paint and refusals.
#include "engine/qr.h"

#include <gtest/gtest.h>
#include <qrencode.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "support.h"
#include "support/command.h"

namespace tavorin::layout::testing {
namespace {

using core::model::EcLevel;
using engine::qr::encode;

struct Bounds {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  std::size_t codes = 0;
};

// The black module rectangles among the items, in points.
std::vector<boxes::Rect> module_rects_of(const std::vector<tree::LayoutItem>& items) {
  std::vector<boxes::Rect> out;
  std::vector<tree::ModuleRect> rects;
  for (const auto& item : items) {
    const auto* g = item.as<tree::ModuleGrid>();
    if (!g || g->color != tree::Rgb{}) continue;
    tree::module_rects(*g, rects);
    for (const auto& r : rects)
      out.push_back({g->x + r.column * g->module, g->y + r.row * g->module, r.columns * g->module, r.rows * g->module});
  }
  return out;
}

// The extent of the black module rectangles among the items, and how many codes they are.
Bounds modules_of(const std::vector<tree::LayoutItem>& items) {
  Bounds b;
  for (const auto& r : module_rects_of(items)) {
    b.x0 = std::min(b.x0, r.x), b.y0 = std::min(b.y0, r.y);
    b.x1 = std::max(b.x1, r.x + r.w), b.y1 = std::max(b.y1, r.y + r.h);
  }
  for (const auto& item : items) b.codes += item.as<tree::ModuleGrid>() != nullptr;
  return b;
}

// The drawn black rectangles as a grey image at `scale` pixels per point, white
// elsewhere, then read back by zbarimg: its text, or its complaint.
std::string decode(const std::vector<tree::LayoutItem>& items, double scale = 4) {
  const Bounds b = modules_of(items);
  if (b.codes == 0) return "(no modules)";
  const double margin = 16;  // points of white around the symbol beyond its quiet zone
  const int w = static_cast<int>(std::ceil((b.x1 - b.x0 + 2 * margin) * scale));
  const int h = static_cast<int>(std::ceil((b.y1 - b.y0 + 2 * margin) * scale));
  std::string pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), '\xff');
  for (const auto& r : module_rects_of(items)) {
    const auto px = [&](double v, double origin) {
      return static_cast<int>(std::lround((v - origin + margin) * scale));
    };
    for (int y = px(r.y, b.y0); y < px(r.y + r.h, b.y0); ++y)
      for (int x = px(r.x, b.x0); x < px(r.x + r.w, b.x0); ++x)
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = 0;
  }
  static int serial = 0;
  const auto path = std::filesystem::temp_directory_path() /
                    ("tavorin-qr-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".pgm");
  tavorin::testing::write_file(path, "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n" + pixels);
  // Its complaints about the missing system bus go nowhere; the text comes on stdout.
  auto r =
      tavorin::testing::run("{ zbarimg -q --raw " + tavorin::testing::shell_quote(path.string()) + " 2>/dev/null; }");
  std::filesystem::remove(path);
  if (r.status != 0) return "(zbarimg status " + std::to_string(r.status) + ") " + r.output;
  if (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
  return r.output;
}

// A symbol drawn with its top-left module at (0, 0), 1 point per module.
std::vector<tree::LayoutItem> drawn(const engine::qr::Symbol& s) {
  std::vector<tree::LayoutItem> items;
  items.emplace_back(engine::module_grid(s, 1, 0, 0));
  return items;
}

TEST(QrSymbol, DecodesToItsText) {
  std::string long_mix;
  while (long_mix.size() < 1000) long_mix += "請求書 INV-2024-0001 ";
  long_mix.resize(1000);  // then cut back to a whole character
  while ((static_cast<unsigned char>(long_mix.back()) & 0xc0) == 0x80) long_mix.pop_back();
  if (static_cast<unsigned char>(long_mix.back()) >= 0xc0) long_mix.pop_back();
  const struct {
    std::string text;
    EcLevel level;
  } cases[] = {
      {"HELLO WORLD 42", EcLevel::Medium},
      {"https://example.com/invoice?id=12345", EcLevel::Low},
      {"00001234567890123456789", EcLevel::Quartile},
      {"Grüße aus Köln, café crème", EcLevel::Medium},
      {"請求書番号：ＩＮＶ－２０２４　ご請求金額 ¥12,345", EcLevel::High},
      {"振込先 みずほ銀行 ABC-123 0123456789", EcLevel::Medium},
      {long_mix, EcLevel::High},
      {std::string(1024, 'x'), EcLevel::High},
  };
  for (const auto& c : cases) {
    const auto s = encode(c.text, c.level);
    ASSERT_TRUE(s) << c.text;
    EXPECT_EQ(s->size, 17 + 4 * s->version) << c.text;
    EXPECT_GE(s->level, c.level) << c.text;
    EXPECT_EQ(decode(drawn(*s)), c.text);
  }
}

TEST(QrSymbol, SmallestVersionThenTheHighestLevelItHolds) {
  // Version 1 holds 20 alphanumeric characters at medium, not at quartile; version 2
  // holds them at high. Numeric and alphanumeric runs inside a longer text keep it small.
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const struct {
    std::string text;
    EcLevel asked;
    int version;
    EcLevel level;
  } cases[] = {
      {twenty, EcLevel::Low, 1, EcLevel::Medium},
      {twenty, EcLevel::Medium, 1, EcLevel::Medium},
      {twenty, EcLevel::Quartile, 2, EcLevel::High},
      {"1", EcLevel::Low, 1, EcLevel::High},
      {std::string(41, '7'), EcLevel::Low, 1, EcLevel::Low},  // numeric: 41 fit version 1 at low
      {std::string(42, '7'), EcLevel::Low, 2, EcLevel::Quartile},
      {std::string(17, 'a'), EcLevel::Low, 1, EcLevel::Low},              // bytes: 17 at low
      {"no. " + std::string(40, '9'), EcLevel::Low, 2, EcLevel::Medium},  // as bytes: version 3
  };
  for (const auto& c : cases) {
    const auto s = encode(c.text, c.asked);
    ASSERT_TRUE(s) << c.text;
    EXPECT_EQ(s->version, c.version) << c.text;
    EXPECT_EQ(s->level, c.level) << c.text;
  }
  EXPECT_FALSE(encode("", EcLevel::Low));
  EXPECT_FALSE(encode(std::string(1025, 'x'), EcLevel::Low));
}

TEST(QrSymbol, DarkModulesAreRectanglesOfRunsCoveringEachOnce) {
  const auto s = encode("HELLO", EcLevel::Medium);
  ASSERT_TRUE(s);
  const tree::ModuleGrid grid = engine::module_grid(*s, 2, 10, 20);
  EXPECT_EQ(grid.size, 21u);
  EXPECT_EQ(grid.bits.size(), (21u * 21u + 7) / 8);
  std::vector<tree::ModuleRect> rects;
  tree::module_rects(grid, rects);
  // Every dark module lies in exactly one rectangle, every light one in none, and each
  // row of a rectangle is a whole run of its row.
  std::vector<int> covered(21 * 21, 0);
  for (const auto& r : rects) {
    ASSERT_LE(r.column + r.columns, 21u);
    ASSERT_LE(r.row + r.rows, 21u);
    for (std::uint32_t y = r.row; y < r.row + r.rows; ++y) {
      EXPECT_FALSE(r.column > 0 && s->dark(static_cast<int>(y), static_cast<int>(r.column) - 1));
      EXPECT_FALSE(r.column + r.columns < 21 && s->dark(static_cast<int>(y), static_cast<int>(r.column + r.columns)));
      for (std::uint32_t x = r.column; x < r.column + r.columns; ++x) ++covered[y * 21 + x];
    }
  }
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 21; ++c) {
      EXPECT_EQ(grid.dark(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)), s->dark(r, c));
      EXPECT_EQ(covered[static_cast<std::size_t>(r * 21 + c)], s->dark(r, c) ? 1 : 0) << r << "," << c;
    }
  // The finder pattern's top and bottom edges are runs of seven that end a rectangle of
  // one row each; its sides, a column of one module down five rows, stack into one.
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects.front(), (tree::ModuleRect{0, 0, 7, 1}));
  EXPECT_NE(std::find(rects.begin(), rects.end(), tree::ModuleRect{0, 1, 1, 5}), rects.end());
  EXPECT_LT(rects.size(), 21u * 21u / 4);
}

// A symbol's version and level as encoding every try in full chooses them, for texts of
// every length that small symbols hold: numeric, alphanumeric, bytes with and without
// the UTF-8 header, and runs of each within one text.
TEST(QrSymbol, OneEncodingChoosesAsTrialEncodings) {
  const std::string units[] = {"7", "K", "k", "é", "AB12cd"};
  for (const std::string& unit : units) {
    std::string text;
    while (text.size() < 300) {
      text += unit;
      for (const EcLevel level : {EcLevel::Low, EcLevel::Quartile}) {
        const auto one = encode(text, level), trial = engine::qr::encode_by_trial(text, level);
        ASSERT_TRUE(one && trial) << text;
        ASSERT_EQ(one->version, trial->version) << text;
        ASSERT_EQ(one->level, trial->level) << text;
        ASSERT_EQ(one->modules, trial->modules) << text;
      }
    }
  }
}

// The capacity behind each version and level: the longest text of bytes that the library
// fits into a version at a level is the longest `encode` puts into that version or a
// smaller one.
TEST(QrSymbol, EachVersionHoldsWhatTheLibraryFitsIntoIt) {
  const std::pair<EcLevel, QRecLevel> levels[] = {{EcLevel::Low, QR_ECLEVEL_L},
                                                  {EcLevel::Medium, QR_ECLEVEL_M},
                                                  {EcLevel::Quartile, QR_ECLEVEL_Q},
                                                  {EcLevel::High, QR_ECLEVEL_H}};
  const std::size_t cap = engine::qr::kMaxQrBytes;
  for (int version = 1; version <= 40; ++version) {
    for (const auto& [level, library] : levels) {
      const auto fits = [&](std::size_t n) {
        const std::string text(n, 'k');
        QRcode* code = QRcode_encodeString8bit(text.c_str(), version, library);
        const bool in = code && code->version == version;
        QRcode_free(code);
        return in;
      };
      std::size_t lo = 0, hi = cap + 1;  // fits(lo); hi fits or does not
      if (fits(hi)) continue;
      while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
      }
      const auto version_of = [&](std::size_t n) { return encode(std::string(n, 'k'), level)->version; };
      if (lo > 0) {
        EXPECT_LE(version_of(lo), version) << version << "/" << static_cast<int>(level);
      }
      if (lo < cap) {
        EXPECT_GT(version_of(lo + 1), version) << version << "/" << static_cast<int>(level);
      }
    }
  }
}

// A QR item in a flow page without margins, where the page's coordinates are the box's.
LayoutResult qr_page(std::string_view item, std::string_view params_json = "{}") {
  return lay(flow_page(400, 400, "[" + std::string(item) + "]"), params(params_json));
}

TEST(QrItem, SquareCentredInTheContentBoxWithItsQuietZone) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const struct {
    std::string item;
    double x, y, side;  // the square holding symbol and quiet zone
    int modules;
    std::vector<std::string> codes;
  } cases[] = {
      {"{type: qr_code, text: HELLO, box: {w: 200, h: 100}}", 50, 0, 100, 21, {}},
      {"{type: qr_code, text: HELLO, box: {w: 100, h: 200}}", 0, 50, 100, 21, {}},
      {"{type: qr_code, text: HELLO, box: {x: 5, w: 60, h: 50, padding: {left: 10, top: 4}}}", 17, 4, 46, 21, {}},
      {"{type: qr_code, text: " + twenty + ", box: {w: 29, h: 29}}", 0, 0, 29, 21, {}},
      {"{type: qr_code, text: " + twenty + ", box: {w: 28, h: 28}}",
       0,
       0,
       28,
       21,
       {"qr_module_too_small@sections.body.items[0]"}},
      {"{type: qr_code, text: " + twenty + ", errorCorrection: high, box: {w: 33, h: 33}}", 0, 0, 33, 25, {}},
      {"{type: qr_code, text: " + twenty + ", errorCorrection: low, box: {w: 29, h: 29}}", 0, 0, 29, 21, {}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = qr_page(c.item);
    EXPECT_EQ(codes(r.diagnostics), c.codes) << c.item;
    ASSERT_EQ(r.boxes.pages.at(0).size(), 1u) << c.item;
    const Bounds b = modules_of(r.document.pages[0].items);
    const double m = c.side / (c.modules + 8);
    EXPECT_NEAR(b.x0, c.x + 4 * m, 1e-9) << c.item;
    EXPECT_NEAR(b.y0, c.y + 4 * m, 1e-9) << c.item;
    EXPECT_NEAR(b.x1, c.x + (4 + c.modules) * m, 1e-9) << c.item;
    EXPECT_NEAR(b.y1, c.y + (4 + c.modules) * m, 1e-9) << c.item;
  }
  const LayoutResult small = qr_page("{type: qr_code, text: " + twenty + ", box: {w: 28, h: 28}}");
  EXPECT_EQ(only(small.diagnostics, "qr_module_too_small").message,
            "qr modules are 0.9655pt (< 1pt); the printed code may not scan");
  EXPECT_EQ(decode(small.document.pages[0].items), twenty);
}

TEST(QrItem, SkippedWithoutSizeOrContent) {
  const std::string at = "@sections.body.items[0]";
  std::string wide;
  for (int i = 0; i < 342; ++i) wide += "漢";
  const struct {
    std::string item;
    std::string code;
    std::string message;
  } cases[] = {
      {"{type: qr_code, text: A, box: {w: 50}}", "qr_missing_size",
       "qr_code items need a positive box.w and box.h; item skipped"},
      {"{type: qr_code, text: A}", "qr_missing_size", ""},
      {"{type: qr_code, text: A, box: {w: 50, h: 20, padding: 10}}", "qr_missing_size", ""},
      {"{type: qr_code, box: {w: 50, h: 50}}", "empty_qr_code_item", "qr_code has no content to encode"},
      {"{type: qr_code, text: '', box: {w: 50, h: 50}}", "empty_qr_code_item", ""},
      {"{type: qr_code, data: {key: blank}, box: {w: 50, h: 50}}", "empty_qr_code_item", ""},
      {"{type: qr_code, text: " + std::string(1025, 'x') + ", box: {w: 50, h: 50}}", "qr_content_too_long",
       "qr_code content is 1025 bytes (over the 1024 cap); item skipped"},
      {"{type: qr_code, text: " + wide + ", box: {w: 50, h: 50}}", "qr_content_too_long",
       "qr_code content is 1026 bytes (over the 1024 cap); item skipped"},
  };
  for (const auto& c : cases) {
    const LayoutResult r = qr_page(c.item, R"({"blank": ""})");
    EXPECT_EQ(codes(r.diagnostics), std::vector<std::string>{c.code + at}) << c.item;
    if (!c.message.empty()) {
      EXPECT_EQ(only(r.diagnostics, c.code).message, c.message);
    }
    EXPECT_TRUE(r.boxes.pages.at(0).empty()) << c.item;
    EXPECT_TRUE(r.document.pages.at(0).items.empty()) << c.item;
  }
  const LayoutResult full = qr_page("{type: qr_code, text: " + std::string(1024, 'x') + ", box: {w: 400, h: 400}}");
  EXPECT_TRUE(full.diagnostics.empty());
  EXPECT_EQ(decode(full.document.pages[0].items), std::string(1024, 'x'));
}

TEST(QrItem, BoundContentOverItsBackground) {
  const LayoutResult r = qr_page(
      "{type: qr_code, id: pay, data: {key: invoice.ref}, box: {x: 10, w: 120, h: 120, margin: {top: 6}},"
      " style: {backgroundColor: '#ffee00'}}",
      R"({"invoice": {"ref": "請求書 No.2024-0815 合計 ¥98,000"}})");
  EXPECT_TRUE(r.diagnostics.empty());
  const auto& items = r.document.pages.at(0).items;
  ASSERT_FALSE(items.empty());
  // The background covers the whole border box, quiet zone included, under the modules.
  const auto* paint = items.front().as<tree::RectShape>();
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->x, 10);
  EXPECT_EQ(paint->y, 6);
  EXPECT_EQ(paint->w, 120);
  EXPECT_EQ(paint->h, 120);
  EXPECT_EQ(paint->fill, (tree::Rgb{1, 0xee / 255.0f, 0}));
  EXPECT_EQ(decode(items), "請求書 No.2024-0815 合計 ¥98,000");
  ASSERT_EQ(r.boxes.pages[0].size(), 1u);
  EXPECT_EQ(r.boxes.name(r.boxes.pages[0][0]), "pay");
  EXPECT_EQ(r.boxes.pages[0][0].outer, (boxes::Rect{10, 6, 120, 120}));
}

// The example invoice: its header's code reads the invoice number, its body starts below
// the header and its footer's page number sits in the bottom margin.
TEST(ExampleInvoice, HeaderCodeAndFooterPageNumber) {
  const std::string dir = std::string(TAVORIN_SOURCE_DIR) + "/examples/invoice/";
  const LayoutResult r =
      lay(tavorin::testing::read_file(dir + "template.yml"), params(tavorin::testing::read_file(dir + "params.json")));
  ASSERT_EQ(r.document.pages.size(), 1u);
  const double top = 20 * 72 / 25.4;
  const auto& boxes = r.boxes.pages[0];
  const boxes::PlacedBox* qr = nullptr;
  const boxes::PlacedBox* page_number = nullptr;
  for (const auto& b : boxes) {
    const auto path = r.boxes.path(b);
    if (path == "sections.header.items[2]") qr = &b;
    if (path == "sections.footer.items[0]") page_number = &b;
    if (path.starts_with("sections.body")) {
      EXPECT_GE(b.outer.y, top + 80) << path;
    }
  }
  ASSERT_TRUE(qr && page_number);
  EXPECT_EQ(qr->outer.y, top);
  EXPECT_NEAR(page_number->outer.y, 841.89 - top + 12, 1e-9);

  std::vector<tree::LayoutItem> symbol;
  std::vector<std::string> texts;
  for (const auto& item : r.document.pages[0].items) {
    if (const auto* t = item.text())
      for (const auto& line : t->lines) texts.push_back(line.text);
    const auto* grid = item.as<tree::ModuleGrid>();
    const double side = grid ? grid->size * grid->module : 0;
    if (grid && grid->x >= qr->outer.x && grid->x + side <= qr->outer.x + qr->outer.w && grid->y >= qr->outer.y &&
        grid->y + side <= qr->outer.y + qr->outer.h)
      symbol.push_back(item);
  }
  EXPECT_EQ(decode(symbol), "2026-0042");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Page 1 of 1"), texts.end());
}

}  // namespace
}  // namespace tavorin::layout::testing
