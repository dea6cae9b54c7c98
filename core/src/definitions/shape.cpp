/*
 * Checks a definitions document in two passes. The depth pass walks the YAML tree and limits
 * nesting; the shape pass walks the typed records and limits node and enum counts, ties keywords
 * to the types that may carry them, and requires each required name to be declared. Parsing is
 * given the depth check and runs the shape check on the records it gets back. Both passes stop at
 * the first fault and return it with its path; nullopt means the document passed.
 */
#include "tavorin/core/definitions/shape.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tavorin::core::definitions {

using parse::CoreError;
using yaml::Kind;
using yaml::NodeId;

namespace {

// --- depth, on the value tree (tags are looked through: a node keeps its kind)

std::optional<NodeId> string_key(const yaml::Document& doc, NodeId map, std::string_view name) {
  // Only text keys can match, and the first match wins if a name is repeated.
  for (std::size_t i = 0; i < doc.size(map); ++i) {
    NodeId k = doc.key(map, i);
    if (doc.kind(k) == Kind::Str && doc.text(k) == name) return doc.value(map, i);
  }
  return std::nullopt;
}

std::optional<CoreError> depth_node(const yaml::Document& doc, NodeId id, const std::string& path,
                                    std::size_t depth);

std::optional<CoreError> for_each_property(const yaml::Document& doc, NodeId id, const std::string& path,
                                           std::size_t depth) {
  // A node that is not a mapping, or whose `properties` is absent or not a mapping, has nothing to
  // descend into and passes; this pass judges depth alone.
  if (doc.kind(id) != Kind::Map) return std::nullopt;
  auto props = string_key(doc, id, "properties");
  if (!props || doc.kind(*props) != Kind::Map) return std::nullopt;
  std::vector<std::pair<std::string_view, NodeId>> named;
  std::vector<NodeId> unnamed;
  for (std::size_t i = 0; i < doc.size(*props); ++i) {
    NodeId k = doc.key(*props, i);
    if (doc.kind(k) == Kind::Str) {
      named.emplace_back(doc.text(k), doc.value(*props, i));
    } else {
      unnamed.push_back(doc.value(*props, i));
    }
  }
  // Sorting by name makes the reported fault independent of the order in the document, and the
  // stable sort keeps repeated names in their written order.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, value] : named) {
    if (auto e = depth_node(doc, value, fmt::format("{}.{}", path, name), depth)) return e;
  }
  // Values under keys that are not text are walked too, so deep nesting cannot hide below them;
  // with no name to show, their path ends in `?`.
  for (NodeId value : unnamed) {
    if (auto e = depth_node(doc, value, path + ".?", depth)) return e;
  }
  return std::nullopt;
}

std::optional<CoreError> depth_node(const yaml::Document& doc, NodeId id, const std::string& path,
                                    std::size_t depth) {
  // Testing before descending also bounds the recursion itself. Both `items` and `properties` add
  // a level: in `properties.a.items.properties.b`, `a` is at 1, its items at 2 and `b` at 3.
  if (depth > kMaxSchemaDepth) {
    return CoreError::located_at(kWhat, path, fmt::format("schema nests deeper than {} levels", kMaxSchemaDepth));
  }
  if (doc.kind(id) == Kind::Map) {
    if (auto items = string_key(doc, id, "items")) {
      if (auto e = depth_node(doc, *items, path + ".items", depth + 1)) return e;
    }
  }
  return for_each_property(doc, id, path + ".properties", depth + 1);
}

// --- shape, on the records

std::optional<CoreError> refuse(const std::string& path, std::string_view detail) {
  return CoreError::located_at(kWhat, path, detail);
}

template <class Map>
std::optional<CoreError> check_required_declared(const std::string& path, const std::vector<std::string>& required,
                                                 const Map& properties) {
  for (const auto& name : required) {
    if (!properties.contains(name)) return refuse(path, shape_msg::kRequiredUndeclared);
  }
  return std::nullopt;
}

bool collection(const json::Value& v) { return v.is_array() || v.is_object(); }

std::optional<CoreError> check_node(std::size_t& counter, const std::string& path, const Schema& node) {
  // The counter is raised before the test, so exactly kMaxSchemaNodes nodes pass and the next one
  // is refused. Array items count as nodes just like properties.
  if (++counter > kMaxSchemaNodes) {
    return refuse(path, fmt::format("definitions declare more than {} schema nodes", kMaxSchemaNodes));
  }
  if (node.enum_) {
    if (node.enum_->size() > kMaxEnumValues) {
      return refuse(path, fmt::format("`enum` lists more than {} values", kMaxEnumValues));
    }
    for (const auto& e : *node.enum_) {
      // Only labeled entries are tested here; an unlabeled array or object passes this check.
      if (const auto* l = e.labeled(); l && collection(l->value)) return refuse(path, shape_msg::kLabeledScalar);
    }
  }
  // This comes before the test of required names, so a non-object with a `required` list is told
  // that the keyword does not belong there, not that a name is undeclared.
  if (node.type != SchemaType::Object) {
    if (!node.properties.empty()) return refuse(path, shape_msg::kPropertiesOnObject);
    if (!node.required.empty()) return refuse(path, shape_msg::kRequiredOnObject);
  }
  if (auto e = check_required_declared(path, node.required, node.properties)) return e;
  if (node.items) {
    if (node.type != SchemaType::Array) return refuse(path, shape_msg::kItemsOnArray);
    if (auto e = check_node(counter, path + ".items", *node.items)) return e;
  }
  for (const auto& [name, child] : node.properties) {
    if (auto e = check_node(counter, fmt::format("{}.properties.{}", path, name), child)) return e;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CoreError> check_depth(const yaml::Document& doc) {
  return for_each_property(doc, doc.root(), "properties", 1);
}

std::optional<CoreError> check_shape(const Definitions& definitions) {
  if (definitions.type != SchemaType::Object) return refuse("type", shape_msg::kRootObject);
  if (auto e = check_required_declared("required", definitions.required, definitions.properties)) return e;
  // One counter serves all top-level properties, so the limit holds for the whole document; the
  // root is not counted.
  std::size_t counter = 0;
  for (const auto& [name, node] : definitions.properties) {
    if (auto e = check_node(counter, "properties." + name, node)) return e;
  }
  return std::nullopt;
}

}  // namespace tavorin::core::definitions
