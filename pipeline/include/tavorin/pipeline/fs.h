// Where render and preview look for packs outside the request, and the loading of the
// request's locale pack from the built-in packs and the locale directories.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/formatter/lang/pack.h"

namespace tavorin::pipeline::fs {

using Dirs = std::vector<std::filesystem::path>;

inline constexpr const char* kLocaleDirVariable = "TAVORIN_LOCALE_DIR";
inline constexpr std::string_view kDefaultLocaleDir = "packs/locale";
inline constexpr const char* kFontDirVariable = "TAVORIN_FONT_DIR";
inline constexpr std::string_view kDefaultFontDir = "packs/fonts";

// The request's directories in order, then the variable's value as one path when it is
// set and valid UTF-8, then the default directory. Nothing is tested or removed.
Dirs search_dirs(const Dirs& request, const char* variable, std::string_view default_dir);
Dirs resolve_locale_dir(const Dirs& request);
Dirs resolve_font_dirs(const Dirs& request);

// The first `{id lowercased}.yml` in the directories that is a regular file (links
// followed).
std::optional<std::filesystem::path> find_locale_file(std::string_view id, const Dirs& dirs);

struct FsPackError {
  struct InvalidId {
    std::string id;  // clipped for quoting
  };
  struct ReadFailure {
    std::filesystem::path path;
    std::string error;
  };
  struct NotFound {
    std::string id;        // as written
    std::string builtins;  // the built-in ids, joined
    std::string dirs;      // the searched directories, joined
  };
  struct Pack {
    formatter::lang::LangPackError error;
  };
  std::variant<InvalidId, ReadFailure, NotFound, Pack> kind;

  std::string display() const;
};

// The locale pack of `id`: the built-in pack it names, with a pack file of the same name
// laid over it, or a pack file alone.
std::expected<formatter::lang::LangPack, FsPackError> load_locale_pack(std::string_view id, const Dirs& dirs);

}  // namespace tavorin::pipeline::fs
