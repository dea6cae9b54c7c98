// How template items are read: the item enumeration and the record of each of the
// fifteen kinds, in the order of `model::ItemKind`, with the records they hold.
//
// The tag is taken out before the kind's record is read, so no record sees `type`. Band
// items are opened on the streamed route (the tag as written), every other item list is
// read from buffered content (an unsigned integer tag picks a kind by position), and the
// fault locator reads items from the value tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "tavorin/core/model/item.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/parse/records/bindings.h"
#include "tavorin/core/parse/records/geometry.h"
#include "tavorin/core/parse/records/style.h"

namespace tavorin::core::parse {

// --- what the kinds share

namespace detail {
// The keys every kind starts with: `id` and `visible`, then `box` for the boxed kinds.
template <class T>
constexpr auto item_fields() {
  // Both entries are opt. RectItem, LineItem, RepeatItem, RepeatFlowItem and PageBreakItem build
  // on this tuple alone, and the other ten kinds take it through boxed_item_fields. A key added
  // here therefore reaches all fifteen kinds, and each model type then needs a member of that
  // name.
  return std::tuple{opt("id", &T::id), opt("visible", &T::visible)};
}
// This is for kinds whose `box` may be left open. A kind that declares `box` differently must
// start from item_fields instead, or its tuple would hold the key twice.
template <class T>
constexpr auto boxed_item_fields() {
  return std::tuple_cat(item_fields<T>(), std::tuple{opt("box", &T::box)});
}
}  // namespace detail

// A record held through an owning pointer: null gives none, anything else the record in
// its own allocation.
template <class T>
struct OptionalBox {
  // This works in place of the plain owning-pointer reader, which never tests for null and hands
  // the node straight to the reader of T. TextItem uses it for `mark`, so `mark: null` gives an
  // empty pointer and not an attempt to read a TextMark.
  template <class In>
  static Result<std::unique_ptr<T>> read(const In& in) {
    if (in.is_null()) return std::unique_ptr<T>();
    // The record is read first and moved into its allocation afterwards, so a failed read returns
    // its error without having allocated the record.
    return Reader<std::unique_ptr<T>>::read(in);
  }
};

template <>
struct Record<model::Span> {
  static constexpr std::string_view name = "Span";
  // Each entry pairs the key as written in the template with a member of the model. The two
  // spellings differ, as with `styleNames` and style_names, and nothing derives one from the
  // other, so renaming a member leaves the accepted key as it was.
  static constexpr auto fields =
      std::tuple{opt("text", &model::Span::text), opt("data", &model::Span::data),
                 def("styleNames", &model::Span::style_names), def("style", &model::Span::style),
                 opt("link", &model::Span::link)};
};

template <>
struct Record<model::RubyPair> {
  static constexpr std::string_view name = "RubyPair";
  static constexpr auto fields = std::tuple{req("base", &model::RubyPair::base), req("text", &model::RubyPair::text)};
};

template <>
struct Record<model::MarkBinding> {
  static constexpr std::string_view name = "MarkBinding";
  // `equals` names its own reader, EqualsReader, where `key` and `scope` leave the choice to the
  // type of the member.
  static constexpr auto fields =
      std::tuple{req("key", &model::MarkBinding::key), opt<EqualsReader>("equals", &model::MarkBinding::equals),
                 opt("scope", &model::MarkBinding::scope)};
};

template <>
struct Record<model::TextMark> {
  static constexpr std::string_view name = "TextMark";
  static constexpr auto fields =
      std::tuple{opt("data", &model::TextMark::data), opt("padding", &model::TextMark::padding),
                 def("styleNames", &model::TextMark::style_names), def("style", &model::TextMark::style)};
};

// --- the kinds

template <>
struct Record<model::TextItem> {
  using T = model::TextItem;
  static constexpr std::string_view name = "TextItem";
  // `text` and `data` are both opt and nothing in the record ties them together, so a rule about
  // giving both or neither cannot rest on this tuple. `mark` is declared def with OptionalBox
  // because that reader already yields the whole pointer, empty or filled.
  static constexpr auto fields = std::tuple_cat(detail::boxed_item_fields<T>(), std::tuple{
      opt("text", &T::text),
      opt("data", &T::data),
      def("bindings", &T::bindings),
      def("spans", &T::spans),
      def("styleNames", &T::style_names),
      def("style", &T::style),
      opt("link", &T::link),
      def<OptionalBox<model::TextMark>>("mark", &T::mark),
      def("ruby", &T::ruby),
      opt("rubySize", &T::ruby_size),
  });
};

template <>
struct Record<model::RectItem> {
  using T = model::RectItem;
  static constexpr std::string_view name = "RectItem";
  // `box` is req here, which is why the tuple starts from item_fields and not from
  // boxed_item_fields, where the same key is opt.
  static constexpr auto fields = std::tuple_cat(
      detail::item_fields<T>(),
      std::tuple{req("box", &T::box), def("styleNames", &T::style_names), def("style", &T::style)});
};

template <>
struct Record<model::LineItem> {
  using T = model::LineItem;
  static constexpr std::string_view name = "LineItem";
  // A line is placed by its two ends, both req, and has no `box`. It has no `styleNames` either,
  // so unlike a rectangle it takes only the style written on the item itself.
  static constexpr auto fields = std::tuple_cat(
      detail::item_fields<T>(), std::tuple{req("from", &T::from), req("to", &T::to), def("style", &T::style)});
};

template <>
struct Keywords<model::EmptyBehavior> {
  // The table holds words and no enumerators, so the place of a word is all that can tie it to a
  // value here. Insert or reorder words only together with the enumeration; the same holds for
  // every Keywords table below.
  static constexpr std::string_view words[] = {"collapse", "reserve"};
};

template <>
struct Keywords<model::ColumnType> {
  // Keyword values are written with underscores, as in `qr_code`, while record keys are written in
  // camel case, as in `styleNames`. New entries should follow the side they belong to.
  static constexpr std::string_view words[] = {"text", "qr_code", "image"};
};

template <>
struct Keywords<model::ImageFit> {
  static constexpr std::string_view words[] = {"contain", "stretch", "cover", "none"};
};

template <>
struct Record<model::Column> {
  static constexpr std::string_view name = "Column";
  // No key of a column is req, so the record by itself does not insist on a source such as `data`
  // or `cell`.
  static constexpr auto fields = std::tuple{
      opt("id", &model::Column::id),       opt("label", &model::Column::label),
      opt("type", &model::Column::type),   opt("fit", &model::Column::fit),
      opt("data", &model::Column::data),   opt("cell", &model::Column::cell),
      opt("width", &model::Column::width), def("styleNames", &model::Column::style_names),
      def("style", &model::Column::style)};
};

template <>
struct Record<model::RowConditionalStyle> {
  static constexpr std::string_view name = "RowConditionalStyle";
  // Only the condition is req. The style parts are def, so an entry with nothing but `when` still
  // fits the record.
  static constexpr auto fields =
      std::tuple{req("when", &model::RowConditionalStyle::when),
                 def("styleNames", &model::RowConditionalStyle::style_names),
                 def("style", &model::RowConditionalStyle::style)};
};

template <>
struct Record<model::RowSpec> {
  static constexpr std::string_view name = "RowSpec";
  // The base, alternate and conditional styles go into separate members and are not merged while
  // reading. Which of them wins for a given row is therefore not settled by the order of these
  // entries.
  static constexpr auto fields =
      std::tuple{opt("minHeight", &model::RowSpec::min_height),
                 opt("height", &model::RowSpec::height),
                 def("styleNames", &model::RowSpec::style_names),
                 def("style", &model::RowSpec::style),
                 def("alternateStyleNames", &model::RowSpec::alternate_style_names),
                 def("alternateStyle", &model::RowSpec::alternate_style),
                 def("conditionalStyles", &model::RowSpec::conditional_styles)};
};

template <>
struct Record<model::TableHeaderSpec> {
  static constexpr std::string_view name = "TableHeaderSpec";
  // `style` is opt here, while RowSpec, HeaderGroup and TableItem declare theirs def. Keep that
  // difference in mind when copying an entry from one of them.
  static constexpr auto fields =
      std::tuple{opt("height", &model::TableHeaderSpec::height), def("styleNames", &model::TableHeaderSpec::style_names),
                 opt("style", &model::TableHeaderSpec::style),
                 opt("visuallyHidden", &model::TableHeaderSpec::visually_hidden)};
};

template <>
struct Record<model::HeaderGroup> {
  static constexpr std::string_view name = "HeaderGroup";
  // `span` goes through Usize, which takes unsigned integers only: 3 is read as 3, -1 is refused
  // as an invalid value and 2.5 as an invalid type. Zero passes this reader, so a lower bound of
  // one is not enforced by it.
  static constexpr auto fields =
      std::tuple{opt("label", &model::HeaderGroup::label), req<Usize>("span", &model::HeaderGroup::span),
                 def("styleNames", &model::HeaderGroup::style_names), def("style", &model::HeaderGroup::style)};
};

template <>
struct Record<model::TableItem> {
  using T = model::TableItem;
  static constexpr std::string_view name = "TableItem";
  // `data` and `columns` are the two req keys of a table. `header` is opt while `row` and
  // `headerGroups` are def, and these choices have to fit the types of the members they fill.
  static constexpr auto fields = std::tuple_cat(detail::boxed_item_fields<T>(), std::tuple{
      req("data", &T::data),
      req("columns", &T::columns),
      def("row", &T::row),
      opt("autoPageBreak", &T::auto_page_break),
      opt("repeatHeader", &T::repeat_header),
      opt("keepTogether", &T::keep_together),
      opt("emptyBehavior", &T::empty_behavior),
      opt("header", &T::header),
      def("headerGroups", &T::header_groups),
      opt("mergeEmptyCells", &T::merge_empty_cells),
      opt("cellPadding", &T::cell_padding),
      def("styleNames", &T::style_names),
      def("style", &T::style),
  });
};

template <>
struct Record<model::PageNumberItem> {
  using T = model::PageNumberItem;
  static constexpr std::string_view name = "PageNumberItem";
  // The item takes a `format` but no `text`, `data` or `bindings`, so nothing in the record links
  // it to the document's data.
  static constexpr auto fields = std::tuple_cat(
      detail::boxed_item_fields<T>(),
      std::tuple{opt("format", &T::format), def("styleNames", &T::style_names), def("style", &T::style)});
};

template <>
struct Record<model::ImageItem> {
  using T = model::ImageItem;
  static constexpr std::string_view name = "ImageItem";
  // `src` and `data` are independent opt keys. The record sets no precedence between them, so code
  // that uses the item has to choose when both are present.
  static constexpr auto fields = std::tuple_cat(detail::boxed_item_fields<T>(), std::tuple{
      opt("src", &T::src),
      opt("data", &T::data),
      def("bindings", &T::bindings),
      opt("fit", &T::fit),
      def("styleNames", &T::style_names),
      def("style", &T::style),
      opt("link", &T::link),
  });
};

template <>
struct Record<model::ContainerItem> {
  using T = model::ContainerItem;
  static constexpr std::string_view name = "ContainerItem";
  // `items` makes reading recursive: each element comes back through the item reader at the end of
  // this header, which may select this record again. A container holding a container holding a
  // text passes through that reader three times on one call stack.
  static constexpr auto fields = std::tuple_cat(
      detail::boxed_item_fields<T>(),
      std::tuple{def("styleNames", &T::style_names), def("style", &T::style), def("items", &T::items)});
};

template <>
struct Keywords<model::BreakBefore> {
  static constexpr std::string_view words[] = {"auto", "page"};
};

template <>
struct Keywords<model::GridDirection> {
  static constexpr std::string_view words[] = {"row", "column"};
};

template <>
struct Record<model::GridSpec> {
  static constexpr std::string_view name = "GridSpec";
  // The counts go through Usize, so a negative or fractional number is refused but zero is not.
  // `gap`, `columnGap` and `rowGap` are stored as three separate values; the record does not copy
  // `gap` into the other two.
  static constexpr auto fields =
      std::tuple{opt<Usize>("columns", &model::GridSpec::columns), opt<Usize>("rows", &model::GridSpec::rows),
                 opt("direction", &model::GridSpec::direction),   opt("gap", &model::GridSpec::gap),
                 opt("columnGap", &model::GridSpec::column_gap),  opt("rowGap", &model::GridSpec::row_gap)};
};

template <>
struct Record<model::RepeatItem> {
  using T = model::RepeatItem;
  static constexpr std::string_view name = "RepeatItem";
  // There is no `box` among the keys, since the tuple starts from item_fields. `data` and `cell`
  // are req, whereas `grid` is def and may be left out.
  static constexpr auto fields = std::tuple_cat(detail::item_fields<T>(), std::tuple{
      req("data", &T::data),
      opt("breakBefore", &T::break_before),
      opt("cutMarks", &T::cut_marks),
      def("grid", &T::grid),
      req("cell", &T::cell),
  });
};

template <>
struct Record<model::RepeatFlowItem> {
  using T = model::RepeatFlowItem;
  static constexpr std::string_view name = "RepeatFlowItem";
  // This kind takes one `item` and a `gap`, where RepeatItem takes a `cell` and a `grid`. Both of
  // its content keys, `data` and `item`, are req.
  static constexpr auto fields = std::tuple_cat(
      detail::item_fields<T>(), std::tuple{req("data", &T::data), opt("gap", &T::gap), req("item", &T::item)});
};

template <>
struct Keywords<model::EcLevel> {
  // The words run from the weakest to the strongest error correction, the order in which the QR
  // code standard lists its levels L, M, Q and H.
  static constexpr std::string_view words[] = {"low", "medium", "quartile", "high"};
};

template <>
struct Record<model::QrCodeItem> {
  using T = model::QrCodeItem;
  static constexpr std::string_view name = "QrCodeItem";
  // The content keys are the same three as in TextItem and are declared the same way, `text` and
  // `data` opt and `bindings` def, so the record accepts a code without any of them.
  static constexpr auto fields = std::tuple_cat(detail::boxed_item_fields<T>(), std::tuple{
      opt("text", &T::text),
      opt("data", &T::data),
      def("bindings", &T::bindings),
      opt("errorCorrection", &T::error_correction),
      def("styleNames", &T::style_names),
      def("style", &T::style),
  });
};

template <>
struct Record<model::ListItem> {
  using T = model::ListItem;
  static constexpr std::string_view name = "ListItem";
  // `data` is req here, unlike in the text and QR code items, while `text` and `overflowText` are
  // opt.
  static constexpr auto fields = std::tuple_cat(detail::boxed_item_fields<T>(), std::tuple{
      req("data", &T::data),
      opt("text", &T::text),
      def("bindings", &T::bindings),
      opt("overflowText", &T::overflow_text),
      def("styleNames", &T::style_names),
      def("style", &T::style),
  });
};

template <>
struct Record<model::PageBreakItem> {
  static constexpr std::string_view name = "PageBreakItem";
  // The shared keys are the whole record, so there is nothing to concatenate. `type` is not listed
  // because the tag has been taken out before the record is read.
  static constexpr auto fields = detail::item_fields<model::PageBreakItem>();
};

template <>
struct Keywords<model::KinsokuMode> {
  static constexpr std::string_view words[] = {"school", "none"};
};

template <>
struct Keywords<model::Markup> {
  // An array of one word is enough: a second markup needs its word here and its value in the
  // enumeration.
  static constexpr std::string_view words[] = {"aozora"};
};

template <>
struct Record<model::CharGridSpec> {
  static constexpr std::string_view name = "CharGridSpec";
  // Both counts are req and read through Usize, so `charsPerLine: 20` is accepted, while -20 and
  // 20.5 are refused. The sizes and gaps are opt, and no fallback for them is written here.
  static constexpr auto fields =
      std::tuple{req<Usize>("charsPerLine", &model::CharGridSpec::chars_per_line),
                 req<Usize>("lines", &model::CharGridSpec::lines), opt("cellSize", &model::CharGridSpec::cell_size),
                 opt("lineGap", &model::CharGridSpec::line_gap), opt("charGap", &model::CharGridSpec::char_gap)};
};

template <>
struct Record<model::CharGridItem> {
  using T = model::CharGridItem;
  static constexpr std::string_view name = "CharGridItem";
  // `grid` is the only req key. `text`, `data`, `bindings` and `rubySize` are declared as in
  // TextItem, but there are no `spans`, `mark`, `ruby` or `link`.
  static constexpr auto fields = std::tuple_cat(detail::boxed_item_fields<T>(), std::tuple{
      opt("text", &T::text),
      opt("data", &T::data),
      def("bindings", &T::bindings),
      req("grid", &T::grid),
      opt("writingMode", &T::writing_mode),
      opt("kinsoku", &T::kinsoku),
      opt("markup", &T::markup),
      opt("rubySize", &T::ruby_size),
      def("styleNames", &T::style_names),
      def("style", &T::style),
  });
};

template <>
struct Record<model::EllipseItem> {
  using T = model::EllipseItem;
  static constexpr std::string_view name = "EllipseItem";
  // `anchor` stands beside the opt `box` from the shared keys, and the record does not make the
  // two exclude each other.
  static constexpr auto fields = std::tuple_cat(detail::boxed_item_fields<T>(), std::tuple{
      opt("anchor", &T::anchor),
      opt("data", &T::data),
      def("styleNames", &T::style_names),
      def("style", &T::style),
  });
};

template <>
struct Record<model::CheckboxItem> {
  using T = model::CheckboxItem;
  static constexpr std::string_view name = "CheckboxItem";
  // `checked` and `data` are both opt, and the record keeps them apart without deciding which one
  // counts.
  static constexpr auto fields = std::tuple_cat(detail::boxed_item_fields<T>(), std::tuple{
      opt("checked", &T::checked),
      opt("data", &T::data),
      def("styleNames", &T::style_names),
      def("style", &T::style),
  });
};

// --- the enumeration

inline constexpr VariantSpec kItemVariant{"Item", model::kItemTags, true};

// This specialisation has to be declared before anything makes the compiler instantiate the item
// reader, because C++ does not allow an explicit specialisation after the first such use. The
// records of the kinds stand above it for the same reason.
template <>
struct Reader<model::Item> {
  template <class In>
  static Result<model::Item> read(const In& in) {
    // A result already known for this node is returned at once, before the tag is opened, so
    // neither the tag nor the record is read again.
    if (auto known = recalled(in)) return recalled_as<model::Item>(std::move(*known));
    auto opened = open_tagged(in, kItemVariant);
    if (!opened) return std::unexpected(std::move(opened.error()));
    // The index sequence is as long as the variant, so adding a kind extends the table below by
    // itself. The kind number found from the tag list is used directly as a variant index, so
    // model::kItemTags and model::Item::Kinds must keep the same order.
    return read_kind(opened->kind, opened->rest, std::make_index_sequence<std::variant_size_v<model::Item::Kinds>>{});
  }

 private:
  // One reader per kind, called through a table and never inlined: containers nest
  // items, so the frame of this dispatch stands once per nesting level, and it must not
  // hold a result slot for each of the fifteen kinds.
  template <class Rest, std::size_t... I>
  static Result<model::Item> read_kind(std::size_t kind, const Rest& rest, std::index_sequence<I...>) {
    using Fn = Result<model::Item> (*)(const Rest&);
    static constexpr Fn kReaders[] = {&read_as<I, Rest>...};
    // With fifteen kinds the valid numbers are 0 to 14. A number of 15 or more returns a default
    // ReadError and never indexes past the end of the table.
    if (kind >= sizeof...(I)) return std::unexpected(ReadError{});
    return kReaders[kind](rest);
  }
  // Only the kind being read has a result slot on the stack, in this frame. Removing the attribute
  // would let the compiler fold all the slots back into the caller.
  template <std::size_t I, class Rest>
  [[gnu::noinline]] static Result<model::Item> read_as(const Rest& rest) {
    using R = std::variant_alternative_t<I, model::Item::Kinds>;
    auto r = Reader<R>::read(rest);
    if (!r) return std::unexpected(std::move(r.error()));
    // The alternative is chosen by index and not by type, so it always matches the table entry
    // that was called.
    return model::Item{model::Item::Kinds(std::in_place_index<I>, std::move(*r))};
  }
};

}  // namespace tavorin::core::parse
