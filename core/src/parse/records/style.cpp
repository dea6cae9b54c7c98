/*
 * Turns a parsed input node into a style record, or into an error located at a node. The three
 * border readers refuse a tagged value first, then switch on the node kind: a plain value covers
 * the whole border, while a map goes through the shared side reader. Text decoration hands its
 * string to the style type's own parser, and the combine and letter-spacing readers add range or
 * unit checks after the basic value has been read. Errors travel back as unexpected results, so a
 * caller gets a complete record or none.
 */
#include "tavorin/core/parse/records/style.h"

#include <fmt/format.h>

#include <span>

namespace tavorin::core::parse {

using style::BorderColor;
using style::BorderStyle;
using style::BorderStyleKind;
using style::BorderWidth;
using style::SideMap;
using style::TextCombineUpright;
using style::TextDecoration;

namespace {

// The side map shared by the three records: side keys only, each value read as `V`.
// A side given twice keeps its last value.
template <class V, class In>
Result<SideMap<V>> read_sides(const In& in) {
  // Sides start out empty and stay so when the map does not name them, so an empty map succeeds
  // with four unset sides. What an unset side means is left to the record's `sides()`.
  SideMap<V> out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    auto key = key_text(in, i);
    if (!key) return std::unexpected(in.key(i).fail(msg::invalid_type(in.key(i).describe(), msg::kWantString)));
    std::size_t side = 0;
    while (side < 4 && geometry::kSideNames[side] != *key) ++side;
    // Reaching 4 means that the scan passed the last name without a match. The test must come
    // before `out[side]`, which has only indexes 0 to 3.
    if (side == 4) {
      // Located at the border key itself: the tracker does not take the refused key.
      return std::unexpected(
          in.key(i).fail(fmt::format("unknown border side `{}` (expected top/right/bottom/left)", *key)));
    }
    auto r = with_value(in, i, [](const In& v) { return Reader<V>::read(v); });
    // A value error is passed through `placed` with the map, unlike the two key errors above,
    // which are returned as they are.
    if (!r) return placed(in, Result<SideMap<V>>(std::unexpected(std::move(r.error()))));
    out[side] = std::move(*r);
  }
  return out;
}

}  // namespace

// Accepts one number for the whole border or a map of sides, and lets no value below zero through.
// Negative numbers get their own message, apart from the one for a wrong type.
template <class In>
Result<BorderWidth> Reader<BorderWidth>::read(const In& in) {
  auto refuse = [&] {
    return std::unexpected(in.fail(msg::invalid_type(describe_value(in), msg::kBorderWidthExpected)));
  };
  auto negative = [&] { return std::unexpected(in.fail(std::string(msg::kBorderWidthNegative))); };
  if (tagged_value(in)) return refuse();
  switch (in.kind()) {
    case Kind::UInt: return BorderWidth{static_cast<double>(in.uint())};
    // Refused without a look at the value, so this relies on non-negative whole numbers arriving
    // as `UInt`.
    case Kind::Int: return negative();
    case Kind::Float:
      if (in.real() < 0) return negative();
      return BorderWidth{in.real()};
    case Kind::Map: {
      auto sides = read_sides<double>(in);
      if (!sides) return std::unexpected(std::move(sides.error()));
      // The signs are tested once the whole map is read.
      for (const auto& w : *sides) {
        // The error is located at the map, not at the side that caused it. Because the test waits
        // for the finished map, `{top: -1, top: 2}` passes with 2, and a later side that cannot be
        // read is reported ahead of an earlier negative one.
        if (w && *w < 0) return negative();
      }
      return BorderWidth{std::move(*sides)};
    }
    default: return refuse();
  }
}

// The colour text is copied as written, for the plain form and for the sides alike. No colour
// syntax is checked here, so a record that was read successfully may still hold a string that is
// no colour.
template <class In>
Result<BorderColor> Reader<BorderColor>::read(const In& in) {
  auto refuse = [&] {
    return std::unexpected(in.fail(msg::invalid_type(describe_value(in), msg::kBorderColorExpected)));
  };
  if (tagged_value(in)) return refuse();
  switch (in.kind()) {
    case Kind::Str: return BorderColor{std::string(in.text())};
    case Kind::Map: {
      auto sides = read_sides<std::string>(in);
      if (!sides) return std::unexpected(std::move(sides.error()));
      return BorderColor{std::move(*sides)};
    }
    default: return refuse();
  }
}

// Accepts one style word or a map of sides. The plain form is matched here so that an unknown word
// gets a message listing the choices; words inside a map are read by `Reader<BorderStyleKind>`
// instead.
template <class In>
Result<BorderStyle> Reader<BorderStyle>::read(const In& in) {
  auto refuse = [&] {
    return std::unexpected(in.fail(msg::invalid_type(describe_value(in), msg::kBorderStyleExpected)));
  };
  if (tagged_value(in)) return refuse();
  switch (in.kind()) {
    case Kind::Str: {
      constexpr std::span<const std::string_view> words(Keywords<BorderStyleKind>::words);
      for (std::size_t i = 0; i < words.size(); ++i) {
        // The position in the word list is cast straight to the enum, so the list must keep the
        // order of the enumerators, counted from 0. The match is exact, including case.
        if (words[i] == in.text()) return BorderStyle{static_cast<BorderStyleKind>(i)};
      }
      return std::unexpected(in.fail(
          fmt::format("unknown border style `{}` (expected solid, double, dashed or dotted)", in.text())));
    }
    case Kind::Map: {
      auto sides = read_sides<BorderStyleKind>(in);
      if (!sides) return std::unexpected(std::move(sides.error()));
      return BorderStyle{std::move(*sides)};
    }
    default: return refuse();
  }
}

TAVORIN_READER_ON_ROUTES(BorderWidth);
TAVORIN_READER_ON_ROUTES(BorderColor);
TAVORIN_READER_ON_ROUTES(BorderStyle);

// What counts as text depends on the route, and the failure message follows from that. A scalar
// `12` is refused either way, but as an invalid value when streamed, since its text reaches the
// parser, and as an invalid type on other routes.
template <class In>
Result<TextDecoration> Reader<TextDecoration>::read(const In& in) {
  Kind k = in.kind();
  bool text_node = false;
  if constexpr (In::route == Route::Streamed) {
    // Any scalar is read as the text it was written as.
    text_node = k != Kind::Seq && k != Kind::Map && !in.local_tag();
  } else {
    // Here a scalar that was already resolved to a number or a boolean is not turned back into
    // text.
    text_node = k == Kind::Str;
  }
  if (!text_node) return std::unexpected(in.fail(msg::invalid_type(describe_value(in), msg::kTextDecorationExpected)));
  if (auto d = TextDecoration::parse(in.text())) return *d;
  return std::unexpected(in.fail(msg::invalid_value("string " + yaml::quoted(in.text()), msg::kTextDecorationExpected)));
}

TAVORIN_READER_ON_ROUTES(TextDecoration);

// Accepts the words `none` and `all`, or a map whose single key is `digits` with a count from 2 to
// 4. The order of the checks in the map branch decides which error is reported when several apply.
template <class In>
Result<TextCombineUpright> Reader<TextCombineUpright>::read(const In& in) {
  constexpr std::string_view kDigits[] = {"digits"};
  auto refuse = [&](std::string message) -> Result<TextCombineUpright> {
    return std::unexpected(in.fail(std::move(message)));
  };
  if (tagged_value(in)) return refuse(msg::invalid_type(describe_value(in), msg::kTextCombineExpected));
  switch (in.kind()) {
    case Kind::Str:
      if (in.text() == "none") return TextCombineUpright::none();
      if (in.text() == "all") return TextCombineUpright::all();
      return refuse(fmt::format("unknown textCombineUpright keyword `{}`; use `none`, `all`, or `{{ digits: N }}`",
                                in.text()));
    case Kind::Map: {
      // Checks the key at `i` only, so it serves the first key and an extra one alike. The caller
      // must have made sure that `i` is below the map's size.
      auto key_is_digits = [&](std::size_t i) -> Status {
        auto key = key_text(in, i);
        if (!key) return std::unexpected(fail_key(in, i, msg::invalid_type(in.key(i).describe(), "field identifier")));
        if (*key != "digits") return std::unexpected(fail_key(in, i, msg::unknown_field(*key, kDigits)));
        return {};
      };
      // Must come first, since the next steps read entry 0.
      if (in.size() == 0) return placed(in, refuse(msg::missing_field("digits")));
      if (auto s = key_is_digits(0); !s) return placed(in, Result<TextCombineUpright>(std::unexpected(s.error())));
      auto count = with_value(in, 0, [](const In& v) { return Reader<std::uint8_t>::read(v); });
      if (!count) return placed(in, Result<TextCombineUpright>(std::unexpected(std::move(count.error()))));
      // A second key is refused before the count is tested.
      if (in.size() > 1) {
        // With more than one entry the map fails either way: `{digits: 3, x: 1}` reports an
        // unknown field, and `{digits: 9, digits: 2}` reports a duplicate rather than the 9 being
        // out of range. Entries after the second are not looked at.
        if (auto s = key_is_digits(1); !s) return placed(in, Result<TextCombineUpright>(std::unexpected(s.error())));
        return placed(in, refuse(msg::duplicate_field("digits")));
      }
      if (*count < 2 || *count > 4) return refuse(fmt::format("textCombineUpright digits must be 2..=4, got {}", *count));
      return TextCombineUpright::digits_of(*count);
    }
    default: return refuse(msg::invalid_type(describe_value(in), msg::kTextCombineExpected));
  }
}

TAVORIN_READER_ON_ROUTES(TextCombineUpright);

// Reads an ordinary length, then refuses the percent kind, which the length reader itself lets
// through. On success the optional is filled; this function does not produce an empty one.
template <class In>
Result<std::optional<geometry::Length>> LetterSpacing::read(const In& in) {
  auto r = Reader<geometry::Length>::read(in);
  if (!r) return std::unexpected(std::move(r.error()));
  if (r->kind == geometry::LengthKind::Percent) return std::unexpected(in.fail(std::string(msg::kLetterSpacingPercent)));
  return std::optional<geometry::Length>(*r);
}

TAVORIN_READ_ON_ROUTES(Result<std::optional<geometry::Length>>, LetterSpacing::read);

}  // namespace tavorin::core::parse
