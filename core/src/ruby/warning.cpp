/*
 * Turns a ruby warning into readable text or a diagnostic. `display` goes through `to_diagnostic`,
 * which takes the fixed wording from a table by way of `detail`, except for unknown notes, which
 * carry the note's own text.
 */
#include "tavorin/core/ruby/warning.h"

#include <array>

#include "tavorin/core/ruby/report.h"

namespace tavorin::core::ruby {
namespace {

using Kind = RubyWarning::Kind;

// Indexed by Kind; UnknownNote has no fixed text.
constexpr std::array<std::string_view, 12> kTexts = {
    "`《` is never closed; rendered literally",
    "`《》` has an empty reading; rendered literally",
    "a `《reading》` has no base text; rendered literally",
    "a ruby reading is over the length cap; rendered literally",
    "`|` has no `《reading》` after it; rendered literally",
    "`［＃` has no `］` within the note length cap; rendered literally",
    "a `大書き` note's `「…」` text does not sit just before it; rendered literally",
    "a `大書き` note asks for a multiplier below 2; rendered literally",
    "a placement note is not at the start of a line; rendered literally",
    "a second placement note on one line; rendered literally",
    "a placement note asks to move 0 cells; rendered literally",
    "",
};
// Ties the table's length to `UnknownNote` being the last kind. It does not check the order, so a
// kind inserted in the middle needs its text at the same position.
static_assert(static_cast<std::size_t>(Kind::UnknownNote) + 1 == kTexts.size());

}  // namespace

// A kind outside the table gives an empty view instead of reading past the end.
std::string_view warning_text(Kind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < kTexts.size() ? kTexts[i] : std::string_view();
}

std::string_view RubyWarning::detail() const { return warning_text(kind); }

std::string RubyWarning::display() const { return to_diagnostic(*this).message; }

diagnostics::Diagnostic to_diagnostic(const RubyWarning& warning, diagnostics::Site site) {
  using diagnostics::Diagnostic;
  using diagnostics::DiagnosticCode;
  // Handled apart because its table entry is empty, so `detail()` would say nothing.
  if (warning.kind == Kind::UnknownNote)
    return Diagnostic::make(DiagnosticCode::AozoraNoteIgnored, site).arg("note", warning.note);
  return Diagnostic::make(DiagnosticCode::RubyMarkupInvalid, site).arg("detail", warning.detail());
}

}  // namespace tavorin::core::ruby
