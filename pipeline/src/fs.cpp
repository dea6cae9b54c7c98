/*
 * Turns a locale id into a loaded pack. `load_locale_pack` checks the id, reads the first matching
 * file and hands its text to `locale::load_pack`, which decides how file and built-in pack
 * combine. It searches just the directories it is given, so the environment variable and the
 * default directory count only if the caller has run `resolve_locale_dir` first. Failures travel
 * as `FsPackError` values and become text in `display`.
 */
#include "tavorin/pipeline/fs.h"

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/formatter/lang/builtin.h"
#include "tavorin/formatter/lang/ids.h"
#include "tavorin/formatter/lang/pack_file.h"
#include "tavorin/pipeline/locale.h"

namespace tavorin::pipeline::fs {

namespace {

namespace lang = formatter::lang;

constexpr std::string_view kInvalidId =
    "locale id `{}` contains invalid characters (allowed: letters, digits, `-`, `_`)";
constexpr std::string_view kReadFailure = "failed to read {}: {}";
// The id fills `{0}` in two places, so the arguments go by position: id, built-in ids,
// directories, as `display` passes them.
constexpr std::string_view kNotFound =
    "locale `{0}` not found: not a builtin locale ({1}) and no `{0}.yml` (lowercased) in the locale dirs ({2})";
constexpr std::string_view kListSeparator = ", ";

std::string path_text(const std::filesystem::path& p) { return diagnostics::lossy_utf8(p.native()); }

}  // namespace

Dirs search_dirs(const Dirs& request, const char* variable, std::string_view default_dir) {
  Dirs dirs = request;
  // The value is not split at separators: `a:b` is one directory. With the request giving `x` and
  // the variable `y`, the list is `x`, `y`, then the default, so the request wins in a first-match
  // search.
  if (const char* value = std::getenv(variable); value && diagnostics::valid_utf8(value)) dirs.emplace_back(value);
  dirs.emplace_back(default_dir);
  return dirs;
}

Dirs resolve_locale_dir(const Dirs& request) { return search_dirs(request, kLocaleDirVariable, kDefaultLocaleDir); }
Dirs resolve_font_dirs(const Dirs& request) { return search_dirs(request, kFontDirVariable, kDefaultFontDir); }

std::optional<std::filesystem::path> find_locale_file(std::string_view id, const Dirs& dirs) {
  // `ja-JP` is looked up as `ja-jp.yml`, so on a case-sensitive file system a file named
  // `ja-JP.yml` is not found.
  const std::string name = lang::ascii_lower(id) + ".yml";
  for (const auto& dir : dirs) {
    std::filesystem::path candidate = dir / name;
    if (lang::names_no_file(candidate)) continue;
    std::error_code ec;
    // The overload with an error code gives false for a path that cannot be examined instead of
    // throwing, and the search moves on to the next directory.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::string FsPackError::display() const {
  struct V {
    std::string operator()(const InvalidId& e) const { return fmt::format(fmt::runtime(kInvalidId), e.id); }
    std::string operator()(const ReadFailure& e) const {
      return fmt::format(fmt::runtime(kReadFailure), path_text(e.path), e.error);
    }
    std::string operator()(const NotFound& e) const {
      return fmt::format(fmt::runtime(kNotFound), e.id, e.builtins, e.dirs);
    }
    std::string operator()(const Pack& e) const { return e.error.display(); }
  };
  return std::visit(V{}, kind);
}

std::expected<lang::LangPack, FsPackError> load_locale_pack(std::string_view id, const Dirs& dirs) {
  // The id becomes part of a file name below, so this test has to come before `find_locale_file`.
  if (!lang::valid_id(id)) {
    return std::unexpected(
        FsPackError{FsPackError::InvalidId{diagnostics::Echo::clipped_to(id, lang::kMaxIdLength).str()}});
  }
  std::optional<std::string> text;
  if (auto file = find_locale_file(id, dirs)) {
    auto read = lang::read_pack_file(*file);
    // A file that is found but cannot be read ends the load; neither a later directory nor the
    // built-in pack takes its place.
    if (!read) return std::unexpected(FsPackError{FsPackError::ReadFailure{*file, read.error().message}});
    text = std::move(*read);
  }
  auto pack = locale::load_pack(id, text);
  if (pack) return std::move(*pack);
  if (auto* e = std::get_if<locale::LocaleError::Pack>(&pack.error().kind)) {
    return std::unexpected(FsPackError{FsPackError::Pack{std::move(e->error)}});
  }
  // `NotFound` is the one kind left here, so the two lists for its message are built on this path
  // alone.
  std::string builtins;
  for (const auto& entry : lang::builtin::kPacks) {
    if (!builtins.empty()) builtins += kListSeparator;
    builtins += entry.id;
  }
  std::string searched;
  for (const auto& dir : dirs) {
    if (!searched.empty()) searched += kListSeparator;
    searched += path_text(dir);
  }
  return std::unexpected(FsPackError{FsPackError::NotFound{std::string(id), std::move(builtins), std::move(searched)}});
}

}  // namespace tavorin::pipeline::fs
