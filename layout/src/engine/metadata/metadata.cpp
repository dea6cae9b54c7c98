// The document's metadata: its title, language, description, keywords and authors,
// resolved and checked.
#include <fmt/format.h>

#include "engine/ctx.h"
#include "engine/links.h"

namespace tavorin::layout::engine {

using links::MetaFault;

// The title of a document that names none.
inline constexpr std::string_view kDefaultTitle = "Tavorin Document";
// List entries of `keywords` and `authors` that are looked at.
inline constexpr std::size_t kMaxMetaEntries = 64;

// An empty result has two meanings, told apart by `invalid`: false when the text is missing,
// unresolved or blank, true when a check refused it and a diagnostic was reported. The flag is
// reset on entry, so callers must read it before the next call.
std::optional<std::string> Ctx::meta_value(std::string_view key, const std::optional<std::string>& text,
                                           bool language, bool& invalid) {
  invalid = false;
  if (!text) return std::nullopt;
  const std::string resolved = resolve_content(text, nullptr, {}).value_or("");
  auto checked = language ? links::check_meta_language(resolved) : links::check_meta_text(resolved);
  if (auto* ok = std::get_if<std::string>(&checked)) {
    if (ok->empty()) return std::nullopt;
    return std::move(*ok);
  }
  invalid = true;
  switch (std::get<MetaFault>(checked)) {
    case MetaFault::TooLong:
      report(Diagnostic::make(DiagnosticCode::DocumentMetadataTooLong)
                 .arg("key", key)
                 .arg("max", language ? links::kMaxLanguageBytes : links::kMaxMetaBytes));
      break;
    case MetaFault::ControlChars:
      report(Diagnostic::make(DiagnosticCode::DocumentMetadataControlChars).arg("key", key));
      break;
    case MetaFault::NotLanguage:
      report(Diagnostic::make(DiagnosticCode::InvalidDocumentLanguage).arg("key", key));
      break;
  }
  return std::nullopt;
}

// The cap counts entries looked at, not kept: of 70 entries the last 6 are not read, and 3 blank
// ones among the first 64 leave 61. The reported key carries the position in the source list, as
// in keywords[3], whatever was dropped before it.
std::vector<std::string> Ctx::meta_list(std::string_view key, const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  bool invalid = false;
  for (std::size_t i = 0; i < entries.size() && i < kMaxMetaEntries; ++i) {
    if (auto v = meta_value(fmt::format("{}[{}]", key, i), entries[i], false, invalid)) out.push_back(std::move(*v));
  }
  return out;
}

tree::DocumentMetadata Ctx::document_metadata() {
  const auto& doc = tpl.document;
  tree::DocumentMetadata meta;
  bool invalid = false;
  // The template's name stands in only for a title that is missing or blank. A refused title goes
  // straight to the default, so one fault does not lead to a second report under the same key.
  if (auto t = meta_value("title", doc.title, false, invalid)) {
    meta.title = std::move(*t);
  } else if (auto n = invalid ? std::nullopt : meta_value("title", tpl.name, false, invalid)) {
    meta.title = std::move(*n);
  } else {
    meta.title = kDefaultTitle;
  }
  if (auto l = meta_value("language", doc.language, true, invalid)) {
    meta.language = std::move(l);
  } else if (!invalid) {
    // Reached when the document names no language; a refused one leaves the language unset instead
    // of taking the locale.
    meta.language = meta_value("language", tpl.defaults.locale, true, invalid);
  }
  meta.description = meta_value("description", doc.description, false, invalid);
  meta.keywords = meta_list("keywords", doc.keywords);
  meta.authors = meta_list("authors", doc.authors);
  return meta;
}

}  // namespace tavorin::layout::engine
