/*
 * Checks the spans of text items: content that competes with the spans, too many of them, spans
 * with no content or two, and style keys a span ignores. Each finding is only a warning, so one
 * text can collect several.
 */
#include <algorithm>

#include "validate/checks.h"
#include "validate/collect.h"

namespace tavorin::core::validate {

using model::kMaxSpans;

void check_text_spans(const model::TextItem& text, const std::string& path, Diagnostics& out) {
  if (text.spans.empty()) return;
  if (text.text || text.data) {
    out.push(Diagnostic::make(DiagnosticCode::SpanContentConflict).arg("winner", "spans").with_path(path));
  }
  if (text.spans.size() > kMaxSpans) {
    out.push(Diagnostic::make(DiagnosticCode::TooManySpans)
                 .arg("count", text.spans.size())
                 .arg("max", kMaxSpans)
                 .with_path(path));
  }
  // With three spans over the limit, the count warning is pushed once and those last three get no
  // warnings of their own.
  const std::size_t examined = std::min(text.spans.size(), kMaxSpans);
  for (std::size_t i = 0; i < examined; ++i) {
    const model::Span& span = text.spans[i];
    const std::string span_path = path + ".spans[" + std::to_string(i) + "]";
    if (!span.text && !span.data) {
      out.push(Diagnostic::make(DiagnosticCode::EmptySpan).with_path(span_path));
    } else if (span.text && span.data) {
      out.push(Diagnostic::make(DiagnosticCode::SpanContentConflict).arg("winner", "data").with_path(span_path));
    }
    // Separate from the content test above, so an empty span can also be told its ignored keys.
    if (auto keys = span.style.ignored_span_keys(); !keys.empty()) {
      out.push(Diagnostic::make(DiagnosticCode::IgnoredSpanStyle).arg("keys", join_keys(keys)).with_path(span_path));
    }
  }
}

void check_spans(const model::Template& tpl, Diagnostics& out) {
  walk_sections(tpl, [&](const Item& item, const std::string& path) {
    if (const auto* text = as<model::TextItem>(item)) check_text_spans(*text, path, out);
  });
}

}  // namespace tavorin::core::validate
