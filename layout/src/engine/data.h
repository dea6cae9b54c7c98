// Placeholder splitting as layout uses it, and the params lookup beside it.
//
// `parse_segments` is a stand-in until the interpolation module of the core exists: the
// same rules, kept here so that layout does not wait for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavorin/core/params/path.h"
#include "tavorin/diagnostics/json.h"

namespace tavorin::layout::engine::data {

using core::params::resolve_path;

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
