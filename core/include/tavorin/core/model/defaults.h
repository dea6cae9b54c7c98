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
