#include "engine/table/cell_texts.h"

#include <bit>
#include <cstdint>

namespace tavorin::layout::engine::table {

namespace {

template <class T>
void put(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// What an entry holds, roughly: its key, its lines and their parts, and what an overflow
// quotes and the missing characters name.
std::size_t footprint(const std::string& key, const text::wrap::Wrapped& w) {
  constexpr std::size_t kEntry = 96;  // the node, the pointers and their counts
  std::size_t n = kEntry + key.capacity() + sizeof(text::wrap::Wrapped) +
                  w.lines.capacity() * sizeof(text::wrap::WrappedLine);
  for (const auto& line : w.lines) n += line.parts.capacity() * sizeof(text::wrap::LinePart);
  if (w.overflow) n += w.overflow->cluster.capacity() + w.overflow->text.capacity();
  for (const auto& e : w.missing.entries()) n += sizeof e + e.chars.size() * sizeof(e.chars[0]);
  return n;
}

}  // namespace

std::shared_ptr<const text::wrap::Wrapped> CellTexts::wrapped(text::font::ShapingContext& shaping,
                                                              std::string_view text,
                                                              const text::font::ResolvedChain& chain, double size,
                                                              double spacing,
                                                              const text::wrap::WrapOptions& options,
                                                              bool* kept_before) {
  if (kept_before) *kept_before = false;
  text::wrap::WrapOptions o = options;
  o.one_line_first = o.one_line_first && keep_;
  const text::wrap::RichSpan span{text, chain.faces, size, spacing};
  auto wrap = [&] {
    return std::make_shared<const text::wrap::Wrapped>(text::wrap::wrap_spans_hung(shaping, std::span(&span, 1), o));
  };
  if (!keep_) return wrap();

  // Everything the breaker reads besides the text: the faces by identity, the numbers
  // by their bits.
  key_.clear();
  put(key_, chain.faces.size());
  for (const auto* face : chain.faces) put(key_, face);
  put(key_, std::bit_cast<std::uint64_t>(size));
  put(key_, std::bit_cast<std::uint64_t>(spacing));
  put(key_, std::bit_cast<std::uint64_t>(o.width));
  put(key_, o.line_break);
  put(key_, o.hanging);
  put(key_, o.spacing_trim);
  put(key_, o.direction);
  put(key_, o.vertical.orientation);
  put(key_, o.vertical.combine.has_value());
  if (o.vertical.combine) put(key_, o.vertical.combine->kind), put(key_, o.vertical.combine->digits);
  put(key_, o.language.size());
  key_ += o.language;
  key_ += text;
  if (auto it = kept_.find(key_); it != kept_.end()) {
    if (kept_before) *kept_before = true;
    return it->second;
  }

  auto lines = wrap();
  const std::size_t cost = footprint(key_, *lines);
  if (cost > kCellTextBytes) return lines;
  if (bytes_ + cost > kCellTextBytes) {
    kept_.clear();
    bytes_ = 0;
  }
  kept_.emplace(key_, lines);
  bytes_ += cost;
  return lines;
}

void CellTexts::spell_chain_key(const std::optional<std::string>& family, bool bold, bool italic) {
  chain_key_.clear();
  chain_key_ += bold ? 'b' : '-';
  chain_key_ += italic ? 'i' : '-';
  if (family) chain_key_ += ':' + *family;
}

const text::font::ResolvedChain* CellTexts::chain(const std::optional<std::string>& family, bool bold, bool italic) {
  if (!keep_) return nullptr;
  spell_chain_key(family, bold, italic);
  auto it = chains_.find(chain_key_);
  return it == chains_.end() ? nullptr : &it->second;
}

const text::font::ResolvedChain& CellTexts::keep_chain(const std::optional<std::string>& family, bool bold,
                                                       bool italic, text::font::ResolvedChain chain) {
  if (!keep_ || chains_.size() == kCellChains) {
    spare_chain_ = std::move(chain);
    return spare_chain_;
  }
  spell_chain_key(family, bold, italic);
  return chains_.insert_or_assign(chain_key_, std::move(chain)).first->second;
}

}  // namespace tavorin::layout::engine::table
