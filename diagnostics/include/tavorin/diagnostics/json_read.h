// Strict JSON reading: a pull reader that knows where it stands in the text, and the
// value-tree reader built on it. Typed readers (the request document) drive the pull
// reader themselves so that their own messages carry the same positions.
//
// Every message has the reader's wording; `ReadError::display` appends
// " at line {} column {}". Lines count from 1; the column is the number of characters
// (not bytes) of that line up to and including the one the reader stopped at, so an
// empty text stops at line 1 column 0.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tavorin/diagnostics/json.h"
#include "tavorin/expected.h"

namespace tavorin::json {

struct Mark {
  std::size_t line = 1;
  std::size_t column = 0;
  friend bool operator==(const Mark&, const Mark&) = default;
};

struct ReadError {
  std::string message;
  Mark mark;
  std::string display() const;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

// Arrays and objects nest at most this deep; the next level is refused with
// "recursion limit exceeded", so no reader recurses without bound.
inline constexpr std::size_t kMaxDepth = 128;

// How a value that has the wrong kind is named in "invalid type: {}, expected {}":
// string "text" (cleaned and clipped), integer `5`, floating point `1.5`, boolean `true`,
// null, sequence, map.
std::string unexpected_text(const Value& value);

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The first byte of the next token after white space, or nullopt at the end.
  std::optional<char> peek();

  // A null, boolean, number or string. A '[' or '{' is not a scalar: the caller
  // peeks first and decides what a container means to it.
  std::expected<Value, ReadError> scalar();

  // Consume '[' or '{', entering one level of nesting.
  std::expected<void, ReadError> begin_array();
  std::expected<void, ReadError> begin_object();
  // Inside an array: true when another element follows (its value is next), false
  // when the closing ']' was consumed.
  std::expected<bool, ReadError> next_element();
  // Inside an object: the next key with its ':' consumed (its value is next), or
  // nullopt when the closing '}' was consumed.
  std::expected<std::optional<std::string>, ReadError> next_key();

  // Reads over one whole value of any kind, without building it.
  std::expected<void, ReadError> skip_value();
  // Only white space may remain.
  std::expected<void, ReadError> end();

  // An error placed at the last character read.
  ReadError error(std::string message) const;
  // An error placed at the next character (after white space), or at the end.
  ReadError peek_error(std::string message);

  std::size_t depth() const { return depth_; }

 private:
  std::expected<void, ReadError> enter(char open);
  std::expected<std::string, ReadError> string_token();
  std::expected<Value, ReadError> number_token();
  std::expected<Value, ReadError> literal(std::string_view word, Value value);
  void skip_ws();
  Mark mark_at(std::size_t offset) const;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  // Whether the container at each level has yet to yield its first entry.
  std::array<bool, kMaxDepth + 1> fresh_{};
  // The bracket that opened the container at each level.
  std::array<char, kMaxDepth + 1> opener_{};
};

// The text a JSON string's body stands for, the body between its quotes already checked
// (sound UTF-8, no control character, every backslash starting a whole escape, every
// `\u` surrogate in a pair): runs copied whole, each escape written as what it stands for.
std::string unescape_checked(std::string_view raw);

// One JSON value followed by nothing but spaces, tabs, line feeds and carriage
// returns. A key given twice in one object is refused ("duplicate key `{}`").
std::expected<Value, ReadError> read(std::string_view text);

}  // namespace tavorin::json
