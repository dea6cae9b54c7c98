// The item box, the flow region, their flex and grid values and the line endpoints.
#include "tavorin/core/geometry/box_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "route_reading.h"
#include "tavorin/core/geometry/point_spec.h"

namespace tavorin::core::geometry {
namespace {

using namespace tavorin::core::testing;

// The 23 keys in the order in which an unknown-field message lists them. Adding a field to the box
// changes this text and also the length limit tested with nulls() below.
const std::string kBoxKeys =
    "one of `x`, `y`, `w`, `h`, `minWidth`, `maxWidth`, `minHeight`, `maxHeight`, `margin`, `padding`, `type`, "
    "`direction`, `gap`, `alignItems`, `justifyContent`, `columns`, `rows`, `columnGap`, `rowGap`, `flexGrow`, "
    "`flexBasis`, `columnSpan`, `rowSpan`";

// A sequence of `n` nulls.
std::string nulls(std::size_t n) {
  // nulls(3) gives `[~, ~, ~]` and nulls(0) gives `[]`; the separator is left out before the first
  // entry.
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += i ? ", ~" : "~";
  return s + "]";
}

// Reads boxes in both forms and checks each result on both routes. No field is required, so an
// empty map, an empty sequence and a null field all give the default box.
TEST(OptBoxReader, MapAndSequenceForms) {
  for (Route r : {B, T}) {
    EXPECT_EQ(on<OptBox>(r, "{}").value(), OptBox{});
    EXPECT_EQ(on<OptBox>(r, "[]").value(), OptBox{});
    EXPECT_EQ(on<OptBox>(r, "{x: ~}").value(), OptBox{});

    // A sequence may stop early, which leaves the remaining fields unset. A null holds the place
    // of a field that is skipped, so `[~, 5]` sets `y` alone.
    auto two = on<OptBox>(r, "[10, 20]").value();
    EXPECT_EQ(two.x, Length::pt(10));
    EXPECT_EQ(two.y, Length::pt(20));
    EXPECT_FALSE(two.w);
    auto only_y = on<OptBox>(r, "[~, 5]").value();
    EXPECT_FALSE(only_y.x);
    EXPECT_EQ(only_y.y, Length::pt(5));

    // Sets all 23 fields at once. Flex and grid keys stand side by side here, because the reader
    // does not check that a key suits the `type`. It also takes a negative `y` and a negative
    // `flexGrow` as they are.
    auto full = on<OptBox>(r,
                           "{x: 10mm, y: -5, w: 50%, h: 2em, minWidth: 1, maxWidth: 2, minHeight: 3, maxHeight: 4,"
                           " margin: {left: auto}, padding: {top: 2}, type: grid, direction: row, gap: 4,"
                           " alignItems: baseline, justifyContent: space_evenly, columns: 3, rows: [1fr, auto],"
                           " columnGap: 1rem, rowGap: 2pt, flexGrow: -1, flexBasis: content, columnSpan: 0,"
                           " rowSpan: 2}")
                    .value();
    EXPECT_EQ(full.x, Length::physical(10, PhysicalUnit::Mm));
    EXPECT_EQ(full.y, Length::pt(-5));
    EXPECT_EQ(full.w, Length::percent(50));
    EXPECT_EQ(full.h, Length::em(2));
    EXPECT_EQ(full.max_height, Length::pt(4));
    // The sides run top, right, bottom, left, so an auto left margin is the last flag.
    EXPECT_EQ(full.margin->auto_sides(), (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(full.padding->side(Side::Top), EdgeValue::of(Length::pt(2)));
    EXPECT_EQ(full.type, BoxType::Grid);
    EXPECT_EQ(full.direction, FlexDirection::Row);
    EXPECT_EQ(full.align_items, AlignItems::Baseline);
    EXPECT_EQ(full.justify_content, JustifyContent::SpaceEvenly);
    EXPECT_EQ(full.columns, TrackSpec{std::uint64_t{3}});
    EXPECT_EQ(full.rows, (TrackSpec{std::vector{GridTrack::weight(1), GridTrack::automatic()}}));
    EXPECT_EQ(full.column_gap, Length::rem(1));
    EXPECT_EQ(full.row_gap, Length::pt(2));
    EXPECT_EQ(full.flex_grow, -1.0);
    EXPECT_EQ(full.flex_basis, FlexBasis::Content);
    EXPECT_EQ(full.column_span, 0u);
    // The column span was written as 0, which spans() counts as 1, while the field checked just
    // above still holds 0.
    EXPECT_EQ(full.spans(), (std::pair<std::uint64_t, std::uint64_t>{1, 2}));

    // A copy is deep: the track lists are the copy's own.
    OptBox copy = full;
    EXPECT_EQ(copy, full);
    // If the copy shared its list with the original, the clear would leave 0 tracks in `full`
    // instead of 2.
    std::get<std::vector<GridTrack>>(copy.rows->value).clear();
    EXPECT_EQ(full.rows->tracks()->size(), 2u);
  }
}

TEST(OptBoxReader, Refusals) {
  // Some cases fix which fault is reported. With `{top: auto, left: -1}` the negative side wins
  // although the auto one is written first. 24 nulls are one more than the box has fields, so the
  // length is refused even though each null alone would be fine. Numbers have to be typed as such:
  // `0012` counts as a string, and a span written as 1.5 or '2' is refused. Keywords are matched
  // exactly, so `Flex` and `flex-start` fail.
  const std::pair<std::string, std::string> cases[] = {
      {"{width: 5}", "unknown field `width`, expected " + kBoxKeys},
      {"5", "invalid type: integer `5`, expected struct OptBox"},
      {"~", "invalid type: unit value, expected struct OptBox"},
      {nulls(24), "invalid length 24, expected 23 elements in sequence"},
      {"{padding: -2}", "padding must not be negative (use margin for negative offsets)"},
      {"{padding: {top: auto}}", "padding must not be `auto` (auto is a margin concept)"},
      {"{padding: {top: auto, left: -1}}", "padding must not be negative (use margin for negative offsets)"},
      {"{margin: 10mm}",
       "margin/padding take a number (all sides) or a { top/right/bottom/left } mapping (`margin: { left: auto }` for "
       "auto margins), got string `10mm`"},
      {"{columnSpan: -1}", "invalid value: integer `-1`, expected usize"},
      {"{columnSpan: 1.5}", "invalid type: floating point `1.5`, expected usize"},
      {"{rowSpan: '2'}", "invalid type: string \"2\", expected usize"},
      {"{flexGrow: '1'}", "invalid type: string \"1\", expected f64"},
      {"{flexGrow: 0012}", "invalid type: string \"0012\", expected f64"},
      {"{type: Flex}", "unknown variant `Flex`, expected `flex` or `grid`"},
      {"{direction: Row}", "unknown variant `Row`, expected `column` or `row`"},
      {"{alignItems: flex-start}",
       "unknown variant `flex-start`, expected one of `stretch`, `start`, `center`, `end`, `baseline`"},
      {"{justifyContent: space-between}",
       "unknown variant `space-between`, expected one of `start`, `center`, `end`, `space_between`, `space_around`, "
       "`space_evenly`"},
      {"{type: {flex: 1}}", "invalid type: integer `1`, expected unit"},
      {"{type: 5}", "invalid type: integer `5`, expected string or map"},
      {"{x: true}", "data did not match any variant of untagged enum LengthRepr"},
      {"{gap: 12px}",
       "invalid length `12px`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string"},
  };
  for (Route r : {B, T}) {
    for (const auto& [text, want] : cases) EXPECT_EQ(message<OptBox>(r, text), want) << text;
  }
  // Keywords in one-entry map form read, and a box keeps a span of 0 as written.
  auto b = on<OptBox>(B, "{type: {flex: ~}, direction: {column: {}}, flexGrow: 0x10, columnSpan: 0x3}").value();
  // The value in the map form must be empty: null and `{}` both pass here, while `{flex: 1}` is
  // refused above. The hexadecimal 0x10 is the number 16, also for a floating point field.
  EXPECT_EQ(b.type, BoxType::Flex);
  EXPECT_EQ(b.direction, FlexDirection::Column);
  EXPECT_EQ(b.flex_grow, 16.0);
  EXPECT_EQ(b.column_span, 3u);
}

// Spans are evened out when asked for, not when stored: an unset span and a span of 0 both count
// as 1, and a larger one is returned unchanged.
TEST(OptBoxSpans, AbsentAndZeroCountAsOne) {
  OptBox b;
  EXPECT_EQ(b.spans(), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  b.column_span = 0;
  EXPECT_EQ(b.spans(), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  b.column_span = 3;
  b.row_span = 2;
  EXPECT_EQ(b.spans(), (std::pair<std::uint64_t, std::uint64_t>{3, 2}));
  EXPECT_EQ(b.column_span, 3u);
}

// Unlike the optional box, this one needs all four fields, in a map in any order or in a sequence
// as x, y, w, h.
TEST(BoxSpecReader, AllFourRequired) {
  const BoxSpec want{Length::pt(0), Length::pt(0), Length::pt(500), Length::pt(700)};
  for (Route r : {B, T}) {
    EXPECT_EQ(on<BoxSpec>(r, "[0, 0, 500, 700]").value(), want);
    EXPECT_EQ(on<BoxSpec>(r, "{h: 700, w: 500, y: 0, x: 0}").value(), want);
    EXPECT_EQ(on<BoxSpec>(r, "{x: 1cm, y: 0, w: 50%, h: 1}").value().x, Length::physical(1, PhysicalUnit::Cm));
    // With several fields missing, the first in declared order is named, so `{w: 1, h: 2}` reports
    // `x`. An unknown key is reported before missing ones, as `{d: 1}` shows. A null is not the
    // same as a missing field: `x: ~` fails as a bad length.
    const std::pair<std::string, std::string> cases[] = {
        {"[0, 0, 500]", "invalid length 3, expected struct BoxSpec with 4 elements"},
        {"[]", "invalid length 0, expected struct BoxSpec with 4 elements"},
        {"[0, 0, 500, 700, 1]", "invalid length 5, expected 4 elements in sequence"},
        {"{x: 0, y: 0, w: 500}", "missing field `h`"},
        {"{w: 1, h: 2}", "missing field `x`"},
        {"{x: ~, y: 0, w: 1, h: 1}", "data did not match any variant of untagged enum LengthRepr"},
        {"{x: 0, y: 0, w: 1, h: 1, d: 1}", "unknown field `d`, expected one of `x`, `y`, `w`, `h`"},
        {"{d: 1}", "unknown field `d`, expected one of `x`, `y`, `w`, `h`"},
        {"5", "invalid type: integer `5`, expected struct BoxSpec"},
        {"~", "invalid type: unit value, expected struct BoxSpec"},
    };
    for (const auto& [text, want_msg] : cases) EXPECT_EQ(message<BoxSpec>(r, text), want_msg) << text;
    // The same null that a plain BoxSpec refuses is an empty value once the box is optional.
    EXPECT_FALSE(on<std::optional<BoxSpec>>(r, "~").value());
  }
}

TEST(TrackSpecReader, CountsListsAndRefusals) {
  // Ends with the opening backtick, so a case adds the quoted text and the closing one.
  const std::string kColumnsText =
      "columns/rows take a track count or a sequence of track sizes (e.g. [\"1fr\", \"30%\", 100]), got string `";
  for (Route r : {B, T}) {
    // A count and a list are different values even when both are empty: 0 stays a count of 0, and
    // `[]` is a list without tracks.
    EXPECT_EQ(on<TrackSpec>(r, "3").value(), TrackSpec{std::uint64_t{3}});
    EXPECT_EQ(on<TrackSpec>(r, "0").value(), TrackSpec{std::uint64_t{0}});
    EXPECT_EQ(on<TrackSpec>(r, "[]").value(), TrackSpec{std::vector<GridTrack>{}});
    // Blanks around an entry and before its unit are ignored, so `' 2 fr '` is a weight of 2 and
    // `'12 mm'` a length. A weight of 0 is allowed, and so is the bare number -20 as a length in
    // points.
    EXPECT_EQ(on<TrackSpec>(r, "[100, 1fr, 30%, auto, 2.5 fr, ' 10mm ', -20, ' 2 fr ', 0fr, '12 mm']").value(),
              (TrackSpec{std::vector{GridTrack::of(Length::pt(100)), GridTrack::weight(1),
                                     GridTrack::of(Length::percent(30)), GridTrack::automatic(), GridTrack::weight(2.5),
                                     GridTrack::of(Length::physical(10, PhysicalUnit::Mm)),
                                     GridTrack::of(Length::pt(-20)), GridTrack::weight(2), GridTrack::weight(0),
                                     GridTrack::of(Length::physical(12, PhysicalUnit::Mm))}}));
    // A count must be written as an integer: 2.0 is refused although it is whole, and the message
    // shows it as 2. Quoted text in a message is cut after 32 characters and marked with an
    // ellipsis, so 40 letters show as 32. Text ending in `fr` is taken as a weight, which is why
    // `fr` and `xfr` complain about the weight, while `1FR` and `Auto` are tried as lengths. In
    // `[1fr, x, -1fr]` the first bad entry is the one reported.
    const std::pair<std::string, std::string> cases[] = {
        {"-1", "track count must not be negative"},
        {"2.0", "track count must be a whole number, got 2 (use a sequence for sized tracks)"},
        {"1.5", "track count must be a whole number, got 1.5 (use a sequence for sized tracks)"},
        {"'3'", kColumnsText + "3`"},
        {std::string(40, 'c'), kColumnsText + std::string(32, 'c') + "…`"},
        {"{a: 1}", "invalid type: map, expected a track count (number) or a track-size sequence"},
        {"true", "invalid type: boolean `true`, expected a track count (number) or a track-size sequence"},
        {"[fr]", "invalid `fr` weight ``"},
        {"[xfr]", "invalid `fr` weight `x`"},
        {"['x  fr']", "invalid `fr` weight `x  `"},
        {"[-1fr]", "`fr` weight must not be negative, got -1"},
        {"[inffr]", "`fr` weight inf is not finite"},
        {"[NaNfr]", "`fr` weight NaN is not finite"},
        {"[1FR]",
         "invalid length `1FR`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string"},
        {"[Auto]",
         "invalid length `Auto`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string"},
        {"['-10']",
         "invalid length `-10`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string"},
        {"[1, ~]", "data did not match any variant of untagged enum TrackRepr"},
        {"[true]", "data did not match any variant of untagged enum TrackRepr"},
        {"[[1]]", "data did not match any variant of untagged enum TrackRepr"},
        {"[1fr, x, -1fr]",
         "invalid length `x`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(message<TrackSpec>(r, text), want) << text;
  }
  // The infinity is a number, so it gets as far as the length check, which refuses values that are
  // not finite.
  EXPECT_EQ(message<GridTrack>(B, ".inf"), "length value inf is not finite");
  auto none = on<OptBox>(B, "{columns: ~}").value();
  EXPECT_FALSE(none.columns);
}

// The basis is the word `content` or a number equal to zero, so -0.0 passes as well. Blanks around
// the word are ignored, but its case is not.
TEST(FlexBasisReader, ContentOrZero) {
  for (Route r : {B, T}) {
    EXPECT_EQ(on<FlexBasis>(r, "0").value(), FlexBasis::Zero);
    EXPECT_EQ(on<FlexBasis>(r, "-0.0").value(), FlexBasis::Zero);
    EXPECT_EQ(on<FlexBasis>(r, "content").value(), FlexBasis::Content);
    EXPECT_EQ(on<FlexBasis>(r, "' content '").value(), FlexBasis::Content);
    // Numbers and strings fail with different messages: a number such as 50 is shown bare with a
    // hint to use `w`, a string is trimmed and put in backticks. The quoted '0' is a string and so
    // is not accepted as zero. Long strings are cut after 32 characters, as for tracks.
    const std::pair<std::string, std::string> cases[] = {
        {"50", "invalid `flexBasis` 50: expected `content` or 0 (use `w` for a fixed width)"},
        {"1.5", "invalid `flexBasis` 1.5: expected `content` or 0 (use `w` for a fixed width)"},
        {"-3", "invalid `flexBasis` -3: expected `content` or 0 (use `w` for a fixed width)"},
        {"'0'", "invalid `flexBasis` `0`: expected `content` or 0"},
        {"' auto '", "invalid `flexBasis` `auto`: expected `content` or 0"},
        {"Content", "invalid `flexBasis` `Content`: expected `content` or 0"},
        {std::string(40, 'b'), "invalid `flexBasis` `" + std::string(32, 'b') + "…`: expected `content` or 0"},
        {"true", "data did not match any variant of untagged enum BasisRepr"},
        {"[0]", "data did not match any variant of untagged enum BasisRepr"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(message<FlexBasis>(r, text), want) << text;
  }
}

// An endpoint is read as one of two alternatives: a position with `x` and `y`, or an item with an
// optional edge and offset. The sequence form runs x, y, item, edge, offset, so `[~, ~, id]` skips
// the position and names an item.
TEST(PointSpecReader, AbsoluteAndAnchored) {
  using Abs = PointSpec::Absolute;
  using Anc = PointSpec::Anchored;
  struct Case {
    std::string text;
    PointSpec want;
  };
  // An offset that is written but empty, as `{}` or `[]`, is an offset of 0, 0, while a missing or
  // null one stays unset. A coordinate left out counts as 0, so `{y: 4}` gives 0 and 4. An empty
  // item name is accepted by the reader.
  const Case cases[] = {
      {"{x: 10, y: 20}", {Abs{Length::pt(10), Length::pt(20)}}},
      {"{x: '10mm', y: 0}", {Abs{Length::physical(10, PhysicalUnit::Mm), Length::pt(0)}}},
      {"[10, 20]", {Abs{Length::pt(10), Length::pt(20)}}},
      {"{item: logo}", {Anc{"logo", std::nullopt, std::nullopt}}},
      {"{item: ''}", {Anc{"", std::nullopt, std::nullopt}}},
      {"{item: logo, edge: bottom, offset: {y: 4}}", {Anc{"logo", AnchorEdge::Bottom, AnchorOffset{0, 4}}}},
      {"{item: a, edge: {center: ~}, offset: []}", {Anc{"a", AnchorEdge::Center, AnchorOffset{0, 0}}}},
      {"{item: a, offset: {}}", {Anc{"a", std::nullopt, AnchorOffset{0, 0}}}},
      {"{item: a, offset: [1.5, -2]}", {Anc{"a", std::nullopt, AnchorOffset{1.5, -2}}}},
      {"{item: a, offset: ~, edge: ~}", {Anc{"a", std::nullopt, std::nullopt}}},
      {"[~, ~, id]", {Anc{"id", std::nullopt, std::nullopt}}},
  };
  for (Route r : {B, T}) {
    for (const auto& c : cases) {
      auto p = on<PointSpec>(r, c.text);
      ASSERT_TRUE(p) << c.text << ": " << p.error().message;
      EXPECT_EQ(*p, c.want) << c.text;
    }
  }
}

TEST(PointSpecReader, EndpointRuleAndFieldRefusals) {
  // Mixing the two alternatives is tested before completeness, so `{x: 1, item: a}` is reported as
  // both and not as a missing `y`. An edge or an offset already counts for the item side: `{y: 1,
  // edge: top}` is a mixture, and `{edge: top}` alone lacks `item`. Nulls count as absent, so `{x:
  // ~, item: ~}` is neither.
  const std::string kBoth = "an endpoint is either `x`/`y` or `item`, not both";
  const std::string kNeither = "an endpoint needs either `x` and `y` or `item`";
  const std::pair<std::string, std::string> cases[] = {
      {"{x: 10}", "missing field `y`"},
      {"{y: 10}", "missing field `x`"},
      {"{x: 10, y: ~}", "missing field `y`"},
      {"{x: 1, y: 2, item: a}", kBoth},
      {"{x: 1, item: a}", kBoth},
      {"{y: 1, edge: top}", kBoth},
      {"{y: 1, offset: {x: 1}}", kBoth},
      {"{edge: top}", "missing field `item`"},
      {"{offset: {x: 1}}", "missing field `item`"},
      {"{}", kNeither},
      {"[]", kNeither},
      {"{x: ~, item: ~}", kNeither},
      {"{item: a, edge: middle}", "unknown variant `middle`, expected one of `top`, `right`, `bottom`, `left`, `center`"},
      {"{item: a, edge: Top}", "unknown variant `Top`, expected one of `top`, `right`, `bottom`, `left`, `center`"},
      {"{item: a, corner: top}", "unknown field `corner`, expected one of `x`, `y`, `item`, `edge`, `offset`"},
      {"{item: 5}", "invalid type: integer `5`, expected a string"},
      {"[1, 2, a, top, [0, 0], 6]", "invalid length 6, expected 5 elements in sequence"},
      {"5", "invalid type: integer `5`, expected struct PointFields"},
      {"~", "invalid type: unit value, expected struct PointFields"},
      // A field's own failure comes before the endpoint rule.
      {"{x: 12px, item: a}",
       "invalid length `12px`: expected a number (pt) or a `%`/`pt`/`mm`/`cm`/`in`/`em`/`rem` suffixed string"},
      {"{item: a, offset: {x: 2, z: 1}}", "unknown field `z`, expected `x` or `y`"},
      {"{item: a, offset: {x: '2pt'}}", "invalid type: string \"2pt\", expected f64"},
      {"{item: a, offset: {x: ~}}", "invalid type: unit value, expected f64"},
      {"{item: a, offset: [1, 2, 3]}", "invalid length 3, expected 2 elements in sequence"},
      {"{item: a, offset: 4}", "invalid type: integer `4`, expected struct AnchorOffset"},
  };
  // The offset cases above differ from the position ones: offset coordinates are plain numbers, so
  // '2pt' is refused there, and a null coordinate is an error although a missing one is 0.
  for (Route r : {B, T}) {
    for (const auto& [text, want] : cases) EXPECT_EQ(message<PointSpec>(r, text), want) << text;
  }
}

}  // namespace
}  // namespace tavorin::core::geometry
