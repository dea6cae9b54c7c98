// Rectangles, lines and images as atoms: sizes, strokes, fits, clips and links.
#include <gtest/gtest.h>

#include "support.h"

namespace tavorin::layout::testing {
namespace {

using tree::ClipShape;
using tree::ImageShape;
using tree::LineShape;

// A 10 pt rect after the items shows where the flow went on.
const std::string kAfter = "{type: rect, box: {w: 10, h: 10}}";

// Relies on the trailing rect being the last box of the first page. An anchored mark that resolves
// would add its box after it and be read instead.
double after_y(const LayoutResult& r) { return r.boxes.pages.at(0).back().outer.y; }

TEST(Atoms, RectanglesTakeTheirHeightAndMargins) {
  struct Case {
    std::string rect;
    std::size_t boxes;  // with the rect after it
    double after;
    std::vector<std::string> diags;
  };
  const std::string at = "@sections.body.items[0]";
  // A rect moves the flow by margins plus height, 5 + 30 + 7 = 42, but never backwards: -40 + 30 -
  // 40 = -50 counts as 0. A height of 0 is a size, while a missing one skips the rect and leaves a
  // single box. An out of range width is reported and then treated as missing, hence two
  // diagnostics.
  const std::vector<Case> cases = {
      {"{type: rect, box: {w: 50, h: 30}}", 2, 30, {}},
      {"{type: rect, box: {w: 50, h: 30, margin: {top: 5, bottom: 7}}}", 2, 42, {}},
      {"{type: rect, box: {w: 50, h: 30, margin: -40}}", 2, 0, {}},
      {"{type: rect, box: {w: 50, h: 0}}", 2, 0, {}},
      {"{type: rect, box: {w: 50}}", 1, 0, {"rect_missing_size" + at}},
      {"{type: rect, box: {w: 2000000, h: 30}}", 1, 0, {"length_out_of_range" + at, "rect_missing_size" + at}},
      {"{type: rect, box: {w: 50, h: 50%}}", 2, 150, {}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(flow_page(200, 300, "[" + c.rect + ", " + kAfter + "]"));
    EXPECT_EQ(r.boxes.pages.at(0).size(), c.boxes) << c.rect;
    EXPECT_EQ(after_y(r), c.after) << c.rect;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.rect;
    // Without a style a rect takes room but paints nothing.
    EXPECT_TRUE(r.document.pages[0].items.empty()) << c.rect;
  }
  const LayoutResult r = lay(flow_page(200, 300, "[{type: rect, id: r, box: {x: 20, w: 50, h: 30, margin: {left: 5, top: 4}, padding: 3}}]"));
  const auto& b = r.boxes.pages[0][0];
  // Margins move the box and leave its size alone: x is 20 + 5, y is 4. Padding then takes 3 pt
  // from each side inside it, so the content is 44 x 24.
  EXPECT_EQ(b.outer, (boxes::Rect{25, 4, 50, 30}));
  EXPECT_EQ(b.content, (boxes::Rect{28, 7, 44, 24}));
  EXPECT_EQ(r.boxes.name(b), "r");
}

TEST(Atoms, Lines) {
  struct Case {
    std::string line;
    std::vector<LineShape> drawn;
    double after;
    std::vector<std::string> diags;
  };
  // Starts from a default LineShape, so colour and opacity keep their defaults unless a case sets
  // them.
  auto shape = [](double x1, double y1, double x2, double y2, float w = 1, std::optional<tree::Dash> dash = {}) {
    LineShape l;
    l.x1 = x1, l.y1 = y1, l.x2 = x2, l.y2 = y2, l.width = w, l.dash = dash;
    return l;
  };
  LineShape translucent = shape(0, 0, 10, 0);
  translucent.opacity = 0.5f;
  translucent.color = tree::Rgb{1, 0, 0};
  const std::string at = "@sections.body.items[0]";
  // The flow goes on below the lower end, or stays at 0 when both ends lie above it. A width of 0
  // is kept, but one out of range becomes 1. Dashes are three times the width, 6 for 2, while dots
  // at width 0.1 still measure 0.25. A double line of 3 becomes two strokes of 1, one point either
  // side of the path, the one at +1 first.
  const std::vector<Case> cases = {
      {"{type: line, from: {x: 0, y: 10}, to: {x: 100, y: 40}}", {shape(0, 10, 100, 40)}, 40, {}},
      {"{type: line, from: {x: 0, y: -5}, to: {x: 100, y: -5}}", {shape(0, -5, 100, -5)}, 0, {}},
      {"{type: line, from: {x: 10%, y: 0}, to: {x: 50%, y: 0}}", {shape(20, 0, 100, 0)}, 0, {}},
      {"{type: line, from: {x: 0, y: 0}, to: {x: 10, y: 0}, style: {width: 2000}}", {shape(0, 0, 10, 0)}, 0,
       {"invalid_line_width" + at}},
      {"{type: line, from: {x: 0, y: 0}, to: {x: 10, y: 0}, style: {width: 0}}", {shape(0, 0, 10, 0, 0)}, 0, {}},
      {"{type: line, from: {x: 0, y: 0}, to: {x: 10, y: 0}, style: {width: 0.1, style: dotted}}",
       {shape(0, 0, 10, 0, 0.1f, tree::Dash{0.25f, 0.25f})}, 0, {}},
      {"{type: line, from: {x: 0, y: 0}, to: {x: 10, y: 0}, style: {width: 2, style: dashed}}",
       {shape(0, 0, 10, 0, 2, tree::Dash{6, 6})}, 0, {}},
      {"{type: line, from: {x: 0, y: 0}, to: {x: 30, y: 0}, style: {width: 3, style: double}}",
       {shape(0, 1, 30, 1), shape(0, -1, 30, -1)}, 0, {}},
      {"{type: line, from: {x: 0, y: 0}, to: {x: 10, y: 0}, style: {color: '#ff0000', opacity: 0.5}}", {translucent},
       0, {}},
      {"{type: line, from: {x: 0, y: 0}, to: {x: 10, y: 0}, style: {opacity: 3, color: blue}}", {shape(0, 0, 10, 0)},
       0, {"invalid_color" + at, "invalid_opacity" + at}},
      // An anchored line is checked at once and takes no room.
      {"{type: line, from: {x: 0, y: 0}, to: {item: nobody}, style: {width: -1}}", {}, 0,
       {"invalid_line_width" + at, "anchor_unknown_target" + at}},
  };
  for (const auto& c : cases) {
    const LayoutResult r = lay(flow_page(200, 300, "[" + c.line + ", " + kAfter + "]"));
    std::vector<LineShape> drawn;
    for (const auto& it : r.document.pages[0].items)
      if (const auto* l = it.as<LineShape>()) drawn.push_back(*l);
    // The whole shape is compared, so a wrong default colour, opacity or dash fails as well.
    EXPECT_EQ(drawn, c.drawn) << c.line;
    EXPECT_EQ(after_y(r), c.after) << c.line;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.line;
  }
  const LayoutResult r = lay(flow_page(200, 300, "[{type: line, from: {x: 0, y: 0}, to: {x: 1, y: 1}, style: {width: 1001}}]"));
  // 1000 is still allowed, so 1001 tests just past the limit.
  EXPECT_EQ(r.diagnostics.items()[0].message, "line width 1001 is not within 0..=1000pt; using 1");
  EXPECT_EQ(r.boxes.pages[0][0].outer, (boxes::Rect{0, 0, 1, 1}));
}

// The rasters hold no pixels: fitting needs only their sizes, and the drawn shape refers to the
// image by key. Keys carry their origin, `src:` for a named file and `dyn:` for an image taken
// from the data.
image::store::AssetStore store() {
  image::store::AssetStore s;
  s.insert({"src:wide.png", image::store::Raster{nullptr, 200, 100, image::store::RasterFormat::Png}});
  auto svg = std::make_shared<image::svg::SvgImage>();
  svg->width = 100, svg->height = 100;
  s.insert({"src:square.svg", image::store::Svg{svg}});
  s.insert({"dyn:photo", image::store::Raster{nullptr, 50, 50, image::store::RasterFormat::Jpeg}});
  return s;
}

TEST(Atoms, ImagesFitTheirContentBox) {
  struct Case {
    std::string image;
    ImageShape drawn;
    bool clipped;
  };
  // The box is 100 x 100. By default, as with contain, the 200 x 100 image is halved to 100 x 50
  // and centred at y = 25. Cover and none both leave it at 200 x 100 here, centred at x = (100 -
  // 200) / 2 = -50, and clip the overhang. The SVG is clipped although it fits exactly. White
  // space around a link is trimmed.
  const std::vector<Case> cases = {
      {"{src: wide.png}", {"src:wide.png", "", 0, 25, 100, 50, 1}, false},
      {"{src: wide.png, fit: contain}", {"src:wide.png", "", 0, 25, 100, 50, 1}, false},
      {"{src: wide.png, fit: cover}", {"src:wide.png", "", -50, 0, 200, 100, 1}, true},
      {"{src: wide.png, fit: stretch}", {"src:wide.png", "", 0, 0, 100, 100, 1}, false},
      {"{src: wide.png, fit: none}", {"src:wide.png", "", -50, 0, 200, 100, 1}, true},
      {"{src: square.svg}", {"src:square.svg", "", 0, 0, 100, 100, 1}, true},
      {"{data: {key: photo}, fit: none}", {"dyn:photo", "", 25, 25, 50, 50, 1}, false},
      {"{src: wide.png, style: {opacity: 0.5}}", {"src:wide.png", "", 0, 25, 100, 50, 0.5}, false},
      {"{src: wide.png, link: {url: '  https://example.org/a  '}}",
       {"src:wide.png", "https://example.org/a", 0, 25, 100, 50, 1}, false},
  };
  const auto assets = store();
  for (const auto& c : cases) {
    std::string item = c.image;
    // Inserts the type and box right after the opening brace, so each case lists only what
    // differs.
    item.insert(1, "type: image, box: {w: 100, h: 100}, ");
    const LayoutResult r = lay(flow_page(200, 300, "[" + item + "]"), {}, &assets);
    EXPECT_TRUE(r.diagnostics.empty()) << c.image << " " << codes(r.diagnostics).size();
    const auto& items = r.document.pages.at(0).items;
    ASSERT_EQ(items.size(), 1u) << c.image;
    const ImageShape* img = items[0].as<ImageShape>();
    // A clipped image is wrapped in a clip of the content box and keeps its page coordinates
    // inside it, which lets both forms be compared with the same expected shape.
    if (const auto* clip = items[0].as<ClipShape>()) {
      EXPECT_TRUE(c.clipped) << c.image;
      EXPECT_EQ(clip->x, 0);
      EXPECT_EQ(clip->w, 100);
      ASSERT_EQ(clip->children.size(), 1u);
      img = clip->children[0].as<ImageShape>();
    } else {
      EXPECT_FALSE(c.clipped) << c.image;
    }
    ASSERT_NE(img, nullptr) << c.image;
    EXPECT_EQ(*img, c.drawn) << c.image;
    EXPECT_EQ(r.boxes.pages[0][0].linked, !c.drawn.link.empty()) << c.image;
  }
}

TEST(Atoms, ImagesThatAreSkippedOrKeptWithAFallback) {
  struct Case {
    std::string image;
    std::size_t items;
    std::vector<std::string> diags;
  };
  const std::string at = "@sections.body.items[0]";
  // Padding of 60 + 60 leaves no width in a 100 pt box, which counts as a missing size. A bad link
  // or opacity costs only the link or the opacity: the image is still drawn. The last case has two
  // items because its background is painted too.
  const std::vector<Case> cases = {
      {"{type: image, src: wide.png}", 0, {"image_missing_size" + at}},
      {"{type: image, src: wide.png, box: {w: 100, h: 100, padding: {left: 60, right: 60}}}", 0,
       {"image_missing_size" + at}},
      {"{type: image, box: {w: 100, h: 100}}", 0, {"empty_image_item" + at}},
      {"{type: image, src: gone.png, box: {w: 100, h: 100}}", 0, {"missing_asset" + at}},
      {"{type: image, src: wide.png, box: {w: 100, h: 100}, link: {url: 'ftp://x'}}", 1,
       {"unsupported_link_scheme" + at}},
      {"{type: image, src: wide.png, box: {w: 100, h: 100}, link: {url: '{nothing}'}}", 1,
       {"missing_data" + at, "empty_link_url" + at}},
      {"{type: image, src: wide.png, box: {w: 100, h: 100}, style: {opacity: 7, backgroundColor: '#ffffff'}}", 2,
       {"invalid_opacity" + at}},
  };
  const auto assets = store();
  for (const auto& c : cases) {
    const LayoutResult r = lay(flow_page(200, 300, "[" + c.image + "]"), {}, &assets);
    EXPECT_EQ(r.document.pages[0].items.size(), c.items) << c.image;
    EXPECT_EQ(codes(r.diagnostics), c.diags) << c.image;
  }
  // No asset store is passed here, and the image is reported as not loaded just the same. The
  // message names the store key, prefix included.
  const LayoutResult r = lay(flow_page(200, 300, "[{type: image, src: gone.png, box: {w: 100, h: 100}}]"));
  EXPECT_EQ(r.diagnostics.items()[0].message, "image asset `src:gone.png` was not loaded; item skipped");
}

TEST(Atoms, LinkTargets) {
  struct Case {
    std::string url;
    std::string link;
    std::string code;
  };
  const std::string long_url = "https://" + std::string(2040, 'a');
  // Schemes match in any letter case, but the URL is kept as written. A tab or line break at
  // either end is trimmed, whereas one inside the URL rejects it. Placeholders are filled from the
  // data, so `{id}` gives 42.
  const std::vector<Case> cases = {
      {"'HTTPS://example.org'", "HTTPS://example.org", ""},
      {"'http:'", "http:", ""},
      {"'mailto:a@example.org'", "mailto:a@example.org", ""},
      {"'tel:+81 3 0000'", "tel:+81 3 0000", ""},
      {"\"\\thttps://example.org\\n\"", "https://example.org", ""},
      {"\"https://exa\\tmple.org\"", "", "unsupported_link_scheme"},
      {"'javascript:alert(1)'", "", "unsupported_link_scheme"},
      {"'   '", "", "empty_link_url"},
      {"'" + long_url + "'", long_url, ""},
      {"'" + long_url + "b'", "", "link_url_too_long"},
      {"'https://example.org/{id}'", "https://example.org/42", ""},
  };
  Harness h("sections:\n  body:\n    type: flow\n", params(R"({"id": 42})"));
  auto& ctx = h.ctx();
  for (const auto& c : cases) {
    // The harness is shared by all cases, so diagnostics of the previous one must be cleared
    // first.
    ctx.diags = {};
    // Only the link is resolved, never the image, so the item can do without a source and a size.
    const auto t = parse("sections:\n  body:\n    type: flow\n    items: [{type: image, link: {url: " + c.url + "}}]\n");
    const auto& img = std::get<core::model::ImageItem>(t.sections.body.items()[0].value);
    EXPECT_EQ(ctx.resolve_link(img.link, img.bindings).value_or(""), c.link) << c.url;
    EXPECT_EQ(ctx.diags.empty() ? "" : std::string(diagnostics::as_str(ctx.diags.items()[0].code)), c.code) << c.url;
  }
  ctx.diags = {};
  // 8 + 2041 = 2049 bytes, one over the limit, in a link built directly instead of parsed.
  ctx.resolve_link(core::model::Link{"https://" + std::string(2041, 'a')}, {});
  EXPECT_EQ(ctx.diags.items()[0].message, "link URL exceeds 2048 bytes; link dropped");
}

}  // namespace
}  // namespace tavorin::layout::testing
