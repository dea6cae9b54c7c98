/*
 * Looks up wrapped lines first by setting and then by text, and wraps only on a miss. A result is
 * stored in the kept maps, or in the loose list when keeping is off or it is too large. When a
 * limit is met, the kept maps move to a retired list, so references already given stay valid until
 * the row ends.
 */
#include "engine/table/cell_texts.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tavorin::layout::engine::table {

namespace {

// What an entry holds, roughly: its key, its lines and their parts, and what an overflow
// quotes and the missing characters name.
std::size_t footprint(const std::string& key, const text::wrap::Wrapped& w) {
  constexpr std::size_t kEntry = 96;  // the node, the pointers and their counts
  // Capacities are counted rather than sizes, since they are what the containers hold.
  std::size_t n = kEntry + sizeof key + key.capacity() + sizeof(text::wrap::Wrapped) +
                  w.lines.capacity() * sizeof(text::wrap::WrappedLine);
  for (const auto& line : w.lines) n += line.parts.capacity() * sizeof(text::wrap::LinePart);
  if (w.overflow) n += w.overflow->cluster.capacity() + w.overflow->text.capacity();
  for (const auto& e : w.missing.entries()) n += sizeof e + e.chars.size() * sizeof(e.chars[0]);
  return n;
}

}  // namespace

const text::wrap::Wrapped& CellTexts::wrapped(text::font::ShapingContext& shaping, std::string_view text,
                                              const text::font::ResolvedChain& chain, double size, double spacing,
                                              const text::wrap::WrapOptions& options, bool* kept_before) {
  if (kept_before) *kept_before = false;
  text::wrap::WrapOptions o = options;
  o.one_line_first = o.one_line_first && keep_;
  const text::wrap::RichSpan span{text, chain.faces, size, spacing};
  // Deferred, so that a hit costs no wrapping.
  auto wrap = [&] { return text::wrap::wrap_spans_hung(shaping, std::span(&span, 1), o); };
  // A deque does not move its elements when it grows at the end, so earlier references hold.
  if (!keep_) return loose_.emplace_back(wrap());

  Setting& at = setting_;
  at.faces.assign(chain.faces.begin(), chain.faces.end());
  // Compared by bits, a NaN matches itself, while 0.0 and -0.0 are different settings.
  at.size = std::bit_cast<std::uint64_t>(size);
  at.spacing = std::bit_cast<std::uint64_t>(spacing);
  at.width = std::bit_cast<std::uint64_t>(o.width);
  at.line_break = o.line_break;
  at.hanging = o.hanging;
  at.spacing_trim = o.spacing_trim;
  at.direction = o.direction;
  at.vertical = o.vertical;
  at.language.assign(o.language);
  auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.setting == at; });
  if (kept != kept_.end()) {
    if (auto it = kept->lines.find(text); it != kept->lines.end()) {
      if (kept_before) *kept_before = true;
      return it->second;
    }
  }

  text::wrap::Wrapped lines = wrap();
  std::string key(text);
  const std::size_t cost = footprint(key, lines);
  const std::size_t setting_cost = sizeof(Kept) + at.faces.capacity() * sizeof(at.faces[0]) + at.language.capacity();
  // An entry that could not fit even an empty store is handed out loose, without driving out the
  // others.
  if (cost + setting_cost > kCellTextBytes) return loose_.emplace_back(std::move(lines));
  const std::size_t more = kept == kept_.end() ? cost + setting_cost : cost;
  // With 4194000 bytes held, an entry of 500 passes the limit of 4194304 and empties the store.
  if (bytes_ + more > kCellTextBytes || (kept == kept_.end() && kept_.size() == kCellSettings)) {
    // Forgotten, but not gone before the row that holds their lines is done.
    retired_.insert(retired_.end(), std::make_move_iterator(kept_.begin()), std::make_move_iterator(kept_.end()));
    kept_.clear();
    bytes_ = 0;
    // The setting was retired too, so it is added and charged again below; the earlier check
    // ensures that both costs fit.
    kept = kept_.end();
  }
  if (kept == kept_.end()) {
    kept = kept_.insert(kept_.end(), Kept{at, {}});
    bytes_ += setting_cost;
  }
  bytes_ += cost;
  return kept->lines.emplace(std::move(key), std::move(lines)).first->second;
}

}  // namespace tavorin::layout::engine::table
