// How bindings, visibility conditions, the `equals` value and links are read. They live
// inside items, so they are read from buffered content and, by the fault locator, from
// the value tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "tavorin/core/model/bindings.h"
#include "tavorin/core/parse/read.h"

namespace tavorin::core::parse {

namespace msg {
inline constexpr std::string_view kEqualsRefused = "`equals` must be a string, number, or boolean";
}  // namespace msg

// Reads an `equals` value: a boolean, number or text node; any other node is refused.
struct EqualsReader {
  template <class In>
  static Result<model::EqualsValue> read(const In& at) {
    using model::EqualsValue;
    auto in = at.looked_through();
    switch (in.kind()) {
      case Kind::Bool: return EqualsValue(in.boolean());
      case Kind::UInt: return EqualsValue(static_cast<std::uint64_t>(in.uint()));
      case Kind::Int: return EqualsValue(static_cast<std::int64_t>(in.sint()));
      case Kind::Float: return EqualsValue(in.real());
      case Kind::Str: return EqualsValue(std::string(in.text()));
      default: return std::unexpected(at.fail(std::string(msg::kEqualsRefused)));
    }
  }
};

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
      req("key", &model::VisibleBinding::key), opt<EqualsReader>("equals", &model::VisibleBinding::equals),
      opt("scope", &model::VisibleBinding::scope), opt("collapse", &model::VisibleBinding::collapse)};
};

template <>
struct Record<model::Link> {
  static constexpr std::string_view name = "Link";
  static constexpr auto fields = std::tuple{req("url", &model::Link::url)};
};

}  // namespace tavorin::core::parse
