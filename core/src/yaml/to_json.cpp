/*
 * Turns a parsed YAML node and what lies below it into a JSON value, or into a fault that names
 * the node and the path to it. The walk keeps its own stack of open collections, so deep nesting
 * does not deepen the call stack. Scalars are written into their slot on entry; a collection is
 * written empty, then filled member by member by the loop.
 */
#include "tavorin/core/yaml/to_json.h"

#include <string>
#include <utility>

#include "tavorin/diagnostics/reading.h"

namespace tavorin::core::yaml {

namespace {

bool local_tag(const Document& doc, NodeId id) {
  if (!doc.tagged(id)) return false;
  std::string_view t = doc.tag(id);
  return !t.empty() && t[0] == '!';
}

class Converter {
 public:
  Converter(const Document& doc, JsonRules rules) : doc_(doc), rules_(rules) {}

  std::expected<json::Value, JsonFault> run(NodeId root) {
    json::Value out;
    if (!enter(root, out)) return std::unexpected(std::move(fault_));
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.next == doc_.size(f.id)) {
        stack_.pop_back();
        continue;
      }
      // The position moves on before the child is entered: entering may push a frame and
      // reallocate the stack, after which `f` must not be used.
      const std::size_t i = f.next++;
      // Drops the steps left by the previous sibling and what was below it. With three collections
      // open, two steps lead to the innermost one, and the child's own step follows.
      path_.resize(stack_.size() - 1);
      if (doc_.kind(f.id) == Kind::Seq) {
        json::Array& arr = *f.out->as_array();
        json::Value& slot = arr.emplace_back();
        path_.push_back({{}, i, true});
        if (!enter(doc_.elem(f.id, i), slot)) return std::unexpected(std::move(fault_));
      } else {
        NodeId key = doc_.key(f.id, i);
        std::string name;
        if (!key_text(key, name)) {
          // The child's step is not pushed yet, so the path names the map that holds the bad key.
          fault_ = JsonFault{JsonFault::Kind::Key, key, path_};
          return std::unexpected(std::move(fault_));
        }
        path_.push_back({doc_.text(key), 0, false});
        // The walk is depth first, so an earlier member of the same name is finished and no frame
        // points into it when it is replaced.
        json::Value& slot = (*f.out->as_object())[std::move(name)];
        slot = json::Value();  // a later member of the same text replaces the earlier one
        if (!enter(doc_.value(f.id, i), slot)) return std::unexpected(std::move(fault_));
      }
    }
    return out;
  }

 private:
  struct Frame {
    NodeId id;
    json::Value* out;  // stable: arrays are reserved whole, object members never move
    std::size_t next;
  };

  bool key_text(NodeId key, std::string& out) const {
    const Node& n = doc_.node(key);
    // As written, a scalar key gives its text whatever its type or tag. Otherwise the typed value
    // is printed, and null or locally tagged keys are refused.
    if (rules_.keys == JsonRules::Keys::AsWritten) {
      if (n.kind == Kind::Seq || n.kind == Kind::Map) return false;
      out = std::string(doc_.text(key));
      return true;
    }
    if (local_tag(doc_, key)) return false;
    switch (n.kind) {
      case Kind::Str: out = std::string(doc_.text(key)); return true;
      case Kind::Bool: out = n.v.b ? "true" : "false"; return true;
      case Kind::UInt: out = std::to_string(n.v.u); return true;
      case Kind::Int: out = std::to_string(n.v.i); return true;
      case Kind::Float: out = diagnostics::reading::number_text(n.v.f); return true;
      default: return false;
    }
  }

  // Fills `out` with a scalar at once, or opens a collection on the stack.
  bool enter(NodeId id, json::Value& out) {
    json::Value* at = &out;
    if (local_tag(doc_, id)) {
      if (rules_.tags == JsonRules::Tags::Refuse) {
        fault_ = JsonFault{JsonFault::Kind::Tagged, id, path_};
        return false;
      }
      // The tag becomes the one member of a wrapping object, so `!t 5` gives `{"!t": 5}`; `at`
      // moves to that member for the node itself.
      out = json::Object();
      at = &(*out.as_object())[std::string(doc_.tag(id))];
    }
    const Node& n = doc_.node(id);
    switch (n.kind) {
      case Kind::Null: *at = json::Value(); break;
      case Kind::Bool: *at = json::Value(n.v.b); break;
      case Kind::UInt: at->v = n.v.u; break;
      case Kind::Int: at->v = n.v.i; break;
      case Kind::Float: at->v = n.v.f; break;
      case Kind::Str: *at = json::Value(doc_.text(id)); break;
      case Kind::Seq: {
        json::Array arr;
        arr.reserve(doc_.size(id));
        *at = std::move(arr);
        stack_.push_back({id, at, 0});
        break;
      }
      case Kind::Map:
        *at = json::Object();
        stack_.push_back({id, at, 0});
        break;
      case Kind::Tagged: break;
    }
    return true;
  }

  const Document& doc_;
  JsonRules rules_;
  std::vector<Frame> stack_;
  std::vector<JsonStep> path_;
  JsonFault fault_;
};

}  // namespace

std::expected<json::Value, JsonFault> to_json(const Document& doc, NodeId id, JsonRules rules) {
  return Converter(doc, rules).run(id);
}

}  // namespace tavorin::core::yaml
