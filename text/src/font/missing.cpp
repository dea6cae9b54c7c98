/*
 * Gathers characters reported missing, grouped by primary face, and writes each group as text for
 * a message. Lists stay short and free of duplicates because merge also goes through add, which
 * caps them and marks the overflow.
 */
#include "tavorin/text/font/missing.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::text::font {

namespace {

// Characters that would not show, or would disturb the message, if written as such.
bool written_as_code(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR ||
         type == U_PARAGRAPH_SEPARATOR || type == U_SURROGATE || type == U_PRIVATE_USE_CHAR || type == U_UNASSIGNED ||
         type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

}  // namespace

void MissingGlyphs::add(const FontFace& primary, std::span<const char32_t> chars) {
  if (chars.empty()) return;
  // Faces are matched by address and the pointer is kept, so a face must outlive its entry.
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.face == &primary; });
  if (it == entries_.end()) {
    entries_.push_back({&primary, {}, false});
    // Taken anew, since push_back may have moved the entries.
    it = entries_.end() - 1;
  }
  for (char32_t c : chars) {
    // Tested before the cap, so repeating a listed character never sets `more`.
    if (std::find(it->chars.begin(), it->chars.end(), c) != it->chars.end()) continue;
    if (it->chars.size() == kMaxListed) {
      it->more = true;
      continue;
    }
    it->chars.push_back(c);
  }
}

void MissingGlyphs::merge(const MissingGlyphs& other) {
  for (const Entry& e : other.entries_) {
    add(*e.face, e.chars);
    if (!e.more) continue;
    // The other side's dropped characters are unknown here, so its overflow mark must be carried
    // over separately.
    for (Entry& mine : entries_)
      if (mine.face == e.face) mine.more = true;
  }
}

std::string MissingGlyphs::chars_text(const Entry& entry) {
  std::string out;
  for (char32_t c : entry.chars) {
    if (!out.empty()) out += ' ';
    // A combining acute, for example, is written U+0301 instead of attaching to the space before
    // it.
    if (written_as_code(c))
      out += fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
    else
      diagnostics::append_utf8(out, c);
  }
  if (entry.more) out += out.empty() ? "…" : " …";
  return out;
}

}  // namespace tavorin::text::font
