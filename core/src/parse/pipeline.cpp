#include "tavorin/core/parse/pipeline.h"

#include <fmt/format.h>

#include <cmath>

namespace tavorin::core::parse {

namespace {
constexpr std::string_view kTemplate = "template";
}  // namespace

std::string Trail::spell_to(std::size_t n) const {
  std::string out;
  for (std::size_t i = 0; i < n && i < segs_.size(); ++i) {
    const Segment& s = segs_[i];
    if (s.is_index) {
      out += fmt::format("[{}]", s.index);
    } else {
      if (!out.empty()) out += '.';
      out += s.key;
    }
  }
  return out;
}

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
std::optional<CoreError> walk(const yaml::Document& doc, NodeId id, Trail& trail) {
  Kind k = doc.kind(id);
  if (k == Kind::Map) {
    for (std::size_t i = 0; i < doc.size(id); ++i) {
      NodeId key = doc.key(id, i);
      const yaml::Node& kn = doc.node(key);
      if (kn.kind != Kind::Str) {
        std::string shown;
        switch (kn.kind) {
          case Kind::Null: shown = "`null`"; break;
          case Kind::Bool: shown = kn.v.b ? "`true`" : "`false`"; break;
          case Kind::UInt: shown = fmt::format("`{}`", kn.v.u); break;
          case Kind::Int: shown = fmt::format("`{}`", kn.v.i); break;
          case Kind::Float: shown = fmt::format("`{}`", yaml::float_text(kn.v.f)); break;
          case Kind::Seq: shown = "a sequence"; break;
          default: shown = "a mapping"; break;
        }
        return CoreError::located_at(
            kTemplate, trail.spell_to(trail.depth()),
            fmt::format("mapping key {} is not a string; every template key must be one (quote it if it is a name)",
                        shown));
      }
      trail.push_key(doc.text(key));
      auto e = walk(doc, doc.value(id, i), trail);
      trail.pop();
      if (e) return e;
    }
  } else if (k == Kind::Seq) {
    for (std::size_t i = 0; i < doc.size(id); ++i) {
      trail.push_index(i);
      auto e = walk(doc, doc.elem(id, i), trail);
      trail.pop();
      if (e) return e;
    }
  }
  return std::nullopt;
}
}  // namespace keys

namespace nesting {
std::optional<CoreError> walk(const yaml::Document& doc, NodeId id, Trail& trail, std::size_t path_len,
                              std::size_t depth) {
  Kind k = doc.kind(id);
  if (k == Kind::Seq) {
    for (std::size_t i = 0; i < doc.size(id); ++i) {
      trail.push_index(i);
      auto e = walk(doc, doc.elem(id, i), trail, trail.depth(), depth);
      trail.pop();
      if (e) return e;
    }
  } else if (k == Kind::Map) {
    for (std::size_t i = 0; i < doc.size(id); ++i) {
      NodeId key = doc.key(id, i);
      if (doc.kind(key) != Kind::Str) continue;
      NodeId value = doc.value(id, i);
      trail.push_key(doc.text(key));
      std::optional<CoreError> e;
      if (doc.text(key) == "items" && doc.kind(value) == Kind::Seq) {
        if (depth > kNestingLimit) {
          e = CoreError::too_deep(trail.spell_to(path_len), kNestingLimit);
        } else {
          for (std::size_t j = 0; j < doc.size(value) && !e; ++j) {
            trail.push_index(j);
            e = walk(doc, doc.elem(value, j), trail, trail.depth(), depth + 1);
            trail.pop();
          }
        }
      } else {
        e = walk(doc, value, trail, path_len, depth);
      }
      trail.pop();
      if (e) return e;
    }
  }
  return std::nullopt;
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

  std::optional<Found> walk(NodeId id) {
    if (doc_.tagged(id)) return std::nullopt;
    Kind k = doc_.kind(id);
    if (k == Kind::Map) {
      for (std::size_t i = 0; i < doc_.size(id); ++i) {
        NodeId key = doc_.key(id, i);
        if (doc_.kind(key) != Kind::Str) continue;
        NodeId value = doc_.value(id, i);
        trail_.push_key(doc_.text(key));
        std::optional<Found> r;
        if (doc_.text(key) == "items" && doc_.kind(value) == Kind::Seq && !doc_.tagged(value)) {
          for (std::size_t j = 0; j < doc_.size(value) && !r; ++j) r = failing_item(doc_.elem(value, j), j);
        } else {
          r = walk(value);
        }
        trail_.pop();
        if (r) return r;
      }
    } else if (k == Kind::Seq) {
      for (std::size_t i = 0; i < doc_.size(id); ++i) {
        trail_.push_index(i);
        auto r = walk(doc_.elem(id, i));
        trail_.pop();
        if (r) return r;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<Found> failing_item(NodeId elem, std::size_t index) {
    auto err = read_(doc_, elem);
    if (!err) return std::nullopt;
    trail_.push_index(index);
    auto deeper = walk(elem);
    std::optional<Found> r = deeper ? std::move(deeper) : Found{trail_.spell_to(trail_.depth()), std::move(*err), elem};
    trail_.pop();
    return r;
  }

  const yaml::Document& doc_;
  const ItemReader& read_;
  Trail trail_;
};

}  // namespace

std::optional<ItemFault> item_fault(yaml::Document& doc, std::string_view error_text, const ItemReader& read) {
  std::optional<Found> found = Locator(doc, read).walk(doc.root());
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

std::expected<yaml::Document, CoreError> read_guarded(std::string_view text, std::string_view what) {
  if (text.size() > kInputCap) return std::unexpected(CoreError::too_large(what, text.size()));
  auto doc = yaml::parse(text);
  if (!doc) return std::unexpected(CoreError::from_yaml(doc.error(), what));
  if (yaml_guard::has_non_finite(*doc, doc->root())) return std::unexpected(CoreError::non_finite(what));
  return std::move(*doc);
}

}  // namespace tavorin::core::parse
