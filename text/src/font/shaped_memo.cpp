// The memo of shaped runs a shaping context keeps.
#include <bit>
#include <cstring>
#include <functional>

#include "font/shaping.h"

namespace tavorin::text::font {

namespace {

// What keeping a run costs beyond its key's and run's own bytes: its slots in the table.
constexpr std::size_t kMemoSlotBytes = 2 * sizeof(std::uint64_t);

// The table's first size.
constexpr std::size_t kMemoFirstSlots = 1024;

// A text's hash, sixteen bytes a step in two lanes, mixed whole at the end: every line is
// looked up once or twice, and the library's hash of a string takes eight bytes a step
// and mixes each. The value only places entries in the table.
std::uint64_t text_hash(std::string_view text) {
  constexpr std::uint64_t kOdd1 = 0x9E3779B97F4A7C15u, kOdd2 = 0xC2B2AE3D27D4EB4Fu;
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t a = kOdd2 ^ n, b = kOdd1;
  const auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  for (; n >= 16; p += 16, n -= 16) {
    a = std::rotl((a ^ word(p)) * kOdd1, 29);
    b = std::rotl((b ^ word(p + 8)) * kOdd2, 31);
  }
  // The last bytes, up to fifteen, as one or two words padded with zeros.
  if (n > 0) {
    char tail[16] = {};
    std::memcpy(tail, p, n);
    a = std::rotl((a ^ word(tail)) * kOdd1, 29);
    b = std::rotl((b ^ word(tail + 8)) * kOdd2, 31);
  }
  std::uint64_t h = a ^ std::rotl(b, 32);
  // The final mix of MurmurHash3: every bit of the input reaches every bit of the hash.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return h;
}

}  // namespace

ShapedMemo::Probe ShapedMemo::probe(FaceChain chain, std::string_view text, const ShapeOptions& o) {
  std::size_t h = text_hash(text);
  auto mix = [&h](std::uint64_t x) { h ^= std::hash<std::uint64_t>{}(x) + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2); };
  for (const FontFace* f : chain) mix(reinterpret_cast<std::uintptr_t>(f));
  mix(bits(o.size));
  mix(bits(o.letter_spacing));
  mix(static_cast<std::uint64_t>(o.spacing_trim) | static_cast<std::uint64_t>(o.direction) << 8 |
      static_cast<std::uint64_t>(o.context.line_start) << 16 | static_cast<std::uint64_t>(o.context.line_end) << 17 |
      static_cast<std::uint64_t>(o.context.trim_end) << 18);
  mix(static_cast<std::uint64_t>(o.context.before) << 32 | o.context.after);
  mix(text_hash(o.language));
  return {chain, text, &o, h};
}

bool ShapedMemo::same(const Entry& e, const Probe& key) {
  // The cheap fields first: most keys that share a slot differ in their hash or length.
  const ShapeOptions& x = e.options;
  const ShapeOptions& y = *key.options;
  return e.hash == key.hash && e.text.size() == key.text.size() && bits(x.size) == bits(y.size) &&
         bits(x.letter_spacing) == bits(y.letter_spacing) && x.spacing_trim == y.spacing_trim &&
         x.direction == y.direction && x.context.line_start == y.context.line_start &&
         x.context.line_end == y.context.line_end && x.context.trim_end == y.context.trim_end &&
         x.context.before == y.context.before && x.context.after == y.context.after &&
         std::equal(e.chain.begin(), e.chain.end(), key.chain.begin(), key.chain.end()) &&
         x.language == y.language && e.text == key.text;
}

ShapedMemo::Kept ShapedMemo::locate(const Probe& key) const {
  if (slots_.empty()) return {};
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = tag_of(key.hash);
  for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return {};
    if ((slot & kTagBits) != tag) continue;
    const auto index = static_cast<std::uint32_t>(slot) - 1;
    const Entry& e = entries_[index];
    if (same(e, key)) return {&e.run, index};
  }
}

const ShapedRun* ShapedMemo::at(std::uint32_t index, FaceChain chain, std::string_view text,
                                const ShapeOptions& options) const {
  if (index >= entries_.size()) return nullptr;
  const Entry& e = entries_[index];
  // The key is compared whole, its hash aside: the run is taken only for the key it was kept for.
  return same(e, Probe{chain, text, &options, e.hash}) ? &e.run : nullptr;
}

void ShapedMemo::grow() {
  const std::size_t size = slots_.empty() ? kMemoFirstSlots : slots_.size() * 2;
  std::vector<std::uint64_t> slots(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    std::size_t i = entries_[k].hash & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = tag_of(entries_[k].hash) | (k + 1);
  }
  slots_ = std::move(slots);
}

std::size_t ShapedMemo::cost(FaceChain chain, std::string_view text, const ShapeOptions& options,
                             const ShapedRun& run) const {
  return kMemoSlotBytes + sizeof(Entry) + text.size() + options.language.size() +
         chain.size() * sizeof(const FontFace*) + run.glyphs.size() * sizeof(PositionedGlyph) +
         run.missing.size() * sizeof(char32_t);
}

ShapedMemo::Kept ShapedMemo::add(const Probe& key, ShapedRun&& run, std::size_t bytes) {
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  auto copy = [this](const auto* data, std::size_t n) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(data)>>;
    if (n == 0) return static_cast<T*>(nullptr);
    T* to = static_cast<T*>(arena_.allocate(n * sizeof(T), alignof(T)));
    std::copy_n(data, n, to);
    return to;
  };
  const ShapeOptions& o = *key.options;
  Entry& e = entries_.emplace_back(Entry{key.hash, FaceChain(copy(key.chain.data(), key.chain.size()), key.chain.size()),
                                         std::string_view(copy(key.text.data(), key.text.size()), key.text.size()), o,
                                         std::move(run)});
  e.options.language = std::string_view(copy(o.language.data(), o.language.size()), o.language.size());
  bytes_ += bytes;
  const std::uint32_t index = static_cast<std::uint32_t>(entries_.size() - 1);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = key.hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = tag_of(key.hash) | (index + 1);
  return {&e.run, index};
}

ShapedMemo::Kept ShapedMemo::keep(const Probe& key, ShapedRun&& run) {
  const std::size_t bytes = cost(key.chain, key.text, *key.options, run);
  // A run larger than the whole budget is kept when it is the first: a renderer that
  // shaped it again would hold it as long, and HarfBuzz's working memory besides.
  if ((bytes_ >= kShapedMemoBytes || bytes > kShapedMemoBytes - bytes_) && !entries_.empty()) return {};
  // Callers look the key up first: it is added for a run that is new.
  return add(key, std::move(run), bytes);
}

}  // namespace tavorin::text::font
