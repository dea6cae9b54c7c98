// Params lookups and placeholder splitting as layout uses them.
//
// Stand-ins until the params and interpolation modules of the core exist: the same
// rules, kept here so that layout does not wait for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/diagnostics/json.h"

namespace tavorin::layout::engine::data {

// The value at a dotted path, through objects only: pieces split at every "." (empty
// pieces kept), each matched byte for byte; arrays are never entered.
const json::Value* resolve_path(const json::Value& root, std::string_view path);

// One piece of an interpolated string: literal text, or a key with an optional format.
struct Segment {
  bool is_key = false;
  std::string text;  // the literal, or the key
  std::optional<std::string> format;
};

// "{key}" and "{key:format}" are placeholders, "{{" a literal "{"; any other brace
// stays text.
std::vector<Segment> parse_segments(std::string_view text);

}  // namespace tavorin::layout::engine::data
