/*
 * Sets up the state of one layout call from its inputs and does the bookkeeping that laying out
 * items relies on: the current item path, the spending budgets and the tables of texts and face
 * chains. A path segment is pushed before an item is laid out and popped by `leave_item`, so the
 * path in force names the item for diagnostics, placed boxes and a budget that runs out. Texts and
 * chains are stored once and referred to by id.
 */
#include "engine/ctx.h"

#include <fmt/format.h>

namespace tavorin::layout::engine {

Ctx::Ctx(const Inputs& in)
    : tpl(in.tpl),
      params(in.params),
      pack(in.pack),
      fonts(in.fonts),
      catalog(in.catalog),
      assets(in.assets),
      formats(formatter::format::template_formats(in.tpl)),
      text_shortcuts(in.text_shortcuts),
      expanded_text_(in.expanded_text_budget),
      svg_commands_(in.svg_command_budget),
      qr_modules_(in.qr_module_budget),
      cell_texts_(in.text_shortcuts),
      lent_shaping_(in.shaping) {
  // The root style: 10 pt, line height 1.4, black, the locale's default face, with the
  // template's default style laid over it; its font size is the rem of the document.
  if (tpl.defaults.style) {
    style_ = ComputedStyle::overlaid(style_, *tpl.defaults.style);
    style_.root_font_size = style_.font_size;
  }
}

void Ctx::push_item(std::size_t index) { path_.push_back(fmt::format("items[{}]", index)); }

// `start` is the diagnostics count from before the item; the path must be joined before its last
// segment is popped, or the reports would name the parent.
void Ctx::leave_item(std::size_t start) {
  // The path is spelt out only for reports the item made.
  if (start < diags.size()) diags.set_missing_paths(start, joined_path());
  if (!path_.empty()) path_.pop_back();
}

void Ctx::spell_path(std::string& out) const {
  out.clear();
  for (const auto& seg : path_) {
    if (!out.empty()) out += '.';
    out += seg;
  }
}

std::string Ctx::joined_path() const {
  std::string out;
  spell_path(out);
  return out;
}

Atom Ctx::atom_with_room() {
  Atom atom;
  atom.items = std::move(spare_items_);
  atom.boxes = std::move(spare_boxes_);
  atom.items.clear();
  atom.boxes.clear();
  return atom;
}

// Keeps a buffer only when it is larger than the spare and within the cap: room for 40 replaces
// room for 16, while room for 300 stays with the atom.
void Ctx::give_back_room(Atom& atom) {
  atom.items.clear();
  atom.boxes.clear();
  if (atom.items.capacity() <= kKeptAtomRoom && atom.items.capacity() > spare_items_.capacity())
    spare_items_ = std::move(atom.items);
  if (atom.boxes.capacity() <= kKeptAtomRoom && atom.boxes.capacity() > spare_boxes_.capacity())
    spare_boxes_ = std::move(atom.boxes);
}

TextId Ctx::path_id() {
  spell_path(spelled_path_);
  return texts_.intern(spelled_path_);
}

bool Ctx::first_time(Once kind, std::string_view key) {
  auto& seen = reported_[static_cast<std::size_t>(kind)];
  if (seen.contains(key)) return false;
  seen.emplace(key);
  return true;
}

font::ShapingContext& Ctx::shaping() {
  if (lent_shaping_) return *lent_shaping_;
  if (!shaping_) shaping_ = std::make_unique<font::ShapingContext>();
  return *shaping_;
}

// All or nothing: with 100 left, taking 60 leaves 40, then taking 50 fails and drops the rest, so
// even 10 or 0 fails afterwards. Taking exactly what is left succeeds and does not mark the budget
// spent.
bool Ctx::take(Budget& budget, std::uint64_t amount) {
  if (!budget.spent() && amount <= budget.left) {
    budget.left -= amount;
    return true;
  }
  if (!budget.spent()) budget.exhausted_at = joined_path();
  budget.left = 0;
  return false;
}

bool Ctx::take_expanded(std::size_t bytes) { return take(expanded_text_, bytes); }

bool Ctx::take_svg_placement(const image::store::Asset& asset) {
  const auto* svg = std::get_if<image::store::Svg>(&asset.kind);
  if (svg == nullptr || measuring_ > 0) return true;
  // Refuses before walking the paths to count their commands.
  if (svg_commands_.spent()) return false;
  std::uint64_t commands = 0;
  for (const auto& p : svg->paths()) commands += p.commands.size();
  return take(svg_commands_, commands);
}

bool Ctx::take_qr_modules(std::uint64_t modules) { return take(qr_modules_, modules); }

const Edges& Ctx::resolve_margins(double page_width, double page_height) {
  margins_ = resolve_page_margin(page_width, page_height);
  return margins_;
}

tree::ChainId Ctx::chain_id(const ResolvedChain& chain) {
  // Most text uses one of a few chains: those met last are known by their faces, without
  // spelling out their ids.
  for (const auto& [faces, id] : recent_chains_)
    if (faces == chain.faces) return id;
  const tree::ChainId id = spelled_chain_id(chain);
  // Drops the oldest entry added, since a hit does not reorder the list; a dropped chain still
  // gets its old id from `chain_index_`.
  if (recent_chains_.size() == kRecentChains) recent_chains_.erase(recent_chains_.begin());
  recent_chains_.emplace_back(chain.faces, id);
  return id;
}

tree::ChainId Ctx::spelled_chain_id(const ResolvedChain& chain) {
  tree::FaceChain ids;
  ids.reserve(chain.faces.size());
  for (const auto* f : chain.faces) ids.push_back(f->face_id());
  // The candidate id is the next position in `chains_`, so the third distinct chain gets 2; the
  // map copies the key, which leaves `ids` free to be moved into the table.
  auto [it, fresh] = chain_index_.try_emplace(ids, static_cast<tree::ChainId>(chains_.size()));
  if (fresh) chains_.push_back(std::move(ids));
  return it->second;
}

}  // namespace tavorin::layout::engine
