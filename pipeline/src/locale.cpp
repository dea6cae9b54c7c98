/*
 * Chooses between a built-in pack, with or without file text over it, and a pack made from the
 * file text alone.
 */
#include "tavorin/pipeline/locale.h"

namespace tavorin::pipeline::locale {

using formatter::lang::LangPack;

std::expected<LangPack, LocaleError> load_pack(std::string_view id, std::optional<std::string_view> file_text) {
  // Two layers of result: an empty outer one means the id is not built in, an inner error means
  // its pack failed. That error is final; the text is not then tried alone.
  if (auto builtin = LangPack::builtin(id, file_text)) {
    if (!*builtin) return std::unexpected(LocaleError{LocaleError::Pack{std::move(builtin->error())}});
    return std::move(**builtin);
  }
  if (!file_text) return std::unexpected(LocaleError{LocaleError::NotFound{std::string(id)}});
  auto pack = LangPack::from_yaml_str(*file_text);
  if (!pack) return std::unexpected(LocaleError{LocaleError::Pack{std::move(pack.error())}});
  return std::move(*pack);
}

}  // namespace tavorin::pipeline::locale
