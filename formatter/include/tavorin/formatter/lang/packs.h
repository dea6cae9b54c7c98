// Font pack resolution: the font packs a locale names, found in the font directories,
// their manifests read and checked, answered as the ordered list of faces to load.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/formatter/lang/fonts.h"

namespace tavorin::formatter::lang::packs {

using fonts::FaceSpec;
using fonts::LocaleFonts;

inline constexpr std::string_view kManifestName = "manifest.yml";

struct PackError {
  enum class Kind : std::uint8_t {
    PackNotFound,           // pack id
    ManifestRead,           // path, I/O error
    ManifestParse,          // manifest path, the reader's message
    FaceFileEscapes,        // pack id, face id
    InjectedManifestParse,  // pack id, message
    InjectedBytesMissing,   // pack id, face id
    InvalidPackId,          // pack id, clipped to 64 characters
    PackDirSymlink,         // pack id
  };
  // The display texts, by kind.
  static constexpr std::array<std::string_view, 8> kTexts = {
      "font pack `{}` not found in any font dir",
      "failed to read font pack manifest {}: {}",
      "failed to parse font pack manifest {}: {}",
      "font pack `{}` face `{}` file escapes the pack directory",
      "failed to parse injected font pack manifest for `{}`: {}",
      "injected font pack `{}` face `{}` bytes not provided",
      "font pack id `{}` is not a valid pack id (allowed: letters, digits, `-`, `_`)",
      "font pack `{}` directory is a symlink",
  };

  Kind kind;
  // The quoted values, already made safe to quote.
  std::string first;
  std::string second;

  static PackError pack_not_found(std::string_view id);
  static PackError manifest_read(const std::filesystem::path& path, std::string_view error);
  static PackError manifest_parse(const std::filesystem::path& path, std::string_view message);
  static PackError face_file_escapes(std::string_view pack_id, std::string_view face_id);
  static PackError injected_manifest_parse(std::string_view pack_id, std::string_view message);
  static PackError injected_bytes_missing(std::string_view pack_id, std::string_view face_id);
  static PackError invalid_pack_id(std::string_view id);
  static PackError pack_dir_symlink(std::string_view id);

  std::string display() const;
  friend bool operator==(const PackError&, const PackError&) = default;
};

namespace confine {
// A face's `file` must stay inside its pack: it is neither absolute nor holds a ".."
// component.
std::expected<void, PackError> confine(std::string_view file, std::string_view pack_id, std::string_view face_id);
}  // namespace confine

// The faces of the packs `fonts.uses` names (none when the locale declares no fonts),
// each pack taken from the first font directory that holds it. The first pack to
// declare a face id keeps it; the first error ends resolution.
std::expected<std::vector<FaceSpec>, PackError> resolve_face_specs(const LocaleFonts* fonts,
                                                                   const std::vector<std::filesystem::path>& dirs);
// The same, with `additional` pack ids resolved before `fonts.uses`.
std::expected<std::vector<FaceSpec>, PackError> resolve_face_specs_with(
    const LocaleFonts* fonts, const std::vector<std::filesystem::path>& dirs,
    const std::vector<std::string>& additional);

}  // namespace tavorin::formatter::lang::packs
