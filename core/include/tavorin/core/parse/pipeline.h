// The checked parse pipeline: a document text becomes a typed record or one CoreError.
//
// Before any record is read the pipeline refuses input over the size cap, YAML the
// reader refuses (syntax, repeated keys, unknown anchors, the nesting and alias
// limits), and non-finite numbers; the template form also refuses mapping keys that
// are not text and `items` lists nested deeper than 32 levels. When typed reading
// fails, the template form re-reads item lists from the value tree to name the failing
// item and, where it can, the key at fault.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/parse/error.h"
#include "tavorin/core/parse/read.h"
#include "tavorin/core/yaml/document.h"
#include "tavorin/expected.h"

namespace tavorin::core::parse {

// The nesting limit of `items` lists.
inline constexpr std::size_t kNestingLimit = 32;

// A path in the value tree while a walk goes down it.
using Trail = yaml::KeyPath;

namespace yaml_guard {
// True when a NaN or infinite float stands anywhere (keys included), looking through tags.
bool has_non_finite(const yaml::Document& doc, NodeId id);
}  // namespace yaml_guard

namespace keys {
// The first mapping key that is not text, as a located error at the holding mapping.
std::optional<CoreError> walk(const yaml::Document& doc, NodeId id, Trail& trail);
}  // namespace keys

namespace nesting {
// The first `items` list held at depth `depth` > 32, as a nested-too-deep error at the
// innermost list element that holds it (`path_len` segments of the trail).
std::optional<CoreError> walk(const yaml::Document& doc, NodeId id, Trail& trail, std::size_t path_len,
                              std::size_t depth);
}  // namespace nesting

namespace locate {
// Reads one item list element on its own from the value tree: its error text, or none
// when it reads.
using ItemReader = std::function<std::optional<std::string>(const yaml::Document&, NodeId)>;
// The innermost failing item on the first failing branch, with the unknown key at fault
// when one can be pinned; none when no item fails on its own or the item's failure is
// not the typed reading's. May add nodes to `doc` (copies of the item being pinned).
std::optional<ItemFault> item_fault(yaml::Document& doc, std::string_view error_text, const ItemReader& read);
}  // namespace locate

// Steps shared by every checked parse: the size cap, the value tree and the
// non-finite guard.
std::expected<yaml::Document, CoreError> read_guarded(std::string_view text, std::string_view what,
                                                      yaml::ParseOptions options = {});

// A caller's check of the value tree (the definitions schema depth).
using Check = std::function<std::optional<CoreError>(const yaml::Document&)>;

// The generic checked parse: the shared guards, `check`, then T by streamed reading;
// a failure is located at the tracker's path and the reader's position.
template <class T>
std::expected<T, CoreError> parse_checked(std::string_view text, std::string_view what, const Check& check,
                                          yaml::ParseOptions options = {}) {
  auto doc = read_guarded(text, what, options);
  if (!doc) return std::unexpected(std::move(doc.error()));
  if (check) {
    if (auto e = check(*doc)) return std::unexpected(std::move(*e));
  }
  auto r = read_document<T>(*doc);
  if (!r) return std::unexpected(CoreError::located(what, r.error(), std::nullopt));
  return std::move(*r);
}

}  // namespace tavorin::core::parse
