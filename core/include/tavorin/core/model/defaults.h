// What a document falls back to: the template's `defaults` and its named `formats`.
// The readers store nothing for an absent key; what absence means is decided where the
// value is used (locale choice, validation, layout, the value formatter).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tavorin/core/parse/read.h"
#include "tavorin/core/style/style.h"

namespace tavorin::core::model {

struct InlineFormat {
  std::string pattern;
  friend bool operator==(const InlineFormat&, const InlineFormat&) = default;
};

// A format name (resolved where it is used, never here) or an inline pattern.
struct FormatRef {
  std::variant<std::string, InlineFormat> value;

  const std::string* name() const { return std::get_if<std::string>(&value); }
  const InlineFormat* inline_format() const { return std::get_if<InlineFormat>(&value); }
  friend bool operator==(const FormatRef&, const FormatRef&) = default;
};

struct FormatDefaults {
  std::optional<FormatRef> date;
  std::optional<FormatRef> datetime;
  std::optional<FormatRef> number;
  std::optional<FormatRef> currency;
  std::optional<FormatRef> percentage;
  std::optional<FormatRef> quantity;
  friend bool operator==(const FormatDefaults&, const FormatDefaults&) = default;
};

struct TemplateDefaults {
  std::optional<std::string> locale;
  std::optional<std::string> currency;
  std::optional<style::Style> style;  // laid over the root style
  std::optional<FormatDefaults> formats;
};

enum class NamedFormatKind : std::uint8_t { Date, Datetime };

struct NamedFormat {
  NamedFormatKind type{};
  std::string pattern;
  friend bool operator==(const NamedFormat&, const NamedFormat&) = default;
};

// The template's `formats`: name to format, sorted by name.
using NamedFormats = std::map<std::string, NamedFormat, std::less<>>;

}  // namespace tavorin::core::model

namespace tavorin::core::parse {

template <>
struct Record<model::InlineFormat> {
  static constexpr std::string_view name = "InlineFormat";
  static constexpr auto fields = std::tuple{req("pattern", &model::InlineFormat::pattern)};
};

// A text is a name, even when it looks like a pattern; otherwise the inline record.
template <>
struct Reader<model::FormatRef> {
  template <class In>
  static Result<model::FormatRef> read(const In& in) {
    return read_untagged<model::FormatRef>(in, "FormatRef", [](const auto& b) -> std::optional<model::FormatRef> {
      if (b.kind() == Kind::Str) return model::FormatRef{std::string(b.text())};
      if (auto f = try_read<model::InlineFormat>(b)) return model::FormatRef{std::move(*f)};
      return std::nullopt;
    });
  }
};

template <>
struct Record<model::FormatDefaults> {
  static constexpr std::string_view name = "FormatDefaults";
  static constexpr auto fields = std::tuple{
      opt("date", &model::FormatDefaults::date),         opt("datetime", &model::FormatDefaults::datetime),
      opt("number", &model::FormatDefaults::number),     opt("currency", &model::FormatDefaults::currency),
      opt("percentage", &model::FormatDefaults::percentage), opt("quantity", &model::FormatDefaults::quantity)};
};

template <>
struct Record<model::TemplateDefaults> {
  static constexpr std::string_view name = "TemplateDefaults";
  static constexpr auto fields =
      std::tuple{opt("locale", &model::TemplateDefaults::locale), opt("currency", &model::TemplateDefaults::currency),
                 opt("style", &model::TemplateDefaults::style), opt("formats", &model::TemplateDefaults::formats)};
};

template <>
struct Keywords<model::NamedFormatKind> {
  static constexpr std::string_view words[] = {"date", "datetime"};
};

template <>
struct Record<model::NamedFormat> {
  static constexpr std::string_view name = "NamedFormat";
  static constexpr auto fields =
      std::tuple{req("type", &model::NamedFormat::type), req("pattern", &model::NamedFormat::pattern)};
};

}  // namespace tavorin::core::parse
