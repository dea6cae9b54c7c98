// The one thing the renderer reads from a CFF font program itself: which CID each glyph
// of a CID-keyed font carries, since a CIDFontType0 font is shown by CID.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/expected.h"

namespace tavorin::render_pdf {

// For a CID-keyed CFF (its Top DICT has ROS), the CID of every glyph index from the
// charset; for a name-keyed CFF an empty vector (its glyphs are shown by glyph index).
std::expected<std::vector<std::uint16_t>, std::string> cff_glyph_cids(std::string_view cff);

}  // namespace tavorin::render_pdf
