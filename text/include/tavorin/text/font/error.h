// Why the fonts of a request could not be loaded.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavorin::text::font {

struct FontError {
  enum class Kind : std::uint8_t {
    Read,                 // file path, I/O error
    Parse,                // file path, what is wrong
    NoFonts,              // locale pack id
    UnknownFace,          // face id
    PackResolve,          // the font pack error's text
    Integrity,            // face id
    EmbeddingRestricted,  // face id
  };
  static constexpr std::array<std::string_view, 7> kTexts = {
      "failed to read font file {}: {}",
      "failed to parse font {}: {}",
      "locale `{}` declares no fonts; cannot render text",
      "unknown font face `{}`",
      "failed to resolve font pack: {}",
      "font `{}` failed sha256 integrity check",
      "font `{}` embedding is restricted by its fsType (font_embedding_restricted)",
  };

  Kind kind;
  // The quoted values, already made safe to quote.
  std::string first;
  std::string second;

  static FontError read(const std::filesystem::path& path, std::string_view error);
  static FontError parse(const std::filesystem::path& path, std::string_view reason);
  static FontError no_fonts(std::string_view pack_id);
  static FontError unknown_face(std::string_view face_id);
  static FontError pack_resolve(std::string_view message);
  static FontError integrity(std::string_view face_id);
  static FontError embedding_restricted(std::string_view face_id);

  std::string display() const;
  friend bool operator==(const FontError&, const FontError&) = default;
};

}  // namespace tavorin::text::font
