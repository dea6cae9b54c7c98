/*
 * Reads a font pack's YAML manifest and flattens its faces into self-contained specs. from_yaml
 * parses the text and maps it through the records of manifest_records.h; face_specs then joins
 * each face with the pack's directory and id.
 */
#include "tavorin/formatter/lang/manifest.h"

#include <fmt/format.h>

#include "lang/manifest_records.h"
#include "tavorin/core/yaml/document.h"
#include "tavorin/formatter/lang/pack_file.h"

namespace tavorin::formatter::lang::fonts {

// The oversized-text wording of every pack text, with the size and the cap.
inline constexpr std::string_view kPackTooLarge = "pack is {} bytes, over the {}-byte input cap";

std::expected<PackManifest, ManifestError> PackManifest::from_yaml(std::string_view text) {
  // Checked before parsing, so an oversized text costs no parsing work.
  if (text.size() > kPackCap) {
    return std::unexpected(ManifestError{fmt::format(fmt::runtime(kPackTooLarge), text.size(), kPackCap)});
  }
  auto doc = core::yaml::parse(text);
  if (!doc) return std::unexpected(ManifestError{doc.error().display()});
  auto manifest = core::parse::read_document<PackManifest>(*doc);
  if (!manifest) return std::unexpected(ManifestError{manifest.error().display()});
  return std::move(*manifest);
}

std::vector<FaceSpec> PackManifest::face_specs(const PackManifest& manifest, const std::filesystem::path& pack_dir,
                                               std::string_view pack_id) {
  std::vector<FaceSpec> specs;
  specs.reserve(manifest.faces.size());
  for (const FontFaceDecl& d : manifest.faces) {
    FaceSpec s;
    s.face_id = d.id;
    s.path = pack_dir / d.file;
    // A face without a family name goes by its id.
    s.family = d.family.value_or(d.id);
    s.sha256 = d.sha256;
    s.pack_id = std::string(pack_id);
    s.url = d.url;
    s.weight = d.weight;
    s.style = d.style;
    // The attestation is made once per pack and copied to each face.
    s.embedding_attested = manifest.embedding_attested;
    s.pack_dir = pack_dir;
    specs.push_back(std::move(s));
  }
  return specs;
}

}  // namespace tavorin::formatter::lang::fonts
