// The lines of the text cells one layout call has wrapped, kept for the cells after them
// that set the same text in the same width, size, letter spacing, face chain and breaking
// rules: a column of a long table repeats a few texts many times over. Kept within a
// bound of memory, forgotten all at once when the bound is met, and gone with the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tavorin/text/font/store.h"
#include "tavorin/text/wrap/wrap.h"

namespace tavorin::layout::engine::table {

// About how many bytes the kept lines may hold, keys included.
inline constexpr std::size_t kCellTextBytes = std::size_t{4} << 20;
// How many settings (widths, sizes, chains, breaking rules) lines are kept for.
inline constexpr std::size_t kCellSettings = 64;

class CellTexts {
 public:
  // `keep`: false wraps every text anew, keeping none (the lines are the same).
  explicit CellTexts(bool keep) : keep_(keep) {}

  // The lines of `text` in one span of `chain` at `size` and `spacing`, wrapped with
  // `options` (the span's text is lent for the call only). The lines given stay until
  // `end_row`, whatever is forgotten meanwhile. `kept_before`, when given, says whether
  // they were kept already.
  const text::wrap::Wrapped& wrapped(text::font::ShapingContext& shaping, std::string_view text,
                                     const text::font::ResolvedChain& chain, double size, double spacing,
                                     const text::wrap::WrapOptions& options, bool* kept_before = nullptr);
  // Lets go of the lines given since the last call that are not kept.
  void end_row() {
    loose_.clear();
    retired_.clear();
  }

  // Room for a cell's face chain that is not kept elsewhere.
  text::font::ResolvedChain& spare_chain() { return spare_chain_; }

 private:
  bool keep_;
  text::font::ResolvedChain spare_chain_;
  // Everything the breaker reads besides the text: the faces by identity, the numbers
  // by their bits. The lines are kept by setting, then by text, so that a look-up builds
  // no key.
  struct Setting {
    std::vector<const text::font::FontFace*> faces;
    std::uint64_t size = 0, spacing = 0, width = 0;
    text::wrap::LineBreak line_break{};
    text::wrap::HangingPunctuation hanging{};
    text::wrap::TextSpacingTrim spacing_trim{};
    text::font::Direction direction{};
    text::font::VerticalSetting vertical;
    std::string language;
    friend bool operator==(const Setting&, const Setting&) = default;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Kept {
    Setting setting;
    std::unordered_map<std::string, text::wrap::Wrapped, Hash, std::equal_to<>> lines;
  };
  std::size_t bytes_ = 0;
  Setting setting_;  // the setting being looked up, its room kept from one to the next
  std::vector<Kept> kept_;
  // Until `end_row`: the lines given but not kept, and those forgotten (a map's entries
  // stay where they are when the map is moved).
  std::deque<text::wrap::Wrapped> loose_;
  std::vector<Kept> retired_;
};

}  // namespace tavorin::layout::engine::table
