/*
 * Formats one JSON value for display, by its type, the requested format, the template's defaults
 * and the language pack. format_value first settles a field type and a FormatChoice, then
 * dispatches on the type: text and enum labels are handled here, numbers go through append_number,
 * and dates, currency and quantity go to their own formatters. A format that has no effect can
 * produce a warning beside the text, whereas a value that does not fit its type is an error.
 */
#include "tavorin/formatter/format/value.h"

#include <algorithm>

#include "tavorin/core/model/template.h"
#include "tavorin/formatter/format/number.h"

namespace tavorin::formatter::format {

using core::catalog::FieldSpec;
using core::catalog::FieldType;

// The result points into tpl for the defaults and the formats, so the template must outlive it and
// stay in place.
TemplateFormats template_formats(const core::model::Template& tpl) {
  TemplateFormats t;
  if (tpl.defaults.currency) t.currency = *tpl.defaults.currency;
  if (tpl.defaults.formats) t.defaults = &*tpl.defaults.formats;
  t.formats = &tpl.formats;
  return t;
}

namespace {

// The type a value has when no catalog field names one.
FieldType type_of(const json::Value& value) {
  // The full timestamp is tried before the plain date, and a string that is neither stays text.
  // Booleans, arrays and objects also count as String.
  if (const std::string* s = value.as_string()) {
    if (parse_rfc3339(*s)) return FieldType::Datetime;
    if (parse_simple_date(*s)) return FieldType::Date;
    return FieldType::String;
  }
  return value.is_number() ? FieldType::Number : FieldType::String;
}

// An empty result tells format_value that the type has no date formats to look a name up in.
std::optional<DateKind> date_kind(FieldType t) {
  if (t == FieldType::Date) return DateKind::Date;
  if (t == FieldType::Datetime) return DateKind::Datetime;
  return std::nullopt;
}

// The choice when the binding names no format: the field's display format, else the
// template's default for the type.
FormatChoice default_choice(const FieldSpec* field, FieldType type, const TemplateFormats& tpl) {
  // The field's own display format wins whatever the type, even when the binding has just switched
  // the type by naming another one.
  if (field && field->display_format) return FormatChoice::name(*field->display_format);
  if (!tpl.defaults) return FormatChoice::none();
  const core::model::FormatDefaults& d = *tpl.defaults;
  const std::optional<core::model::FormatRef>* entry = nullptr;
  switch (type) {
    case FieldType::Date: entry = &d.date; break;
    case FieldType::Datetime: entry = &d.datetime; break;
    case FieldType::Number: entry = &d.number; break;
    case FieldType::Currency: entry = &d.currency; break;
    case FieldType::Percentage: entry = &d.percentage; break;
    case FieldType::Quantity: entry = &d.quantity; break;
    default: return FormatChoice::none();
  }
  // The template has defaults, but none for this type.
  if (!*entry) return FormatChoice::none();
  if (const std::string* name = (*entry)->name()) return FormatChoice::name(*name);
  return FormatChoice::pattern((*entry)->inline_format()->pattern);
}

// The warning of a type a format name does not change: none, or why the name or the
// pattern had no effect.
std::optional<FormatWarning> common_warning(FormatChoice choice) {
  switch (choice.kind) {
    case FormatChoice::Kind::None: return std::nullopt;
    case FormatChoice::Kind::Pattern: return FormatWarning::format_pattern_ignored();
    case FormatChoice::Kind::Name:
      // "default" asks for what the type does anyway, so it passes without a warning.
      if (choice.text == "default") return std::nullopt;
      return FormatWarning::unknown_format_variant(choice.text);
  }
  return std::nullopt;
}

// Strings are shown without JSON quotes; other values appear as JSON, so true reads "true".
std::string value_text(const json::Value& value) {
  if (const std::string* s = value.as_string()) return *s;
  return json::write(value);
}

// Shows the label paired with an equal JSON value, or the value itself when no label matches. The
// format name "value" bypasses the labels.
Formatted text_rule(const json::Value& value, const FieldSpec* field, FormatChoice choice) {
  if (field && !field->enum_labels.empty() && !choice.is_name("value")) {
    const auto& labels = field->enum_labels;
    auto hit = std::find_if(labels.begin(), labels.end(), [&](const auto& e) { return e.first == value; });
    Formatted out;
    out.text = hit != labels.end() ? hit->second : value_text(value);
    out.warning = common_warning(choice);
    return out;
  }
  // Without labels, or with "value", the format choice is dropped without a warning.
  return {value_text(value), std::nullopt};
}

}  // namespace

std::expected<Formatted, FormatError> format_value(const json::Value& value, const FieldSpec* field,
                                                   std::optional<std::string_view> format,
                                                   const TemplateFormats& tpl, const lang::LangPack& pack) {
  // Null gives empty text and no warning, before a type or a format is looked at.
  if (value.is_null()) return Formatted{};

  FieldType type = field ? field->field_type : type_of(value);
  FormatChoice choice;
  if (format) {
    const std::optional<FieldType> named = core::catalog::field_type_from_name(*format);
    const std::optional<DateKind> kind = date_kind(type);
    // A name can be both a date format and a field type, so a format declared for the current date
    // kind is taken first. Otherwise a type name switches the type, and an unrecognised name is
    // kept as a format for the type's formatter to judge.
    if ((kind && dated::declares(*format, *kind, tpl, pack)) || !named) {
      choice = FormatChoice::name(*format);
      // "name" and "symbol" are ways to write money, so they turn a plain number into a currency
      // amount. The choice keeps the word for format_currency.
      if (type == FieldType::Number && (*format == "name" || *format == "symbol")) type = FieldType::Currency;
    } else {
      type = *named;
      choice = default_choice(field, type, tpl);
    }
  } else {
    choice = default_choice(field, type, tpl);
  }

  double number = 0;
  // Only the numeric types below check this result; text and dates ignore it.
  const bool numeric = value.as_f64(number);
  switch (type) {
    case FieldType::String:
    case FieldType::Boolean:
    case FieldType::Image:
      return text_rule(value, field, choice);
    case FieldType::Number: {
      if (!numeric) return std::unexpected(FormatError::not_a_number());
      Formatted out;
      // No precision is passed, so a plain number shows at most two fraction digits, even if the
      // field sets a precision.
      append_number(out.text, number, std::nullopt, pack.number);
      out.warning = common_warning(choice);
      return out;
    }
    case FieldType::Percentage: {
      if (!numeric) return std::unexpected(FormatError::not_a_number());
      std::string amount;
      // The value is a ratio: 0.125 becomes 12.5, and "{amount}%" then gives "12.5%".
      append_number(amount, number * 100, field ? field->precision : std::nullopt, pack.number);
      return Formatted{replace_all(pack.percent_format, "{amount}", amount), common_warning(choice)};
    }
    case FieldType::Currency:
      if (!numeric) return std::unexpected(FormatError::not_a_number());
      return format_currency(field, tpl.currency, choice, pack, number);
    case FieldType::Quantity: {
      if (!numeric) return std::unexpected(FormatError::not_a_number());
      Formatted out = format_quantity(field, pack, number);
      // The quantity formatter's own warning takes precedence, as only one can be returned.
      if (!out.warning) out.warning = common_warning(choice);
      return out;
    }
    case FieldType::Date:
    case FieldType::Datetime: {
      auto dt = parse_datetime(value);
      if (!dt) return std::unexpected(std::move(dt.error()));
      // The kind follows the settled type, not the shape of the data.
      return dated::render(choice, *dt, tpl, pack, type == FieldType::Date ? DateKind::Date : DateKind::Datetime);
    }
  }
  return Formatted{};
}

}  // namespace tavorin::formatter::format
