// The element walk of the SVG reader: groups, shapes and their paints, under the
// element and nesting caps of the read.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "svg/gradient.h"
#include "svg/style.h"
#include "tavorin/expected.h"
#include "tavorin/image/svg/svg.h"

namespace tavorin::image::svg::walk {

struct ParseCtx {
  Warnings& warnings;
  const gradient::GradientMap& gradients;
  SvgLimits limits;
  std::uint64_t element_count = 0;
  double width = 0, height = 0;
  std::uint64_t command_count = 0;

  // Appends the paths of `parent`'s children; fails with the message of a passed cap.
  // Recurses only into groups, at most `limits.max_depth` deep.
  std::expected<void, std::string> walk_children(pugi::xml_node parent, const geom::Matrix& m,
                                                 const style::Style& s, std::uint64_t depth, std::vector<SvgPath>& out);

  // Turns one element's commands into a path, or into nothing when it has neither fill
  // nor stroke.
  void push_path(std::vector<geom::PathCmd> commands, const style::Style& s, const geom::Matrix& m,
                 std::vector<SvgPath>& out);
};

}  // namespace tavorin::image::svg::walk
