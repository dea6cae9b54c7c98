/*
 * Turns the JSON text of a request into a pipeline::Request or an error message. The request may
 * be an object, its keys in any order, or an array, its values in key-list order; both forms hand
 * each value to one switch on the key's position, which picks the reader for its type and fills
 * the request being built. The methods share one cursor and that request, so the order of reads is
 * the order of the text, and the first fault ends the reading. The finished request is checked as
 * a whole before it is returned.
 */
#include "tavorin/capi/request_reader.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "tavorin/diagnostics/echo.h"
#include "tavorin/diagnostics/json_read.h"
#include "tavorin/diagnostics/reading.h"

namespace tavorin::capi {
namespace {

using json::ReadError;
using json::Reader;
using pipeline::Request;
namespace msg = diagnostics::reading;

constexpr std::string_view kRecord = "Request";
constexpr std::string_view kPath = "path string";

class RequestReader {
 public:
  explicit RequestReader(std::string_view text) : r_(text) {}

  // Call once: success moves the request out, and the cursor has been used up. After an error the
  // half-filled request stays behind and is not handed out.
  std::expected<Request, ReadError> read() {
    auto c = r_.peek();
    std::expected<void, ReadError> body;
    if (c == '{') {
      body = object_form();
    } else if (c == '[') {
      body = array_form();
    } else {
      // The scalar is read before it is refused, so a malformed one gives its own syntax error and
      // not a wrong type.
      auto v = r_.scalar();
      if (!v) return std::unexpected(std::move(v).error());
      return std::unexpected(invalid_type(*v, msg::want_record(kRecord)));
    }
    if (!body) return std::unexpected(std::move(body).error());
    // The record must be the whole text: anything the reader does not accept after it fails the
    // read, even with every field good.
    if (auto e = r_.end(); !e) return std::unexpected(std::move(e).error());
    return std::move(req_);
  }

 private:
  // For a value already read, hence error(); a container still unread is reported through
  // peek_error().
  ReadError invalid_type(const json::Value& got, std::string_view expected) const {
    return r_.error(msg::invalid_type(json::unexpected_text(got), expected));
  }

  // Containers are named without being read; scalars are read, then named.
  template <class T>
  std::expected<T, ReadError> wrong(std::string_view expected) {
    auto c = r_.peek();
    if (c == '[') return std::unexpected(r_.peek_error(msg::invalid_type(msg::kSequence, expected)));
    if (c == '{') return std::unexpected(r_.peek_error(msg::invalid_type(msg::kMap, expected)));
    auto v = r_.scalar();
    if (!v) return std::unexpected(std::move(v).error());
    return std::unexpected(invalid_type(*v, expected));
  }

  // With `nullable`, null gives an empty optional; without it, null goes to wrong() as a type
  // error. So a success with `nullable` false holds a string, and callers may dereference twice.
  std::expected<std::optional<std::string>, ReadError> text(std::string_view expected, bool nullable) {
    auto c = r_.peek();
    if (c == '"' || (nullable && c == 'n')) {
      auto v = r_.scalar();
      if (!v) return std::unexpected(std::move(v).error());
      if (auto* s = std::get_if<std::string>(&v->v)) return std::optional<std::string>(std::move(*s));
      if (v->is_null()) return std::optional<std::string>();
      return std::unexpected(invalid_type(*v, expected));
    }
    return wrong<std::optional<std::string>>(expected);
  }

  // An empty array gives an empty list, but null is a type error here, unlike for a nullable
  // string. One bad entry drops the whole list.
  std::expected<std::vector<std::string>, ReadError> texts(std::string_view entry) {
    if (r_.peek() != '[') return wrong<std::vector<std::string>>(msg::kWantSequence);
    if (auto b = r_.begin_array(); !b) return std::unexpected(std::move(b).error());
    std::vector<std::string> out;
    while (true) {
      auto more = r_.next_element();
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) return out;
      auto t = text(entry, false);
      if (!t) return std::unexpected(std::move(t).error());
      out.push_back(std::move(**t));
    }
  }

  std::expected<std::vector<std::filesystem::path>, ReadError> paths() {
    auto t = texts(kPath);
    if (!t) return std::unexpected(std::move(t).error());
    std::vector<std::filesystem::path> out;
    out.reserve(t->size());
    for (auto& s : *t) out.emplace_back(std::move(s));
    return out;
  }

  std::expected<std::optional<double>, ReadError> scale() {
    auto c = r_.peek();
    // Containers go to wrong() first, as scalar() is only for the other values.
    if (c == '[' || c == '{') return wrong<std::optional<double>>(msg::kWantF64);
    auto v = r_.scalar();
    if (!v) return std::unexpected(std::move(v).error());
    if (v->is_null()) return std::optional<double>();
    double d = 0;
    if (v->as_f64(d)) return std::optional<double>(d);
    return std::unexpected(invalid_type(*v, msg::kWantF64));
  }

  std::expected<std::optional<std::uint64_t>, ReadError> page_index() {
    auto c = r_.peek();
    if (c == '[' || c == '{') return wrong<std::optional<std::uint64_t>>(msg::kWantUsize);
    auto v = r_.scalar();
    if (!v) return std::unexpected(std::move(v).error());
    if (v->is_null()) return std::optional<std::uint64_t>();
    if (auto* u = std::get_if<std::uint64_t>(&v->v)) return std::optional<std::uint64_t>(*u);
    // A signed integer is of the right kind but not usable as an index, so it is an invalid value;
    // a string, say, is an invalid type.
    if (std::holds_alternative<std::int64_t>(v->v)) {
      return std::unexpected(r_.error(msg::invalid_value(json::unexpected_text(*v), msg::kWantUsize)));
    }
    return std::unexpected(invalid_type(*v, msg::kWantUsize));
  }

  template <class T, class U>
  static std::expected<void, ReadError> store(std::expected<T, ReadError> v, U& into) {
    if (!v) return std::unexpected(std::move(v).error());
    into = std::move(*v);
    return {};
  }

  // Reads the value of the key at `index` of the key list.
  std::expected<void, ReadError> field(std::size_t index) {
    // The case numbers are positions in Request::kKeys, so a key inserted or moved there means
    // renumbering here. The default takes 11 and anything above it: a key appended to the list
    // without a case of its own would be read as a page index.
    switch (index) {
      case 0: {
        auto t = text(msg::kWantString, false);
        if (!t) return std::unexpected(std::move(t).error());
        req_.template_text = std::move(**t);
        return {};
      }
      case 1: return store(text(msg::kWantString, true), req_.definitions);
      case 2: return store(text(msg::kWantString, true), req_.params);
      case 3: return store(text(msg::kWantString, true), req_.lang);
      case 4: return store(paths(), req_.font_dirs);
      case 5: return store(paths(), req_.locale_dirs);
      case 6: {
        auto t = text(kPath, true);
        if (!t) return std::unexpected(std::move(t).error());
        // Null leaves the field as it was constructed.
        if (*t) req_.assets_dir = std::filesystem::path(std::move(**t));
        return {};
      }
      case 7: return store(text(msg::kWantString, true), req_.asset_mode);
      case 8: return store(texts(msg::kWantString), req_.allow_dynamic_image);
      case 9: return store(texts(msg::kWantString), req_.deny_dynamic_image);
      case 10: return store(scale(), req_.scale);
      default: return store(page_index(), req_.page_index);
    }
  }

  std::expected<void, ReadError> object_form() {
    if (auto b = r_.begin_object(); !b) return b;
    std::array<bool, Request::kKeys.size()> seen{};
    while (true) {
      auto key = r_.next_key();
      if (!key) return std::unexpected(std::move(key).error());
      if (!*key) break;
      std::size_t index = 0;
      while (index < Request::kKeys.size() && Request::kKeys[index] != **key) ++index;
      if (index == Request::kKeys.size()) {
        // Unknown keys are refused, not skipped, before their value is read.
        return std::unexpected(r_.error(msg::unknown_field(diagnostics::Echo::inline_(**key), Request::kKeys)));
      }
      // Tested before the value is read, so a repeated key cannot overwrite the first one's value.
      if (seen[index]) return std::unexpected(r_.error(msg::duplicate_field(Request::kKeys[index])));
      seen[index] = true;
      if (auto f = field(index); !f) return f;
    }
    // Only the key at position 0 is required; others left out keep their initial values.
    if (!seen[0]) return std::unexpected(r_.error(msg::missing_field(Request::kKeys[0])));
    return {};
  }

  // A short array is accepted once it has its first value: ["t", null, "{}"] sets the template,
  // leaves the definitions empty, sets the params and stops. Null cannot stand in for the lists at
  // positions 4, 5, 8 and 9, which need [] instead.
  std::expected<void, ReadError> array_form() {
    if (auto b = r_.begin_array(); !b) return b;
    for (std::size_t index = 0; index < Request::kKeys.size(); ++index) {
      auto more = r_.next_element();
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) {
        if (index == 0) {
          return std::unexpected(r_.error(msg::invalid_length(0, msg::with_elements(kRecord, Request::kKeys.size()))));
        }
        return {};
      }
      if (auto f = field(index); !f) return f;
    }
    // The loop stops after the last key without having looked for the closing bracket, so one more
    // step is needed to find it or an extra element.
    auto more = r_.next_element();
    if (!more) return std::unexpected(std::move(more).error());
    if (*more) return std::unexpected(r_.peek_error("trailing characters"));
    return {};
  }

  Reader r_;
  Request req_;
};

}  // namespace

std::expected<pipeline::Request, std::string> read_request(std::string_view text) {
  // One pass reads the fields. A fault of the JSON itself, anywhere in the text and
  // within the nesting limit, comes before any fault of a field, so only a text whose
  // reading failed is read over once more for the syntax alone.
  auto request = RequestReader(text).read();
  if (!request) {
    // For {"x":1 the first pass stops at the unknown key x, but this one finds the missing brace,
    // and that is what gets reported.
    Reader syntax(text);
    auto v = syntax.skip_value();
    if (v) v = syntax.end();
    if (!v) return std::unexpected(v.error().display());
    return std::unexpected(request.error().display());
  }
  // Reached only when every field was read, so a fault found by check() never hides one of syntax
  // or type.
  if (auto c = request->check(); !c) return std::unexpected(std::move(c.error().message));
  return std::move(*request);
}

}  // namespace tavorin::capi
