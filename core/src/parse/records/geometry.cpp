/*
 * Reads lengths, edges, flex and grid values, page size and margin, and line endpoints from a node
 * on any route. Most readers branch on the kind of the value: a bare number is usually points,
 * text goes through the geometry parsers, and other shapes get an error naming what was expected.
 * `read_edge_map` is shared by edge specs and page margins, and `Padding` adds its own limits on
 * top of the edge spec reader. Where several rules are broken at once, the order of the checks
 * decides which message the user sees.
 */
#include "tavorin/core/parse/records/geometry.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace tavorin::core::parse {

using geometry::EdgeSpec;
using geometry::EdgeValue;
using geometry::FlexBasis;
using geometry::GridTrack;
using geometry::Length;
using geometry::PageMargin;
using geometry::PageSize;
using geometry::PointSpec;
using geometry::TrackSpec;

namespace msg {
std::string edge_got_string(std::string_view text) {
  return fmt::format(
      "margin/padding take a number (all sides) or a {{ top/right/bottom/left }} mapping (`margin: {{ left: auto }}` "
      "for auto margins), got string `{}`",
      geometry::echo32(text));
}
}  // namespace msg

namespace {

// A number taken as points by `make`; refused when it is not finite.
template <class T, class In, class Make>
Result<T> finite_points(const In& in, double v, Make make) {
  // Tested before `make` runs, so no geometry value is built from an infinity or a NaN.
  if (!std::isfinite(v)) return std::unexpected(in.fail(geometry::msg::not_finite(v)));
  return make(v);
}

}  // namespace

// --- lengths and the edge shorthand

template <class In>
Result<Length> Reader<Length>::read(const In& in) {
  if constexpr (In::route == Route::Streamed) {
    // A length is an untagged choice: read from the captured node.
    return read_captured<Length>(in);
  } else {
    // A bare number means points, so 12 is the same as 12pt. Text keeps the parser's own message
    // on failure, while any other kind gets the general untagged-choice error.
    if (auto v = number_value(in)) return finite_points<Length>(in, *v, Length::pt);
    if (in.kind() == Kind::Str) {
      auto r = geometry::parse_length_text(in.text());
      if (!r) return std::unexpected(in.fail(std::move(r.error().message)));
      return *r;
    }
    return std::unexpected(in.fail(msg::untagged("LengthRepr")));
  }
}

// Reads one side: a number in points, length text, or `auto`. Tagged values are refused before
// anything else, so a tag cannot be looked through by the later branches.
template <class In>
Result<EdgeValue> Reader<EdgeValue>::read(const In& in) {
  auto refuse = [&] { return std::unexpected(in.fail(msg::invalid_type(describe_value(in), msg::kEdgeValueExpected))); };
  if (tagged_value(in)) return refuse();
  if (auto v = number_value(in)) {
    return finite_points<EdgeValue>(in, *v, [](double p) { return EdgeValue::of(Length::pt(p)); });
  }
  if (in.kind() == Kind::Str) {
    // White space around `auto` is ignored, but the letters must match exactly. The untrimmed text
    // goes to the length parser.
    if (geometry::trim_white_space(in.text()) == "auto") return EdgeValue::automatic();
    auto r = geometry::parse_length_text(in.text());
    if (!r) return std::unexpected(in.fail(r.error().message + " (margins also accept `auto`)"));
    return EdgeValue::of(*r);
  }
  return refuse();
}

// Reads the shorthand for all four sides: the number 8 gives 8pt on each. Text is refused even
// when it would be a good length or `auto`, with a message pointing to the mapping form; null and
// sequences are refused as a wrong type.
template <class In>
Result<EdgeSpec> Reader<EdgeSpec>::read(const In& in) {
  auto refuse = [&] { return std::unexpected(in.fail(msg::invalid_type(describe_value(in), msg::kEdgeSpecExpected))); };
  if (tagged_value(in)) return refuse();
  if (auto v = number_value(in)) {
    return finite_points<EdgeSpec>(in, *v, [](double p) { return EdgeSpec::all(Length::pt(p)); });
  }
  switch (in.kind()) {
    case Kind::Str: return std::unexpected(in.fail(msg::edge_got_string(in.text())));
    case Kind::Map: return read_edge_map(in);
    default: return refuse();
  }
}

// Expects a mapping, so callers test the kind first. Sides that are not named stay unset, and an
// empty mapping gives a spec with none set. Entries are handled in order and the first bad one
// ends the read.
template <class In>
Result<EdgeSpec> read_edge_map(const In& in) {
  EdgeSpec out;
  // Kept apart from `out.sides` because a null value leaves its side unset: `left: null` followed
  // by `left: 3` must still be a duplicate.
  std::array<bool, 4> seen{};
  std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto key = key_text(in, i);
    if (!key) {
      return placed(in, Result<EdgeSpec>(std::unexpected(
                            fail_key(in, i, msg::invalid_type(in.key(i).describe(), "field identifier")))));
    }
    // The position in `kSideNames` is also the index into `out.sides` and `seen`, so the names and
    // the sides must keep the same order.
    std::size_t idx = 0;
    while (idx < 4 && geometry::kSideNames[idx] != *key) ++idx;
    if (idx == 4) {
      return placed(in, Result<EdgeSpec>(std::unexpected(fail_key(in, i, msg::unknown_field(*key, geometry::kSideNames)))));
    }
    // Tested before the value is read, so a repeated side is reported as a duplicate even if its
    // second value is bad too.
    if (seen[idx]) return placed(in, Result<EdgeSpec>(std::unexpected(in.fail(msg::duplicate_field(*key)))));
    seen[idx] = true;
    Status s = with_value(in, i, [&](const In& v) -> Status {
      if (v.is_null()) return {};
      auto r = Reader<EdgeValue>::read(v);
      if (!r) return std::unexpected(std::move(r.error()));
      out.sides[idx] = *r;
      return {};
    });
    if (!s) return placed(in, Result<EdgeSpec>(std::unexpected(std::move(s.error()))));
  }
  return out;
}

// Narrows the edge spec for padding, which takes neither negative nor `auto` sides. Errors from
// the edge reader are returned unchanged.
template <class In>
Result<EdgeSpec> Padding::read(const In& in) {
  auto spec = Reader<EdgeSpec>::read(in);
  if (!spec) return spec;
  // The sign first, over all four sides, then `auto`.
  for (const auto& side : spec->sides) {
    // `{ left: auto, top: -1 }` is therefore refused for its sign and not for `auto`. The length
    // of an `auto` side is not looked at, and the number is tested whatever its unit.
    if (side && !side->is_auto && side->length.value < 0) {
      return std::unexpected(in.fail(std::string(msg::kPaddingNegative)));
    }
  }
  for (const auto& side : spec->sides) {
    if (side && side->is_auto) return std::unexpected(in.fail(std::string(msg::kPaddingAuto)));
  }
  return spec;
}

// Null means no padding was given and yields an empty optional. It is caught here because the edge
// spec reader treats null as a wrong type.
template <class In>
Result<std::optional<EdgeSpec>> deserialize_padding(const In& in) {
  if (in.is_null()) return std::optional<EdgeSpec>();
  auto r = Padding::read(in);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::optional<EdgeSpec>(std::move(*r));
}

TAVORIN_READER_ON_ROUTES(Length);
TAVORIN_READER_ON_ROUTES(EdgeValue);
TAVORIN_READER_ON_ROUTES(EdgeSpec);
TAVORIN_READ_ON_ROUTES(Result<EdgeSpec>, read_edge_map);
TAVORIN_READ_ON_ROUTES(Result<EdgeSpec>, Padding::read);
TAVORIN_READ_ON_ROUTES(Result<std::optional<EdgeSpec>>, deserialize_padding);

// --- flex and grid

template <class In>
Result<FlexBasis> Reader<FlexBasis>::read(const In& in) {
  if (auto v = number_value(in)) {
    // Both 0 and 0.0 pass. Any other number is refused, since a fixed width belongs in `w`.
    if (*v == 0) return FlexBasis::Zero;
    return std::unexpected(in.fail(fmt::format(
        "invalid `flexBasis` {}: expected `content` or 0 (use `w` for a fixed width)", msg::number_text(*v))));
  }
  if (in.kind() == Kind::Str) {
    std::string_view t = geometry::trim_white_space(in.text());
    if (t == "content") return FlexBasis::Content;
    return std::unexpected(in.fail(fmt::format("invalid `flexBasis` `{}`: expected `content` or 0", geometry::echo32(t))));
  }
  return std::unexpected(in.fail(msg::untagged("BasisRepr")));
}

// Reads one track: a number in points, `auto`, a weight such as `1.5fr`, or length text. The text
// is trimmed once and all the later tests use the trimmed form.
template <class In>
Result<GridTrack> Reader<GridTrack>::read(const In& in) {
  if (auto v = number_value(in)) return finite_points<GridTrack>(in, *v, [](double p) { return GridTrack::of(Length::pt(p)); });
  if (in.kind() != Kind::Str) return std::unexpected(in.fail(msg::untagged("TrackRepr")));
  std::string_view t = geometry::trim_white_space(in.text());
  if (t == "auto") return GridTrack::automatic();
  // The suffix is tested ahead of the length parser, so `1.5fr` is cut to `1.5` and parsed as a
  // plain number. A bad weight then gets a message about `fr` and not one about lengths.
  if (t.size() >= 2 && t.ends_with("fr")) {
    std::string_view weight_text = t.substr(0, t.size() - 2);
    auto w = geometry::parse_number(weight_text);
    if (!w) return std::unexpected(in.fail(fmt::format("invalid `fr` weight `{}`", geometry::echo32(weight_text))));
    // Comes before the sign test because a NaN compares false with 0 and would pass it, and so
    // that a negative infinity is reported as not finite.
    if (!std::isfinite(*w)) {
      return std::unexpected(in.fail(fmt::format("`fr` weight {} is not finite", msg::number_text(*w))));
    }
    // Zero is allowed: `0fr` gives a track of weight 0.
    if (*w < 0) {
      return std::unexpected(in.fail(fmt::format("`fr` weight must not be negative, got {}", msg::number_text(*w))));
    }
    return GridTrack::weight(*w);
  }
  auto l = geometry::parse_length_text(t);
  if (!l) return std::unexpected(in.fail(std::move(l.error().message)));
  return GridTrack::of(*l);
}

// A whole number is a count of tracks and a sequence lists their sizes, so `3` and `[3]` differ:
// three tracks against one track of 3pt.
template <class In>
Result<TrackSpec> Reader<TrackSpec>::read(const In& in) {
  switch (in.kind()) {
    case Kind::UInt: return TrackSpec{in.uint()};
    // `Kind::Int` is taken to mean a value below zero, the others arriving as `Kind::UInt`.
    case Kind::Int: return std::unexpected(in.fail("track count must not be negative"));
    case Kind::Float:
      // Refused whatever its value, so 2.0 is no count either.
      return std::unexpected(in.fail(fmt::format(
          "track count must be a whole number, got {} (use a sequence for sized tracks)", msg::number_text(in.real()))));
    case Kind::Str:
      return std::unexpected(in.fail(fmt::format(
          "columns/rows take a track count or a sequence of track sizes (e.g. [\"1fr\", \"30%\", 100]), got string `{}`",
          geometry::echo32(in.text()))));
    // Stops at the first bad track. An empty sequence is accepted and gives an empty list.
    case Kind::Seq: {
      std::vector<GridTrack> tracks;
      std::size_t n = in.size();
      tracks.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        auto t = with_elem(in, i, [](const In& v) { return Reader<GridTrack>::read(v); });
        if (!t) return placed(in, Result<TrackSpec>(std::unexpected(std::move(t.error()))));
        tracks.push_back(*t);
      }
      return TrackSpec{std::move(tracks)};
    }
    default:
      return std::unexpected(
          in.fail(msg::invalid_type(describe_value(in), "a track count (number) or a track-size sequence")));
  }
}

TAVORIN_READER_ON_ROUTES(FlexBasis);
TAVORIN_READER_ON_ROUTES(GridTrack);
TAVORIN_READER_ON_ROUTES(TrackSpec);

// --- the page

namespace {

// The custom shape: `w` and `h` once each, both lengths; other keys are passed over.
template <class In>
std::optional<PageSize::Custom> custom_size(const In& in) {
  // Each way of failing here returns nothing, and the caller turns them all into one
  // untagged-choice error.
  if (in.kind() != Kind::Map) return std::nullopt;
  std::optional<Length> w, h;
  for (std::size_t i = 0; i < in.size(); ++i) {
    auto key = key_text(in, i);
    if (!key || (*key != "w" && *key != "h")) continue;
    std::optional<Length>& side = *key == "w" ? w : h;
    // A second `w` or `h` spoils the shape; the later value does not replace the earlier one.
    if (side) return std::nullopt;
    // `try_read` gives no reason on failure, so bad length text in `w` ends in the general error
    // and not in the length parser's message.
    side = try_read<Length>(in.value(i));
    if (!side) return std::nullopt;
  }
  if (!w || !h) return std::nullopt;
  return PageSize::Custom{*w, *h};
}

// A length with no value in points, such as a relative one, fails here. The upper limit itself is
// allowed.
bool valid_side(const Length& l) {
  auto p = l.points();
  return p && *p > 0 && *p <= geometry::kMaxPageSide;
}

std::string margin_got_string(std::string_view text) {
  return fmt::format(
      "page margin takes a number (all sides), a {{ top/right/bottom/left }} mapping, or a [top, right, bottom, left] "
      "array, got string `{}`",
      geometry::echo32(text));
}

}  // namespace

template <class In>
Result<PageSize> Reader<PageSize>::read(const In& in) {
  if constexpr (In::route == Route::Streamed) {
    // An untagged choice: read from the captured node.
    return read_captured<PageSize>(in);
  } else {
    if (in.kind() == Kind::Str) {
      std::string_view name = in.text();
      // The position of the name is cast to `NamedSize`, so `kSizeNames` and the enumerators must
      // keep the same order. The match is exact: neither white space nor letter case is forgiven.
      for (std::size_t i = 0; i < std::size(geometry::kSizeNames); ++i) {
        if (geometry::kSizeNames[i] == name) return PageSize{static_cast<geometry::NamedSize>(i)};
      }
      return std::unexpected(in.fail(fmt::format(
          "unknown page size `{}`: expected A3/A4/A5, B4/B5 (JIS), Letter/Legal/Tabloid, or {{ w, h }} (pt or "
          "mm/cm/in)",
          geometry::echo32(name))));
    }
    auto custom = custom_size(in);
    if (!custom) return std::unexpected(in.fail(msg::untagged("PageSizeRepr")));
    // The range is tested only once both sides have been read as lengths, which keeps a wrong
    // shape and a wrong size apart: `{ w: 0, h: 100 }` has the right shape and fails here.
    if (!valid_side(custom->w) || !valid_side(custom->h)) {
      return std::unexpected(in.fail(
          fmt::format("custom page size must be absolute (pt or mm/cm/in), positive, and at most {}pt per side",
                      msg::number_text(geometry::kMaxPageSide))));
    }
    return PageSize{*custom};
  }
}

// Takes one number for all sides, an edge mapping, or a sequence of four lengths. Negative values
// are refused in each form, and `auto` has a message of its own in the mapping.
template <class In>
Result<PageMargin> Reader<PageMargin>::read(const In& in) {
  auto refuse = [&](std::string_view message) -> Result<PageMargin> {
    return std::unexpected(in.fail(std::string(message)));
  };
  if (tagged_value(in)) return refuse(msg::invalid_type(describe_value(in), msg::kMarginExpected));
  switch (in.kind()) {
    // Needs no finiteness test: every unsigned integer converts to a finite double.
    case Kind::UInt: return PageMargin::uniform(static_cast<double>(in.uint()));
    case Kind::Int: return refuse(msg::kMarginNegative);
    case Kind::Float: {
      double v = in.real();
      // The finiteness test comes first, so a negative infinity is reported as not finite and not
      // as negative.
      if (!std::isfinite(v)) return refuse(geometry::msg::not_finite(v));
      if (v < 0) return refuse(msg::kMarginNegative);
      return PageMargin::uniform(v);
    }
    case Kind::Str: return refuse(margin_got_string(in.text()));
    case Kind::Map: {
      auto spec = read_edge_map(in);
      if (!spec) return std::unexpected(std::move(spec.error()));
      // Every side is tested for `auto` before any for its sign.
      for (const auto& side : spec->sides) {
        // The reverse of the order in `Padding`: `{ top: -1, left: auto }` is refused for `auto`.
        // It also means that the sign loop below meets only real lengths.
        if (side && side->is_auto) return refuse(msg::kMarginAuto);
      }
      for (const auto& side : spec->sides) {
        if (side && side->length.value < 0) return refuse(msg::kMarginNegative);
      }
      return PageMargin{std::move(*spec)};
    }
    case Kind::Seq: {
      std::size_t n = in.size();
      std::array<Length, 4> sides{};
      // Reads at most four elements, in the order top, right, bottom, left. A fifth is never read,
      // so its content cannot cause an error of its own.
      for (std::size_t i = 0; i < n && i < 4; ++i) {
        auto r = with_elem(in, i, [](const In& v) { return Reader<Length>::read(v); });
        if (!r) return placed(in, Result<PageMargin>(std::unexpected(std::move(r.error()))));
        sides[i] = *r;
      }
      // The order of the tests shows in the messages: `[-1, 2]` is refused as too short, while
      // `[-1, 2, 3, 4, 5]` is refused for its sign and not for its length.
      if (n < 4) return refuse(msg::invalid_length(n, "an array of length 4"));
      for (const Length& l : sides) {
        if (l.value < 0) return refuse(msg::kMarginNegative);
      }
      if (n > 4) return refuse(msg::invalid_length(n, "sequence of 4 elements"));
      return PageMargin{sides};
    }
    default: return refuse(msg::invalid_type(describe_value(in), msg::kMarginExpected));
  }
}

TAVORIN_READER_ON_ROUTES(PageSize);
TAVORIN_READER_ON_ROUTES(PageMargin);

// --- the endpoints of a line

template <class In>
Result<PointSpec> Reader<PointSpec>::read(const In& in) {
  // All the fields are optional while the record is read; which of them may stand together is
  // decided afterwards, here.
  auto fields = read_record<PointFields>(in);
  if (!fields) return std::unexpected(std::move(fields.error()));
  PointFields& f = *fields;
  bool anchor = f.item || f.edge || f.offset;
  auto refuse = [&](std::string message) { return std::unexpected(in.fail(std::move(message))); };
  // Mixing the two forms is refused before missing fields are looked for, so `{ x, item }` reports
  // the mix and not the absent `y`.
  if ((f.x || f.y) && anchor) return refuse(std::string(msg::kEndpointBoth));
  if (f.y) {
    if (!f.x) return refuse(msg::missing_field("x"));
    return PointSpec{PointSpec::Absolute{*f.x, *f.y}};
  }
  if (f.x) return refuse(msg::missing_field("y"));
  // `edge` and `offset` are passed on as they are, set or not; only `item` is required for an
  // anchored endpoint.
  if (f.item) return PointSpec{PointSpec::Anchored{std::move(*f.item), f.edge, f.offset}};
  // By now neither `x` nor `y` is set, so a lone `edge` or `offset` shows that an anchor was
  // meant. Without them nothing was given, and the last error covers both forms.
  if (f.edge || f.offset) return refuse(msg::missing_field("item"));
  return refuse(std::string(msg::kEndpointNeither));
}

TAVORIN_READER_ON_ROUTES(PointSpec);

}  // namespace tavorin::core::parse
