// The locale pack of a request: everything locale-dependent that formatting and font
// loading read. A pack is only ever made by reading YAML (`builtin`, `from_yaml_str`)
// and is not changed afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/expected.h"
#include "tavorin/formatter/lang/era.h"
#include "tavorin/formatter/lang/fonts.h"
#include "tavorin/formatter/lang/pack_file.h"
#include "tavorin/formatter/lang/specs.h"

namespace tavorin::formatter::lang {

// Why a pack text gave no pack.
struct LangPackError {
  struct Read {
    std::string path;  // made safe for quoting
    std::string error;
    friend bool operator==(const Read&, const Read&) = default;
  };
  struct Parse {
    std::string message;  // the YAML reader's, made safe for quoting
    friend bool operator==(const Parse&, const Parse&) = default;
  };
  struct TooLarge {
    std::uint64_t length;
    std::uint64_t cap;
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };
  std::variant<Read, Parse, TooLarge> kind;

  static LangPackError parse(std::string_view reader_message);
  static LangPackError too_large(std::uint64_t length);

  std::string display() const;
  friend bool operator==(const LangPackError&, const LangPackError&) = default;
};

// Sun to Sat, for a pack that does not name its weekdays.
std::vector<std::string> default_weekdays();

template <class T>
using ByName = std::map<std::string, T, std::less<>>;

struct LangPack {
  std::string id;
  std::optional<std::string> direction;     // kept for the pack's author; nothing reads it
  std::optional<std::string> writing_mode;  // likewise
  std::optional<std::string> currency_default;
  ByName<std::string> date_formats;
  ByName<std::string> datetime_formats;
  std::vector<std::string> weekdays_short = default_weekdays();
  std::vector<std::string> weekdays_long;
  std::vector<std::string> months_short;
  std::vector<std::string> months_long;
  std::vector<std::string> day_periods;  // before noon, after noon
  specs::NumberSpec number;
  ByName<specs::CurrencySpec> currency;
  std::vector<era::EraSpec> eras;
  std::optional<std::string> era_year_one;  // written in place of the era year 1
  ByName<specs::UnitSpec> units;
  std::string unit_format = "{amount} {unit}";
  std::string percent_format = "{amount}%";
  std::optional<fonts::LocaleFonts> fonts;
  friend bool operator==(const LangPack&, const LangPack&) = default;

  // The fallback families: `fonts.fallback`, or none without `fonts`.
  std::span<const std::string> font_fallback() const;

  // The built-in pack that `id` names (ja, ja-JP, en, en-US, ASCII case ignored), with
  // `overlay` laid over it when given; none when the id names no built-in pack.
  static std::optional<std::expected<LangPack, LangPackError>> builtin(std::string_view id,
                                                                       std::optional<std::string_view> overlay);
  // A pack read straight from its text.
  static std::expected<LangPack, LangPackError> from_yaml_str(std::string_view text);
};

}  // namespace tavorin::formatter::lang
