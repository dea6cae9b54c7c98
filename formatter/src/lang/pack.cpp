/*
 * Loads locale packs from YAML, alone or as a built-in pack with an overlay merged over it, and
 * words the errors of doing so. Both routes check the size cap, parse to a tree and read a
 * LangPack from it; the overlay route merges the two trees in between.
 */
#include "tavorin/formatter/lang/pack.h"

#include <fmt/format.h>

#include <utility>

#include "records.h"
#include "tavorin/diagnostics/echo.h"
#include "tavorin/formatter/lang/builtin.h"
#include "tavorin/formatter/lang/overlay.h"

namespace tavorin::formatter::lang {

namespace {
namespace yaml = core::yaml;
namespace parse = core::parse;

constexpr std::string_view kReadText = "failed to read locale pack file {}: {}";
constexpr std::string_view kParseText = "failed to parse locale pack: {}";
constexpr std::string_view kTooLargeText = "pack is {} bytes, over the {}-byte input cap";
// Adopting one capped text into the arena of another cannot outgrow it; this names the
// case should it ever happen.
constexpr std::string_view kMergeTooLarge = "the merged pack is too large to read";

// Read straight from the text, a pack settles repeated keys itself: a declared key twice
// is refused by name, an undeclared one passes, a map entry keeps its last value.
constexpr yaml::ParseOptions kDirect{.keep_repeated_keys = true};

}  // namespace

// The reader's message can quote the pack's text, so it goes through Echo before it is stored.
LangPackError LangPackError::parse(std::string_view reader_message) {
  return {Parse{diagnostics::Echo(reader_message).str()}};
}
LangPackError LangPackError::too_large(std::uint64_t length) { return {TooLarge{length, kPackCap}}; }

std::string LangPackError::display() const {
  struct V {
    std::string operator()(const Read& e) const { return fmt::format(fmt::runtime(kReadText), e.path, e.error); }
    std::string operator()(const Parse& e) const { return fmt::format(fmt::runtime(kParseText), e.message); }
    std::string operator()(const TooLarge& e) const {
      return fmt::format(fmt::runtime(kTooLargeText), e.length, e.cap);
    }
  };
  return std::visit(V{}, kind);
}

// Sunday comes first, as in the weekday lists of the built-in packs.
std::vector<std::string> default_weekdays() { return {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}; }

// The span views this pack's own list, so it must not outlive the pack. No fonts section gives an
// empty span.
std::span<const std::string> LangPack::font_fallback() const {
  if (!fonts) return {};
  return fonts->fallback;
}

std::expected<LangPack, LangPackError> LangPack::from_yaml_str(std::string_view text) {
  if (text.size() > kPackCap) return std::unexpected(LangPackError::too_large(text.size()));
  auto doc = yaml::parse(text, kDirect);
  if (!doc) return std::unexpected(LangPackError::parse(doc.error().display()));
  auto pack = parse::read_document<LangPack>(*doc);
  if (!pack) return std::unexpected(LangPackError::parse(pack.error().display()));
  return std::move(*pack);
}

// The outer optional is empty for an unknown id; the inner result reports a pack or overlay that
// failed to load.
std::optional<std::expected<LangPack, LangPackError>> LangPack::builtin(std::string_view id,
                                                                        std::optional<std::string_view> overlay) {
  auto builtin_id = builtin::builtin_id(id);
  if (!builtin_id) return std::nullopt;
  std::string_view text;
  for (const auto& entry : builtin::kPacks)
    if (entry.id == *builtin_id) text = entry.text;
  if (!overlay) return from_yaml_str(text);
  using Out = std::expected<LangPack, LangPackError>;
  if (overlay->size() > kPackCap) return Out(std::unexpected(LangPackError::too_large(overlay->size())));
  // Both trees are parsed without kDirect, because the merge counts on distinct keys within a map.
  auto base = yaml::parse(text);
  if (!base) return Out(std::unexpected(LangPackError::parse(base.error().display())));
  auto over = yaml::parse(*overlay);
  if (!over) return Out(std::unexpected(LangPackError::parse(over.error().display())));
  if (!deep_merge(*base, std::move(*over))) return Out(std::unexpected(LangPackError::parse(kMergeTooLarge)));
  auto pack = parse::read_tree<LangPack>(*base, base->root());
  if (!pack) return Out(std::unexpected(LangPackError::parse(pack.error().display())));
  return Out(std::move(*pack));
}

namespace {

// Merges `overlay` into `base` within one arena and gives the merged node.
yaml::NodeId merge_nodes(yaml::Document& doc, yaml::NodeId base, yaml::NodeId overlay) {
  auto plain_map = [&](yaml::NodeId id) { return doc.kind(id) == yaml::Kind::Map && !doc.tagged(id); };
  // Only two untagged maps are merged; otherwise the overlay's node replaces the base's whole. An
  // overlay with only number.groupSeparator keeps the base's decimalSeparator, but a weekdaysShort
  // list must give all its days.
  if (!plain_map(base) || !plain_map(overlay)) return overlay;
  const std::size_t base_n = doc.size(base);
  std::vector<std::pair<yaml::NodeId, yaml::NodeId>> entries;
  entries.reserve(base_n + doc.size(overlay));
  for (std::size_t i = 0; i < base_n; ++i) entries.emplace_back(doc.key(base, i), doc.value(base, i));
  for (std::size_t j = 0; j < doc.size(overlay); ++j) {
    yaml::NodeId key = doc.key(overlay, j);
    yaml::NodeId value = doc.value(overlay, j);
    // The overlay's keys are distinct, so only the base's own entries can match.
    std::size_t i = 0;
    while (i < base_n && !doc.same(entries[i].first, key)) ++i;
    if (i < base_n) {
      // A shared key keeps its place and merges deeper; a new one goes to the end.
      entries[i].second = merge_nodes(doc, entries[i].second, value);
    } else {
      entries.emplace_back(key, value);
    }
  }
  return doc.add_map(entries, base);
}

}  // namespace

// Merges overlay into base. On failure it returns false with the base's root not reset, but the
// overlay has been emptied either way.
bool deep_merge(core::yaml::Document& base, core::yaml::Document&& overlay) {
  // Node ids belong to one document, so the overlay's nodes must move into the base's arena before
  // the two can be combined.
  auto root = base.adopt(overlay);
  overlay = core::yaml::Document();
  if (!root) return false;
  base.set_root(merge_nodes(base, base.root(), *root));
  return true;
}

}  // namespace tavorin::formatter::lang
