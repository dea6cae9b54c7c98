/*
 * Decides whether link targets and metadata texts can be used, handing back either the trimmed
 * string or a fault for the caller to report. Each check trims first, so the limits count the
 * bytes left after trimming, and tests the length before the content. No state is kept between
 * calls.
 */
#include <array>

#include "engine/links.h"
#include "tavorin/core/geometry/length.h"
#include "tavorin/diagnostics/echo.h"

namespace tavorin::layout::engine::links {

namespace {

constexpr std::array<std::string_view, 4> kSchemes = {"http:", "https:", "mailto:", "tel:"};

// Takes a decoded code point, not a byte: 0x80 to 0x9f also occur as continuation bytes of
// ordinary UTF-8 letters.
bool is_control(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

bool has_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const std::size_t n = diagnostics::decode_utf8(s, i, c);
    // Nothing decoded here, so step one byte to keep the loop advancing.
    if (n == 0) {
      ++i;
      continue;
    }
    if (is_control(c)) return true;
    i += n;
  }
  return false;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds s alone, so the prefix must be lower case: "HTTPS:" matches "https:".
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

std::variant<std::string, LinkFault> check_link_url(std::string_view text) {
  const std::string_view t = core::geometry::trim_white_space(text);
  if (t.empty()) return LinkFault::Empty;
  if (t.size() > kMaxUrlBytes) return LinkFault::TooLong;
  if (has_control(t)) return LinkFault::Unsupported;
  for (auto scheme : kSchemes)
    if (starts_with_ci(t, scheme)) return std::string(t);
  return LinkFault::Unsupported;
}

// Empty text passes, unlike in check_link_url; meta_value takes it as no value.
std::variant<std::string, MetaFault> check_meta_text(std::string_view text) {
  const std::string_view t = core::geometry::trim_white_space(text);
  if (t.size() > kMaxMetaBytes) return MetaFault::TooLong;
  if (has_control(t)) return MetaFault::ControlChars;
  return std::string(t);
}

std::variant<std::string, MetaFault> check_meta_language(std::string_view text) {
  const std::string_view t = core::geometry::trim_white_space(text);
  if (t.size() > kMaxLanguageBytes) return MetaFault::TooLong;
  for (char c : t) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return MetaFault::NotLanguage;
  }
  return std::string(t);
}

}  // namespace tavorin::layout::engine::links
