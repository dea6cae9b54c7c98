// The inherited text properties reach text through every kind of item that encloses it:
// rendered through the C interface, each text's colour read from the page's pixels and
// its size and face from the box poppler gives its word.
#include "tavorin.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/command.h"
#include "support/font_packs.h"
#include "support/host_result.h"
#include "support/raster.h"
#include "support/template_request.h"

namespace {

using tavorin::test::json_string;
using tavorin::test::render;
using tavorin::test::Result;
using tavorin::testing::run;
using tavorin::testing::shell_quote;
using tavorin::testing::TempDir;
using tavorin::testing::write_file;

// A word's box on its page, in points.
struct Word {
  int page = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Every "MARK" poppler finds in the PDF, page by page.
std::vector<Word> marks(const std::string& path) {
  const std::string html = run("pdftotext -bbox " + shell_quote(path) + " -").output;
  std::vector<Word> out;
  int page = 0;
  const std::regex token(R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">MARK</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (!m[1].matched) {
      ++page;
      continue;
    }
    out.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return out;
}

// The ink inside a word's box: pixels mostly red, and pixels dark in every channel.
struct Ink {
  int red = 0, black = 0;
};
Ink ink_of(const std::string& path, const Word& w) {
  constexpr double kDpi = 144;
  const auto raster = tavorin::testing::rasterise(path, kDpi, w.page);
  Ink ink;
  for (double y = w.y0; y <= w.y1; y += 0.25)
    for (double x = w.x0; x <= w.x1; x += 0.25) {
      const auto [r, g, b] = raster.at(x, y, kDpi);
      if (r > 180 && g < 90 && b < 90) ++ink.red;
      if (r < 90 && g < 90 && b < 90) ++ink.black;
    }
  return ink;
}

// The root style sets a colour, a size and a face; every text below sets none of them.
std::string document(const std::string& sections) {
  return R"yaml(page: {size: {w: 400, h: 300}, margin: 20}
defaults:
  style: {color: '#ff0000', fontSize: 20, fontFamily: Noto Sans Mono}
sections:
)yaml" + sections;
}

std::string flow_body(const std::string& items) { return "  body:\n    type: flow\n    items:\n" + items; }

TEST(CascadeHost, InheritedTextPropertiesReachTextThroughEveryEnclosingItem) {
  constexpr const char* kText = "      - {type: text, text: \"iiii MARK\", box: {w: 200}}\n";
  struct Case {
    std::string what;
    std::string sections;
  };
  const std::vector<Case> cases = {
      {"the body flow", flow_body(kText)},
      {"a flex container", flow_body(R"(      - type: container
        box: {type: flex, h: 40}
        items:
          - {type: text, text: "iiii MARK", box: {w: 200}}
)")},
      {"a row of a flex container", flow_body(R"(      - type: container
        box: {type: flex, direction: row}
        items:
          - {type: text, text: "iiii MARK"}
)")},
      {"a container measured in a row", flow_body(R"(      - type: container
        box: {type: flex, direction: row}
        items:
          - type: container
            items:
              - {type: text, text: "iiii MARK"}
)")},
      {"an absolute child of a container", flow_body(R"(      - type: container
        box: {h: 40}
        items:
          - {type: text, text: "iiii MARK", box: {x: 10, y: 5, w: 200}}
)")},
      {"a grid container", flow_body(R"(      - type: container
        box: {type: grid, columns: 2}
        items:
          - {type: text, text: "iiii MARK"}
)")},
      {"nested containers", flow_body(R"(      - type: container
        items:
          - type: container
            box: {type: grid, columns: [auto]}
            items:
              - {type: text, text: "iiii MARK"}
)")},
      {"a repeat cell", flow_body(R"(      - type: repeat
        data: {key: rows}
        grid: {columns: 2, rows: 2}
        cell:
          box: {w: 150, h: 60}
          items:
            - {type: text, text: "{v}"}
)")},
      {"a repeat flow element", flow_body(R"(      - type: repeat_flow
        data: {key: rows}
        item:
          items:
            - {type: text, text: "{v}"}
)")},
      {"a table cell", flow_body(R"(      - type: table
        data: {key: rows}
        cellPadding: 4
        columns:
          - {label: HEAD, data: {key: v}, width: 200}
)")},
      {"a container cell of a table", flow_body(R"(      - type: table
        data: {key: rows}
        cellPadding: 4
        columns:
          - label: HEAD
            width: 200
            cell:
              box: {padding: 4}
              items:
                - {type: text, text: "{v}"}
)")},
      {"a list entry", flow_body("      - {type: list, data: {key: rows}, text: \"{v}\", box: {w: 200}}\n")},
      {"the header band", "  header:\n    height: 60\n    items:\n" + std::string(kText) + flow_body("      - {type: text, text: body}\n")},
      {"a container in the footer band", "  footer:\n    height: 60\n    items:\n" + std::string(R"(      - type: container
        box: {type: flex, h: 40}
        items:
          - {type: text, text: "iiii MARK", box: {w: 200}}
)") + flow_body("      - {type: text, text: body}\n")},
      {"an absolute body", "  body:\n    type: absolute\n    items:\n      - {type: text, text: \"iiii MARK\", box: {x: 0, y: 0, w: 200}}\n"},
      {"a container in an absolute body", R"(  body:
    type: absolute
    items:
      - type: container
        box: {x: 0, y: 0, w: 300, h: 40}
        items:
          - {type: text, text: "iiii MARK", box: {w: 200}}
)"},
  };
  TempDir dir;
  std::optional<Word> reference;  // the body flow's word
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Result r;
    render(R"({"template":)" + json_string(document(c.sections)) + R"(,"params":"{\"rows\":[{\"v\":\"iiii MARK\"}]}"})", r);
    ASSERT_EQ(r.success(), 1u) << r.error();
    // No colour arrives unreadable and no face unknown.
    EXPECT_EQ(r.diagnostics(), R"({"items":[]})");
    const std::string path = (dir / fmt::format("cascade-{}.pdf", i)).string();
    write_file(path, r.pdf());
    // One line, as wide as it was measured: a face measured narrower than the one drawn
    // would have broken it.
    EXPECT_NE(run("pdftotext -raw " + shell_quote(path) + " -").output.find("iiii MARK\n"), std::string::npos);
    const std::vector<Word> words = marks(path);
    ASSERT_EQ(words.size(), 1u) << run("pdftotext -bbox " + shell_quote(path) + " -").output;
    const Word& w = words[0];
    // The size and the face: a monospaced word of four letters at 20 points, as wide and
    // as tall as the body flow's.
    if (!reference) reference = w;
    EXPECT_NEAR(w.x1 - w.x0, reference->x1 - reference->x0, 0.05);
    EXPECT_NEAR(w.y1 - w.y0, reference->y1 - reference->y0, 0.05);
    EXPECT_NEAR(w.x1 - w.x0, 4 * 0.6 * 20, 0.5);
    const Ink ink = ink_of(path, w);
    EXPECT_GT(ink.red, 40);
    EXPECT_EQ(ink.black, 0);
  }
}

}  // namespace
