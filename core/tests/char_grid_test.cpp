// The character-grid item and its grid geometry, on both routes.
#include <gtest/gtest.h>

#include <string>

#include "route_reading.h"
#include "tavorin/core/model/item.h"

namespace tavorin::core::testing {
namespace {

using namespace model;

// Reads character-grid items from YAML text and checks both what an accepted item holds and the
// exact message of a refused one. item_as gives the typed item and item_error the refusal text,
// each for one route of kItemRoutes. Every input runs through each route against the same expected
// values, so two routes that disagree in a value or in wording cannot both pass.
struct Refusal {
  std::string text, error;
};

TEST(CharGridItem, Reading) {
  for (Route w : kItemRoutes) {
    CharGridItem g = item_as<CharGridItem>(w, "{type: char_grid, grid: {charsPerLine: 20, lines: 10}}");
    EXPECT_EQ(g.grid.chars_per_line, 20u);
    EXPECT_EQ(g.grid.lines, 10u);
    // The last three members of the grid may be left out, and then stay unset rather than becoming
    // zero.
    EXPECT_FALSE(g.grid.cell_size || g.grid.line_gap || g.grid.char_gap);
    EXPECT_FALSE(g.id || g.visible || g.box || g.text || g.data || g.writing_mode || g.kinsoku || g.markup ||
                 g.ruby_size);
    EXPECT_TRUE(g.bindings.empty() && g.style_names.empty());
    EXPECT_EQ(g.style, style::Style{});
    // Here the grid is a sequence read by position: 20 per line, 20 lines, cell size 18, line gap
    // 4, character gap 0.
    CharGridItem full = item_as<CharGridItem>(
        w, "{type: char_grid, id: g, visible: [v], box: {w: 400}, text: '{title}', data: [body], bindings: {title: "
           "[t]}, grid: [20, 20, 18, 4, 0], writingMode: vertical_rl, kinsoku: none, markup: aozora, rubySize: 6, "
           "styleNames: [genko], style: {}}");
    EXPECT_EQ(full.text, "{title}");
    EXPECT_EQ(full.grid.chars_per_line, 20u);
    // The character gap is 0, so this tests that a value is present, not that it is nonzero.
    EXPECT_TRUE(full.grid.cell_size && full.grid.line_gap && full.grid.char_gap);
    ASSERT_TRUE(full.writing_mode);
    EXPECT_EQ(full.writing_mode, style::WritingMode::VerticalRl);
    EXPECT_EQ(full.kinsoku, KinsokuMode::None);
    EXPECT_EQ(full.markup, Markup::Aozora);
    EXPECT_TRUE(full.ruby_size);
    // A markup may be a bare name or a map with that name as key and null as value.
    EXPECT_EQ(item_as<CharGridItem>(w, "{type: char_grid, grid: [1, 1], markup: {aozora: ~}}").markup, Markup::Aozora);
    EXPECT_EQ(item_as<CharGridItem>(w, "{type: char_grid, grid: [1, 1], kinsoku: school}").kinsoku,
              KinsokuMode::School);
    // Null leaves an optional field unset. The counts have no lower limit above zero in the
    // reader.
    CharGridItem nulls = item_as<CharGridItem>(
        w, "{type: char_grid, grid: [0, 0], text: ~, rubySize: ~, markup: ~, kinsoku: ~, writingMode: ~}");
    EXPECT_FALSE(nulls.text || nulls.ruby_size || nulls.markup || nulls.kinsoku || nulls.writing_mode);
    EXPECT_EQ(nulls.grid.chars_per_line, 0u);
    // In the sequence form the tag comes first and the fields follow in order, so the grid is the
    // eighth element; fields after it may be left out.
    CharGridItem seq = item_as<CharGridItem>(w, "[char_grid, ~, ~, ~, t, ~, {}, [5, 6]]");
    EXPECT_EQ(seq.text, "t");
    EXPECT_EQ(seq.grid.lines, 6u);
  }
  // Lengths count the fields after the tag: the last entry has seven elements and reports 6. A
  // grid needs its first two numbers, yet the message for [20] names all 5.
  const Refusal refusals[] = {
      {"{type: char_grid}", "missing field `grid`"},
      {"{type: char_grid, grid: {charsPerLine: 20}}", "missing field `lines`"},
      {"{type: char_grid, grid: {}}", "missing field `charsPerLine`"},
      {"{type: char_grid, grid: ~}", "invalid type: unit value, expected struct CharGridSpec"},
      {"{type: char_grid, grid: [20]}", "invalid length 1, expected struct CharGridSpec with 5 elements"},
      {"{type: char_grid, grid: [20, 10, 1, 1, 1, 1]}", "invalid length 6, expected 5 elements in sequence"},
      {"{type: char_grid, grid: {charsPerLine: -1, lines: 1}}", "invalid value: integer `-1`, expected usize"},
      {"{type: char_grid, grid: {charsPerLine: 2.5, lines: 1}}",
       "invalid type: floating point `2.5`, expected usize"},
      {"{type: char_grid, grid: {charsPerLine: 2, lines: 1, cellsize: 3}}",
       "unknown field `cellsize`, expected one of `charsPerLine`, `lines`, `cellSize`, `lineGap`, `charGap`"},
      {"{type: char_grid, grid: [1, 1], markup: none}", "unknown variant `none`, expected `aozora`"},
      {"{type: char_grid, grid: [1, 1], kinsoku: strict}", "unknown variant `strict`, expected `school` or `none`"},
      {"{type: char_grid, grid: [1, 1], bindings: ~}", "invalid type: unit value, expected a map"},
      {"{type: char_grid, grid: [1, 1], styleNames: ~}", "invalid type: unit value, expected a sequence"},
      {"{type: char_grid, grid: [1, 1], text: 1}", "invalid type: integer `1`, expected a string"},
      {"[char_grid, ~, ~, ~, t, ~, {}]", "invalid length 6, expected struct CharGridItem with 13 elements"},
  };
  for (Route w : kItemRoutes) {
    for (const auto& c : refusals) EXPECT_EQ(item_error(w, c.text), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tavorin::core::testing
