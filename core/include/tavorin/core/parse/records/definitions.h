// How the definitions document is read: its root record, schema nodes, display formats,
// `enum` entries and the JSON values held under `example`, `recommendedStyle` and
// `enum`. The document is read by streamed reading only; records take the map form.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "tavorin/core/definitions/definitions.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/yaml/to_json.h"

namespace tavorin::core::parse {

namespace msg {
inline constexpr std::string_view kWantJsonValue = "any valid JSON value";
inline constexpr std::string_view kWantStringKey = "a string key";
}  // namespace msg

namespace detail {
// A failure found while a JSON value was converted, at the node at fault: the steps
// from the value down to it are added to the tracker for the message and taken off
// again. A key that is not text is named "?" after the mapping that holds it.
template <class In>
ReadError json_fault(const In& in, const yaml::JsonFault& fault) {
  const yaml::Document& doc = in.doc();
  Tracker* t = in.tracker();
  const bool key = fault.kind == yaml::JsonFault::Kind::Key;
  if (t) {
    for (const auto& s : fault.path) s.is_index ? t->push_index(s.index) : t->push_key(s.key);
  }
  In at(doc, fault.node, t);
  ReadError e = key ? at.fail(msg::invalid_type(at.describe(), msg::kWantStringKey))
                    : at.fail(msg::invalid_type("enum", msg::kWantJsonValue));
  if (t) {
    if (key) {
      t->push_unknown();
      e.tracker = t->spell();
      t->pop();
    }
    for (std::size_t i = 0; i < fault.path.size(); ++i) t->pop();
  }
  return e;
}
}  // namespace detail

// A JSON value: scalars by the YAML layer's typing, member names as their keys' texts;
// a node under a local tag, and a collection used as a key, are refused.
struct JsonValueReader {
  template <class In>
  static Result<json::Value> read(const In& in) {
    auto v = yaml::to_json(in.doc(), in.id(), {yaml::JsonRules::Tags::Refuse, yaml::JsonRules::Keys::AsWritten});
    if (!v) return std::unexpected(detail::json_fault(in, v.error()));
    return std::move(*v);
  }
};

template <>
struct Keywords<definitions::SchemaType> {
  static constexpr std::string_view words[] = {"string", "number", "integer", "boolean", "object", "array"};
};

template <>
struct Record<definitions::FormatVariant> {
  static constexpr std::string_view name = "FormatVariant";
  static constexpr auto fields =
      std::tuple{req("id", &definitions::FormatVariant::id), opt("label", &definitions::FormatVariant::label)};
};

// An `enum` entry: a JSON value; one that is an object is the labeled form, read from
// the value once it is whole (so its refusals carry the element's path, and the
// enclosing list gives the position).
template <>
struct Reader<definitions::EnumEntry> {
  static constexpr std::string_view kFields[] = {"value", "label"};

  template <class In>
  static Result<definitions::EnumEntry> read(const In& in) {
    using definitions::EnumEntry;
    auto v = JsonValueReader::read(in);
    if (!v) return std::unexpected(std::move(v.error()));
    const json::Object* obj = v->as_object();
    if (!obj) return EnumEntry{std::move(*v)};
    auto fail = [&](std::string message) {
      if constexpr (In::route != Route::Streamed) return std::unexpected(in.fail(std::move(message)));
      ReadError e;
      e.message = std::move(message);
      e.tracked = true;
      e.tracker = in.tracker() ? in.tracker()->spell() : std::string();
      return std::unexpected(std::move(e));
    };
    definitions::LabeledEnumValue out;
    bool has_value = false, has_label = false;
    for (const auto& [name, member] : *obj) {
      if (name == "value") {
        out.value = member;
        has_value = true;
      } else if (name == "label") {
        const std::string* s = member.as_string();
        if (!s) return fail(msg::invalid_type(json_describe(member), msg::kWantString));
        out.label = *s;
        has_label = true;
      } else {
        return fail(msg::unknown_field(name, kFields));
      }
    }
    if (!has_value) return fail(msg::missing_field("value"));
    if (!has_label) return fail(msg::missing_field("label"));
    return EnumEntry{std::move(out)};
  }

  // A JSON value as the refusal of a label names it.
  static std::string json_describe(const json::Value& v) {
    if (v.is_null()) return "unit value";
    if (const bool* b = std::get_if<bool>(&v.v)) return msg::boolean_value(*b);
    if (const auto* u = std::get_if<std::uint64_t>(&v.v)) return msg::integer_value(*u);
    if (const auto* i = std::get_if<std::int64_t>(&v.v)) return msg::integer_value(*i);
    if (const double* f = std::get_if<double>(&v.v)) return msg::float_value(*f);
    if (const std::string* s = v.as_string()) return "string " + yaml::quoted(*s);
    return std::string(v.is_array() ? msg::kSequence : msg::kMap);
  }
};

struct ItemsReader;

template <>
struct Record<definitions::Schema> {
  using S = definitions::Schema;
  static constexpr std::string_view name = "Schema";
  static constexpr auto fields = std::tuple{
      req("type", &S::type),
      opt("format", &S::format),
      opt("title", &S::title),
      opt("description", &S::description),
      opt<JsonValueReader>("example", &S::example),
      opt("enum", &S::enum_),
      opt("minLength", &S::min_length),
      opt("maxLength", &S::max_length),
      opt("minimum", &S::minimum),
      opt("maximum", &S::maximum),
      opt("minItems", &S::min_items),
      opt("maxItems", &S::max_items),
      def("required", &S::required),
      def("properties", &S::properties),
      def<ItemsReader>("items", &S::items),
      opt("currency", &S::currency),
      opt("precision", &S::precision),
      opt("unit", &S::unit),
      opt("placeholder", &S::placeholder),
      opt("displayFormat", &S::display_format),
      def("displayFormats", &S::display_formats),
      opt<JsonValueReader>("recommendedStyle", &S::recommended_style),
  };
};

// `items`: an optional schema node; null or nothing written holds none.
struct ItemsReader {
  template <class In>
  static Result<std::unique_ptr<definitions::Schema>> read(const In& in) {
    if (in.is_null()) return std::unique_ptr<definitions::Schema>();
    auto r = Reader<definitions::Schema>::read(in);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::make_unique<definitions::Schema>(std::move(*r));
  }
};

template <>
struct Record<definitions::Definitions> {
  using D = definitions::Definitions;
  static constexpr std::string_view name = "Definitions";
  static constexpr auto fields = std::tuple{
      opt("version", &D::version),         req("type", &D::type),         opt("title", &D::title),
      opt("description", &D::description), def("required", &D::required), def("properties", &D::properties),
  };
};

}  // namespace tavorin::core::parse
