#include "tavorin/core/parse/pipeline.h"

#include <fmt/format.h>

#include <cmath>

namespace tavorin::core::parse {

namespace {
constexpr std::string_view kTemplate = "template";
}  // namespace

namespace yaml_guard {
bool has_non_finite(const yaml::Document& doc, NodeId id) {
  const yaml::Node& n = doc.node(id);
  switch (n.kind) {
    case Kind::Float:
      return !std::isfinite(n.v.f);
    case Kind::Seq:
      for (std::size_t i = 0; i < doc.size(id); ++i)
        if (has_non_finite(doc, doc.elem(id, i))) return true;
      return false;
    case Kind::Map:
      for (std::size_t i = 0; i < doc.size(id); ++i)
        if (has_non_finite(doc, doc.key(id, i)) || has_non_finite(doc, doc.value(id, i))) return true;
      return false;
    default:
      return false;
  }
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

bool walk_into(const yaml::Document& doc, NodeId id, Trail& trail, std::size_t path_len, std::size_t depth,
               std::optional<CoreError>& out) {
  Kind k = doc.kind(id);
  if (k == Kind::Seq) {
    for (std::size_t i = 0; i < doc.size(id); ++i) {
      trail.push_index(i);
      bool ok = walk_into(doc, doc.elem(id, i), trail, trail.depth(), depth, out);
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
          too_deep_at(trail, path_len, out);
          ok = false;
        }
        for (std::size_t j = 0; ok && j < doc.size(value); ++j) {
          trail.push_index(j);
          ok = walk_into(doc, doc.elem(value, j), trail, trail.depth(), depth + 1, out);
          trail.pop();
        }
      } else {
        ok = walk_into(doc, value, trail, path_len, depth, out);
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
  walk_into(doc, id, trail, path_len, depth, out);
  return out;
}
}  // namespace nesting

namespace locate {

namespace {

struct Found {
  std::string path;
  std::string error;
  NodeId node;
};

class Locator {
 public:
  Locator(const yaml::Document& doc, const ItemReader& read) : doc_(doc), read_(read) {}

  std::optional<Found> run(NodeId root) {
    if (!walk(root)) return std::nullopt;
    return std::move(found_);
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

  [[gnu::noinline]] bool failing_item(NodeId elem, std::size_t index) {
    auto err = read_(doc_, elem);
    if (!err) return false;
    trail_.push_index(index);
    if (!walk(elem)) found_ = Found{trail_.spell_to(trail_.depth()), std::move(*err), elem};
    trail_.pop();
    return true;
  }

  const yaml::Document& doc_;
  const ItemReader& read_;
  Trail trail_;
  Found found_;
};

}  // namespace

std::optional<ItemFault> item_fault(yaml::Document& doc, std::string_view error_text, const ItemReader& read) {
  std::optional<Found> found = Locator(doc, read).run(doc.root());
  if (!found || error_text.find(found->error) == std::string_view::npos) return std::nullopt;
  ItemFault fault{std::move(found->path), std::nullopt};
  NodeId item = found->node;
  if (doc.kind(item) != Kind::Map) return fault;
  std::size_t n = doc.size(item);
  for (std::size_t i = 0; i < n; ++i) {
    NodeId key = doc.key(item, i);
    if (doc.kind(key) != Kind::Str) continue;
    std::string needle = fmt::format("unknown field `{}`,", doc.text(key));
    if (found->error.find(needle) == std::string::npos) continue;
    NodeId copy = doc.map_without(item, i);
    auto again = read(doc, copy);
    if (!again || again->find(needle) == std::string::npos) {
      fault.key = std::string(doc.text(doc.key(item, i)));
      break;
    }
  }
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
