// The engine's own SVG reader: SVG text becomes a flat list of drawable paths with their
// paints, in the root's user space shifted to the view box origin (y grows downwards),
// together with the image size and what the reader did not honour.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/image/error.h"
#include "tavorin/image/geom.h"
#include "tavorin/image/svg/paint.h"

namespace tavorin::image::svg {

// One drawable path, with every element transform applied. It always has a fill, a
// stroke colour or both. The stroke width is as written: transforms do not scale it.
struct SvgPath {
  std::vector<geom::PathCmd> commands;  // never empty
  std::optional<paint::SvgPaint> fill;
  std::optional<geom::Rgb> stroke;
  double stroke_width = 1;
  friend bool operator==(const SvgPath&, const SvgPath&) = default;
};

// Distinct texts in order of first occurrence. The set makes repeats cheap to drop
// however many elements raise them.
class Warnings {
 public:
  Warnings() = default;
  // The set points into the list: a copy would point into the original.
  Warnings(const Warnings&) = delete;
  Warnings& operator=(const Warnings&) = delete;
  Warnings(Warnings&&) = default;
  Warnings& operator=(Warnings&&) = default;

  void push(std::string text);
  const std::deque<std::string>& items() const { return items_; }
  std::vector<std::string> take() &&;

 private:
  std::deque<std::string> items_;  // never relocates, so the views below stay valid
  std::unordered_set<std::string_view> seen_;
};

struct SvgImage {
  std::vector<SvgPath> paths;         // in document order of the drawing elements
  std::vector<std::string> warnings;  // distinct, in order of first occurrence
  double width = 0, height = 0;       // positive and finite
};

// The path commands one image may hold, its elements together. The renderers draw every
// command at every placement, and the reader keeps some 56 bytes of each: path data
// writes a command in as little as one byte, so the asset cap alone would let one image
// take half a gigabyte.
inline constexpr std::uint64_t kMaxCommands = 2'097'152;

// The element, nesting and command caps of one read.
struct SvgLimits {
  std::uint64_t max_elements = 0;
  std::uint64_t max_depth = 0;
  std::uint64_t max_commands = kMaxCommands;
};

// Reads UTF-8 SVG text; fails with `InvalidSvg` when the XML is malformed or holds a
// document type declaration, the root is not <svg>, the size is missing or unusable,
// or a cap is passed (the command cap counts every element's commands, drawn or not).
std::expected<SvgImage, error::ImageError> parse_svg(std::string_view text, SvgLimits limits);

}  // namespace tavorin::image::svg
