// The value formatter: one bound params value to the text layout prints, by the field's
// type, the chosen format and the locale pack. A pure function.
#pragma once

#include <optional>
#include <string_view>

#include "tavorin/core/catalog/field.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/expected.h"
#include "tavorin/formatter/format/dates.h"
#include "tavorin/formatter/format/errors.h"
#include "tavorin/formatter/format/money.h"
#include "tavorin/formatter/lang/pack.h"

namespace tavorin::core::model {
struct Template;
}

namespace tavorin::formatter::format {

// The template's currency default, format defaults and named formats.
TemplateFormats template_formats(const core::model::Template& tpl);

// `field` is the catalog entry of the bound path (null without one); `format` the
// binding's format name. The text comes with at most one warning; a `FormatError`
// leaves the caller to print the raw value.
std::expected<Formatted, FormatError> format_value(const json::Value& value, const core::catalog::FieldSpec* field,
                                                   std::optional<std::string_view> format,
                                                   const TemplateFormats& tpl, const lang::LangPack& pack);

}  // namespace tavorin::formatter::format
