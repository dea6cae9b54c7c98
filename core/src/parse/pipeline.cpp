#include "tavorin/core/parse/pipeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

namespace tavorin::core::parse {

namespace {
constexpr std::string_view kTemplate = "template";
}  // namespace

namespace yaml_guard {
namespace {
bool non_finite_below(const yaml::Document& doc, NodeId id) {
  const yaml::Node& n = doc.node(id);
  switch (n.kind) {
    case Kind::Float:
      return !std::isfinite(n.v.f);
    case Kind::Seq:
      for (std::size_t i = 0; i < doc.size(id); ++i)
        if (non_finite_below(doc, doc.elem(id, i))) return true;
      return false;
    case Kind::Map:
      for (std::size_t i = 0; i < doc.size(id); ++i)
        if (non_finite_below(doc, doc.key(id, i)) || non_finite_below(doc, doc.value(id, i))) return true;
      return false;
    default:
      return false;
  }
}
}  // namespace

bool has_non_finite(const yaml::Document& doc, NodeId id) {
  // Almost no document holds an infinity or a NaN anywhere: one pass over the node
  // arena says so without walking the tree, which is needed only to tell whether such a
  // value lies below `id`.
  bool any = false;
  for (std::size_t i = 0; i < doc.node_count() && !any; ++i) {
    const yaml::Node& n = doc.node(static_cast<NodeId>(i));
    any = n.kind == Kind::Float && !std::isfinite(n.v.f);
  }
  return any && non_finite_below(doc, id);
}
}  // namespace yaml_guard

namespace keys {
namespace {
// Built out of line so the recursive walks keep small frames.
[[gnu::noinline]] void not_text(const yaml::Document& doc, NodeId key, const Trail& trail,
                                std::optional<CoreError>& out) {
  const yaml::Node& kn = doc.node(key);
  std::string shown;
  switch (kn.kind) {
    case Kind::Null: shown = "`null`"; break;
    case Kind::Bool: shown = kn.v.b ? "`true`" : "`false`"; break;
    case Kind::UInt: shown = fmt::format("`{}`", kn.v.u); break;
    case Kind::Int: shown = fmt::format("`{}`", kn.v.i); break;
    case Kind::Float: shown = fmt::format("`{}`", diagnostics::reading::float_text(kn.v.f)); break;
    case Kind::Seq: shown = "a sequence"; break;
    default: shown = "a mapping"; break;
  }
  out = CoreError::located_at(
      kTemplate, trail.spell_to(trail.depth()),
      fmt::format("mapping key {} is not a string; every template key must be one (quote it if it is a name)", shown));
}

// Frames stay small on deep documents: the error is written once, into `out`.
bool walk_into(const yaml::Document& doc, NodeId id, Trail& trail, std::optional<CoreError>& out) {
  Kind k = doc.kind(id);
  if (k == Kind::Map) {
    for (std::size_t i = 0; i < doc.size(id); ++i) {
      NodeId key = doc.key(id, i);
      if (doc.kind(key) != Kind::Str) {
        not_text(doc, key, trail, out);
        return false;
      }
      trail.push_key(doc.text(key));
      bool ok = walk_into(doc, doc.value(id, i), trail, out);
      trail.pop();
      if (!ok) return false;
    }
  } else if (k == Kind::Seq) {
    for (std::size_t i = 0; i < doc.size(id); ++i) {
      trail.push_index(i);
      bool ok = walk_into(doc, doc.elem(id, i), trail, out);
      trail.pop();
      if (!ok) return false;
    }
  }
  return true;
}
}  // namespace

std::optional<CoreError> walk(const yaml::Document& doc, NodeId id, Trail& trail) {
  std::optional<CoreError> out;
  walk_into(doc, id, trail, out);
  return out;
}
}  // namespace keys

namespace nesting {
namespace {
[[gnu::noinline]] void too_deep_at(const Trail& trail, std::size_t path_len, std::optional<CoreError>& out) {
  out = CoreError::too_deep(trail.spell_to(path_len), kNestingLimit);
}

[[gnu::noinline]] void too_many_items_at(const Trail& trail, std::optional<CoreError>& out) {
  out = CoreError::located_at(kTemplate, trail.spell_to(trail.depth()),
                              fmt::format("the template holds more than {} items", kItemLimit));
}

struct Walk {
  const yaml::Document& doc;
  Trail& trail;
  std::optional<CoreError>& out;
  std::size_t items = 0;  // elements of `items` lists seen, aliases counted as copies
};

bool walk_into(Walk& w, NodeId id, std::size_t path_len, std::size_t depth) {
  const yaml::Document& doc = w.doc;
  Trail& trail = w.trail;
  Kind k = doc.kind(id);
  if (k == Kind::Seq) {
    for (std::size_t i = 0; i < doc.size(id); ++i) {
      trail.push_index(i);
      bool ok = walk_into(w, doc.elem(id, i), trail.depth(), depth);
      trail.pop();
      if (!ok) return false;
    }
  } else if (k == Kind::Map) {
    for (std::size_t i = 0; i < doc.size(id); ++i) {
      NodeId key = doc.key(id, i);
      if (doc.kind(key) != Kind::Str) continue;
      NodeId value = doc.value(id, i);
      trail.push_key(doc.text(key));
      bool ok = true;
      if (doc.text(key) == "items" && doc.kind(value) == Kind::Seq) {
        if (depth > kNestingLimit) {
          too_deep_at(trail, path_len, w.out);
          ok = false;
        }
        for (std::size_t j = 0; ok && j < doc.size(value); ++j) {
          trail.push_index(j);
          if (++w.items > kItemLimit) {
            too_many_items_at(trail, w.out);
            ok = false;
          } else {
            ok = walk_into(w, doc.elem(value, j), trail.depth(), depth + 1);
          }
          trail.pop();
        }
      } else {
        ok = walk_into(w, value, path_len, depth);
      }
      trail.pop();
      if (!ok) return false;
    }
  }
  return true;
}
}  // namespace

std::optional<CoreError> walk(const yaml::Document& doc, NodeId id, Trail& trail, std::size_t path_len,
                              std::size_t depth) {
  std::optional<CoreError> out;
  Walk w{doc, trail, out};
  walk_into(w, id, path_len, depth);
  return out;
}
}  // namespace nesting

namespace locate {

namespace {

// The key that names a tagged variant's kind. The opener looks for it among all the
// entries; the chosen record then reads the others in order.
constexpr std::string_view kTagKey = "type";
constexpr std::string_view kUnknownField = "unknown field `";
constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

// Whether `needle` stands in `text`, in time linear in both: either may hold a long
// text of the user's.
bool contains(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > text.size()) return false;
  return std::search(text.begin(), text.end(), std::boyer_moore_searcher(needle.begin(), needle.end())) !=
         text.end();
}

struct Found {
  std::string path;
  NodeId node;
};

// Reads every item at most once, from the inside out: before an item is read, the items
// nested in it are, and its read takes their outcomes from the memo instead of reading
// them again. So the walk down the failing branch re-reads nothing, an aliased item is
// read once wherever it stands, and no read recurses into another (the stack holds one
// item's reading at a time). An item's outcome depends on its node alone: the value
// tree has no positions or paths.
class Locator final : public Recall {
 public:
  Locator(yaml::Document& doc, const ItemReader& read) : doc_(doc), read_(read) {}

  std::optional<Found> run(NodeId root) {
    if (!walk(root)) return std::nullopt;
    return std::move(found_);
  }

  // The error text of node `id` read as an item; none when it reads.
  const std::optional<std::string>& error_of(NodeId id) {
    if (auto it = memo_.find(id); it != memo_.end()) return it->second;
    NodeId outer = reading_;
    reading_ = id;
    std::optional<std::string> e = read_(doc_, id, *this);
    reading_ = outer;
    return memo_.emplace(id, std::move(e)).first->second;
  }

  std::optional<Status> outcome(NodeId id) override {
    if (id == reading_) return std::nullopt;
    const std::optional<std::string>& e = error_of(id);
    if (!e) return Status{};
    ReadError err;
    err.message = *e;
    return Status(std::unexpected(std::move(err)));
  }

  // The entry of mapping `item`, failing with `error`, to blame: a text key K whose
  // refusal as unknown the error reports, and without which the item reads or no longer
  // reports it (the copy without K has the last entry in its place); the first in entry
  // order.
  std::optional<std::string> pin(NodeId item, const std::string& error) {
    if (!contains(error, kUnknownField)) return std::nullopt;
    std::size_t n = doc_.size(item);
    std::size_t tag = n;
    for (std::size_t i = 0; i < n && tag == n; ++i) {
      NodeId key = doc_.key(item, i);
      if (doc_.kind(key) == Kind::Str && doc_.text(key) == kTagKey) tag = i;
    }
    // Where the reading stops: the fewest first entries that, with the tag entry, fail
    // as the whole item does. The record stops at its first failure, so taking out a
    // later entry, the tag entry aside, cannot change the failure and is not tried: the
    // cost stays linear however many entries the item has. Fewer entries give success
    // or a missing key, never `error`, which reports an unknown one.
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      const std::optional<std::string>& e = error_of(doc_.map_head(item, mid, tag));
      if (e && *e == error) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i >= lo && i != tag) continue;
      NodeId key = doc_.key(item, i);
      if (doc_.kind(key) != Kind::Str) continue;
      std::string needle = fmt::format("{}{}`,", kUnknownField, doc_.text(key));
      if (!contains(error, needle)) continue;
      const std::optional<std::string>& again = error_of(doc_.map_without(item, i));
      if (!again || !contains(*again, needle)) return std::string(doc_.text(doc_.key(item, i)));
    }
    return std::nullopt;
  }

 private:
  // True once the failing item is found (kept in `found_`); frames stay small.
  bool walk(NodeId id) {
    if (doc_.tagged(id)) return false;
    Kind k = doc_.kind(id);
    if (k == Kind::Map) {
      for (std::size_t i = 0; i < doc_.size(id); ++i) {
        NodeId key = doc_.key(id, i);
        if (doc_.kind(key) != Kind::Str) continue;
        NodeId value = doc_.value(id, i);
        trail_.push_key(doc_.text(key));
        bool hit = false;
        if (doc_.text(key) == "items" && doc_.kind(value) == Kind::Seq && !doc_.tagged(value)) {
          for (std::size_t j = 0; j < doc_.size(value) && !hit; ++j) hit = failing_item(doc_.elem(value, j), j);
        } else {
          hit = walk(value);
        }
        trail_.pop();
        if (hit) return true;
      }
    } else if (k == Kind::Seq) {
      for (std::size_t i = 0; i < doc_.size(id); ++i) {
        trail_.push_index(i);
        bool hit = walk(doc_.elem(id, i));
        trail_.pop();
        if (hit) return true;
      }
    }
    return false;
  }

  // Reads the items below `id`, each after those it holds; an item read before is not
  // gone through again. Frames stay small.
  void prepare(NodeId id) {
    if (doc_.tagged(id)) return;
    if (doc_.kind(id) == Kind::Map) {
      for (std::size_t i = 0; i < doc_.size(id); ++i) {
        NodeId key = doc_.key(id, i);
        if (doc_.kind(key) != Kind::Str) continue;
        NodeId value = doc_.value(id, i);
        if (doc_.text(key) == "items" && doc_.kind(value) == Kind::Seq && !doc_.tagged(value)) {
          for (std::size_t j = 0; j < doc_.size(value); ++j) prepared_item(doc_.elem(value, j));
        } else {
          prepare(value);
        }
      }
    } else {
      for (std::size_t i = 0; i < doc_.size(id); ++i) prepare(doc_.elem(id, i));
    }
  }

  [[gnu::noinline]] const std::optional<std::string>& prepared_item(NodeId elem) {
    if (auto it = memo_.find(elem); it != memo_.end()) return it->second;
    prepare(elem);
    return error_of(elem);
  }

  [[gnu::noinline]] bool failing_item(NodeId elem, std::size_t index) {
    if (!prepared_item(elem)) return false;
    trail_.push_index(index);
    if (!walk(elem)) found_ = Found{trail_.spell_to(trail_.depth()), elem};
    trail_.pop();
    return true;
  }

  yaml::Document& doc_;
  const ItemReader& read_;
  std::unordered_map<NodeId, std::optional<std::string>> memo_;
  NodeId reading_ = kNoNode;
  Trail trail_;
  Found found_;
};

}  // namespace

std::optional<ItemFault> item_fault(yaml::Document& doc, std::string_view error_text, const ItemReader& read) {
  Locator locator(doc, read);
  std::optional<Found> found = locator.run(doc.root());
  if (!found) return std::nullopt;
  const std::string& error = *locator.error_of(found->node);
  if (!contains(error_text, error)) return std::nullopt;
  ItemFault fault{std::move(found->path), std::nullopt};
  if (doc.kind(found->node) == Kind::Map) fault.key = locator.pin(found->node, error);
  return fault;
}

}  // namespace locate

std::expected<yaml::Document, CoreError> read_guarded(std::string_view text, std::string_view what,
                                                      yaml::ParseOptions options) {
  if (text.size() > kInputCap) return std::unexpected(CoreError::too_large(what, text.size()));
  auto doc = yaml::parse(text, options);
  if (!doc) return std::unexpected(CoreError::from_yaml(doc.error(), what));
  if (yaml_guard::has_non_finite(*doc, doc->root())) return std::unexpected(CoreError::non_finite(what));
  return std::move(*doc);
}

}  // namespace tavorin::core::parse
