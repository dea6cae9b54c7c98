// The character grid: text laid out one character per cell on a grid of equal cells,
// line after line and sheet after sheet (manuscript paper). Counts and sizes are read
// as written; the layout clamps them and reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/style/style.h"
#include "tavorin/core/style/writing.h"

namespace tavorin::core::model {

// The line-start rules the grid applies when it places characters; absent means `school`.
enum class KinsokuMode : std::uint8_t { School, None };

// How the text is read. Plain text has no keyword: it leaves `markup` out.
enum class Markup : std::uint8_t { Aozora };

struct CharGridSpec {
  std::uint64_t chars_per_line = 0;
  std::uint64_t lines = 0;
  std::optional<geometry::Length> cell_size;
  std::optional<geometry::Length> line_gap;
  std::optional<geometry::Length> char_gap;
};

struct CharGridItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
  std::optional<std::string> text;
  std::optional<Binding> data;
  Bindings bindings;
  CharGridSpec grid;
  std::optional<style::WritingMode> writing_mode;
  std::optional<KinsokuMode> kinsoku;
  std::optional<Markup> markup;
  std::optional<geometry::Length> ruby_size;
  std::vector<std::string> style_names;
  style::Style style;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Keywords<model::KinsokuMode> {
  static constexpr std::string_view words[] = {"school", "none"};
};

template <>
struct Keywords<model::Markup> {
  static constexpr std::string_view words[] = {"aozora"};
};

template <>
struct Record<model::CharGridSpec> {
  static constexpr std::string_view name = "CharGridSpec";
  static constexpr auto fields =
      std::tuple{req<Usize>("charsPerLine", &model::CharGridSpec::chars_per_line),
                 req<Usize>("lines", &model::CharGridSpec::lines), opt("cellSize", &model::CharGridSpec::cell_size),
                 opt("lineGap", &model::CharGridSpec::line_gap), opt("charGap", &model::CharGridSpec::char_gap)};
};

template <>
struct Record<model::CharGridItem> {
  static constexpr std::string_view name = "CharGridItem";
  static constexpr auto fields = std::tuple{
      opt("id", &model::CharGridItem::id),
      opt("visible", &model::CharGridItem::visible),
      opt("box", &model::CharGridItem::box),
      opt("text", &model::CharGridItem::text),
      opt("data", &model::CharGridItem::data),
      def("bindings", &model::CharGridItem::bindings),
      req("grid", &model::CharGridItem::grid),
      opt("writingMode", &model::CharGridItem::writing_mode),
      opt("kinsoku", &model::CharGridItem::kinsoku),
      opt("markup", &model::CharGridItem::markup),
      opt("rubySize", &model::CharGridItem::ruby_size),
      def("styleNames", &model::CharGridItem::style_names),
      def("style", &model::CharGridItem::style),
  };
};

}  // namespace tavorin::core::parse
