// The records of the text, rectangle, line and image items, and the `ImageFit` keyword
// that a table column shares. Strings are kept as written (placeholders unparsed, `src`
// unresolved); what absent keys mean is decided by validation, image preparation and
// layout.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/geometry/point_spec.h"
#include "tavorin/core/model/bindings.h"
#include "tavorin/core/model/marks.h"
#include "tavorin/core/model/ruby.h"
#include "tavorin/core/model/spans.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/style/shapes.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

// Holding `mark` through a unique_ptr makes this record move-only, and through the variant `Item`
// too, so items are moved and never copied. `text` and `data` are separate optionals: the record
// can hold both or neither and does not choose between them.
struct TextItem {
  std::optional<std::string> id;
  // `Item::visible()` visits the variant and reads this member by name, so a kind without an
  // optional `visible` would not compile there.
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
  std::optional<std::string> text;
  std::optional<Binding> data;
  Bindings bindings;
  // The vector sets no bound of its own: of 300 spans, `kMaxSpans` lets 256 be set and leaves 44
  // for validation to report.
  std::vector<Span> spans;
  std::vector<std::string> style_names;
  style::Style style;
  std::optional<Link> link;
  std::unique_ptr<TextMark> mark;  // none when the item has no mark
  std::vector<RubyPair> ruby;
  std::optional<geometry::Length> ruby_size;
};

struct RectItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  // A plain member, not an optional, because its key is required: code that holds a read rectangle
  // needs no presence test.
  geometry::OptBox box;
  std::vector<std::string> style_names;
  style::Style style;
};

// A line has no box and no item style: its endpoints place it and a `LineStyle` strokes it.
struct LineItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  geometry::PointSpec from;
  geometry::PointSpec to;
  style::LineStyle style;
};

enum class ImageFit : std::uint8_t { Contain, Stretch, Cover, None };

struct ImageItem {
  std::optional<std::string> id;
  std::optional<VisibleBinding> visible;
  std::optional<geometry::OptBox> box;
  std::optional<std::string> src;
  std::optional<Binding> data;
  Bindings bindings;
  // Absent stays distinct from a written `contain`, although `Contain` is the zero value.
  std::optional<ImageFit> fit;
  std::vector<std::string> style_names;
  style::Style style;
  std::optional<Link> link;
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

// Ties each key to the member it fills, so a member added to the struct also needs an entry here.
// `type` is not listed because `Reader<Item>` takes the tag out first.
template <>
struct Record<model::TextItem> {
  static constexpr std::string_view name = "TextItem";
  // `opt` fills optional members; `def` leaves a member at its default when the key is absent.
  // `mark` names the `OptionalBox` adapter because its member is a unique_ptr, which stays null
  // without the key.
  static constexpr auto fields = std::tuple{
      opt("id", &model::TextItem::id),
      opt("visible", &model::TextItem::visible),
      opt("box", &model::TextItem::box),
      opt("text", &model::TextItem::text),
      opt("data", &model::TextItem::data),
      def("bindings", &model::TextItem::bindings),
      def("spans", &model::TextItem::spans),
      def("styleNames", &model::TextItem::style_names),
      def("style", &model::TextItem::style),
      opt("link", &model::TextItem::link),
      def<OptionalBox<model::TextMark>>("mark", &model::TextItem::mark),
      def("ruby", &model::TextItem::ruby),
      opt("rubySize", &model::TextItem::ruby_size),
  };
};

template <>
struct Record<model::RectItem> {
  static constexpr std::string_view name = "RectItem";
  static constexpr auto fields =
      std::tuple{opt("id", &model::RectItem::id), opt("visible", &model::RectItem::visible),
                 req("box", &model::RectItem::box), def("styleNames", &model::RectItem::style_names),
                 def("style", &model::RectItem::style)};
};

template <>
struct Record<model::LineItem> {
  static constexpr std::string_view name = "LineItem";
  // Both endpoints are required, so a line with only `from` fails to read, while one without
  // `style` keeps the default `LineStyle`.
  static constexpr auto fields =
      std::tuple{opt("id", &model::LineItem::id), opt("visible", &model::LineItem::visible),
                 req("from", &model::LineItem::from), req("to", &model::LineItem::to),
                 def("style", &model::LineItem::style)};
};

template <>
struct Keywords<model::ImageFit> {
  // Matched to `ImageFit` by position, so both lists must change together: `Cover` is 2 and
  // words[2] is "cover".
  static constexpr std::string_view words[] = {"contain", "stretch", "cover", "none"};
};

template <>
struct Record<model::ImageItem> {
  static constexpr std::string_view name = "ImageItem";
  // No key is required here, so an image with neither `src` nor `data` still reads as a record.
  static constexpr auto fields = std::tuple{
      opt("id", &model::ImageItem::id),
      opt("visible", &model::ImageItem::visible),
      opt("box", &model::ImageItem::box),
      opt("src", &model::ImageItem::src),
      opt("data", &model::ImageItem::data),
      def("bindings", &model::ImageItem::bindings),
      opt("fit", &model::ImageItem::fit),
      def("styleNames", &model::ImageItem::style_names),
      def("style", &model::ImageItem::style),
      opt("link", &model::ImageItem::link),
  };
};

}  // namespace tavorin::core::parse
