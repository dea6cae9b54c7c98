/*
 * Turns the font pack ids that a locale and its caller ask for into one flat list of face specs.
 * Ids are taken in order; for each new one the directories are searched in order, the first
 * manifest found is parsed, and its faces are checked twice: by the text of their file names
 * before paths are built, then on disk with links followed. Faces whose id is already in the list
 * are dropped, so earlier packs win. The first error ends the whole call, and no partial list is
 * returned.
 */
#include "tavorin/formatter/lang/packs.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/formatter/lang/ids.h"
#include "tavorin/formatter/lang/manifest.h"
#include "tavorin/formatter/lang/pack_file.h"

namespace tavorin::formatter::lang::packs {

namespace fs = std::filesystem;
using diagnostics::Echo;
using fonts::PackManifest;

namespace {
// Text from outside goes through Echo before it is stored in an error, so display() can insert it
// as it stands.
std::string echo(std::string_view s) { return Echo(s).str(); }
std::string echo(const fs::path& p) { return Echo::from_path(p).str(); }
}  // namespace

PackError PackError::pack_not_found(std::string_view id) { return {Kind::PackNotFound, echo(id), {}}; }
PackError PackError::manifest_read(const fs::path& path, std::string_view error) {
  return {Kind::ManifestRead, echo(path), echo(error)};
}
PackError PackError::manifest_parse(const fs::path& path, std::string_view message) {
  return {Kind::ManifestParse, echo(path), echo(message)};
}
PackError PackError::face_file_escapes(std::string_view pack_id, std::string_view face_id) {
  return {Kind::FaceFileEscapes, echo(pack_id), echo(face_id)};
}
PackError PackError::injected_manifest_parse(std::string_view pack_id, std::string_view message) {
  return {Kind::InjectedManifestParse, echo(pack_id), echo(message)};
}
PackError PackError::injected_bytes_missing(std::string_view pack_id, std::string_view face_id) {
  return {Kind::InjectedBytesMissing, echo(pack_id), echo(face_id)};
}
PackError PackError::invalid_pack_id(std::string_view id) {
  return {Kind::InvalidPackId, Echo::clipped_to(id, kMaxIdLength).str(), {}};
}
PackError PackError::pack_dir_symlink(std::string_view id) { return {Kind::PackDirSymlink, echo(id), {}}; }

// The kind's numeric value is the index into kTexts, so that table must keep the order of the
// enum. Three kinds leave `second` empty and fill only one placeholder.
std::string PackError::display() const {
  std::string_view text = kTexts[static_cast<std::size_t>(kind)];
  switch (kind) {
    case Kind::PackNotFound:
    case Kind::InvalidPackId:
    case Kind::PackDirSymlink:
      return fmt::format(fmt::runtime(text), first);
    default:
      return fmt::format(fmt::runtime(text), first, second);
  }
}

namespace confine {

// Looks only at the text of the name and never at the disk; links are left to check_inside. Whole
// components are compared, so `a..b.ttf` passes, while `x/../b.ttf` is refused although it would
// end up inside the pack.
std::expected<void, PackError> confine(std::string_view file, std::string_view pack_id, std::string_view face_id) {
  fs::path p(file);
  bool escapes = p.is_absolute() || std::any_of(p.begin(), p.end(), [](const fs::path& c) { return c == ".."; });
  if (escapes) return std::unexpected(PackError::face_file_escapes(pack_id, face_id));
  return {};
}

}  // namespace confine

namespace {

struct FoundPack {
  fs::path dir;
  PackManifest manifest;
};

// The first directory that holds the pack, or none.
std::expected<std::optional<FoundPack>, PackError> find_pack(std::string_view id, const std::vector<fs::path>& dirs) {
  // A search directory that cannot be resolved is skipped, not reported, so one missing entry does
  // not stop the later ones from being tried.
  for (const fs::path& dir : dirs) {
    if (names_no_file(dir)) continue;
    std::error_code ec;
    fs::path canonical = fs::canonical(dir, ec);
    if (ec) continue;
    fs::path pack_dir = canonical / id;
    // symlink_status does not follow the last component, which is what lets a linked pack
    // directory be recognised. Such a link ends the search with an error and does not fall through
    // to the next directory.
    fs::file_status entry = fs::symlink_status(pack_dir, ec);
    if (ec || !fs::exists(entry)) continue;
    if (fs::is_symlink(entry)) return std::unexpected(PackError::pack_dir_symlink(id));

    fs::path manifest_path = pack_dir / kManifestName;
    auto text = read_pack_file(manifest_path);
    if (!text) {
      // Only a missing manifest lets the search go on. One that is there but cannot be read or
      // parsed is an error, so a broken pack is never silently replaced by a later directory's
      // copy.
      if (text.error().kind == PackFileError::Kind::NotFound) continue;
      return std::unexpected(PackError::manifest_read(manifest_path, text.error().display()));
    }
    auto manifest = PackManifest::from_yaml(*text);
    if (!manifest) return std::unexpected(PackError::manifest_parse(manifest_path, manifest.error().display()));
    return FoundPack{std::move(pack_dir), std::move(*manifest)};
  }
  // A value holding an empty optional means "not found", which is distinct from an error; the
  // caller turns it into pack_not_found.
  return std::optional<FoundPack>();
}

// A face file that exists must lie inside the pack once links are followed; a missing
// one is left for the font store to report.
std::expected<void, PackError> check_inside(const FaceSpec& spec, const fs::path& pack_dir) {
  if (names_no_file(spec.path)) return {};
  std::error_code ec;
  // A dangling link counts as existing here, so canonical() below fails on it and the failure is
  // reported instead of passing as a missing file.
  fs::file_status st = fs::symlink_status(spec.path, ec);
  if (ec || !fs::exists(st)) return {};
  fs::path canonical = fs::canonical(spec.path, ec);
  if (ec) return std::unexpected(PackError::manifest_read(spec.path, ec.message()));
  if (!lies_within(canonical, pack_dir)) return std::unexpected(PackError::face_file_escapes(spec.pack_id, spec.face_id));
  return {};
}

}  // namespace

std::expected<std::vector<FaceSpec>, PackError> resolve_face_specs(const LocaleFonts* fonts,
                                                                   const std::vector<fs::path>& dirs) {
  return resolve_face_specs_with(fonts, dirs, {});
}

std::expected<std::vector<FaceSpec>, PackError> resolve_face_specs_with(const LocaleFonts* fonts,
                                                                        const std::vector<fs::path>& dirs,
                                                                        const std::vector<std::string>& additional) {
  std::vector<std::string_view> ids(additional.begin(), additional.end());
  if (fonts) ids.insert(ids.end(), fonts->uses.begin(), fonts->uses.end());

  // With nowhere to search, the first id decides the error. Its form is checked first, so a
  // malformed id gives the same error here as in the loop below.
  if (dirs.empty()) {
    if (ids.empty()) return std::vector<FaceSpec>();
    if (!valid_id(ids.front())) return std::unexpected(PackError::invalid_pack_id(ids.front()));
    return std::unexpected(PackError::pack_not_found(ids.front()));
  }

  std::vector<FaceSpec> result;
  std::set<std::string, std::less<>> taken;
  // A pack named again adds nothing: its faces are taken already, and reading it again
  // would find what the first reading found.
  std::set<std::string_view> resolved;
  for (std::string_view id : ids) {
    if (!resolved.insert(id).second) continue;
    if (!valid_id(id)) return std::unexpected(PackError::invalid_pack_id(id));
    auto found = find_pack(id, dirs);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::unexpected(PackError::pack_not_found(id));
    const FoundPack& pack = **found;

    // Runs before face_specs is given the pack directory, so a declared name that escapes is
    // refused before specs are built from it.
    for (const auto& decl : pack.manifest.faces) {
      if (auto ok = confine::confine(decl.file, id, decl.id); !ok) return std::unexpected(std::move(ok.error()));
    }
    std::vector<FaceSpec> specs = PackManifest::face_specs(pack.manifest, pack.dir, id);
    // Checked for the whole pack before any face is dropped as taken: an escaping face fails the
    // call even if its id would have been skipped.
    for (const FaceSpec& spec : specs) {
      if (auto ok = check_inside(spec, pack.dir); !ok) return std::unexpected(std::move(ok.error()));
    }
    for (FaceSpec& spec : specs) {
      if (taken.contains(spec.face_id)) continue;
      // The id must be recorded before the move on the next line, which may leave spec.face_id
      // empty.
      taken.insert(spec.face_id);
      result.push_back(std::move(spec));
    }
  }
  return result;
}

}  // namespace tavorin::formatter::lang::packs
