// A ruby reading of a text item: the base text and the reading set beside it. The
// reading is matched against the drawn text by layout; here both are kept as written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tavorin::core::model {

// Ruby entries of one text item that apply; later ones are passed over.
inline constexpr std::size_t kMaxRubyEntries = 256;
// The longest `base` or `text` of an entry that applies, in characters.
inline constexpr std::size_t kMaxRubyChars = 64;

struct RubyPair {
  std::string base;
  std::string text;
  friend bool operator==(const RubyPair&, const RubyPair&) = default;
};

// The characters of valid UTF-8 text: the bytes that start one.
inline std::size_t ruby_chars(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whether an entry is set at all: both texts present and neither over the cap.
inline bool ruby_entry_applies(const RubyPair& entry) {
  return !entry.base.empty() && !entry.text.empty() && ruby_chars(entry.base) <= kMaxRubyChars &&
         ruby_chars(entry.text) <= kMaxRubyChars;
}

}  // namespace tavorin::core::model
