// The characters no face of their chain draws, gathered over one layout per primary
// face (the face whose .notdef shows them), for `missing_glyph`.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "tavorin/text/font/face.h"

namespace tavorin::text::font {

class MissingGlyphs {
 public:
  // A report lists at most this many characters, then "…".
  static constexpr std::size_t kMaxListed = 32;

  struct Entry {
    const FontFace* face = nullptr;
    std::vector<char32_t> chars;  // distinct, in the order first met
    bool more = false;            // further distinct characters were missing
  };

  // Adds the characters a run reported, keeping text order and dropping repeats.
  void add(const FontFace& primary, std::span<const char32_t> chars);
  // Adds what another gathering found, face by face; a list it had to cut stays cut.
  void merge(const MissingGlyphs& other);
  // In the order the faces were first met.
  const std::vector<Entry>& entries() const { return entries_; }

  // The `chars` argument of the report: the characters separated by spaces, "…" last
  // when more were missing. A control, format or space character is written as U+XXXX.
  static std::string chars_text(const Entry& entry);

 private:
  std::vector<Entry> entries_;
};

}  // namespace tavorin::text::font
