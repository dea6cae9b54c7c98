// A recorded YAML subtree as a JSON value tree: null, booleans, the three number forms,
// texts, sequences as arrays and mappings as objects (members sorted by key; when two
// keys give the same text the later member wins). The scalar typing is the YAML layer's.
//
// Two documents read values this way and differ only in tags and keys, so the caller
// names its rules. The walk keeps its own stack: a value nested as deep as the YAML
// layer allows costs no call depth, and every node is visited once per reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tavorin/core/yaml/document.h"
#include "tavorin/diagnostics/json.h"
#include "tavorin/expected.h"

namespace tavorin::core::yaml {

struct JsonRules {
  // A value under a local tag ("!name", or "!" alone): kept as an object with one
  // member, the tag as written mapped to the value, or refused. Other tags are looked
  // through.
  enum class Tags : std::uint8_t { Wrap, Refuse };
  // Mapping keys: texts, booleans and numbers converted to text (the number's digits,
  // a float's shortest round-trip text), anything else refused; or any scalar key as
  // its text as written, collections refused.
  enum class Keys : std::uint8_t { Converted, AsWritten };
  Tags tags = Tags::Wrap;
  Keys keys = Keys::Converted;
};

// One step from the converted root down to a node: a member name or an element index.
struct JsonStep {
  std::string_view key;  // a view into the document
  std::size_t index = 0;
  bool is_index = false;
};

struct JsonFault {
  enum class Kind : std::uint8_t { Key, Tagged };
  Kind kind = Kind::Key;
  NodeId node = 0;              // the refused key, or the tagged node
  std::vector<JsonStep> path;   // from the converted root to the mapping or node at fault
};

std::expected<json::Value, JsonFault> to_json(const Document& doc, NodeId id, JsonRules rules);

}  // namespace tavorin::core::yaml
