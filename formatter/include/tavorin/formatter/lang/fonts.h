// The fonts of a locale and the faces a font pack declares: what font pack resolution
// hands to the font store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tavorin/core/style/enums.h"

namespace tavorin::formatter::lang::fonts {

using core::style::FontStyle;
using core::style::FontWeight;

// The `fonts` entry of a locale pack.
struct LocaleFonts {
  std::vector<std::string> uses;      // font pack ids, in load order
  std::string default_face;           // `default`: the face id of the default face
  std::vector<std::string> fallback;  // family names, in order
  friend bool operator==(const LocaleFonts&, const LocaleFonts&) = default;
};

// One face to load.
struct FaceSpec {
  std::string face_id;
  std::filesystem::path path;  // the pack directory joined with the declared file
  std::string family;
  std::string sha256;
  std::string pack_id;
  std::optional<std::string> url;
  FontWeight weight = FontWeight::Normal;
  FontStyle style = FontStyle::Normal;
  bool embedding_attested = false;
  // The canonical directory of the pack: the font store reads the face file only when
  // the file it opened lies inside it.
  std::filesystem::path pack_dir;
};

}  // namespace tavorin::formatter::lang::fonts
