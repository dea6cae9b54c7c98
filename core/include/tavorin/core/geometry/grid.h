// The tracks of a grid container: a count, or a list of track sizes.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "tavorin/core/geometry/length.h"

namespace tavorin::core::geometry {

// One track size: a length of any kind and sign, an `fr` weight (finite, not negative)
// or `auto`.
struct GridTrack {
  enum class Kind : std::uint8_t { Length, Fr, Auto };
  Kind kind = Kind::Auto;
  Length length{};  // for `Length`
  double fr = 0;    // for `Fr`

  static GridTrack of(Length l) { return {Kind::Length, l, 0}; }
  static GridTrack weight(double w) { return {Kind::Fr, Length{}, w}; }
  static GridTrack automatic() { return {Kind::Auto, Length{}, 0}; }
  friend bool operator==(const GridTrack& a, const GridTrack& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::Length) return a.length == b.length;
    if (a.kind == Kind::Fr) return a.fr == b.fr;
    return true;
  }
};

// `columns` and `rows`: a track count (0 included) or the tracks in written order.
struct TrackSpec {
  std::variant<std::uint64_t, std::vector<GridTrack>> value;

  const std::uint64_t* count() const { return std::get_if<std::uint64_t>(&value); }
  const std::vector<GridTrack>* tracks() const { return std::get_if<std::vector<GridTrack>>(&value); }
  friend bool operator==(const TrackSpec&, const TrackSpec&) = default;
};

}  // namespace tavorin::core::geometry
