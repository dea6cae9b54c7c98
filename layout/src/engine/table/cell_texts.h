// The lines of the text cells one layout call has wrapped, kept for the cells after them
// that set the same text in the same width, size, letter spacing, face chain and breaking
// rules: a column of a long table repeats a few texts many times over. Kept within a
// bound of memory, forgotten all at once when the bound is met, and gone with the call.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <map>
#include <optional>
#include <unordered_map>

#include "tavorin/text/font/store.h"
#include "tavorin/text/wrap/wrap.h"

namespace tavorin::layout::engine::table {

// About how many bytes the kept lines may hold, keys included.
inline constexpr std::size_t kCellTextBytes = std::size_t{4} << 20;
// How many face chains are kept, each for a family, weight and slant.
inline constexpr std::size_t kCellChains = 64;

class CellTexts {
 public:
  // `keep`: false wraps every text anew, keeping none (the lines are the same).
  explicit CellTexts(bool keep) : keep_(keep) {}

  // The lines of `text` in one span of `chain` at `size` and `spacing`, wrapped with
  // `options` (the span's text is lent for the call only; the lines given are the
  // caller's to keep). `kept_before`, when given, says whether they were kept already.
  std::shared_ptr<const text::wrap::Wrapped> wrapped(text::font::ShapingContext& shaping, std::string_view text,
                                                     const text::font::ResolvedChain& chain, double size,
                                                     double spacing, const text::wrap::WrapOptions& options,
                                                     bool* kept_before = nullptr);

  // The face chain kept for a family (none: the locale's), weight and slant, or null;
  // then the one resolved for them, kept while there is room (and its copy returned).
  const text::font::ResolvedChain* chain(const std::optional<std::string>& family, bool bold, bool italic);
  const text::font::ResolvedChain& keep_chain(const std::optional<std::string>& family, bool bold, bool italic,
                                              text::font::ResolvedChain chain);

 private:
  bool keep_;
  std::map<std::string, text::font::ResolvedChain, std::less<>> chains_;
  std::string chain_key_;
  text::font::ResolvedChain spare_chain_;  // the last chain not kept
  void spell_chain_key(const std::optional<std::string>& family, bool bold, bool italic);
  std::size_t bytes_ = 0;
  std::string key_;  // the key being looked up, its room kept from one to the next
  std::unordered_map<std::string, std::shared_ptr<const text::wrap::Wrapped>> kept_;
};

}  // namespace tavorin::layout::engine::table
