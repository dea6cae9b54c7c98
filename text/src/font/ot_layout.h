// Reading a face's OpenType layout tables where HarfBuzz's interface does not answer:
// which features a table names, whether a feature only moves single glyphs, and what a
// shape plan can do to a row of plain characters.
#pragma once

#include <hb.h>

#include <vector>

#include "font/shaping.h"

namespace tavorin::text::font {

inline constexpr hb_tag_t kHalt = HB_TAG('h', 'a', 'l', 't');
inline constexpr hb_tag_t kVhal = HB_TAG('v', 'h', 'a', 'l');

// Whether the face's GPOS table names `tag`, under any script and language.
bool has_gpos_feature(hb_face_t* face, hb_tag_t tag);

// Whether every lookup of `feature` positions single glyphs and it substitutes nothing,
// read from the face's GPOS table; false when the table cannot be read.
bool moves_glyphs_alone(hb_face_t* face, hb_tag_t feature);

// What the plan can do to plain characters, read from the face (see PlainGlyphs).
PlainGlyphs read_plain_glyphs(hb_face_t* face, hb_shape_plan_t* plan, const std::vector<hb_feature_t>& features);

}  // namespace tavorin::text::font
