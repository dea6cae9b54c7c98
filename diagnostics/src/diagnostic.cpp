/*
 * Builds diagnostics from a table of codes and collects them into lists that can be merged,
 * deduplicated and written as JSON. A code's row gives its name, category, severity and message
 * template. Diagnostic::make starts the message as the bare template, and each arg() call stores
 * one value and renders the message again from all the values so far. Text values are sanitized on
 * the way in, so rendering works on stored values as they are.
 */
#include "tavorin/diagnostics/diagnostic.h"

#include <fmt/format.h>

#include <cmath>
#include <set>
#include <tuple>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::diagnostics {
namespace {

struct Row {
  std::string_view name;
  Category category;
  Severity severity;
  std::string_view tpl;
};

// Each entry of codes.inc expands to one row. row() indexes by the code's numeric value, so the
// entries must stand in enumerator order, counted from zero. The assertion below proves the count
// but not the order.
constexpr Row kRows[] = {
#define X(e, name, cat, sev, tpl) {name, Category::cat, Severity::sev, tpl},
#include "tavorin/diagnostics/codes.inc"
#undef X
};
static_assert(std::size(kRows) == kCodeCount);

const Row& row(DiagnosticCode code) { return kRows[static_cast<std::size_t>(code)]; }

}  // namespace

std::string_view as_str(DiagnosticCode code) { return row(code).name; }
Category category(DiagnosticCode code) { return row(code).category; }
Severity severity(DiagnosticCode code) { return row(code).severity; }
std::string_view template_text(DiagnosticCode code) { return row(code).tpl; }

std::string_view as_str(Severity s) {
  // Indexed by the enumerator's value: a change to the order of Severity must be made here too,
  // and likewise for Category below.
  static constexpr std::string_view words[] = {"error", "warning", "info"};
  return words[static_cast<std::size_t>(s)];
}

std::string_view as_str(Category c) {
  static constexpr std::string_view words[] = {"parse",  "data",  "style",  "layout",
                                               "font",   "asset", "format", "limit"};
  return words[static_cast<std::size_t>(c)];
}

std::string render_arg(const ArgValue& value) {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  double x = std::get<double>(value);
  // Whole numbers print without a fraction, 3.0 as "3". The bound keeps the cast within long long,
  // and it also turns away NaN and the infinities, for which the cast would be undefined.
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
    return fmt::format("{}", static_cast<long long>(x));
  }
  // Four decimals at most, then trailing zeros and a bare point go: 2.5 becomes "2.5000", then
  // "2.5". The stripping stops at the point, so the zeros of 1e15 before it survive.
  std::string s = fmt::format("{:.4f}", x);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Replaces each {name} that has a value and leaves the others standing: with a = 3, "{a} of {b}"
// gives "3 of {b}". Inserted text is not scanned again, so braces in a value stay literal. An
// opening brace without a closing one ends the replacing, and the rest is copied as it is.
std::string render_template(std::string_view tpl,
                            const std::map<std::string, ArgValue, std::less<>>& args) {
  std::string out;
  std::size_t i = 0;
  while (i < tpl.size()) {
    std::size_t open = tpl.find('{', i);
    if (open == std::string_view::npos) break;
    std::size_t close = tpl.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(tpl.substr(i, open - i));
    std::string_view name = tpl.substr(open + 1, close - open - 1);
    if (auto it = args.find(name); it != args.end()) {
      out += render_arg(it->second);
    } else {
      out.append(tpl.substr(open, close - open + 1));
    }
    i = close + 1;
  }
  out.append(tpl.substr(i));
  return out;
}

Diagnostic Diagnostic::make(DiagnosticCode code, std::source_location site) {
  Diagnostic d;
  d.severity = diagnostics::severity(code);
  d.code = code;
  d.category = diagnostics::category(code);
  d.message = std::string(template_text(code));
  d.origin = fmt::format("{}:{}", site.file_name(), site.line());
  return d;
}

void Diagnostic::store(std::string_view name, ArgValue value) {
  args.insert_or_assign(std::string(name), std::move(value));
  // Rendering starts from the template and not from the current message, whose filled placeholders
  // are gone; so a name stored twice shows its later value.
  message = render_template(template_text(code), args);
}

Diagnostic& Diagnostic::arg(std::string_view name, std::string_view text) & {
  store(name, sanitize(text, Echo::kDefault));
  return *this;
}

Diagnostic& Diagnostic::arg(std::string_view name, bool value) & {
  store(name, value);
  return *this;
}

Diagnostic& Diagnostic::arg(std::string_view name, double value) & {
  // NaN and the infinities are stored as 0, since JSON has no number for them.
  store(name, std::isfinite(value) ? value : 0.0);
  return *this;
}

Diagnostic& Diagnostic::with_path(std::string p) & {
  path = std::move(p);
  return *this;
}

// Empty args, an empty origin and an unset path are left out rather than written as empty or null.
json::Value Diagnostic::to_json() const {
  json::Object o;
  if (!args.empty()) {
    json::Object a;
    for (const auto& entry : args) {
      std::visit([&](const auto& v) { a.emplace(entry.first, json::Value(v)); }, entry.second);
    }
    o.emplace("args", std::move(a));
  }
  o.emplace("category", std::string(as_str(category)));
  o.emplace("code", std::string(as_str(code)));
  o.emplace("message", message);
  if (!origin.empty()) o.emplace("origin", origin);
  if (path) o.emplace("path", *path);
  o.emplace("severity", std::string(as_str(severity)));
  return o;
}

void Diagnostics::extend(Diagnostics other) {
  items_.insert(items_.end(), std::make_move_iterator(other.items_.begin()),
                std::make_move_iterator(other.items_.end()));
}

bool Diagnostics::has_errors() const {
  for (const auto& d : items_) {
    if (d.severity == Severity::Error) return true;
  }
  return false;
}

// Keeps the first of the entries that agree in code, path and message, in their order. Origin is
// not compared, so the same finding raised at two places in the source becomes one.
void Diagnostics::dedup() {
  std::set<std::tuple<DiagnosticCode, std::optional<std::string>, std::string>> seen;
  std::vector<Diagnostic> kept;
  kept.reserve(items_.size());
  for (auto& d : items_) {
    // The key copies path and message before the entry is moved from.
    if (seen.emplace(d.code, d.path, d.message).second) kept.push_back(std::move(d));
  }
  items_ = std::move(kept);
}

// Fills in the path from index `from` on, so a caller that noted the size beforehand reaches just
// the entries added since. Paths already set are kept.
void Diagnostics::set_missing_paths(std::size_t from, std::string_view path) {
  for (std::size_t i = from; i < items_.size(); ++i) {
    if (!items_[i].path) items_[i].path = std::string(path);
  }
}

json::Value Diagnostics::to_json() const {
  json::Array a;
  a.reserve(items_.size());
  for (const auto& d : items_) a.push_back(d.to_json());
  json::Object o;
  o.emplace("items", std::move(a));
  return o;
}

}  // namespace tavorin::diagnostics
