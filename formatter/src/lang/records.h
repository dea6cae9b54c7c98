// How the locale pack and its records are read from YAML. The pack's own rules sit here:
// which records pass over undeclared keys, what a null value means for each, the era
// start date and the font pack id checks.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tavorin/core/parse/read.h"
#include "tavorin/diagnostics/echo.h"
#include "tavorin/formatter/lang/ids.h"
#include "tavorin/formatter/lang/pack.h"

namespace tavorin::formatter::lang::records {

using core::parse::Kind;
using core::parse::Result;
using core::parse::Route;

// The placeholder takes the refused text after sanitize_marked has handled it with kEraStartQuote
// as its limit argument.
inline constexpr std::string_view kInvalidEraStart = "invalid era start date `{}` (yyyy-mm-dd expected)";
inline constexpr std::size_t kEraStartQuote = 32;
// The second placeholder is filled from kMaxIdLength, so the stated range follows the constant;
// with 64 it reads "1-64 characters".
inline constexpr std::string_view kInvalidPackId =
    "font pack id `{}` is not a valid pack id (allowed: letters, digits, `-`, `_`; 1-{} characters)";

// A pack record is written as a mapping (or, read straight from the text, as nothing
// after its key); the sequence form other records accept is refused.
template <class T, class In>
Result<T> mapping(const In& in) {
  // The extra test sits under `if constexpr` so that only inputs on the streamed route need a
  // plain_empty(). On other routes anything but a map is refused, for example a list given for
  // `number` fails with "invalid type: sequence, expected struct NumberSpec".
  Kind k = in.kind();
  bool map = k == Kind::Map;
  if constexpr (In::route == Route::Streamed) map = map || in.plain_empty();
  if (map) return core::parse::read_record<T>(in);
  return std::unexpected(in.fail(core::parse::msg::invalid_type(
      in.describe(), "struct " + std::string(core::parse::Record<T>::name))));
}

// A record whose null value reads as an empty mapping, and so fails on its first
// required key.
template <class T, class In>
Result<T> mapping_or_empty(const In& in, std::string_view first_required) {
  // Null has to be caught before mapping(), which would report a wrong type instead of a missing
  // field. The caller passes first_required by hand, so it must stay equal to the first `req` key
  // in that type's field table.
  if (in.is_null()) return std::unexpected(in.fail(core::parse::msg::missing_field(first_required)));
  return mapping<T>(in);
}

// `fonts.uses`: a list of texts, then each id checked in list order.
struct PackIds {
  // Given to `req` as the reader for `uses` in place of the usual one for a list of strings. The
  // first bad id fails the whole field, and an empty list passes because the loop has nothing to
  // check.
  template <class In>
  static Result<std::vector<std::string>> read(const In& in) {
    auto ids = core::parse::Reader<std::vector<std::string>>::read(in);
    if (!ids) return ids;
    for (const std::string& id : *ids) {
      if (!valid_id(id)) {
        return std::unexpected(in.fail(fmt::format(
            fmt::runtime(kInvalidPackId), diagnostics::Echo::clipped_to(id, kMaxIdLength).str(), kMaxIdLength)));
      }
    }
    return ids;
  }
};

}  // namespace tavorin::formatter::lang::records

namespace tavorin::core::parse {

// No key here is required, so `{}` is accepted just as null is.
template <>
struct Record<formatter::lang::specs::NumberSpec> {
  using T = formatter::lang::specs::NumberSpec;
  static constexpr std::string_view name = "NumberSpec";
  static constexpr bool skip_unknown = true;
  static constexpr auto fields =
      std::tuple{def("groupSeparator", &T::group_separator), def("decimalSeparator", &T::decimal_separator),
                 def("groupSize", &T::group_size), opt("secondaryGroupSize", &T::secondary_group_size)};
};
// Null is the default record.
template <>
struct Reader<formatter::lang::specs::NumberSpec> {
  using T = formatter::lang::specs::NumberSpec;
  // Null cannot be reported as a missing field as in the records below, because this record has no
  // required key to name.
  template <class In>
  static Result<T> read(const In& in) {
    if (in.is_null()) return T{};
    return formatter::lang::records::mapping<T>(in);
  }
};

template <>
struct Record<formatter::lang::specs::CurrencySpec> {
  using T = formatter::lang::specs::CurrencySpec;
  static constexpr std::string_view name = "CurrencySpec";
  static constexpr bool skip_unknown = true;
  // `symbol` is the one key that must be present: `{symbol: A}` is a full record, and the two
  // format texts then keep the values the struct starts with.
  static constexpr auto fields =
      std::tuple{req("symbol", &T::symbol), opt("name", &T::name), opt("precision", &T::precision),
                 def("symbolFormat", &T::symbol_format), def("nameFormat", &T::name_format)};
};
template <>
struct Reader<formatter::lang::specs::CurrencySpec> {
  using T = formatter::lang::specs::CurrencySpec;
  template <class In>
  static Result<T> read(const In& in) {
    // A null entry, such as `ABC: ~` under `currency`, fails with "missing field `symbol`" and not
    // with a type error.
    return formatter::lang::records::mapping_or_empty<T>(in, "symbol");
  }
};

template <>
struct Record<formatter::lang::specs::UnitSpec> {
  using T = formatter::lang::specs::UnitSpec;
  static constexpr std::string_view name = "UnitSpec";
  static constexpr bool skip_unknown = true;
  // `other` is the required form and `one` may be left out, which suits a language without a
  // separate singular; the Japanese `item` unit has only `other`.
  static constexpr auto fields = std::tuple{opt("one", &T::one), req("other", &T::other), opt("format", &T::format)};
};
template <>
struct Reader<formatter::lang::specs::UnitSpec> {
  using T = formatter::lang::specs::UnitSpec;
  template <class In>
  static Result<T> read(const In& in) {
    return formatter::lang::records::mapping_or_empty<T>(in, "other");
  }
};

template <>
struct Reader<formatter::lang::era::EraDate> {
  template <class In>
  static Result<formatter::lang::era::EraDate> read(const In& in) {
    // A value that does not read as a string fails with the string reader's own error; the era
    // message is only for text that is not a date. `2019-02-29` has the right shape but is
    // refused, since 2019 has no 29 February.
    auto text = Reader<std::string>::read(in);
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto d = formatter::lang::era::parse_era_date(*text)) return *d;
    return std::unexpected(in.fail(fmt::format(fmt::runtime(formatter::lang::records::kInvalidEraStart),
                                               diagnostics::sanitize_marked(*text, formatter::lang::records::kEraStartQuote))));
  }
};

template <>
struct Record<formatter::lang::era::EraSpec> {
  using T = formatter::lang::era::EraSpec;
  // skip_unknown is not set here, nor for LocaleFonts, so those two records do not opt in to
  // passing over undeclared keys as the others do.
  static constexpr std::string_view name = "EraSpec";
  static constexpr auto fields = std::tuple{req("name", &T::name), opt("abbr", &T::abbr), req("start", &T::start)};
};
template <>
struct Reader<formatter::lang::era::EraSpec> {
  using T = formatter::lang::era::EraSpec;
  template <class In>
  static Result<T> read(const In& in) {
    return formatter::lang::records::mapping_or_empty<T>(in, "name");
  }
};

template <>
struct Record<formatter::lang::fonts::LocaleFonts> {
  using T = formatter::lang::fonts::LocaleFonts;
  static constexpr std::string_view name = "LocaleFonts";
  // `default` is a C++ keyword, hence the member name default_face. The order of this tuple shows
  // in the refusal of a stray key: "expected one of `uses`, `default`, `fallback`".
  static constexpr auto fields = std::tuple{req<formatter::lang::records::PackIds>("uses", &T::uses),
                                            req("default", &T::default_face), def("fallback", &T::fallback)};
};
template <>
struct Reader<formatter::lang::fonts::LocaleFonts> {
  using T = formatter::lang::fonts::LocaleFonts;
  template <class In>
  static Result<T> read(const In& in) {
    // Uses mapping() and not mapping_or_empty(), so a null that reaches this reader is a wrong
    // type. A null `fonts` in an overlay does not get that far: the optional field simply ends up
    // without a value.
    return formatter::lang::records::mapping<T>(in);
  }
};

template <>
struct Record<formatter::lang::LangPack> {
  using T = formatter::lang::LangPack;
  static constexpr std::string_view name = "LangPack";
  static constexpr bool skip_unknown = true;
  // Only `id` is required. Nothing here checks the length of the name lists, so `weekdaysLong:
  // [a]` is accepted and code that indexes these lists must cope with short ones.
  static constexpr auto fields = std::tuple{
      req("id", &T::id),
      opt("direction", &T::direction),
      opt("writingMode", &T::writing_mode),
      opt("currencyDefault", &T::currency_default),
      def("dateFormats", &T::date_formats),
      def("datetimeFormats", &T::datetime_formats),
      def("weekdaysShort", &T::weekdays_short),
      def("weekdaysLong", &T::weekdays_long),
      def("monthsShort", &T::months_short),
      def("monthsLong", &T::months_long),
      def("dayPeriods", &T::day_periods),
      def("number", &T::number),
      def("currency", &T::currency),
      def("eras", &T::eras),
      opt("eraYearOne", &T::era_year_one),
      def("units", &T::units),
      def("unitFormat", &T::unit_format),
      def("percentFormat", &T::percent_format),
      opt("fonts", &T::fonts),
  };
};
// An empty or null document is an empty mapping, and so fails on `id`.
template <>
struct Reader<formatter::lang::LangPack> {
  using T = formatter::lang::LangPack;
  template <class In>
  static Result<T> read(const In& in) {
    // This is why an overlay of `~` fails with "missing field `id`": the null takes the place of
    // the whole built-in tree, its id included.
    return formatter::lang::records::mapping_or_empty<T>(in, "id");
  }
};

}  // namespace tavorin::core::parse
