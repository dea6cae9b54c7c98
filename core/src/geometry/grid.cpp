/*
 * Reads single grid tracks and whole track specs. A track is a number in points, `auto`, a weight
 * such as `2fr`, or a length text; a spec is a track count or a sequence whose elements go through
 * the track reader. The first bad element ends the read with its error. The instantiations at the
 * end provide both readers for the three input types.
 */
#include "tavorin/core/geometry/grid.h"

#include <fmt/format.h>

#include <cmath>

namespace tavorin::core::parse {

using geometry::GridTrack;
using geometry::Length;
using geometry::TrackSpec;

template <class In>
Result<GridTrack> Reader<GridTrack>::read(const In& in) {
  auto number = [&](double v) -> Result<GridTrack> {
    // A number from the document may be infinite or NaN, so it is refused before it becomes a
    // length.
    if (!std::isfinite(v)) return std::unexpected(in.fail(geometry::msg::not_finite(v)));
    return GridTrack::of(Length::pt(v));
  };
  switch (in.kind()) {
    case Kind::UInt: return number(static_cast<double>(in.uint()));
    case Kind::Int: return number(static_cast<double>(in.sint()));
    case Kind::Float: return number(in.real());
    case Kind::Str: {
      std::string_view t = geometry::trim_white_space(in.text());
      if (t == "auto") return GridTrack::automatic();
      // `1.5fr` leaves `1.5` as the weight text. A bare `fr` leaves an empty text, which
      // parse_number refuses.
      if (t.size() >= 2 && t.ends_with("fr")) {
        std::string_view weight_text = t.substr(0, t.size() - 2);
        auto w = geometry::parse_number(weight_text);
        if (!w) {
          return std::unexpected(in.fail(fmt::format("invalid `fr` weight `{}`", geometry::echo32(weight_text))));
        }
        // parse_number accepts `inf` and `nan` as words and turns `1e999` into infinity. NaN would
        // also slip through the sign test below, since it does not compare less than zero.
        if (!std::isfinite(*w)) {
          return std::unexpected(in.fail(fmt::format("`fr` weight {} is not finite", msg::number_text(*w))));
        }
        if (*w < 0) {
          return std::unexpected(
              in.fail(fmt::format("`fr` weight must not be negative, got {}", msg::number_text(*w))));
        }
        return GridTrack::weight(*w);
      }
      // Whatever is neither `auto` nor a weight must be a length with a unit suffix: `30%` is read
      // here, while a quoted `100` is refused.
      auto l = geometry::parse_length_text(t);
      if (!l) return std::unexpected(in.fail(std::move(l.error().message)));
      return GridTrack::of(*l);
    }
    default: return std::unexpected(in.fail(msg::untagged("TrackRepr")));
  }
}

template <class In>
Result<TrackSpec> Reader<TrackSpec>::read(const In& in) {
  switch (in.kind()) {
    // The count is taken as it stands, zero included; no upper limit is applied at this point.
    case Kind::UInt: return TrackSpec{in.uint()};
    case Kind::Int: return std::unexpected(in.fail("track count must not be negative"));
    // A float is refused even when its value is whole, such as 2.0.
    case Kind::Float:
      return std::unexpected(in.fail(fmt::format(
          "track count must be a whole number, got {} (use a sequence for sized tracks)", msg::number_text(in.real()))));
    // Text is not parsed as a count, so a quoted `3` is refused, and so is a single size such as
    // `1fr` outside a sequence.
    case Kind::Str:
      return std::unexpected(in.fail(fmt::format(
          "columns/rows take a track count or a sequence of track sizes (e.g. [\"1fr\", \"30%\", 100]), got string `{}`",
          geometry::echo32(in.text()))));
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

template Result<GridTrack> Reader<GridTrack>::read<StreamIn>(const StreamIn&);
template Result<GridTrack> Reader<GridTrack>::read<BufferedIn>(const BufferedIn&);
template Result<GridTrack> Reader<GridTrack>::read<TreeIn>(const TreeIn&);
template Result<TrackSpec> Reader<TrackSpec>::read<StreamIn>(const StreamIn&);
template Result<TrackSpec> Reader<TrackSpec>::read<BufferedIn>(const BufferedIn&);
template Result<TrackSpec> Reader<TrackSpec>::read<TreeIn>(const TreeIn&);

}  // namespace tavorin::core::parse
