/*
 * Builds font errors and turns them into messages. The factories pass each path, id or reason
 * through Echo before storing it, so display() only has to put the stored strings into the text
 * for the error's kind.
 */
#include "tavorin/text/font/error.h"

#include <fmt/format.h>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::text::font {

using diagnostics::Echo;

namespace {
std::string echo(std::string_view s) { return Echo(s).str(); }
std::string echo(const std::filesystem::path& p) { return Echo::from_path(p).str(); }
}  // namespace

FontError FontError::read(const std::filesystem::path& path, std::string_view error) {
  return {Kind::Read, echo(path), echo(error)};
}
FontError FontError::parse(const std::filesystem::path& path, std::string_view reason) {
  return {Kind::Parse, echo(path), echo(reason)};
}
FontError FontError::no_fonts(std::string_view pack_id) { return {Kind::NoFonts, echo(pack_id), {}}; }
FontError FontError::unknown_face(std::string_view face_id) { return {Kind::UnknownFace, echo(face_id), {}}; }
FontError FontError::pack_resolve(std::string_view message) { return {Kind::PackResolve, echo(message), {}}; }
FontError FontError::integrity(std::string_view face_id) { return {Kind::Integrity, echo(face_id), {}}; }
FontError FontError::embedding_restricted(std::string_view face_id) {
  return {Kind::EmbeddingRestricted, echo(face_id), {}};
}

// The kind's number indexes kTexts, so the texts must follow the order of the kinds. Only Read and
// Parse supply two arguments; a placeholder without an argument makes fmt throw at run time.
std::string FontError::display() const {
  std::string_view text = kTexts[static_cast<std::size_t>(kind)];
  if (kind == Kind::Read || kind == Kind::Parse) return fmt::format(fmt::runtime(text), first, second);
  return fmt::format(fmt::runtime(text), first);
}

}  // namespace tavorin::text::font
