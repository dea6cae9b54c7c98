// The diagnostics that aozora markup warnings are reported as.
#pragma once

#include "tavorin/core/ruby/warning.h"
#include "tavorin/diagnostics/diagnostic.h"

namespace tavorin::core::ruby {

// `ruby_markup_invalid` with the fixed text as `detail`, or `aozora_note_ignored` with
// the note body as `note`. The origin is the caller's line, so the diagnostic names
// the code that chose to report it.
diagnostics::Diagnostic to_diagnostic(const RubyWarning& warning,
                                      diagnostics::Site site = diagnostics::Site::current());

}  // namespace tavorin::core::ruby
