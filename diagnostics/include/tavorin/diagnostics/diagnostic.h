// Diagnostics: content problems that stages report and never abort on.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavorin/diagnostics/json.h"

namespace tavorin::diagnostics {

enum class Severity : std::uint8_t { Error, Warning, Info };
enum class Category : std::uint8_t { Parse, Data, Style, Layout, Font, Asset, Format, Limit };

enum class DiagnosticCode : std::uint8_t {
#define X(e, name, cat, sev, tpl) e,
#include "tavorin/diagnostics/codes.inc"
#undef X
};
inline constexpr std::size_t kCodeCount = 164;

std::string_view as_str(DiagnosticCode code);
Category category(DiagnosticCode code);
Severity severity(DiagnosticCode code);
std::string_view template_text(DiagnosticCode code);
std::string_view as_str(Severity s);
std::string_view as_str(Category c);

// The engine source line that raised a diagnostic. Taken as a defaulted argument, it
// names the caller's file and line. (std::source_location would do, but clang 14,
// which the fuzz build uses, has no support for it.)
struct Site {
  const char* file = "";
  unsigned line = 0;
  static constexpr Site current(const char* file = __builtin_FILE(),
                                unsigned line = __builtin_LINE()) {
    return Site{file, line};
  }
};

// A diagnostic argument: a text, a number (always finite) or a boolean.
using ArgValue = std::variant<std::string, double, bool>;
std::string render_arg(const ArgValue& value);
// Writes the arguments into a template: "{name}" with a known name is replaced,
// everything else is copied unchanged.
std::string render_template(std::string_view tpl, const std::map<std::string, ArgValue, std::less<>>& args);

struct Diagnostic {
  Severity severity{};
  DiagnosticCode code{};
  Category category{};
  std::string message;
  std::optional<std::string> path;
  std::map<std::string, ArgValue, std::less<>> args;
  std::string origin;

  // The bare template as message; origin is the raising line.
  static Diagnostic make(DiagnosticCode code, Site site = Site::current());

  // Adds or replaces an argument and renders the message again. Texts are cleaned
  // and kept to 200 characters; non-finite numbers are stored as 0; integers
  // (counts, indexes) become numbers.
  Diagnostic& arg(std::string_view name, std::string_view text) &;
  Diagnostic& arg(std::string_view name, const char* text) & { return arg(name, std::string_view(text)); }
  Diagnostic& arg(std::string_view name, const std::string& text) & { return arg(name, std::string_view(text)); }
  Diagnostic& arg(std::string_view name, bool value) &;
  Diagnostic& arg(std::string_view name, double value) &;
  template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool>)
  Diagnostic& arg(std::string_view name, T value) & {
    return arg(name, static_cast<double>(value));
  }
  Diagnostic& with_path(std::string path) &;

  template <typename T>
  Diagnostic&& arg(std::string_view name, T&& value) && {
    arg(name, std::forward<T>(value));
    return std::move(*this);
  }
  Diagnostic&& with_path(std::string path) && {
    with_path(std::move(path));
    return std::move(*this);
  }

  json::Value to_json() const;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;

 private:
  void store(std::string_view name, ArgValue value);
};

class Diagnostics {
 public:
  void push(Diagnostic d) { items_.push_back(std::move(d)); }
  void extend(Diagnostics other);
  bool has_errors() const;
  // Removes every item whose (code, path, message) equals an earlier one's.
  void dedup();
  // Gives `path` to every item from `from` on that has none.
  void set_missing_paths(std::size_t from, std::string_view path);

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<Diagnostic>& items() const { return items_; }
  std::vector<Diagnostic>& items() { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // {"items":[...]}
  json::Value to_json() const;

 private:
  std::vector<Diagnostic> items_;
};

}  // namespace tavorin::diagnostics
