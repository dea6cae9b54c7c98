// A font pack's manifest, "manifest.yml": the pack's licence facts and the faces it
// declares, each named by a file inside the pack directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/formatter/lang/fonts.h"

namespace tavorin::formatter::lang::fonts {

// One face declaration.
struct FontFaceDecl {
  std::string id;
  std::string file;  // relative to the pack directory
  std::string sha256;
  std::optional<std::string> url;
  std::optional<std::string> family;  // absent: the face is found under its id
  FontWeight weight = FontWeight::Normal;
  FontStyle style = FontStyle::Normal;
};

// The YAML reader's refusal of a manifest text, as its message.
struct ManifestError {
  std::string message;
  const std::string& display() const { return message; }
};

struct PackManifest {
  std::uint32_t version = 0;      // read for its type only
  std::string license;            // read for its type only
  bool redistributable = false;   // read for its type only
  bool embedding_attested = false;
  std::vector<FontFaceDecl> faces;

  // One YAML document, at most 16,777,216 bytes, under the reader's nesting and alias
  // limits.
  static std::expected<PackManifest, ManifestError> from_yaml(std::string_view text);

  // One face to load per declaration, in order, the file joined to the pack directory.
  static std::vector<FaceSpec> face_specs(const PackManifest& manifest, const std::filesystem::path& pack_dir,
                                          std::string_view pack_id);
};

}  // namespace tavorin::formatter::lang::fonts
