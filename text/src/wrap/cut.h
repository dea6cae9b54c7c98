// Cutting a text that is too long to fit, keeping whole clusters and ending it with an
// ellipsis: what clamping a row and clamping a column share.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "font/shaping.h"

namespace tavorin::text::wrap {

// The longest run of whole `clusters` from the start of `text` (white space at its end
// dropped) that, with kEllipsis after it, `measure`s no more than `box`; kEllipsis alone
// when none does. The clusters' advances estimate the cut, `measure` confirms it.
std::string cut_to_fit(std::string_view text, std::span<const font::ShapedCluster> clusters, double box,
                       const std::function<double(std::string_view)>& measure);

}  // namespace tavorin::text::wrap
