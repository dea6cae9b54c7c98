// Cleaning of user-supplied text before it is quoted in any message.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavorin::diagnostics {

// Drops control and bidirectional-formatting characters and keeps at most `n`
// characters (code points) of the rest.
std::string sanitize(std::string_view text, std::size_t n);
// As `sanitize`, followed by "…" when a character that would have been kept was cut.
std::string sanitize_marked(std::string_view text, std::size_t n);

// User text made safe to quote: cleaned and clipped, with "…" when clipped.
class Echo {
 public:
  static constexpr std::size_t kDefault = 200;
  static constexpr std::size_t kInline = 80;

  explicit Echo(std::string_view text) : text_(sanitize_marked(text, kDefault)) {}
  static Echo inline_(std::string_view text) { return Echo(text, kInline); }
  static Echo clipped_to(std::string_view text, std::size_t n) { return Echo(text, n); }
  // A path written as text, invalid UTF-8 replaced by U+FFFD.
  static Echo from_path(const std::filesystem::path& path);

  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }

 private:
  Echo(std::string_view text, std::size_t n) : text_(sanitize_marked(text, n)) {}
  std::string text_;
};

// The well-formed UTF-8 sequence starting at `s[i]`: its length and code point, or
// length 0 when the bytes there are not one (overlong forms and surrogates included).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp);
// Appends the UTF-8 form of the code point `cp` (a scalar value) to `out`.
void append_utf8(std::string& out, char32_t cp);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(std::string_view bytes);

}  // namespace tavorin::diagnostics
