// Why the PDF renderer could not produce a document. `display()` is the exact text the
// caller sees.
#pragma once

#include <string>

namespace tavorin::render_pdf {

struct RenderError {
  enum class Kind {
    FontEmbed,      // detail: why the face could not be embedded
    UnknownFont,    // name: the face id
    UnknownImage,   // name: the asset key
    ImageRejected,  // name: the asset key; detail: why
    NoPages,
    PageSize,       // width, height
    Write,          // detail
  };
  Kind kind = Kind::Write;
  std::string name;
  std::string detail;
  double width = 0;
  double height = 0;

  static RenderError font_embed(std::string detail) { return {Kind::FontEmbed, {}, std::move(detail)}; }
  static RenderError unknown_font(std::string face) { return {Kind::UnknownFont, std::move(face), {}}; }
  static RenderError unknown_image(std::string key) { return {Kind::UnknownImage, std::move(key), {}}; }
  static RenderError image_rejected(std::string key, std::string detail) {
    return {Kind::ImageRejected, std::move(key), std::move(detail)};
  }
  static RenderError no_pages() { return {Kind::NoPages, {}, {}}; }
  static RenderError page_size(double width, double height) { return {Kind::PageSize, {}, {}, width, height}; }
  static RenderError write(std::string detail) { return {Kind::Write, {}, std::move(detail)}; }

  std::string display() const;
  friend bool operator==(const RenderError&, const RenderError&) = default;
};

}  // namespace tavorin::render_pdf
