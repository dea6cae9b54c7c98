// Typed record reading: one way to write the reader of every record, keyword and
// choice of the template (and of any other YAML document the engine reads). This is
// the guide of the whole reading toolkit; include this header to read.
//
// ---------------------------------------------------------------------------------
// Where things are
// ---------------------------------------------------------------------------------
//
// The model (model/, style/, geometry/) is plain types: what layout reads. How each of
// them is read lives here, beside the toolkit, and only the parse pipeline, the fault
// locator and tests include it:
//
//   parse/cursor.h   the routes, `Cursor`, `ReadError`, the tracker, reading children
//                    while tracking them (`with_value`, `with_elem`, `fail_key`,
//                    `placed`), `capture`, and the macro that instantiates a reader
//                    defined out of line for the three routes
//   parse/record.h   `Record` and `Keywords` tables, `req`/`opt`/`def`, `read_record`
//   parse/values.h   the built-in value readers (3. below) and `number_value`
//   parse/choice.h   untagged choices and tagged variants (5. and 6.)
//   parse/read.h     this guide, the whole toolkit, `read_document` and `read_tree`
//   parse/records/   the readers of the model, by area: geometry.h, style.h,
//                    bindings.h, items.h (the item enumeration and its fifteen kinds)
//                    and template.h (the root record, which includes the rest); the
//                    readers defined out of line are in src/parse/records/
//
// The messages are the family of diagnostics/reading.h (`parse::msg` names it, beside
// the messages of the YAML readers alone), so the YAML readers and the JSON request
// reader word every refusal alike.
//
// ---------------------------------------------------------------------------------
// Usage guide
// ---------------------------------------------------------------------------------
//
// A node reaches a reader along one of three routes, each a `Cursor`:
//   StreamIn   - streamed reading of the recorded document, with the key-path tracker
//                and positions. Plain scalars are read as written: any scalar is a text,
//                a plain 0012 is the float 12, a keyword may be a local tag (!center).
//   BufferedIn - buffered content: a subtree captured from the stream (`capture`, which
//                refuses local tags). Scalars are typed: only a YAML string is text, any
//                integer is a float, records also take the sequence form.
//   TreeIn     - the value tree, read by the fault locator; as buffered, but tags are
//                kept and a tagged node is described as "enum".
// Readers are templates over the cursor (`template <class In>`), so one reader serves
// all three routes; `In::route` tells them apart where the rules differ.
//
// 1. A record: a struct with default-constructible members and a `Record`
//    specialization naming its keys in declaration order:
//
//      struct Binding { std::string key; std::optional<std::string> format; ... };
//      template <> struct parse::Record<Binding> {
//        static constexpr std::string_view name = "Binding";   // "struct Binding"
//        static constexpr auto fields = std::tuple{
//            parse::req("key", &Binding::key),       // required: "missing field `key`"
//            parse::opt("format", &Binding::format), // std::optional: null is none
//            parse::def("items", &Band::items),      // absent keeps the member's initial value
//        };
//      };
//
//    The value of a field is read by `Reader<M>` for the member type M (for `opt`, the
//    type inside the optional). Give another reader as the first template argument:
//    `parse::req<parse::Usize>("span", &X::span)`, `parse::def<MyPadding>(...)`.
//    Map form, sequence form (buffered and tree routes), unknown/duplicate/missing keys,
//    the key-list wording and the "invalid length" messages all come with it. A record
//    that passes over keys it does not declare adds `static constexpr bool skip_unknown
//    = true;`. A record with rules across its keys specializes `Reader<T>`, calls
//    `read_record<T>(in)` and then refuses with `in.fail(...)`. Fields may name the
//    members of a base: every item kind starts with the keys of its `ItemCommon`
//    (`std::tuple_cat(detail::boxed_item_fields<T>(), std::tuple{...})`, records/items.h).
//
// 2. A keyword: an enum whose values are 0..N-1 in declaration order, and
//
//      template <> struct parse::Keywords<Repeat> {
//        static constexpr std::string_view words[] = {"every_page", "first_page", ...};
//      };
//
// 3. Built-in value readers: std::string ("a string"), bool ("a boolean"), double
//    ("f64"), std::uint8_t..std::uint64_t ("u8".."u64"), `Usize` ("usize"), signed
//    integers ("i8".."i64"), std::optional<T>, std::vector<T> ("a sequence"),
//    std::map<std::string, T> ("a map", sorted by name), std::unique_ptr<T>, `Content`
//    (the node kept as buffered content) and every `Record` and `Keywords` type.
//
// 4. A value of its own shape: specialize `Reader`:
//
//      template <> struct parse::Reader<Length> {
//        template <class In> static parse::Result<Length> read(const In& in) { ... }
//      };
//
//    Inspect the node with `in.kind()`, `in.text()`, `in.uint()`, `in.real()`, ...;
//    refuse it with `return std::unexpected(in.fail(parse::msg::invalid_type(
//    in.describe(), "a length")));`. For a collection, `in.size()`, `key_text(in, i)`
//    and `in.key(i)` inspect it; read children only through `with_value(in, i, f)` and
//    `with_elem(in, i, f)` (they keep the tracker path), refuse a key with
//    `fail_key(in, i, message)`, and hand the result of a whole collection through
//    `placed(in, result)` so that a failure inside buffered content gets the position
//    of the innermost collection read from the stream. A value written as a number or
//    a text asks `number_value(in)` first. A longer reader is declared in its records
//    header and defined in the matching source, which instantiates it for the three
//    routes with `TAVORIN_READER_ON_ROUTES(Length);`.
//
// 5. An untagged choice (a value of several shapes tried in order) uses
//    `read_untagged<T>(in, "LengthRepr", attempt)`: on the streamed route the node is
//    captured first; `attempt` gets the buffered or tree cursor and gives
//    std::optional<T> (use `try_read<X>(b)` for the shapes); when it gives nothing the
//    message is "data did not match any variant of untagged enum LengthRepr".
//
// 6. A tagged variant (the key `type` names the record) uses `open_tagged` with a
//    `VariantSpec`; see the item and body readers.
//
// 7. A whole document: `read_document<T>(doc)` reads the root by streamed reading;
//    `parse_checked<T>(text, what, check)` (pipeline.h) adds the guards and turns the
//    failure into a `CoreError`. `read_tree<T>(doc, id)` reads a value-tree node.
//
// Failures: every reader gives `Result<T>`; the first failure ends the read. The error
// keeps the message, the tracker path and, on the streamed route, the reader's path and
// position; `ReadError::display()` is the reader's error text users see.
#pragma once

#include "tavorin/core/parse/choice.h"
#include "tavorin/core/parse/cursor.h"
#include "tavorin/core/parse/record.h"
#include "tavorin/core/parse/values.h"
#include "tavorin/core/yaml/document.h"

namespace tavorin::core::parse {

// Reads the whole document as T by streamed reading.
template <class T>
Result<T> read_document(const yaml::Document& doc) {
  Tracker t;
  StreamIn in(doc, doc.root(), &t);
  auto r = Reader<T>::read(in);
  if (!r && !r.error().tracked) r.error().tracked = true;
  return r;
}

// Reads node `id` as T from the value tree, taking outcomes from `recall` when given.
template <class T>
Result<T> read_tree(const yaml::Document& doc, NodeId id, Recall* recall = nullptr) {
  return Reader<T>::read(TreeIn(doc, id).recalling(recall));
}

}  // namespace tavorin::core::parse
