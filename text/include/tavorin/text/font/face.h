// One loaded font face: the bytes of its file, what the manifest says of it, its
// metrics, and HarfBuzz objects made once when the file is loaded. A face and its
// HarfBuzz objects are immutable and may be read from several threads at once.
#pragma once

#include <hb.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavorin/formatter/lang/fonts.h"
#include "tavorin/image/geom.h"

namespace tavorin::text::font {

using formatter::lang::fonts::FaceSpec;
using image::geom::PathCmd;

// A line drawn relative to the baseline, in font units (y up).
struct LineMetric {
  std::int16_t position = 0;
  std::int16_t thickness = 0;
};

// In font units, y up. A value the face does not carry is absent; a line of zero
// thickness counts as absent.
struct FaceMetrics {
  std::optional<std::int16_t> ascender;   // hhea, else OS/2 typographic
  std::optional<std::int16_t> descender;  // the same tables; negative below the baseline
  std::optional<std::int16_t> cap_height; // OS/2 version 2 and later
  std::optional<LineMetric> underline;    // post
  std::optional<LineMetric> strikeout;    // OS/2
};

// A face file read, checked and parsed; shared by every face and store that load it.
class FaceData;

class FontFace {
 public:
  FontFace(std::shared_ptr<const FaceData> data, const FaceSpec& spec);

  const std::string& face_id() const { return face_id_; }
  const std::string& family() const { return family_; }
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }
  const std::string& pack_id() const { return pack_id_; }
  const std::optional<std::string>& url() const { return url_; }
  const std::filesystem::path& path() const { return path_; }

  // The whole file; the face used is face 0 of it.
  std::span<const std::uint8_t> bytes() const;
  std::uint16_t units_per_em() const;
  const FaceMetrics& metrics() const;
  // The OS/2 embedding bits, 0 when the face has no OS/2 table of at least 78 bytes.
  std::uint16_t fs_type() const;
  // Face 0 of the file, and a font on it at units-per-em scale; both immutable.
  hb_face_t* hb_face() const;
  hb_font_t* hb_font() const;
  std::uint32_t glyph_count() const;

  // The outline of `glyph` in font units (units_per_em() to the em) with y pointing down,
  // the glyph's origin at (0, 0): scaling by size / units_per_em() and moving to the pen
  // places it. Contours start with a move and end with a close; quadratic segments come as
  // the cubics that trace the same curves. Empty for a glyph without ink (a space) and for
  // an id not below glyph_count().
  std::vector<PathCmd> glyph_path(std::uint32_t glyph) const;

 private:
  std::shared_ptr<const FaceData> data_;
  std::string face_id_;
  std::string family_;
  bool bold_ = false;
  bool italic_ = false;
  std::string pack_id_;
  std::optional<std::string> url_;
  std::filesystem::path path_;
};

}  // namespace tavorin::text::font
