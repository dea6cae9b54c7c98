// The SVG reader as a whole: size and origin, each element, inheritance, caps, and the
// documents it refuses.
#include <gtest/gtest.h>
#include <pthread.h>

#include "svg_support.h"

namespace tavorin::image::svg {
namespace {

using namespace testing;
using geom::Close;
using geom::CubicTo;
using geom::LineTo;
using geom::MoveTo;
using geom::PathCmd;
using geom::Rgb;
using paint::Solid;
using Cmds = std::vector<PathCmd>;

// Runs whole SVG documents through the reader and checks the resulting size, paths, paints and
// warnings, or the refusal text. The reader settles size and origin from the root, collects
// gradients in a pre-pass, then walks the elements, handing paint and transforms down to children.
// Problems in a single element end as warnings and the rest is still drawn, whereas a bad root
// size, broken XML or an exceeded cap refuses the document. The caps come in as SvgLimits, which
// lets the tests use small ones.
constexpr Rgb kBlack{0, 0, 0}, kRed{1, 0, 0}, kBlue{0, 0, 1};

TEST(SvgReader, SizeAndOrigin) {
  SvgImage img = read_ok("<svg viewBox='10 20 100 50' width='400'><rect x='10' y='20' width='5' height='5'/></svg>");
  // The viewBox alone decides the size here; the width of 400 is ignored.
  EXPECT_EQ(img.width, 100);
  EXPECT_EQ(img.height, 50);
  ASSERT_EQ(img.paths.size(), 1u);
  // The viewBox origin is subtracted from the geometry, so the corner at (10, 20) lands on (0, 0).
  EXPECT_EQ(img.paths[0].commands[0], (PathCmd{MoveTo{0, 0}}));
  SvgImage sized = read_ok("<svg width='100px' height='50'/>");
  EXPECT_EQ(sized.width, 100);
  EXPECT_EQ(sized.height, 50);
}

TEST(SvgReader, RefusedDocuments) {
  // Positions in length errors count from one: in `10q` the q is at position 3. XML offsets count
  // from zero: in the mismatched document the closing tag starts at 29, and its name at 31. A
  // viewBox with a zero side is refused even when width and height are usable, so there is no
  // falling back to them. The root is judged by its name without the prefix.
  const std::pair<std::string, std::string> cases[] = {
      {"<svg width='10cm' height='5'/>", "invalid svg: unsupported unit in `10cm`"},
      {"<svg width='0' height='5'/>", "invalid svg: `0` is not a positive size"},
      {"<svg width='-3' height='5'/>", "invalid svg: `-3` is not a positive size"},
      {"<svg width='1e999' height='5'/>", "invalid svg: `1e999` is not a positive size"},
      {"<svg width='10'/>", "invalid svg: svg has neither viewBox nor width/height"},
      {"<svg height='10'/>", "invalid svg: svg has neither viewBox nor width/height"},
      {"<svg width='10q' height='5'/>", "invalid svg: length `10q`: unexpected data at position 3"},
      {"<svg width='5' height='wide'/>", "invalid svg: length `wide`: invalid number at position 1"},
      {"<svg viewBox='0 0 x 1'/>", "invalid svg: viewBox: viewBox contains an invalid number"},
      {"<svg viewBox='0 0 0 1' width='5' height='5'/>", "invalid svg: viewBox: viewBox has a negative or zero size"},
      {"<html/>", "invalid svg: root element is <html>, expected <svg>"},
      {"<svg:html xmlns:svg='x'/>", "invalid svg: root element is <html>, expected <svg>"},
      {"", "invalid svg: xml: No document element found at offset 0"},
      {"<svg width='1' height='1'><g></svg>", "invalid svg: xml: Start-end tags mismatch at offset 31"},
      // A document type declaration is refused wherever the reader would skip it, and
      // with it every entity it declares: nothing outside the text is ever read.
      {"<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY xxe SYSTEM 'file:///etc/passwd'>]>"
       "<svg width='1' height='1'><text>&xxe;</text></svg>",
       "invalid svg: xml: document type declarations are not allowed"},
      {"<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>"
       "<svg width='1' height='1'/>",
       "invalid svg: xml: document type declarations are not allowed"},
      {"<svg width='1' height='1'/><!DOCTYPE x>", "invalid svg: xml: document type declarations are not allowed"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(read_error(text), message) << text;
  // An undeclared entity is not expanded; the built-ins and character references are.
  SvgImage img = read_ok(svg("<rect width='1' height='1' fill='&#114;ed'/><rect width='&unknown;' height='1'/>"));
  // The second rectangle has a width of 0 and so draws nothing, which leaves one path.
  ASSERT_EQ(img.paths.size(), 1u);
  EXPECT_EQ(img.paths[0].fill, (std::optional<paint::SvgPaint>{Solid{kRed}}));
  // The undeclared entity stays in the attribute as literal text, and that text is then not a
  // number.
  EXPECT_EQ(img.warnings, std::vector<std::string>{"invalid `width` value `&unknown;` treated as 0"});
}

TEST(SvgReader, Shapes) {
  struct Case {
    std::string element;
    Cmds want;
  };
  // The usual control distance, per unit of radius, for drawing a quarter circle as one cubic: 4/3
  // * (sqrt(2) - 1). For radius 2 the control points lie about 1.105 from the quarter's ends.
  const double k = 0.5522847498307935;
  // A circle or ellipse starts at its rightmost point and goes through its lowest, since y points
  // down. In the polygon with five numbers the last has no partner and is dropped without a
  // warning. A single point still gives a path.
  const Case cases[] = {
      {"<rect x='1' y='2' width='3' height='4'/>", {MoveTo{1, 2}, LineTo{4, 2}, LineTo{4, 6}, LineTo{1, 6}, Close{}}},
      {"<circle cx='10' cy='20' r='2'/>",
       {MoveTo{12, 20}, CubicTo{12, 20 + 2 * k, 10 + 2 * k, 22, 10, 22}, CubicTo{10 - 2 * k, 22, 8, 20 + 2 * k, 8, 20},
        CubicTo{8, 20 - 2 * k, 10 - 2 * k, 18, 10, 18}, CubicTo{10 + 2 * k, 18, 12, 20 - 2 * k, 12, 20}, Close{}}},
      {"<ellipse cx='-5' rx='2' ry='1'/>",
       {MoveTo{-3, 0}, CubicTo{-3, k, -5 + 2 * k, 1, -5, 1}, CubicTo{-5 - 2 * k, 1, -7, k, -7, 0},
        CubicTo{-7, -k, -5 - 2 * k, -1, -5, -1}, CubicTo{-5 + 2 * k, -1, -3, -k, -3, 0}, Close{}}},
      {"<polyline points='1,1 2,2 3,1'/>", {MoveTo{1, 1}, LineTo{2, 2}, LineTo{3, 1}}},
      {"<polygon points='1 1 2 2 3'/>", {MoveTo{1, 1}, LineTo{2, 2}, Close{}}},
      {"<polyline points='5 5'/>", {MoveTo{5, 5}}},
      {"<polygon points='5 5'/>", {MoveTo{5, 5}, Close{}}},
      {"<path d='M1 1 h 5'/>", {MoveTo{1, 1}, LineTo{6, 1}}},
  };
  for (const auto& c : cases) {
    SvgImage img = read_ok(svg(c.element));
    ASSERT_EQ(img.paths.size(), 1u) << c.element;
    const SvgPath& p = img.paths[0];
    // Commands are compared exactly, with no tolerance, so a change in how the reader orders its
    // arithmetic can fail this through rounding alone.
    EXPECT_EQ(p.commands, c.want) << c.element;
    // These are the defaults when nothing is inherited: black fill, no stroke, stroke width 1.
    EXPECT_EQ(p.fill, (std::optional<paint::SvgPaint>{Solid{kBlack}})) << c.element;
    EXPECT_FALSE(p.stroke) << c.element;
    EXPECT_EQ(p.stroke_width, 1) << c.element;
    EXPECT_TRUE(img.warnings.empty()) << c.element;
  }
  // Elements that draw nothing, without a warning.
  for (auto nothing :
       {"<rect width='5' height='0'/>", "<rect width='-5' height='5'/>", "<circle r='0'/>", "<circle r='-1'/>",
        "<ellipse rx='3'/>", "<path/>", "<path d=''/>", "<polygon points=''/>", "<polyline/>", "<line x2='5'/>",
        "<path d='M0 0 L 5 5' fill='none'/>", "<defs><rect width='1' height='1'/></defs>"}) {
    // A zero or negative size removes the shape, and so does having nothing to paint it with: the
    // line has no stroke and cannot be filled. An ellipse with only rx has a zero ry.
    SvgImage img = read_ok(svg(nothing));
    EXPECT_TRUE(img.paths.empty()) << nothing;
    EXPECT_TRUE(img.warnings.empty()) << nothing;
  }
}

TEST(SvgReader, StrokesFillsAndInheritance) {
  SvgImage img =
      read_ok(svg("<g fill='red' stroke='blue' stroke-width='3'>"
                  "<rect width='1' height='1'/>"
                  "<rect width='1' height='1' fill='none'/>"
                  "<line x2='5' stroke-width='2'/>"
                  "<path d='M0 0 L 5 5' fill='none' stroke='black'/>"
                  "</g><line x2='5'/>"));
  // Five shapes are read but four are kept. The last line stands outside the group, so it inherits
  // no stroke and is dropped.
  ASSERT_EQ(img.paths.size(), 4u);
  EXPECT_EQ(img.paths[0].fill, (std::optional<paint::SvgPaint>{Solid{kRed}}));
  EXPECT_EQ(img.paths[0].stroke, kBlue);
  EXPECT_EQ(img.paths[0].stroke_width, 3);
  EXPECT_FALSE(img.paths[1].fill);
  EXPECT_EQ(img.paths[1].stroke, kBlue);
  EXPECT_FALSE(img.paths[2].fill);  // a line is never filled
  EXPECT_EQ(img.paths[2].stroke_width, 2);
  // The path's own stroke replaces the group's blue.
  EXPECT_EQ(img.paths[3].stroke, kBlack);
  // A fill on the root itself has no effect.
  SvgImage root = read_ok("<svg width='5' height='5' fill='red'><rect width='1' height='1'/></svg>");
  EXPECT_EQ(root.paths[0].fill, (std::optional<paint::SvgPaint>{Solid{kBlack}}));
}

TEST(SvgReader, TransformsScaleGeometryButNotStrokes) {
  SvgImage img =
      read_ok(svg("<g transform='translate(10 0)'><rect transform='scale(2)' width='10' height='5' "
                  "stroke='red' stroke-width='4'/></g>"));
  ASSERT_EQ(img.paths.size(), 1u);
  EXPECT_EQ(img.paths[0].commands[0], (PathCmd{MoveTo{10, 0}}));
  // The inner transform applies first: the corner at x = 10 is scaled to 20 and then shifted by
  // the group to 30.
  EXPECT_EQ(img.paths[0].commands[1], (PathCmd{LineTo{30, 0}}));
  EXPECT_EQ(img.paths[0].stroke_width, 4);
  // Output coordinates that overflow end the path before them.
  SvgImage huge = read_ok(svg("<path transform='scale(1e300)' d='M0 0 L 1 1 L 1e10 0' stroke='red'/>"));
  ASSERT_EQ(huge.paths.size(), 1u);
  // The point (1, 1) maps to 1e300, which still fits a double, but 1e10 * 1e300 does not. The move
  // and the first line are kept, and the path is still drawn.
  EXPECT_EQ(huge.paths[0].commands.size(), 2u);
  EXPECT_EQ(huge.warnings, std::vector<std::string>{"non-finite path coordinate truncated"});
}

TEST(SvgReader, WarningsAreListedOncePerText) {
  SvgImage img =
      read_ok(svg("<rect width='1' height='1' rx='2'/><rect width='1' height='1' ry='2'/>"
                  "<text><rect width='1' height='1'/></text><use/><text/>"
                  "<svg:image xmlns:svg='x'/><a><rect/></a>"));
  EXPECT_EQ(img.paths.size(), 2u);  // squared corners; nothing from inside skipped elements
  // Warnings stand in order of first appearance. rx and ry share one text, and `<text>` occurs
  // twice, yet each is listed once. `<svg:image>` is reported without its prefix.
  EXPECT_EQ(img.warnings,
            (std::vector<std::string>{"rounded rect corners are drawn square", "unsupported element <text> skipped",
                                      "unsupported element <use> skipped", "unsupported element <image> skipped",
                                      "unsupported element <a> skipped"}));
}

TEST(SvgReader, ElementAndDepthCaps) {
  auto children = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<g/>";
    return s;
  };
  // The root itself is not counted, so exactly 10000 children pass and one more is refused.
  EXPECT_TRUE(parse_svg(svg(children(10'000)), policy_limits()));
  EXPECT_EQ(read_error(svg(children(10'001))), "invalid svg: more than 10000 elements");
  // Elements that are not walked do not count.
  EXPECT_TRUE(parse_svg(svg(children(9'999) + "<defs>" + children(50) + "</defs>"), policy_limits()));
  EXPECT_TRUE(parse_svg(svg(children(9'999) + "<title>" + children(50) + "</title>"), policy_limits()));

  auto nested = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<g>";
    for (int i = 0; i < n; ++i) s += "</g>";
    return s;
  };
  // Depth is counted from below the root: 32 nested groups pass and the 33rd is one too many.
  EXPECT_TRUE(parse_svg(svg(nested(32)), policy_limits()));
  EXPECT_EQ(read_error(svg(nested(33))), "invalid svg: nesting exceeds 32 levels");
  // Three groups are far below the element cap of 10, so it is the depth cap of 2 that refuses
  // them.
  EXPECT_EQ(read_error(svg(nested(3)), SvgLimits{10, 2}), "invalid svg: nesting exceeds 2 levels");
}

// Every element's commands count, drawn or not (a path without paint counts too), and
// path data stops being read at the cap: closing a path again and again takes a byte a
// command.
TEST(SvgReader, CommandCap) {
  // The third limit is the number of path commands for the whole document, not for one path.
  const SvgLimits ten{10'000, 32, 10};
  // A rectangle costs five commands: a move, three lines and a close. That leaves five for what
  // follows it.
  const std::string five = "<rect width='1' height='1'/>";
  // One move and four closes make five, which brings the total to exactly 10. The fifth z in the
  // next case makes 11.
  EXPECT_TRUE(parse_svg(svg(five + "<path d='M0 0zzzz'/>"), ten));
  EXPECT_EQ(read_error(svg(five + "<path fill='none' d='M0 0zzzzz'/>"), ten), "invalid svg: more than 10 path commands");
  // Four points cost a move, three lines and the close, five in all. The polyline below has no
  // close, but its six points cost six.
  EXPECT_TRUE(parse_svg(svg(five + "<polygon points='0 0 1 1 2 2 3 3'/>"), ten));
  EXPECT_EQ(read_error(svg(five + "<polyline points='0 0 1 1 2 2 3 3 4 4 5 5'/>"), ten),
            "invalid svg: more than 10 path commands");
  // Two rectangles use up the cap, and the line's two commands exceed it even though an unstroked
  // line is not drawn.
  EXPECT_EQ(read_error(svg(five + five + "<line x2='1'/>"), ten), "invalid svg: more than 10 path commands");
  // A circle costs six: a move, four cubics and a close.
  EXPECT_EQ(read_error(svg(five + "<circle r='1'/>"), ten), "invalid svg: more than 10 path commands");
  // The move comes on top of 2097152 closes, so the default cap is exceeded by exactly one
  // command.
  EXPECT_EQ(read_error(svg("<path d='M0 0" + std::string(2'097'152, 'z') + "'/>")),
            "invalid svg: more than 2097152 path commands");
}

// A host thread's stack is small. Nesting far beyond the walk's cap, in elements the
// walk skips and inside a gradient the pre-pass visits, reads and is torn down without
// recursion.
TEST(SvgReader, DeepDocumentsOnASmallStack) {
  // Carries the input to the thread and the results back. No lock is needed, because the test
  // reads it only after the join.
  struct Job {
    std::string text;
    bool read = false;
    std::size_t paths = 0;
  };
  Job job;
  const int depth = 100'000;
  job.text = "<svg width='1' height='1'><rect width='1' height='1'/><title>";
  // The walk skips `<title>`, but the gradient pre-pass still goes down into it, so this one
  // document exercises both.
  for (int i = 0; i < depth; ++i) job.text += "<linearGradient id='g'>";
  for (int i = 0; i < depth; ++i) job.text += "</linearGradient>";
  job.text += "</title></svg>";
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 256 KiB shared by 100000 levels leaves under three bytes a level, so a recursive step would
  // overflow the stack long before the bottom.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    // Reading and releasing both happen inside this thread, so the teardown runs on the small
    // stack too.
    auto r = parse_svg(j->text, policy_limits());
    j->read = r.has_value();
    if (r) j->paths = r->paths.size();
    return nullptr;
  };
  // ASSERT_EQ leaves the test on failure, so the join below is reached only with a thread that was
  // started.
  ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
  // The job lives on the test's own stack and the thread writes to it, so the join must come
  // before the results are read and before the test returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(job.read);
  // The one path is the rectangle before the title; the nested gradients draw nothing.
  EXPECT_EQ(job.paths, 1u);
}

}  // namespace
}  // namespace tavorin::image::svg
