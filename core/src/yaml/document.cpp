/*
 * Reads YAML text into a flat arena of nodes, child ids, characters and tags, and compares, joins
 * and derives documents held in such arenas. parse() first lets a Recorder take events from
 * read_direct; if that reading or one of its events is refused, the same recorder is reset and
 * reads the whole text again through libyaml, whose run is the one that yields errors. Both ways
 * meet in scalar(), start(), attach() and end_collection(), so typing, limits and duplicate checks
 * are shared. Open collections wait on frames_ and their finished children on scratch_ until the
 * end event moves them to kids_. Nodes refer to each other by index, and an alias puts one node
 * under a further parent, so a document is a graph without cycles rather than a strict tree.
 */
#include "tavorin/core/yaml/document.h"

#include <fmt/format.h>
#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

#include "direct.h"
#include "tavorin/core/yaml/path.h"
#include "tavorin/diagnostics/reading.h"
#include "tavorin/out_of_memory.h"

namespace tavorin::core::yaml {
namespace {

constexpr std::string_view kCorePrefix = "tag:yaml.org,2002:";

std::string position(Mark m) {
  if (!m.known() || (m.line == 1 && m.column == 1)) return {};
  return fmt::format(" at line {} column {}", m.line, m.column);
}

Mark mark_of(const yaml_mark_t& m) { return {m.line + 1ull, m.column + 1ull}; }
Mark mark_of(const detail::At& m) { return {m.line + 1ull, m.column + 1ull}; }
detail::At at_of(const yaml_mark_t& m) { return {m.line, m.column}; }

bool all_of(std::string_view s, bool (*pred)(char)) {
  // An empty run counts as no digits. classify_plain strips the sign before asking, so without
  // this a lone `-` would be taken for an integer.
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
bool is_dec(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_oct(char c) { return c >= '0' && c <= '7'; }
bool is_bin(char c) { return c == '0' || c == '1'; }

// Digits in `base`, already checked; false on overflow.
bool digits_value(std::string_view s, int base, std::uint64_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// [+-]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][+-]?[0-9]+)?; `needs_mark` asks for a point or
// an exponent, which tells a float from an integer.
bool decimal_shape(std::string_view s, bool needs_mark) {
  // One pass from left to right, with `i` at the first character not yet accepted; the shape holds
  // only if `i` reaches the end. `1.`, `.5` and `1e5` pass, while `.` fails for want of a digit on
  // either side and `1e` for want of exponent digits.
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < n && is_dec(s[i])) ++i, ++int_digits;
  bool point = false, exponent = false;
  if (i < n && s[i] == '.') {
    point = true;
    ++i;
    while (i < n && is_dec(s[i])) ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < n && is_dec(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // With `needs_mark`, `12` is refused and `12.` or `12e0` accepted, which lets classify_plain
  // keep integers apart from floats.
  return i == n && (!needs_mark || point || exponent);
}

double to_double(std::string_view s) {
  // from_chars takes a leading minus but not a leading plus, so the plus goes first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  // from_chars leaves `v` unset out of range: overflow is infinite, underflow zero.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    bool neg = !s.empty() && s[0] == '-';
    auto e = s.find_first_of("eE");
    // The sign of the exponent tells the two cases apart: `1e400` becomes infinity and `-1e-400`
    // becomes negative zero.
    bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    v = tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
  }
  return v;
}

// Infinity may carry a sign but NaN may not: the NaN words are compared with the whole of `s`, so
// `-.nan` stays text. `out` is left untouched when the answer is false.
bool special_float(std::string_view s, double& out) {
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    out = neg ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

}  // namespace

// Works out the type of an unquoted scalar from its text alone and cannot fail: what matches no
// other type stays text. An integer too large for 64 bits is still reported as an integer, with
// `out_of_range` set, and the caller decides whether that is an error.
Scalar classify_plain(std::string_view s) {
  Scalar r;
  // A key with nothing after its colon arrives here as empty text and becomes null.
  if (s.empty()) {
    r.kind = Kind::Null;
    return r;
  }
  const char c = s[0];
  // The first character tells the words apart; only digits, signs and points start a
  // number, and anything else is text (keys such as `text` and `type`).
  // The word compared with its bytes in place, without a call.
  auto is = [&s](std::string_view word) {
    return s.size() == word.size() && std::memcmp(s.data(), word.data(), word.size()) == 0;
  };
  switch (c) {
    case '~':
    case 'n':
    case 'N':
      if (is("~") || is("null") || is("Null") || is("NULL")) r.kind = Kind::Null;
      return r;
    case 't':
    case 'T':
      if (is("true") || is("True") || is("TRUE")) {
        r.kind = Kind::Bool;
        r.v.b = true;
      }
      return r;
    case 'f':
    case 'F':
      if (is("false") || is("False") || is("FALSE")) {
        r.kind = Kind::Bool;
        r.v.b = false;
      }
      return r;
    default:
      if (!(is_dec(c) || c == '-' || c == '+' || c == '.')) return r;
  }
  // The prefix must come first, so `-0x10` does not enter this branch and ends up as text. A bare
  // `0x` has no digits after the prefix and is text too.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    std::string_view d = s.substr(2);
    int base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    bool ok = base == 16 ? all_of(d, is_hex) : base == 8 ? all_of(d, is_oct) : all_of(d, is_bin);
    if (ok) {
      r.kind = Kind::UInt;
      r.out_of_range = !digits_value(d, base, r.v.u);
      return r;
    }
    // A prefix followed by a wrong digit, such as `0b12`, is text; no other number form could
    // match it either.
    return r;
  }
  {
    std::string_view d = s;
    bool neg = false;
    if (d[0] == '+' || d[0] == '-') {
      neg = d[0] == '-';
      d.remove_prefix(1);
    }
    // A decimal integer has no leading zero: 0012 is text.
    if (all_of(d, is_dec)) {
      // The test covers integers only: `0012` stops here, but `012.5` is not all digits, goes on
      // to decimal_shape and is the float 12.5.
      if (d.size() > 1 && d[0] == '0') return r;
      std::uint64_t mag = 0;
      bool fits = digits_value(d, 10, mag);
      // `-0` is stored as unsigned zero, so it equals `0` as a key. A negative number whose digits
      // overflow even 64 unsigned bits leaves `mag` at 0 and lands here as well, marked out of
      // range.
      if (!neg || mag == 0) {
        r.kind = Kind::UInt;
        r.v.u = mag;
        r.out_of_range = !fits;
      } else {
        r.kind = Kind::Int;
        // The magnitude of the lowest signed value is 2^63, one more than the highest positive
        // value. It gets its own case below because negating it as a signed number would overflow:
        // -9223372036854775808 is accepted and -9223372036854775809 is out of range.
        constexpr std::uint64_t kMinMag = std::uint64_t{1} << 63;
        r.out_of_range = !fits || mag > kMinMag;
        r.v.i = mag == kMinMag ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
      }
      return r;
    }
  }
  if (decimal_shape(s, true)) {
    r.kind = Kind::Float;
    r.v.f = to_double(s);
    return r;
  }
  double special = 0;
  if (special_float(s, special)) {
    r.kind = Kind::Float;
    r.v.f = special;
  }
  return r;
}

// Looser than classify_plain: integers count, and so do leading zeros, so `0012` gives 12.
// Prefixed forms such as `0x10` are refused, and `out` is written only when the answer is true.
bool parse_decimal(std::string_view text, double& out) {
  if (!decimal_shape(text, false)) return special_float(text, out);
  out = to_double(text);
  return true;
}

// Puts text between double quotes for a message, escaping quotes, backslashes and control
// characters, so that a key holding a line break still prints on one line. Other bytes pass
// through unchanged.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Makes a new map lacking entry `i` and leaves the old one as it was; both share the same key and
// value nodes. `i` must name an existing entry. The last entry fills the gap, so order is not
// kept: dropping entry 1 of 0, 1, 2, 3 leaves 0, 3, 2.
NodeId Document::map_without(NodeId map, std::size_t i) {
  Node copy = nodes_[map];
  std::uint32_t count = copy.v.kids.count;
  std::uint32_t first = copy.v.kids.first;
  std::uint32_t new_first = static_cast<std::uint32_t>(kids_.size());
  // Each entry takes two slots, key then value. The ids are reached by index each time, because
  // appending may move kids_ to new memory.
  for (std::uint32_t k = 0; k < 2 * count; ++k) kids_.push_back(kids_[first + k]);
  if (i + 1 < count) {
    kids_[new_first + 2 * i] = kids_[new_first + 2 * (count - 1)];
    kids_[new_first + 2 * i + 1] = kids_[new_first + 2 * (count - 1) + 1];
  }
  kids_.resize(new_first + 2 * (count - 1));
  copy.v.kids = {new_first, count - 1};
  nodes_.push_back(copy);
  return static_cast<NodeId>(nodes_.size() - 1);
}

// Compares the layout as well as the meaning: two documents with equal content but nodes in
// another order, or at other positions, differ here. same() is the comparison by value.
bool Document::same_arena(const Document& other) const {
  if (root_ != other.root_ || nodes_.size() != other.nodes_.size() || kids_ != other.kids_ ||
      chars_ != other.chars_ || tags_ != other.tags_) {
    return false;
  }
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const Node& a = nodes_[i];
    const Node& b = other.nodes_[i];
    if (a.kind != b.kind || a.style != b.style || a.flags != b.flags || a.tag != b.tag || a.line != b.line ||
        a.column != b.column || a.text_off != b.text_off || a.text_len != b.text_len) {
      return false;
    }
    // The value by its kind: the bytes of a union beyond its member are not its value.
    bool value = true;
    switch (a.kind) {
      case Kind::Bool: value = a.v.b == b.v.b; break;
      case Kind::UInt: value = a.v.u == b.v.u; break;
      case Kind::Int: value = a.v.i == b.v.i; break;
      // Comparing bits tells 0 from -0 and lets a NaN match a NaN of the same bits, both of which
      // == would get the other way round.
      case Kind::Float: value = std::memcmp(&a.v.f, &b.v.f, sizeof a.v.f) == 0; break;
      case Kind::Seq:
      case Kind::Map: value = a.v.kids.first == b.v.kids.first && a.v.kids.count == b.v.kids.count; break;
      default: break;
    }
    if (!value) return false;
  }
  return true;
}

// Equality by value, ignoring position, style and source text: `16` and `0x10` are the same, while
// `1`, `1.0` and `"1"` differ by kind. Map entries must also come in the same order. A NaN matches
// only its own node, through the first test.
bool Document::same(NodeId a, NodeId b) const {
  if (a == b) return true;
  const Node& x = nodes_[a];
  const Node& y = nodes_[b];
  if (x.kind != y.kind || x.tag != y.tag) return false;
  switch (x.kind) {
    case Kind::Null: return true;
    case Kind::Bool: return x.v.b == y.v.b;
    case Kind::UInt: return x.v.u == y.v.u;
    case Kind::Int: return x.v.i == y.v.i;
    case Kind::Float: return x.v.f == y.v.f;
    case Kind::Str: return text(a) == text(b);
    case Kind::Seq:
      if (x.v.kids.count != y.v.kids.count) return false;
      for (std::uint32_t i = 0; i < x.v.kids.count; ++i)
        if (!same(elem(a, i), elem(b, i))) return false;
      return true;
    case Kind::Map:
      if (x.v.kids.count != y.v.kids.count) return false;
      for (std::uint32_t i = 0; i < x.v.kids.count; ++i)
        if (!same(key(a, i), key(b, i)) || !same(value(a, i), value(b, i))) return false;
      return true;
    case Kind::Tagged: return false;
  }
  return false;
}

// Appends all of another document's arena to this one and returns the new id of its root; this
// document's own root stays. Ids and offsets grow by the old size of the table they point into:
// with 10 nodes here, node 3 of the other becomes node 13.
std::optional<NodeId> Document::adopt(const Document& other) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Sums must stay within 32 bits, since nodes and kids store 32-bit indexes. The check comes
  // before the first change, so a refusal leaves this document intact.
  if (other.nodes_.size() > kMax - nodes_.size() || other.kids_.size() > kMax - kids_.size() ||
      other.chars_.size() > kMax - chars_.size() || other.tags_.size() > kMax - tags_.size()) {
    return std::nullopt;
  }
  const auto node_base = static_cast<std::uint32_t>(nodes_.size());
  const auto kid_base = static_cast<std::uint32_t>(kids_.size());
  const auto char_base = static_cast<std::uint32_t>(chars_.size());
  std::unordered_map<std::string, std::uint32_t> have;  // copies: the tag table may move as it grows
  for (std::uint32_t t = 1; t < tags_.size(); ++t) have.emplace(tags_[t], t);
  // Translates the other document's tag ids to ours. Slot 0 holds no named tag and maps to itself,
  // which is why both loops start at 1. Tags with equal text must share one id, as same() compares
  // ids and not text.
  std::vector<std::uint32_t> tag_of(other.tags_.size(), 0);
  for (std::uint32_t t = 1; t < other.tags_.size(); ++t) {
    auto it = have.find(other.tags_[t]);
    if (it != have.end()) {
      tag_of[t] = it->second;
    } else {
      tag_of[t] = static_cast<std::uint32_t>(tags_.size());
      tags_.push_back(other.tags_[t]);
      have.emplace(tags_.back(), tag_of[t]);
    }
  }
  nodes_.reserve(nodes_.size() + other.nodes_.size());
  for (Node n : other.nodes_) {
    n.tag = tag_of[n.tag];
    // The child range shares its storage with the scalar values, so it may be shifted for
    // collections only; doing the same to a number would change its value.
    if (n.kind == Kind::Seq || n.kind == Kind::Map) {
      n.v.kids.first += kid_base;
    } else {
      n.text_off += char_base;
    }
    nodes_.push_back(n);
  }
  kids_.reserve(kids_.size() + other.kids_.size());
  for (NodeId k : other.kids_) kids_.push_back(k + node_base);
  chars_ += other.chars_;
  return other.root_ + node_base;
}

// Builds a map from nodes already in this arena and gives it the position of node `at`. Repeated
// keys are not checked here. The mark for a tag somewhere inside is gathered from the keys and
// values, as end_collection() does for parsed maps.
NodeId Document::add_map(std::span<const std::pair<NodeId, NodeId>> entries, NodeId at) {
  Node n;
  n.kind = Kind::Map;
  n.style = Style::Collection;
  n.line = nodes_[at].line;
  n.column = nodes_[at].column;
  n.v.kids = {static_cast<std::uint32_t>(kids_.size()), static_cast<std::uint32_t>(entries.size())};
  for (auto [k, v] : entries) {
    kids_.push_back(k);
    kids_.push_back(v);
    n.flags |= (nodes_[k].flags | nodes_[v].flags) & Node::kTagInside;
  }
  nodes_.push_back(n);
  return static_cast<NodeId>(nodes_.size() - 1);
}

// Makes a new map of the first `n` entries, plus entry `also` when it lies beyond them. With five
// entries, n = 2 and also = 4 give entries 0, 1 and 4. An `also` within the head is not added
// twice, and one past the end is ignored.
NodeId Document::map_head(NodeId map, std::size_t n, std::size_t also) {
  Node copy = nodes_[map];
  std::uint32_t count = copy.v.kids.count;
  std::uint32_t first = copy.v.kids.first;
  std::uint32_t keep = static_cast<std::uint32_t>(std::min<std::size_t>(n, count));
  std::uint32_t new_first = static_cast<std::uint32_t>(kids_.size());
  for (std::uint32_t k = 0; k < 2 * keep; ++k) kids_.push_back(kids_[first + k]);
  std::uint32_t entries = keep;
  if (also >= keep && also < count) {
    kids_.push_back(kids_[first + 2 * also]);
    kids_.push_back(kids_[first + 2 * also + 1]);
    ++entries;
  }
  copy.v.kids = {new_first, entries};
  nodes_.push_back(copy);
  return static_cast<NodeId>(nodes_.size() - 1);
}

// Turns libyaml's events, or the direct reader's, into the node arena.
class Recorder final : public detail::Sink {
 public:
  Recorder(std::string_view text, ParseOptions options) : text_(text), options_(options) {}

  // The direct reader's events, each charged and checked as libyaml's are; any refusal
  // sends the whole text to libyaml.
  bool on_scalar(std::string_view text, Style style, detail::At at) override {
    if (!charge(at)) return false;
    auto r = scalar(text, style, {}, at);
    // A scalar counts as no collection, as its text length in bytes, and as height 1.
    return r && attach(*r, Extent{0, doc_.nodes_[*r].text_len, 1});
  }
  bool on_start(bool map, bool flow, detail::At at) override {
    return charge(at) && start(map, flow, nullptr, nullptr, at);
  }
  // The charge comes while the collection is still open, so a flow collection's end is charged for
  // that collection too.
  bool on_end() override { return charge({}) && end_collection(); }

  // The document the direct reader's events built.
  std::optional<Document> direct() {
    // An empty result says nothing about why: text outside the subset and a refused event look
    // alike. The error details are dropped, as the libyaml reading finds and words its own.
    if (!fits()) return std::nullopt;
    reserve();
    if (!detail::read_direct(text_, *this) || !frames_.empty()) return std::nullopt;
    // The document is moved out, so a recorder that has succeeded is spent.
    return std::move(doc_);
  }

  // Back to the state of a fresh recorder after the direct reading left the text to
  // libyaml, the arena's memory kept for the second reading rather than freed and
  // taken again.
  void restart() {
    doc_.nodes_.clear();
    doc_.kids_.clear();
    doc_.chars_.clear();
    // Slot 0 stays: set_tag() numbers a new tag by the table's size, so the first one after a
    // restart must again get id 1.
    doc_.tags_.resize(1);
    doc_.root_ = 0;
    frames_.clear();
    scratch_.clear();
    anchors_.clear();
    tag_ids_.clear();
    expanded_ = Extent{0, 0, 0};
    flow_depth_ = 0;
    flow_work_ = 0;
  }

  // Whether the text is small enough for the arena's 32-bit offsets.
  bool fits() const { return text_.size() <= std::numeric_limits<std::uint32_t>::max() / 4; }

  // Reserves the arena for a text of this size.
  void reserve() {
    // These are starting sizes and not limits: 800 bytes of text reserve 116 nodes, and a denser
    // document makes the vectors grow.
    doc_.chars_.reserve(text_.size());
    doc_.nodes_.reserve(text_.size() / 8 + 16);
    doc_.kids_.reserve(text_.size() / 8 + 16);
  }

  // Pulls events from libyaml until the stream ends or something fails. The two guards release the
  // parser and the current event on each way out, so whatever the arena or the anchor table keeps
  // from an event must be copied before the loop turns.
  std::expected<Document, Error> run() {
    if (!fits()) return fail_plain("document too large to read");
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) out_of_memory();
    std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> guard(&parser, yaml_parser_delete);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    reserve();

    int documents = 0;
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) return libyaml_error(parser);
      std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> event_guard(&event, yaml_event_delete);
      if (auto e = charge(at_of(event.start_mark)); !e) return std::unexpected(std::move(e.error()));
      switch (event.type) {
        case YAML_STREAM_START_EVENT:
        case YAML_NO_EVENT:
          break;
        case YAML_STREAM_END_EVENT:
          // A text of nothing but blanks and comments has no document in it. It is an error unless
          // the options ask for null, in which case one default node becomes the root.
          if (documents == 0) {
            if (!options_.empty_is_null) return fail_plain("EOF while parsing a value");
            doc_.root_ = push(Node{});
          }
          return std::move(doc_);
        case YAML_DOCUMENT_START_EVENT:
          // The second document is refused at its start event, before any of its content could
          // replace the root.
          if (++documents > 1) {
            return fail_at("deserializing from YAML containing more than one document is not supported",
                           mark_of(event.start_mark), false, Error::Kind::Syntax);
          }
          break;
        case YAML_DOCUMENT_END_EVENT:
          break;
        case YAML_SCALAR_EVENT: {
          const auto& s = event.data.scalar;
          Style style = Style::Plain;
          switch (s.style) {
            case YAML_SINGLE_QUOTED_SCALAR_STYLE: style = Style::SingleQuoted; break;
            case YAML_DOUBLE_QUOTED_SCALAR_STYLE: style = Style::DoubleQuoted; break;
            case YAML_LITERAL_SCALAR_STYLE: style = Style::Literal; break;
            case YAML_FOLDED_SCALAR_STYLE: style = Style::Folded; break;
            default: break;
          }
          // The length is passed along because a double-quoted scalar may contain a zero byte. A
          // missing tag becomes an empty view, which scalar() tells apart from the explicit tag
          // `!`.
          auto r = scalar(std::string_view(reinterpret_cast<const char*>(s.value), s.length), style,
                          s.tag ? std::string_view(reinterpret_cast<const char*>(s.tag)) : std::string_view(),
                          at_of(event.start_mark));
          if (!r) return std::unexpected(std::move(r.error()));
          Extent ext{0, doc_.nodes_[*r].text_len, 1};
          if (auto e = add_child(*r, ext, s.anchor); !e) return std::unexpected(std::move(e.error()));
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          bool map = event.type == YAML_MAPPING_START_EVENT;
          const char* tag = reinterpret_cast<const char*>(map ? event.data.mapping_start.tag
                                                              : event.data.sequence_start.tag);
          const unsigned char* anchor = map ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
          bool flow = map ? event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE
                          : event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
          if (auto e = start(map, flow, tag, anchor, at_of(event.start_mark)); !e) {
            return std::unexpected(std::move(e.error()));
          }
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          if (auto e = end_collection(); !e) return std::unexpected(std::move(e.error()));
          break;
        }
        case YAML_ALIAS_EVENT: {
          std::string name(reinterpret_cast<const char*>(event.data.alias.anchor));
          auto it = anchors_.find(name);
          // A collection's anchor is recorded when it ends, so an alias inside its own collection
          // finds no such name, or an older anchor of that name. This is what keeps cycles out of
          // the arena, which same() and compare() need in order to finish.
          if (it == anchors_.end()) {
            return fail_at(fmt::format("unknown anchor `{}`", name), mark_of(event.start_mark), true,
                           Error::Kind::Syntax);
          }
          const Anchor a = it->second;
          // An alias brings its whole height with it. A sequence of scalars has height 2, so an
          // alias to it under three open collections counts as depth 5.
          if (frames_.size() + a.ext.height > kMaxDepth) {
            return fail_at(fmt::format("collections nest deeper than the limit of {} levels", kMaxDepth),
                           mark_of(event.start_mark), true, Error::Kind::Limit);
          }
          // The alias shares the anchored node; what it adds is counted as if copied.
          expanded_.nodes += a.ext.nodes;
          expanded_.bytes += a.ext.bytes;
          // Counts multiply along chains of aliases: if `a` is [x, x], `b` is [*a, *a] and `c` is
          // [*b, *b], their counts are 1, 3 and 7, and the four aliases add 1 + 1 + 3 + 3 = 8.
          // Aliases of plain scalars add no nodes, so the byte limit below is the one that holds
          // them back.
          if (expanded_.nodes > kMaxAliasNodes) {
            return fail_at(fmt::format("aliases expand to more than the limit of {} nodes", kMaxAliasNodes),
                           mark_of(event.start_mark), true, Error::Kind::Limit);
          }
          if (expanded_.bytes > kMaxAliasBytes) {
            return fail_at(fmt::format("aliases expand to more than the limit of {} bytes of text", kMaxAliasBytes),
                           mark_of(event.start_mark), true, Error::Kind::Limit);
          }
          if (auto e = attach(a.id, a.ext); !e) return std::unexpected(std::move(e.error()));
          break;
        }
      }
    }
  }

 private:
  // What a node stands for once its aliases are expanded: the collections and the
  // bytes of scalar text in it, and its height.
  struct Extent {
    std::uint64_t nodes = 0;
    std::uint64_t bytes = 0;
    std::uint32_t height = 1;
  };
  // A collection still being read. `begin` is where its children start on scratch_, and `flags`
  // gathers what they pass up; its extent starts at one collection, itself.
  struct Frame {
    NodeId id = 0;
    std::uint32_t begin = 0;
    Extent ext{1, 0, 1};
    std::uint8_t flags = 0;
    bool has_anchor = false;
    bool flow = false;
    std::string anchor;
  };
  struct Anchor {
    NodeId id;
    Extent ext;
  };

  // Every event is charged the flow collections open around it.
  std::expected<void, Error> charge(detail::At at) {
    // The total grows with the square of the nesting: [[[]]] costs 0 + 1 + 2 for its starts and 3
    // + 2 + 1 for its ends, 9 in all. Block collections add nothing to the depth.
    flow_work_ += flow_depth_;
    if (flow_work_ > kMaxFlowWork) {
      return fail_at(fmt::format("flow collections nested {} deep hold more values than can be read in bounded "
                                 "time; write deep structures in block style",
                                 flow_depth_),
                     mark_of(at), true, Error::Kind::Limit);
    }
    return {};
  }

  // Opens a collection. Its node is pushed at once, ahead of its children, but its child range is
  // filled in only by end_collection(). The frame keeps the node's id and not a pointer, since
  // nodes_ may move as it grows.
  std::expected<void, Error> start(bool map, bool flow, const char* tag, const unsigned char* anchor, detail::At at) {
    if (frames_.size() + 1 > kMaxDepth) {
      return fail_at(fmt::format("collections nest deeper than the limit of {} levels", kMaxDepth), mark_of(at), true,
                     Error::Kind::Limit);
    }
    Node n;
    n.kind = map ? Kind::Map : Kind::Seq;
    n.style = Style::Collection;
    set_pos(n, at);
    if (tag) {
      std::string_view t(tag);
      // A core tag that only repeats the collection's own kind is dropped, so `!!map {}` and `{}`
      // compare as equal.
      if (t != (map ? "tag:yaml.org,2002:map" : "tag:yaml.org,2002:seq")) set_tag(n, t);
    }
    NodeId id = push(n);
    Frame f;
    f.id = id;
    f.begin = static_cast<std::uint32_t>(scratch_.size());
    f.anchor = anchor ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
    f.has_anchor = anchor != nullptr;
    f.flow = flow;
    flow_depth_ += f.flow;
    frames_.push_back(std::move(f));
    return {};
  }

  // Positions beyond 32 bits stop at the largest value instead of wrapping round to a small,
  // misleading one.
  static void set_pos(Node& n, const detail::At& m) {
    n.line = static_cast<std::uint32_t>(std::min<std::size_t>(m.line, std::numeric_limits<std::uint32_t>::max()));
    n.column = static_cast<std::uint32_t>(std::min<std::size_t>(m.column, std::numeric_limits<std::uint32_t>::max()));
  }

  // Gives equal tags one id, so comparing tags is comparing numbers. The node is marked as tagged
  // itself and as having a tag inside; attach() passes only the second mark on to its parents.
  void set_tag(Node& n, std::string_view tag) {
    auto [it, fresh] = tag_ids_.try_emplace(std::string(tag), static_cast<std::uint32_t>(doc_.tags_.size()));
    if (fresh) doc_.tags_.emplace_back(tag);
    n.tag = it->second;
    n.flags |= Node::kTagged | Node::kTagInside;
  }

  NodeId push(const Node& n) {
    doc_.nodes_.push_back(n);
    return static_cast<NodeId>(doc_.nodes_.size() - 1);
  }

  // Stores the scalar's text and works out its type from tag, style and content. The text is kept
  // for numbers as well, so `0x10` has the value 16 and still its spelling. On failure the text
  // has already been appended, which does no harm because the document is then given up.
  std::expected<NodeId, Error> scalar(std::string_view text, Style style, std::string_view tag, detail::At at) {
    Node n;
    set_pos(n, at);
    n.style = style;
    n.text_off = static_cast<std::uint32_t>(doc_.chars_.size());
    n.text_len = static_cast<std::uint32_t>(text.size());
    doc_.chars_.append(text);

    Scalar typed;
    if (tag.empty() && n.style == Style::Plain) {
      typed = classify_plain(text);
    } else if (tag.empty() || tag == "!") {
      // The non-specific tag makes the scalar a text, and it is still a local tag: a
      // keyword written `! bold` names the word "!", and buffered content refuses it.
      typed.kind = Kind::Str;
      if (!tag.empty()) set_tag(n, tag);
    } else if (tag.substr(0, kCorePrefix.size()) == kCorePrefix) {
      std::string_view name = tag.substr(kCorePrefix.size());
      n.flags |= Node::kCoreTyped;
      if (name == "str") {
        typed.kind = Kind::Str;
      } else {
        // The style is not looked at here: `!!int "5"` is the integer 5 although it is quoted,
        // while `!!int abc` is an error.
        typed = classify_plain(text);
        bool ok = (name == "null" && typed.kind == Kind::Null) || (name == "bool" && typed.kind == Kind::Bool) ||
                  (name == "int" && (typed.kind == Kind::UInt || typed.kind == Kind::Int)) ||
                  (name == "float" && (typed.kind == Kind::Float || typed.kind == Kind::UInt || typed.kind == Kind::Int));
        // An integer is a valid `!!float`, so `!!float 1` is stored as the float 1 and not as an
        // integer.
        if (name == "float" && ok && typed.kind != Kind::Float) {
          double f = typed.kind == Kind::UInt ? static_cast<double>(typed.v.u) : static_cast<double>(typed.v.i);
          if (typed.out_of_range) f = to_double(text);
          typed.kind = Kind::Float;
          typed.out_of_range = false;
          typed.v.f = f;
        }
        if (name != "null" && name != "bool" && name != "int" && name != "float") {
          // Another core tag (binary, timestamp, ...): kept, the text typed as usual.
          n.flags &= static_cast<std::uint8_t>(~Node::kCoreTyped);
          typed = n.style == Style::Plain ? classify_plain(text) : Scalar{};
          set_tag(n, tag);
        } else if (!ok) {
          return fail_at(fmt::format("invalid value {} for tag !!{}", quoted(text), name), mark_of(at),
                         true, Error::Kind::Syntax);
        }
      }
    } else {
      typed = n.style == Style::Plain ? classify_plain(text) : Scalar{};
      set_tag(n, tag);
    }
    // Checked after the tags have had their say: a plain 99999999999999999999 fails here, but with
    // `!!str` or in quotes it is text and passes.
    if (typed.out_of_range) {
      return fail_at(fmt::format("integer {} is outside the 64-bit range", text), mark_of(at), true,
                     Error::Kind::Syntax);
    }
    n.kind = typed.kind;
    n.v = typed.v;
    return push(n);
  }

  std::expected<void, Error> add_child(NodeId id, Extent ext, const unsigned char* anchor) {
    // A name anchored again replaces the earlier anchor; aliases already read keep the node they
    // were given.
    if (anchor) anchors_[std::string(reinterpret_cast<const char*>(anchor))] = Anchor{id, ext};
    return attach(id, ext);
  }

  // A finished node joins its parent (or becomes the root).
  std::expected<void, Error> attach(NodeId id, Extent ext) {
    if (frames_.empty()) {
      doc_.root_ = id;
      return {};
    }
    Frame& p = frames_.back();
    // Children wait here in reading order, and for a map keys and values simply alternate. The
    // height becomes one more than that of the tallest child.
    scratch_.push_back(id);
    p.ext.nodes += ext.nodes;
    p.ext.bytes += ext.bytes;
    p.ext.height = std::max(p.ext.height, ext.height + 1);
    p.flags |= doc_.nodes_[id].flags & Node::kTagInside;
    return {};
  }

  // Closes the innermost open collection, of which there must be one. Its children are moved from
  // scratch_ to kids_ as one unbroken run: for [a, [b, c], d] the inner pair goes first, so kids_
  // holds b, c, a, the inner sequence, d, and the outer range starts at 2 with count 3.
  std::expected<void, Error> end_collection() {
    Frame f = std::move(frames_.back());
    flow_depth_ -= f.flow;
    Node& n = doc_.nodes_[f.id];
    std::uint32_t count = static_cast<std::uint32_t>(scratch_.size() - f.begin);
    n.v.kids.first = static_cast<std::uint32_t>(doc_.kids_.size());
    // A map counts entries, not ids: six children are three entries.
    n.v.kids.count = n.kind == Kind::Map ? count / 2 : count;
    n.flags |= f.flags;
    doc_.kids_.insert(doc_.kids_.end(), scratch_.begin() + f.begin, scratch_.end());
    scratch_.resize(f.begin);
    if (n.kind == Kind::Map && !options_.keep_repeated_keys) {
      // This reads keys through kids_, so it must follow the insert above. The frame must still be
      // on the stack, because the error path is spelled from the frames around it.
      if (auto e = check_duplicates(f.id); !e) return e;
    }
    // The frame goes before attach(), which would otherwise make the collection a child of itself.
    frames_.pop_back();
    if (f.has_anchor) anchors_[f.anchor] = Anchor{f.id, f.ext};
    return attach(f.id, f.ext);
  }

  // --- duplicate keys

  // A total order of values under which the values `same` holds for are equal: kind,
  // tag, then content, collections element by element. A NaN equals only itself (the
  // same node, through an alias), so NaNs are told apart by node.
  int compare(NodeId a, NodeId b) const {
    if (a == b) return 0;
    const Node& x = doc_.nodes_[a];
    const Node& y = doc_.nodes_[b];
    auto order = [](auto p, auto q) { return p < q ? -1 : q < p ? 1 : 0; };
    if (x.kind != y.kind) return order(x.kind, y.kind);
    // Tag ids follow the order in which tags first appear. That order means nothing in itself, but
    // the sort only needs it to stay the same throughout.
    if (x.tag != y.tag) return order(x.tag, y.tag);
    switch (x.kind) {
      case Kind::Null: return 0;
      case Kind::Bool: return order(x.v.b, y.v.b);
      case Kind::UInt: return order(x.v.u, y.v.u);
      case Kind::Int: return order(x.v.i, y.v.i);
      case Kind::Float: {
        const bool nx = std::isnan(x.v.f), ny = std::isnan(y.v.f);
        // NaNs sort after every number. Using < on them directly would make a NaN seem equal to
        // each number, and the sort needs a consistent order.
        if (nx || ny) return nx && ny ? order(a, b) : order(nx, ny);
        return order(x.v.f, y.v.f);  // 0 and -0 are one key, as for `same`
      }
      case Kind::Str: return doc_.text(a).compare(doc_.text(b));
      case Kind::Seq:
      case Kind::Map: {
        const std::uint32_t n = std::min(x.v.kids.count, y.v.kids.count);
        for (std::uint32_t i = 0; i < n; ++i) {
          if (x.kind == Kind::Seq) {
            if (const int c = compare(doc_.elem(a, i), doc_.elem(b, i))) return c;
          } else {
            if (const int c = compare(doc_.key(a, i), doc_.key(b, i))) return c;
            if (const int c = compare(doc_.value(a, i), doc_.value(b, i))) return c;
          }
        }
        // When one collection is the beginning of the other, the shorter comes first.
        return order(x.v.kids.count, y.v.kids.count);
      }
      case Kind::Tagged: return order(a, b);
    }
    return order(a, b);
  }

  std::expected<void, Error> check_duplicates(NodeId map) {
    std::uint32_t count = doc_.nodes_[map].v.kids.count;
    if (count < 2) return {};
    // The first entry whose key an earlier entry holds.
    std::optional<std::uint32_t> dup;
    // Up to 16 entries, at most 120 pairs are compared without taking memory. Larger maps are
    // sorted, so that a map with thousands of keys does not cost millions of comparisons. Both
    // ways report the same entry.
    if (count <= 16) {
      for (std::uint32_t j = 1; j < count && !dup; ++j)
        for (std::uint32_t i = 0; i < j; ++i)
          if (doc_.same(doc_.key(map, i), doc_.key(map, j))) {
            dup = j;
            break;
          }
    } else {
      // Sorted by key, equal keys in entry order: each entry that follows an equal key
      // repeats an earlier one, and the first of those in entry order is the answer.
      std::vector<std::uint32_t> order(count);
      for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compare(doc_.key(map, a), doc_.key(map, b)) < 0;
      });
      for (std::uint32_t p = 1; p < count; ++p) {
        // Taking the lowest entry matters because sorted order is not entry order. With keys a, b,
        // c, b, a the sort meets the repeated a, entry 4, before the repeated b, entry 3, and 3 is
        // the answer.
        if (compare(doc_.key(map, order[p - 1]), doc_.key(map, order[p])) == 0 && (!dup || order[p] < *dup)) {
          dup = order[p];
        }
      }
    }
    if (!dup) return {};
    NodeId key = doc_.key(map, *dup);
    const Node& k = doc_.nodes_[key];
    std::string what;
    if (k.flags & Node::kTagged) {
      what = "in YAML map";
    } else {
      switch (k.kind) {
        case Kind::Null: what = "with null key"; break;
        case Kind::Bool: what = fmt::format("with key `{}`", k.v.b ? "true" : "false"); break;
        case Kind::UInt: what = fmt::format("with key {}", k.v.u); break;
        case Kind::Int: what = fmt::format("with key {}", k.v.i); break;
        case Kind::Float: what = fmt::format("with key {}", diagnostics::reading::float_text(k.v.f)); break;
        case Kind::Str: what = fmt::format("with key {}", quoted(doc_.text(key))); break;
        default: what = "in YAML map"; break;
      }
    }
    Mark m = doc_.mark(key);
    Error e;
    e.kind = Error::Kind::Syntax;
    // Leaving out the innermost frame gives the path of the map itself, not of one of its entries.
    e.path = spell(frames_.size() - 1);
    e.mark = m;
    e.message = "duplicate entry " + what;
    e.position = position(m);
    e.text = (e.path.empty() ? std::string() : e.path + ": ") + e.message + e.position;
    return std::unexpected(std::move(e));
  }

  // --- errors

  // The path of the current child position in each of the first `upto` frames.
  std::string spell(std::size_t upto) const {
    std::string out;
    for (std::size_t i = 0; i < upto; ++i) {
      const Frame& f = frames_[i];
      // Counts the finished children of frame `i`, which end where the next frame's begin. In a
      // sequence this is the index of the child being read; in a map an odd count means that a key
      // has been read and its value is under way. For `a: [x, {b: ` the parts are key a, index 1,
      // key b.
      std::size_t have = (i + 1 < frames_.size() ? frames_[i + 1].begin : scratch_.size()) - f.begin;
      const Node& n = doc_.nodes_[f.id];
      if (n.kind == Kind::Seq) {
        append_index(out, have);
      } else {
        if (have % 2 == 0) break;  // at a key: the path is the mapping's
        NodeId key = scratch_[f.begin + have - 1];
        const Node& k = doc_.nodes_[key];
        // A collection used as a key has no text to show, so a fixed name stands in for it.
        append_key(out, k.kind == Kind::Seq || k.kind == Kind::Map ? kUnknownKey : doc_.text(key));
      }
    }
    return out;
  }

  std::unexpected<Error> fail_at(std::string message, Mark m, bool with_path, Error::Kind kind) const {
    Error e;
    e.kind = kind;
    e.mark = m;
    // Every open frame counts here, so the path leads to the child being read when the failure
    // came.
    if (with_path) e.path = spell(frames_.size());
    e.position = position(m);
    e.text = (e.path.empty() ? std::string() : e.path + ": ") + message + e.position;
    e.message = std::move(message);
    return std::unexpected(std::move(e));
  }

  std::unexpected<Error> fail_plain(std::string message) const {
    Error e;
    e.text = message;
    e.message = std::move(message);
    return std::unexpected(std::move(e));
  }

  std::unexpected<Error> libyaml_error(const yaml_parser_t& p) const {
    Error e;
    std::string problem = p.problem ? p.problem : "unknown YAML error";
    switch (p.error) {
      case YAML_MEMORY_ERROR:
        out_of_memory();
      case YAML_READER_ERROR:
        // Reader errors concern raw bytes, before lines and columns are known, so they give a byte
        // offset. A problem value of -1 means that there is no offending value to print.
        if (p.problem_value != -1) {
          e.text = fmt::format("{} #{:X} at byte {}", problem, p.problem_value, p.problem_offset);
        } else {
          e.text = fmt::format("{} at byte {}", problem, p.problem_offset);
        }
        break;
      default: {
        e.mark = mark_of(p.problem_mark);
        e.text = problem + position(e.mark);
        if (p.context) {
          Mark cm = mark_of(p.context_mark);
          e.text += fmt::format(", {}", p.context);
          // The context, such as the construct being read, often starts where the problem is; its
          // position is added only when it differs.
          if (!(cm == e.mark)) e.text += position(cm);
        }
      }
    }
    return std::unexpected(std::move(e));
  }

  // A view and not a copy: the caller's text must stay alive while the recorder reads, though the
  // finished document holds its own characters.
  std::string_view text_;
  ParseOptions options_;
  Document doc_;
  std::vector<Frame> frames_;
  // One stack shared by all open collections, each owning the stretch from its frame's `begin` up
  // to the next frame's.
  std::vector<NodeId> scratch_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::unordered_map<std::string, std::uint32_t> tag_ids_;
  // Counts what aliases add, over the whole document; nodes written out in the text are not
  // included.
  Extent expanded_{0, 0, 0};
  std::uint64_t flow_depth_ = 0;
  std::uint64_t flow_work_ = 0;
};

namespace {
// Removes one leading mark. Positions in errors and nodes then count from the first character
// after it.
std::string_view without_byte_order_mark(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}
}  // namespace

// The direct reading alone, with no second attempt: an empty result may mean valid YAML outside
// the subset just as well as a broken text.
std::optional<Document> parse_direct(std::string_view text, ParseOptions options) {
  return Recorder(without_byte_order_mark(text), options).direct();
}

std::expected<Document, Error> parse_with_libyaml(std::string_view text, ParseOptions options) {
  return Recorder(without_byte_order_mark(text), options).run();
}

std::expected<Document, Error> parse(std::string_view text, ParseOptions options) {
  text = without_byte_order_mark(text);
  Recorder recorder(text, options);
  if (auto direct = recorder.direct()) return std::move(*direct);
  // Needed because the failed attempt may have left nodes, open frames and charges behind, which
  // would otherwise end up in the second reading.
  recorder.restart();
  return recorder.run();
}

}  // namespace tavorin::core::yaml
