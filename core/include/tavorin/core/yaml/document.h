// The YAML layer: libyaml's event parser recorded once into a node arena.
//
// `parse` runs libyaml over the text and records every event as a node, in event
// (document) order, with its line and column. Scalars keep the text as written and are
// typed once by the YAML 1.2 core schema (plain scalars only; a quoted or block scalar
// is text). Mappings keep their entries in document order and refuse a key given twice.
// Aliases are followed: an alias becomes a second reference to the anchored node, so the
// arena is a DAG whose walk is the replay of the expanded event stream. Local tags
// ("!name") and other non-core tags are kept on the node they tag.
//
// The recorded document serves three readers: the guards of the checked parse and the
// fault locator walk it as a value tree, streamed record reading replays it with the
// key-path tracker, and buffered reading reads captured subtrees of it.
//
// Limits checked while recording, so no later walk can exhaust the stack or the heap:
// collections nested deeper than `kMaxDepth` (counted through aliases) and alias
// expansion beyond `kMaxAliasNodes` collections or `kMaxAliasBytes` bytes of scalar text
// in total are refused with a `Limit` error that carries the path and position of the
// alias at fault. libyaml's scanner does work for every open flow collection on every
// token, so reading many tokens inside deep flow nesting costs their product: each event
// is charged the number of flow collections open around it, and past `kMaxFlowWork` in
// all the text is refused the same way (block style has no such cost). Every walk of the expanded tree, and every copy a reader makes of its
// texts, is so bounded; the arena itself holds each node once.
//
// A UTF-8 byte-order mark at the start of the text is not part of the document: it is
// passed over, and positions do not count it.
//
// Most templates are written in a plain subset of YAML: block mappings and sequences
// indented with spaces, one-line flow collections, and one-line scalars, plain or
// quoted. `parse` reads such a text directly, without libyaml, into the very arena
// libyaml's events build (the same nodes in the same order, with the same texts, styles
// and positions), through the same recording and its checks; at the first thing the
// direct reading is not sure of (an anchor, a tag, a block scalar, a tab, a multi-line
// scalar, a limit in reach, any fault) it hands the whole text to libyaml, whose answer,
// and message, is then the one given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavorin/expected.h"

namespace tavorin::core::yaml {

// `Tagged` is never stored on a node: tags are a separate field. Readers that look at
// tags (the value-tree reading) report a tagged node with this kind.
enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, Str, Seq, Map, Tagged };
enum class Style : std::uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded, Collection };

using NodeId = std::uint32_t;

inline constexpr std::size_t kMaxDepth = 256;
inline constexpr std::uint64_t kMaxAliasNodes = 1'000'000;
inline constexpr std::uint64_t kMaxAliasBytes = 67'108'864;
// Events times the flow collections open around each: a million values inside 32 levels
// of flow nesting pass, and the scanner's cost stays a fraction of a second.
inline constexpr std::uint64_t kMaxFlowWork = 32'000'000;

// A position, 1-based; line 0 means unknown. Columns count characters, not bytes.
struct Mark {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  bool known() const { return line != 0; }
  friend bool operator==(const Mark&, const Mark&) = default;
};

struct Node {
  static constexpr std::uint8_t kTagged = 1;       // carries a tag
  static constexpr std::uint8_t kTagInside = 2;    // it or a node below it carries a tag
  static constexpr std::uint8_t kCoreTyped = 4;    // typed by a core tag such as !!str

  struct Span {
    std::uint32_t first;
    std::uint32_t count;  // elements, or entries of a mapping
  };
  union Payload {
    bool b;
    std::uint64_t u;
    std::int64_t i;
    double f;
    Span kids;
  };

  Kind kind = Kind::Null;
  Style style = Style::Plain;
  std::uint8_t flags = 0;
  std::uint32_t tag = 0;  // index into the tag table; 0 when untagged
  std::uint32_t line = 0;
  std::uint32_t column = 0;  // both 0-based
  std::uint32_t text_off = 0;
  std::uint32_t text_len = 0;
  Payload v{};
};

class Document {
 public:
  NodeId root() const { return root_; }
  const Node& node(NodeId id) const { return nodes_[id]; }
  Kind kind(NodeId id) const { return nodes_[id].kind; }
  bool tagged(NodeId id) const { return nodes_[id].flags & Node::kTagged; }
  bool tag_inside(NodeId id) const { return nodes_[id].flags & Node::kTagInside; }
  // The tag as libyaml resolved it ("!name" for a local tag); empty when untagged.
  std::string_view tag(NodeId id) const { return tags_[nodes_[id].tag]; }
  // A scalar's text as written (after YAML unescaping); empty for collections.
  std::string_view text(NodeId id) const {
    const Node& n = nodes_[id];
    return std::string_view(chars_).substr(n.text_off, n.text_len);
  }
  bool plain(NodeId id) const { return nodes_[id].style == Style::Plain; }
  // Nothing written: a plain scalar with empty text (the key with nothing after its colon).
  bool plain_empty(NodeId id) const {
    const Node& n = nodes_[id];
    return n.style == Style::Plain && n.text_len == 0 && n.kind == Kind::Null && !(n.flags & Node::kTagged);
  }
  std::size_t size(NodeId id) const {
    const Node& n = nodes_[id];
    return n.kind == Kind::Seq || n.kind == Kind::Map ? n.v.kids.count : 0;
  }
  NodeId elem(NodeId seq, std::size_t i) const { return kids_[nodes_[seq].v.kids.first + i]; }
  NodeId key(NodeId map, std::size_t i) const { return kids_[nodes_[map].v.kids.first + 2 * i]; }
  NodeId value(NodeId map, std::size_t i) const { return kids_[nodes_[map].v.kids.first + 2 * i + 1]; }
  Mark mark(NodeId id) const { return {nodes_[id].line + 1ull, nodes_[id].column + 1ull}; }

  // Appends a copy of mapping `map` without entry `i`, the last entry taking its place
  // in the entry order, and gives the copy's id. The fault locator re-reads items so.
  NodeId map_without(NodeId map, std::size_t i);
  // Appends a copy of mapping `map` with only its first `n` entries, followed by entry
  // `also` when that is not among them (none when it is past the end), and gives the
  // copy's id. The fault locator finds where an item's reading stops so.
  NodeId map_head(NodeId map, std::size_t n, std::size_t also);

  std::size_t node_count() const { return nodes_.size(); }

  // Whether two documents hold the same arena: node for node (kind, style, flags, tag,
  // position, text and value bits), the same children, texts, tags and root.
  bool same_arena(const Document& other) const;

  // Whether two nodes hold the same YAML value: kind, tag and content (a text never
  // equals a number, 1 never equals 1.0).
  bool same(NodeId a, NodeId b) const;

  // Building on recorded documents, for laying one document over another. Nodes are
  // only added, never changed, so nodes shared through aliases stay as they were.
  // Copies the whole of `other` into this arena and gives the id of its root here;
  // none when the arena would outgrow its 32-bit indexes.
  std::optional<NodeId> adopt(const Document& other);
  // A new mapping of these (key, value) entries, in this order, at the position of `at`.
  NodeId add_map(std::span<const std::pair<NodeId, NodeId>> entries, NodeId at);
  void set_root(NodeId id) { root_ = id; }

 private:
  friend class Recorder;
  std::vector<Node> nodes_;
  std::vector<NodeId> kids_;
  std::string chars_;
  std::vector<std::string> tags_{std::string()};
  NodeId root_ = 0;
};

struct Error {
  enum class Kind : std::uint8_t { Syntax, Limit };
  Kind kind = Kind::Syntax;
  // The reader's message as users see it: path prefix, message and position.
  std::string text;
  // The message alone, and the position as text (" at line {} column {}" or "").
  std::string message;
  std::string position;
  // The spelled path of the node at fault ("" for the root or when unknown).
  std::string path;
  Mark mark;
  const std::string& display() const { return text; }
};

struct ParseOptions {
  // A mapping that holds a key twice is refused, unless the caller's reader settles
  // repeated keys itself: then every entry is kept, in document order.
  bool keep_repeated_keys = false;
  // A stream with no document (empty, or only comments and white space) reads as a
  // plain null root, as if nothing were written after a key's colon.
  bool empty_is_null = false;
};

// Records the single document of `text`. An empty stream (nothing but comments or
// white space) is "EOF while parsing a value" unless the options read it as null; a
// second document is refused.
std::expected<Document, Error> parse(std::string_view text, ParseOptions options = {});

// The two routes of `parse`, each on its own: the direct reading, none when it leaves
// the text to libyaml, and libyaml's.
std::optional<Document> parse_direct(std::string_view text, ParseOptions options = {});
std::expected<Document, Error> parse_with_libyaml(std::string_view text, ParseOptions options = {});

// The typed value of a plain scalar by the core schema, or an out-of-range integer.
struct Scalar {
  Kind kind = Kind::Str;
  bool out_of_range = false;
  Node::Payload v{};
};
Scalar classify_plain(std::string_view text);

// Reads `text` as a decimal number (optional sign, digits with an optional point and
// fraction, optional exponent), as the streamed route reads a float: 0012 is 12.
bool parse_decimal(std::string_view text, double& out);

// A text between double quotes, with backslash escapes for quotes, backslashes and
// control characters.
std::string quoted(std::string_view text);

}  // namespace tavorin::core::yaml
