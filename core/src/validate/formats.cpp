#include "tavorin/core/catalog/field.h"
#include "tavorin/diagnostics/echo.h"
#include "validate/checks.h"

namespace tavorin::core::validate {

namespace {

// Named formats before the registry is reported; every one is still checked.
constexpr std::size_t kMaxFormats = 256;

}  // namespace

void check_formats(const model::Template& tpl, Diagnostics& out) {
  if (tpl.formats.size() > kMaxFormats) {
    out.push(Diagnostic::make(DiagnosticCode::TooManyFormats).arg("count", tpl.formats.size()).arg("max", kMaxFormats));
  }
  for (const auto& [name, format] : tpl.formats) {
    if (!catalog::field_type_from_name(name)) continue;
    out.push(Diagnostic::make(DiagnosticCode::ReservedFormatName)
                 .arg("name", name)
                 .with_path("formats." + diagnostics::Echo::inline_(name).str()));
  }
  if (!tpl.defaults.formats) return;
  const model::FormatDefaults& d = *tpl.defaults.formats;
  // Patterns only shape dates and date-times; on these slots an inline record is inert.
  const std::pair<std::string_view, const std::optional<model::FormatRef>*> slots[] = {
      {"number", &d.number}, {"currency", &d.currency}, {"percentage", &d.percentage}, {"quantity", &d.quantity}};
  for (const auto& [slot, ref] : slots) {
    if (!*ref || !(*ref)->inline_format()) continue;
    std::string key = "defaults.formats." + std::string(slot);
    out.push(Diagnostic::make(DiagnosticCode::FormatPatternIgnored).arg("key", key).with_path(key));
  }
}

}  // namespace tavorin::core::validate
