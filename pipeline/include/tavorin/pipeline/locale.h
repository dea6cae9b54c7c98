// The locale pack of an id from the built-in packs and an optional pack file text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tavorin/expected.h"
#include "tavorin/formatter/lang/pack.h"

namespace tavorin::pipeline::locale {

struct LocaleError {
  struct Pack {
    formatter::lang::LangPackError error;
  };
  struct NotFound {
    std::string id;
  };
  std::variant<Pack, NotFound> kind;
};

// A built-in id gives its pack with the file text laid over it; any other id needs the
// file text, read as a pack of its own.
std::expected<formatter::lang::LangPack, LocaleError> load_pack(std::string_view id,
                                                                std::optional<std::string_view> file_text);

}  // namespace tavorin::pipeline::locale
