/*
 * Checks the ruby pairs of every text item, at any depth of the section lists, for their number,
 * for empty halves and for length.
 */
#include <algorithm>

#include "validate/checks.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

using model::kMaxRubyChars;
using model::kMaxRubyEntries;

void check_text_ruby(const model::TextItem& text, const std::string& path, Diagnostics& out) {
  if (text.ruby.size() > kMaxRubyEntries) {
    out.push(Diagnostic::make(DiagnosticCode::TooManyRubyEntries)
                 .arg("count", text.ruby.size())
                 .arg("max", kMaxRubyEntries)
                 .with_path(path));
  }
  // Entries past the limit are covered by the finding above and not looked at, which bounds the
  // work and the findings per item.
  const std::size_t examined = std::min(text.ruby.size(), kMaxRubyEntries);
  for (std::size_t i = 0; i < examined; ++i) {
    const model::RubyPair& entry = text.ruby[i];
    const std::string entry_path = path + ".ruby[" + std::to_string(i) + "]";
    // The empty test comes first, and the `else` gives an entry at most one finding, even with
    // both halves too long.
    if (entry.base.empty() || entry.text.empty()) {
      out.push(Diagnostic::make(DiagnosticCode::EmptyRubyEntry).with_path(entry_path));
    } else if (model::ruby_chars(entry.base) > kMaxRubyChars || model::ruby_chars(entry.text) > kMaxRubyChars) {
      out.push(Diagnostic::make(DiagnosticCode::RubyEntryTooLong).arg("max", kMaxRubyChars).with_path(entry_path));
    }
  }
}

void check_ruby(const model::Template& tpl, Diagnostics& out) {
  walk_sections(tpl, [&](const Item& item, const std::string& path) {
    if (const auto* text = as<model::TextItem>(item)) check_text_ruby(*text, path, out);
  });
}

}  // namespace tavorin::core::validate
