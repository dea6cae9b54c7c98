// The direct reading of a template's YAML: the common subset read straight into the
// events the node arena is built from, without libyaml.
#pragma once

#include <cstddef>
#include <string_view>

#include "tavorin/core/yaml/document.h"

namespace tavorin::core::yaml::detail {

// A position as libyaml counts it: 0-based line and column, the column in characters.
struct At {
  std::size_t line = 0;
  std::size_t column = 0;
};

// What takes the events of one document; each call answers false when it refuses the
// event (a limit, a repeated key, an integer out of range), and the reading stops.
class Sink {
 public:
  virtual bool on_scalar(std::string_view text, Style style, At at) = 0;
  virtual bool on_start(bool map, bool flow, At at) = 0;
  virtual bool on_end() = 0;

 protected:
  ~Sink() = default;
};

// Feeds `sink` the events libyaml gives for `text`, in its order and at its positions,
// when `text` lies within the subset read here: block mappings and sequences indented
// with spaces, one-line flow collections, one-line plain, single- and double-quoted
// scalars, and comments. False when it does not, or when the sink refused an event: the
// caller then reads the whole text with libyaml, which gives its own answer.
bool read_direct(std::string_view text, Sink& sink);

}  // namespace tavorin::core::yaml::detail
