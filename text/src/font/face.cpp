/*
 * Joins a font file's shared, parsed data with the names, style and location from its spec; the
 * accessors below forward to that data, which must therefore not be null.
 */
#include "tavorin/text/font/face.h"

#include "font/face_data.h"

namespace tavorin::text::font {

using formatter::lang::fonts::FontStyle;
using formatter::lang::fonts::FontWeight;

// Any weight other than Bold counts as not bold, and any style other than Italic as not italic.
FontFace::FontFace(std::shared_ptr<const FaceData> data, const FaceSpec& spec)
    : data_(std::move(data)),
      face_id_(spec.face_id),
      family_(spec.family),
      bold_(spec.weight == FontWeight::Bold),
      italic_(spec.style == FontStyle::Italic),
      pack_id_(spec.pack_id),
      url_(spec.url),
      path_(spec.path) {}

std::span<const std::uint8_t> FontFace::bytes() const { return data_->bytes(); }
std::uint16_t FontFace::units_per_em() const { return data_->units_per_em(); }
const FaceMetrics& FontFace::metrics() const { return data_->metrics(); }
std::uint16_t FontFace::fs_type() const { return data_->fs_type(); }
hb_face_t* FontFace::hb_face() const { return data_->hb_face(); }
hb_font_t* FontFace::hb_font() const { return data_->hb_font(); }

}  // namespace tavorin::text::font
