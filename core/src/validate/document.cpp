/*
 * Checks the document metadata in two stages: first the sizes of the keyword and author lists,
 * then the interpolated text of the entries within the limit. Those entries are gathered into one
 * list of paths and text pointers, so single fields and list entries go through the same
 * placeholder checks in a fixed order.
 */
#include <algorithm>

#include "validate/bindings.h"

namespace tavorin::core::validate {

namespace {

// Entries of `document.keywords` and of `document.authors` that are written.
constexpr std::size_t kMaxDocumentEntries = 64;

// Exactly 64 entries pass; 65 give one finding, on the list as a whole.
void cap(const std::vector<std::string>& entries, std::string_view key, Diagnostics& out) {
  if (entries.size() <= kMaxDocumentEntries) return;
  out.push(Diagnostic::make(DiagnosticCode::TooManyDocumentEntries)
               .arg("key", key)
               .arg("count", entries.size())
               .arg("max", kMaxDocumentEntries)
               .with_path("document." + std::string(key)));
}

}  // namespace

void check_document(const model::Template& tpl, const BindingCtx& ctx, Diagnostics& out) {
  const model::DocumentMeta& doc = tpl.document;
  cap(doc.keywords, "keywords", out);
  cap(doc.authors, "authors", out);

  struct Entry {
    std::string path;
    const std::string* text;
  };
  std::vector<Entry> entries;
  const std::pair<std::string_view, const std::optional<std::string>*> single[] = {
      {"title", &doc.title}, {"description", &doc.description}, {"language", &doc.language}};
  for (const auto& [name, value] : single) {
    // The first `*` reads the pointer and the second the optional, so the entry points at the
    // template's own string and an unset field adds nothing.
    if (*value) entries.push_back({"document." + std::string(name), &**value});
  }
  const std::pair<std::string_view, const std::vector<std::string>*> lists[] = {{"keywords", &doc.keywords},
                                                                                {"authors", &doc.authors}};
  for (const auto& [name, list] : lists) {
    // With 70 keywords, entries 0 to 63 are checked and the last six skipped; `cap` has already
    // reported the excess.
    for (std::size_t i = 0; i < std::min(list->size(), kMaxDocumentEntries); ++i) {
      entries.push_back({"document." + std::string(name) + "[" + std::to_string(i) + "]", &(*list)[i]});
    }
  }

  for (const auto& [path, text] : entries) {
    for (const auto& suspect : interpolate::scan_suspect_keys(*text)) {
      out.push(
          Diagnostic::make(DiagnosticCode::InterpolationKeyCharset).arg("text", "{" + suspect + "}").with_path(path));
    }
    // Metadata has no `bindings`: every placeholder reads the params.
    walk_text(text, nullptr, path, ctx, out);
  }
}

}  // namespace tavorin::core::validate
