/*
 * Builds CoreError values from reader failures and turns each into display text or a Diagnostic.
 * Reader messages go through echo when the error is built, as do paths, apart from purely
 * structural ones given to too_deep, so both renderings insert the stored fields as they are. Each
 * rendering visits the error kind with one overload per alternative, so a new kind needs an
 * overload in both.
 */
#include "tavorin/core/parse/error.h"

#include <fmt/format.h>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::core::parse {

using diagnostics::Diagnostic;
using diagnostics::DiagnosticCode;
using diagnostics::Echo;

namespace {
std::string echo(std::string_view s) { return Echo(s).str(); }
}  // namespace

CoreError CoreError::yaml(std::string_view reader_text) { return {Yaml{echo(reader_text)}}; }
CoreError CoreError::json(std::string_view reader_text) { return {Json{echo(reader_text)}}; }
CoreError CoreError::non_finite(std::string_view what) { return {NonFinite{std::string(what)}}; }
CoreError CoreError::too_large(std::string_view what, std::uint64_t size, std::uint64_t cap) {
  return {TooLarge{std::string(what), size, cap}};
}

CoreError CoreError::from_yaml(const yaml::Error& e, std::string_view what) {
  // A limit fault keeps its path, line and column as separate fields; any other YAML error is
  // reduced to its text.
  if (e.kind == yaml::Error::Kind::Limit) {
    Located l;
    l.path = echo(e.path.empty() ? std::string_view(".") : std::string_view(e.path));
    // The path travels on its own, so the message stays within the clip.
    l.detail = echo(e.message + e.position);
    l.what = std::string(what);
    l.line = e.mark.line;
    l.column = e.mark.column;
    return {std::move(l)};
  }
  return yaml(e.text);
}

// The detail is the full display text, which may already name a position. An item fault, when
// given, supplies the path and perhaps a key, and line and column are then not filled in from the
// mark. Without one, the path comes from the error's tracker, with "." for an empty one.
CoreError CoreError::located(std::string_view what, const ReadError& err, const std::optional<ItemFault>& fault) {
  Located l;
  l.what = std::string(what);
  l.detail = echo(err.display());
  if (fault) {
    l.path = echo(fault->path);
    if (fault->key) l.key = echo(*fault->key);
  } else {
    l.path = echo(err.tracker.empty() ? std::string_view(".") : std::string_view(err.tracker));
    // The mark is used only if the error was placed, so an unplaced one carries no line or column
    // fields.
    if (err.placed && err.mark.known()) {
      l.line = err.mark.line;
      l.column = err.mark.column;
    }
  }
  return {std::move(l)};
}

CoreError CoreError::located_at(std::string_view what, std::string_view path, std::string_view detail) {
  Located l;
  l.what = std::string(what);
  l.path = echo(path);
  l.detail = echo(detail);
  return {std::move(l)};
}

namespace {

// Only structural names and indexes: sections.body.items[2].cell.items[0]
bool clean_path(std::string_view path) {
  static constexpr std::string_view kNames[] = {"sections", "header", "body", "footer",
                                                "items",    "columns", "cell", "item"};
  if (path.empty()) return false;
  std::size_t start = 0;
  // The bound includes path.size() so that a trailing dot is still examined: "items." leaves an
  // empty last segment, which matches no name and is refused.
  while (start <= path.size()) {
    std::size_t dot = path.find('.', start);
    std::string_view seg = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    std::size_t bracket = seg.find('[');
    std::string_view name = seg.substr(0, bracket);
    bool known = false;
    for (auto n : kNames) known = known || n == name;
    if (!known) return false;
    if (bracket != std::string_view::npos) {
      std::string_view idx = seg.substr(bracket + 1);
      // At least one digit and the bracket must remain: "items[]" leaves "]" and fails, "items[2]"
      // leaves "2]" and passes. In "items[1][2]" the inner brackets fail the digit test below.
      if (idx.size() < 2 || idx.back() != ']') return false;
      idx.remove_suffix(1);
      for (char c : idx)
        if (c < '0' || c > '9') return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

CoreError CoreError::too_deep(std::string path, std::uint64_t max) {
  // A path made only of known names and indexes is kept whole; any other may carry input text and
  // is echoed.
  if (!clean_path(path)) path = echo(path);
  return {TooDeep{std::move(path), max}};
}

std::string CoreError::display() const {
  struct V {
    std::string operator()(const Yaml& e) const { return "failed to parse YAML/JSON: " + e.message; }
    std::string operator()(const Json& e) const { return "failed to parse JSON: " + e.message; }
    std::string operator()(const NonFinite& e) const {
      return fmt::format("{} contains non-finite numbers (NaN/Infinity), which are not allowed", e.what);
    }
    std::string operator()(const TooLarge& e) const {
      return fmt::format("{} is {} bytes, over the {}-byte input cap", e.what, e.size, e.cap);
    }
    std::string operator()(const Located& e) const {
      return fmt::format("failed to parse {} at `{}`: {}", e.what, e.path, e.detail);
    }
    std::string operator()(const TooDeep& e) const {
      return fmt::format("template containers nest deeper than {} levels at `{}`", e.max, e.path);
    }
  };
  return std::visit(V{}, kind);
}

Diagnostic CoreError::to_diagnostic() const {
  struct V {
    Diagnostic operator()(const Yaml& e) const { return reader(e.message); }
    Diagnostic operator()(const Json& e) const { return reader(e.message); }
    Diagnostic operator()(const NonFinite& e) const {
      return Diagnostic::make(DiagnosticCode::NonFiniteNumber).arg("what", e.what);
    }
    Diagnostic operator()(const TooLarge& e) const {
      // An oversized input has no place inside it to point at, so the path argument is empty and
      // the sizes go into the detail.
      return Diagnostic::make(DiagnosticCode::ParseError)
          .arg("what", e.what)
          .arg("path", "")
          .arg("detail", fmt::format("{} bytes, over the {}-byte cap", e.size, e.cap));
    }
    Diagnostic operator()(const Located& e) const {
      Diagnostic d = Diagnostic::make(DiagnosticCode::ParseError);
      d.arg("what", e.what).arg("path", e.path).arg("detail", e.detail);
      if (e.key) d.arg("key", *e.key);
      // Zero stands for no position, so line and column are left out instead of being shown as 0.
      if (e.line != 0) d.arg("line", e.line);
      if (e.column != 0) d.arg("column", e.column);
      // The path is set both as an argument of the message and as the diagnostic's own path.
      d.with_path(e.path);
      return d;
    }
    Diagnostic operator()(const TooDeep& e) const {
      return Diagnostic::make(DiagnosticCode::ContainerDepthExceeded).arg("max", e.max).with_path(e.path);
    }
    // YAML and JSON reader errors give the same diagnostic here, under the label "input"; only
    // display words them differently.
    static Diagnostic reader(const std::string& message) {
      return Diagnostic::make(DiagnosticCode::ParseError).arg("what", "input").arg("path", "").arg("detail", message);
    }
  };
  return std::visit(V{}, kind);
}

}  // namespace tavorin::core::parse
