/*
 * Turns an optional link into a usable URL: its text is resolved with the bindings, then checked,
 * and a fault becomes one diagnostic and no link.
 */
#include "engine/ctx.h"
#include "engine/links.h"

namespace tavorin::layout::engine {

using links::LinkFault;

std::optional<std::string> Ctx::resolve_link(const std::optional<model::Link>& link, const model::Bindings& bindings) {
  if (!link) return std::nullopt;
  const auto text = resolve_content(link->url, nullptr, bindings);
  // Text that does not resolve ends here without reaching the check; text that resolves to blanks
  // goes on and is reported as EmptyLinkUrl.
  if (!text) return std::nullopt;
  auto checked = links::check_link_url(*text);
  if (auto* url = std::get_if<std::string>(&checked)) return std::move(*url);
  switch (std::get<LinkFault>(checked)) {
    case LinkFault::Empty: report(Diagnostic::make(DiagnosticCode::EmptyLinkUrl)); break;
    case LinkFault::TooLong:
      report(Diagnostic::make(DiagnosticCode::LinkUrlTooLong).arg("max", links::kMaxUrlBytes));
      break;
    case LinkFault::Unsupported: report(Diagnostic::make(DiagnosticCode::UnsupportedLinkScheme)); break;
  }
  return std::nullopt;
}

}  // namespace tavorin::layout::engine
