// Data bindings, visibility conditions, the `equals` value they share with mark
// conditions (marks.h), and links: the small records through which template items refer
// to the params document. They only record what is written; validation and layout
// decide what a binding, a scope, a condition or a link does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tavorin/core/parse/read.h"
#include "tavorin/diagnostics/json.h"

namespace tavorin::core::model {

enum class BindingScope : std::uint8_t { Element, Document };

// The value an `equals` compares with: a boolean, a number (unsigned, signed or float, as
// the YAML reader typed it) or a text, held as a params value.
using EqualsValue = json::Value;

struct Binding {
  std::string key;  // a dotted path into the params document
  std::optional<std::string> format;
  std::optional<std::string> placeholder;
  std::optional<BindingScope> scope;
  friend bool operator==(const Binding&, const Binding&) = default;
};

// An item's `bindings`: declared name to binding, sorted by name.
using Bindings = std::map<std::string, Binding, std::less<>>;

struct VisibleBinding {
  std::string key;
  std::optional<EqualsValue> equals;
  std::optional<BindingScope> scope;
  std::optional<bool> collapse;
  friend bool operator==(const VisibleBinding&, const VisibleBinding&) = default;
};

struct Link {
  std::string url;
  friend bool operator==(const Link&, const Link&) = default;
};

inline constexpr std::string_view kEqualsRefused = "`equals` must be a string, number, or boolean";

// Reads an `equals` value: a boolean, number or text node; any other node is refused.
struct EqualsReader {
  template <class In>
  static parse::Result<EqualsValue> read(const In& at) {
    auto in = at.looked_through();
    switch (in.kind()) {
      case yaml::Kind::Bool: return EqualsValue(in.boolean());
      case yaml::Kind::UInt: return EqualsValue(static_cast<std::uint64_t>(in.uint()));
      case yaml::Kind::Int: return EqualsValue(static_cast<std::int64_t>(in.sint()));
      case yaml::Kind::Float: return EqualsValue(in.real());
      case yaml::Kind::Str: return EqualsValue(std::string(in.text()));
      default: return std::unexpected(at.fail(std::string(kEqualsRefused)));
    }
  }
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Keywords<model::BindingScope> {
  static constexpr std::string_view words[] = {"element", "document"};
};

template <>
struct Record<model::Binding> {
  static constexpr std::string_view name = "Binding";
  static constexpr auto fields =
      std::tuple{req("key", &model::Binding::key), opt("format", &model::Binding::format),
                 opt("placeholder", &model::Binding::placeholder), opt("scope", &model::Binding::scope)};
};

template <>
struct Record<model::VisibleBinding> {
  static constexpr std::string_view name = "VisibleBinding";
  static constexpr auto fields = std::tuple{
      req("key", &model::VisibleBinding::key), opt<model::EqualsReader>("equals", &model::VisibleBinding::equals),
      opt("scope", &model::VisibleBinding::scope), opt("collapse", &model::VisibleBinding::collapse)};
};

template <>
struct Record<model::Link> {
  static constexpr std::string_view name = "Link";
  static constexpr auto fields = std::tuple{req("url", &model::Link::url)};
};

}  // namespace tavorin::core::parse
