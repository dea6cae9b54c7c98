// The page body, tagged by `type`: a flow body flows its items through as many pages as
// they need inside `box`, an absolute body places each item at its own box on one page.
// The body's entries are captured before its kind is known, so everything inside it is
// read from buffered content.
#pragma once

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/core/geometry/box_model.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/core/model/item.h"
#include "tavorin/core/parse/read.h"

namespace tavorin::core::model {

struct FlowBody {
  std::optional<geometry::BoxSpec> box;
  std::optional<geometry::Length> gap;
  std::vector<Item> items;
};

struct AbsoluteBody {
  std::vector<Item> items;
};

enum class BodyKind : std::uint8_t { Flow, Absolute };

inline constexpr std::string_view kBodyTags[] = {"flow", "absolute"};
inline constexpr parse::VariantSpec kBodyVariant{"Body", kBodyTags, false};

struct Body {
  std::variant<FlowBody, AbsoluteBody> value;

  BodyKind kind() const { return static_cast<BodyKind>(value.index()); }
  const std::vector<Item>& items() const {
    return std::visit([](const auto& b) -> const std::vector<Item>& { return b.items; }, value);
  }
};

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Record<model::FlowBody> {
  static constexpr std::string_view name = "FlowBody";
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
    auto opened = open_tagged(in, model::kBodyVariant);
    if (!opened) return std::unexpected(std::move(opened.error()));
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

}  // namespace tavorin::core::parse
