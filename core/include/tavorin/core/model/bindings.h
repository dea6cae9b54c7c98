// Data bindings, visibility conditions, the `equals` value they share with mark
// conditions (marks.h), and links: the small records through which template items refer
// to the params document. They only record what is written; validation and layout
// decide what a binding, a scope, a condition or a link does.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tavorin/diagnostics/json.h"

namespace tavorin::core::model {

enum class BindingScope : std::uint8_t { Element, Document };

// The value an `equals` compares with: a boolean, a number (unsigned, signed or float, as
// the YAML reader typed it) or a text, held as a params value.
using EqualsValue = json::Value;

struct Binding {
  std::string key;  // a dotted path into the params document
  std::optional<std::string> format;
  std::optional<std::string> placeholder;
  std::optional<BindingScope> scope;
  friend bool operator==(const Binding&, const Binding&) = default;
};

// An item's `bindings`: declared name to binding, sorted by name.
using Bindings = std::map<std::string, Binding, std::less<>>;

struct VisibleBinding {
  std::string key;
  std::optional<EqualsValue> equals;
  std::optional<BindingScope> scope;
  std::optional<bool> collapse;
  friend bool operator==(const VisibleBinding&, const VisibleBinding&) = default;
};

struct Link {
  std::string url;
  friend bool operator==(const Link&, const Link&) = default;
};

}  // namespace tavorin::core::model
