// How the template itself is read: its document data, defaults and named formats, the
// body, the bands and the root record. Everything here is read by streamed reading, so
// a failure carries its exact key path; the body's entries are captured before its kind
// is known, so the body and its items are read from buffered content.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tavorin/core/model/body.h"
#include "tavorin/core/model/defaults.h"
#include "tavorin/core/model/document_meta.h"
#include "tavorin/core/model/template.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/parse/records/geometry.h"
#include "tavorin/core/parse/records/items.h"
#include "tavorin/core/parse/records/style.h"

namespace tavorin::core::parse {

// --- document data, defaults and formats

template <>
struct Record<model::DocumentMeta> {
  static constexpr std::string_view name = "DocumentMeta";
  // The two lists, `keywords` and `authors`, are def and the single texts are opt. No key is req,
  // so an empty map fits the record.
  static constexpr auto fields =
      std::tuple{opt("title", &model::DocumentMeta::title), opt("description", &model::DocumentMeta::description),
                 def("keywords", &model::DocumentMeta::keywords), opt("language", &model::DocumentMeta::language),
                 def("authors", &model::DocumentMeta::authors)};
};

template <>
struct Record<model::InlineFormat> {
  static constexpr std::string_view name = "InlineFormat";
  // `pattern` is req, which keeps a map without it from being taken for an inline format when
  // FormatRef tries this record.
  static constexpr auto fields = std::tuple{req("pattern", &model::InlineFormat::pattern)};
};

// A text is a name, even when it looks like a pattern; otherwise the inline record.
template <>
struct Reader<model::FormatRef> {
  template <class In>
  static Result<model::FormatRef> read(const In& in) {
    // The lambda tries the two accepted shapes in turn and returns nullopt when neither fits; the
    // name passed alongside identifies the type being read.
    return read_untagged<model::FormatRef>(in, "FormatRef", [](const auto& b) -> std::optional<model::FormatRef> {
      // The text is not inspected, so `yyyy-MM-dd` becomes a name exactly as `invoice_date` would.
      // A pattern has to be written as a map with `pattern`.
      if (b.kind() == Kind::Str) return model::FormatRef{std::string(b.text())};
      // try_read yields only a value or nothing, so the particular reason why the map did not fit
      // is lost here.
      if (auto f = try_read<model::InlineFormat>(b)) return model::FormatRef{std::move(*f)};
      return std::nullopt;
    });
  }
};

template <>
struct Record<model::FormatDefaults> {
  static constexpr std::string_view name = "FormatDefaults";
  // Each kind of value has its own opt entry, so setting `date` says nothing about `datetime`. The
  // two are not derived from each other here.
  static constexpr auto fields = std::tuple{
      opt("date", &model::FormatDefaults::date),         opt("datetime", &model::FormatDefaults::datetime),
      opt("number", &model::FormatDefaults::number),     opt("currency", &model::FormatDefaults::currency),
      opt("percentage", &model::FormatDefaults::percentage), opt("quantity", &model::FormatDefaults::quantity)};
};

template <>
struct Record<model::TemplateDefaults> {
  static constexpr std::string_view name = "TemplateDefaults";
  // `style` and `formats` are nested records but are declared opt, like the plain values beside
  // them.
  static constexpr auto fields =
      std::tuple{opt("locale", &model::TemplateDefaults::locale), opt("currency", &model::TemplateDefaults::currency),
                 opt("style", &model::TemplateDefaults::style), opt("formats", &model::TemplateDefaults::formats)};
};

template <>
struct Keywords<model::NamedFormatKind> {
  // Only two kinds can be named, although FormatDefaults above has entries for six.
  static constexpr std::string_view words[] = {"date", "datetime"};
};

template <>
struct Record<model::NamedFormat> {
  static constexpr std::string_view name = "NamedFormat";
  // `type` is an ordinary key here, read through the keyword table above. It is not a variant tag,
  // and both values of it share this one record.
  static constexpr auto fields =
      std::tuple{req("type", &model::NamedFormat::type), req("pattern", &model::NamedFormat::pattern)};
};

// --- the body

inline constexpr VariantSpec kBodyVariant{"Body", model::kBodyTags, false};

template <>
struct Record<model::FlowBody> {
  static constexpr std::string_view name = "FlowBody";
  // `box` and `gap` belong to the flow body alone; the absolute body below lists only `items`.
  // `items` is def in both, so a body without items still fits.
  static constexpr auto fields = std::tuple{opt("box", &model::FlowBody::box), opt("gap", &model::FlowBody::gap),
                                            def("items", &model::FlowBody::items)};
};

template <>
struct Record<model::AbsoluteBody> {
  static constexpr std::string_view name = "AbsoluteBody";
  static constexpr auto fields = std::tuple{def("items", &model::AbsoluteBody::items)};
};

template <>
struct Reader<model::Body> {
  template <class In>
  static Result<model::Body> read(const In& in) {
    // The tag is split off first, because it decides which record the remaining entries are read
    // with. A failure to open it is returned before either record is tried.
    auto opened = open_tagged(in, kBodyVariant);
    if (!opened) return std::unexpected(std::move(opened.error()));
    // Zero stands for the first entry of model::kBodyTags, so the flow tag must stay first. Every
    // other number falls through to AbsoluteBody, which means a third body kind needs its own
    // branch here as well as a tag.
    if (opened->kind == 0) {
      auto r = read_record<model::FlowBody>(opened->rest);
      if (!r) return std::unexpected(std::move(r.error()));
      return model::Body{std::move(*r)};
    }
    auto r = read_record<model::AbsoluteBody>(opened->rest);
    if (!r) return std::unexpected(std::move(r.error()));
    return model::Body{std::move(*r)};
  }
};

// --- the root

template <>
struct Reader<model::Version> {
  template <class In>
  static Result<model::Version> read(const In& in) {
    // A version is held as a number or as a text, depending on how it was written. A value that is
    // neither, such as `true` or a list, gives nullopt.
    return read_untagged<model::Version>(in, "Version", [](const auto& b) -> std::optional<model::Version> {
      // A number loses its written form: an unquoted 1.10 is held as the double 1.1. Quoted as
      // "1.10" it is not read as a number, and the next line keeps it as text with the final zero.
      if (auto n = try_read<double>(b)) return model::Version{*n};
      if (b.kind() == Kind::Str) return model::Version{std::string(b.text())};
      return std::nullopt;
    });
  }
};

template <>
struct Keywords<model::Repeat> {
  // The words are compared with the value as written, so they use underscores like the other
  // keyword tables, and their order has to follow model::Repeat.
  static constexpr std::string_view words[] = {"every_page", "first_page", "except_first_page", "last_page"};
};

template <>
struct Record<model::Band> {
  static constexpr std::string_view name = "Band";
  // No key is req, so a band may leave out `repeat` and `height`; the record names no value to
  // stand in for them.
  static constexpr auto fields = std::tuple{opt("repeat", &model::Band::repeat), opt("height", &model::Band::height),
                                            def("items", &model::Band::items)};
};

template <>
struct Record<model::Sections> {
  static constexpr std::string_view name = "Sections";
  // Only `body` is req. It goes through the body reader above and so needs a tag, while `header`
  // and `footer` are opt.
  static constexpr auto fields = std::tuple{opt("header", &model::Sections::header), req("body", &model::Sections::body),
                                            opt("footer", &model::Sections::footer)};
};

template <>
struct Record<model::Template> {
  static constexpr std::string_view name = "Template";
  // `sections` is the single req key, and it in turn requires a `body`. The smallest template is
  // therefore a `sections` map holding a body with nothing but its tag; everything else is opt or
  // def.
  static constexpr auto fields = std::tuple{
      opt("version", &model::Template::version), opt("name", &model::Template::name),
      def("document", &model::Template::document), def("page", &model::Template::page),
      def("styles", &model::Template::styles),    def("defaults", &model::Template::defaults),
      def("formats", &model::Template::formats), req("sections", &model::Template::sections)};
};

}  // namespace tavorin::core::parse
