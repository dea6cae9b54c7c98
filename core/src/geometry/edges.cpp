#include "tavorin/core/geometry/edges.h"

#include <fmt/format.h>

#include <cmath>

namespace tavorin::core::geometry {

std::array<Length, 4> EdgeSpec::edges() const {
  std::array<Length, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = sides[i] && !sides[i]->is_auto ? sides[i]->length : Length::pt(0);
  }
  return out;
}

std::array<bool, 4> EdgeSpec::auto_sides() const {
  std::array<bool, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = sides[i] && sides[i]->is_auto;
  return out;
}

namespace msg {
std::string edge_got_string(std::string_view text) {
  return fmt::format(
      "margin/padding take a number (all sides) or a {{ top/right/bottom/left }} mapping (`margin: {{ left: auto }}` "
      "for auto margins), got string `{}`",
      echo32(text));
}
}  // namespace msg

template <class In>
parse::Result<EdgeSpec> read_edge_map(const In& in) {
  EdgeSpec out;
  std::array<bool, 4> seen{};
  std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto key = parse::key_text(in, i);
    if (!key) {
      return parse::placed(in, parse::Result<EdgeSpec>(std::unexpected(parse::fail_key(
                                   in, i, parse::msg::invalid_type(in.key(i).describe(), "field identifier")))));
    }
    std::size_t idx = 0;
    while (idx < 4 && kSideNames[idx] != *key) ++idx;
    if (idx == 4) {
      return parse::placed(
          in, parse::Result<EdgeSpec>(std::unexpected(parse::fail_key(in, i, parse::msg::unknown_field(*key, kSideNames)))));
    }
    if (seen[idx]) {
      return parse::placed(in, parse::Result<EdgeSpec>(std::unexpected(in.fail(parse::msg::duplicate_field(*key)))));
    }
    seen[idx] = true;
    parse::Status s = parse::with_value(in, i, [&](const In& v) -> parse::Status {
      if (v.is_null()) return {};
      auto r = parse::Reader<EdgeValue>::read(v);
      if (!r) return std::unexpected(std::move(r.error()));
      out.sides[idx] = *r;
      return {};
    });
    if (!s) return parse::placed(in, parse::Result<EdgeSpec>(std::unexpected(std::move(s.error()))));
  }
  return out;
}

template <class In>
parse::Result<EdgeSpec> Padding::read(const In& in) {
  auto spec = parse::Reader<EdgeSpec>::read(in);
  if (!spec) return spec;
  // The sign first, over all four sides, then `auto`.
  for (const auto& side : spec->sides) {
    if (side && !side->is_auto && side->length.value < 0) {
      return std::unexpected(in.fail(std::string(msg::kPaddingNegative)));
    }
  }
  for (const auto& side : spec->sides) {
    if (side && side->is_auto) return std::unexpected(in.fail(std::string(msg::kPaddingAuto)));
  }
  return spec;
}

template <class In>
parse::Result<std::optional<EdgeSpec>> deserialize_padding(const In& in) {
  if (in.is_null()) return std::optional<EdgeSpec>();
  auto r = Padding::read(in);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<EdgeSpec>(std::move(*r));
}

template parse::Result<EdgeSpec> read_edge_map(const parse::StreamIn&);
template parse::Result<EdgeSpec> read_edge_map(const parse::BufferedIn&);
template parse::Result<EdgeSpec> read_edge_map(const parse::TreeIn&);
template parse::Result<EdgeSpec> Padding::read(const parse::StreamIn&);
template parse::Result<EdgeSpec> Padding::read(const parse::BufferedIn&);
template parse::Result<EdgeSpec> Padding::read(const parse::TreeIn&);
template parse::Result<std::optional<EdgeSpec>> deserialize_padding(const parse::StreamIn&);
template parse::Result<std::optional<EdgeSpec>> deserialize_padding(const parse::BufferedIn&);
template parse::Result<std::optional<EdgeSpec>> deserialize_padding(const parse::TreeIn&);

}  // namespace tavorin::core::geometry

namespace tavorin::core::parse {

using geometry::EdgeSpec;
using geometry::EdgeValue;
using geometry::Length;

template <class In>
Result<EdgeValue> Reader<EdgeValue>::read(const In& in) {
  auto refuse = [&] {
    return std::unexpected(in.fail(msg::invalid_type(describe_value(in), geometry::msg::kEdgeValueExpected)));
  };
  if (tagged_value(in)) return refuse();
  auto number = [&](double v) -> Result<EdgeValue> {
    if (!std::isfinite(v)) return std::unexpected(in.fail(geometry::msg::not_finite(v)));
    return EdgeValue::of(Length::pt(v));
  };
  switch (in.kind()) {
    case Kind::UInt: return number(static_cast<double>(in.uint()));
    case Kind::Int: return number(static_cast<double>(in.sint()));
    case Kind::Float: return number(in.real());
    case Kind::Str: {
      if (geometry::trim_white_space(in.text()) == "auto") return EdgeValue::automatic();
      auto r = geometry::parse_length_text(in.text());
      if (!r) return std::unexpected(in.fail(r.error().message + " (margins also accept `auto`)"));
      return EdgeValue::of(*r);
    }
    default: return refuse();
  }
}

template <class In>
Result<EdgeSpec> Reader<EdgeSpec>::read(const In& in) {
  auto refuse = [&] {
    return std::unexpected(in.fail(msg::invalid_type(describe_value(in), geometry::msg::kEdgeSpecExpected)));
  };
  if (tagged_value(in)) return refuse();
  auto number = [&](double v) -> Result<EdgeSpec> {
    if (!std::isfinite(v)) return std::unexpected(in.fail(geometry::msg::not_finite(v)));
    return EdgeSpec::all(Length::pt(v));
  };
  switch (in.kind()) {
    case Kind::UInt: return number(static_cast<double>(in.uint()));
    case Kind::Int: return number(static_cast<double>(in.sint()));
    case Kind::Float: return number(in.real());
    case Kind::Str: return std::unexpected(in.fail(geometry::msg::edge_got_string(in.text())));
    case Kind::Map: return geometry::read_edge_map(in);
    default: return refuse();
  }
}

template Result<EdgeValue> Reader<EdgeValue>::read<StreamIn>(const StreamIn&);
template Result<EdgeValue> Reader<EdgeValue>::read<BufferedIn>(const BufferedIn&);
template Result<EdgeValue> Reader<EdgeValue>::read<TreeIn>(const TreeIn&);
template Result<EdgeSpec> Reader<EdgeSpec>::read<StreamIn>(const StreamIn&);
template Result<EdgeSpec> Reader<EdgeSpec>::read<BufferedIn>(const BufferedIn&);
template Result<EdgeSpec> Reader<EdgeSpec>::read<TreeIn>(const TreeIn&);

}  // namespace tavorin::core::parse
