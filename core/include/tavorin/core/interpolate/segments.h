// Placeholders in interpolated template strings: a data key in braces, optionally with
// a colon and a format name ({customer.name}, {total:yen}); "{{" stands for one "{".
// A key is ASCII letters, digits, "_" and "."; a format name ASCII letters, digits, "_"
// and "-". Nothing here fails: a brace that does not open a valid placeholder stays
// text, together with the character that broke it. A plain header for layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavorin::core::interpolate {

// One piece of an interpolated string.
struct Segment {
  struct Literal {
    std::string text;  // never empty; each "{{" already one "{"
    friend bool operator==(const Literal&, const Literal&) = default;
  };
  struct Key {
    std::string key;
    std::optional<std::string> format;  // present when a colon was written
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::variant<Literal, Key> piece;

  const Literal* literal() const { return std::get_if<Literal>(&piece); }
  const Key* key() const { return std::get_if<Key>(&piece); }
  friend bool operator==(const Segment&, const Segment&) = default;
};

// The pieces of `text` in order; never two literals in a row.
std::vector<Segment> parse_segments(std::string_view text);

// The placeholders of `text` as parse_segments reads them, in order, viewing into
// `text`: for readers that need only the keys, without copying the text between.
struct KeyRef {
  std::string_view key;
  std::optional<std::string_view> format;  // present when a colon was written
  friend bool operator==(const KeyRef&, const KeyRef&) = default;
};
std::vector<KeyRef> placeholder_keys(std::string_view text);

// The inner texts of brace texts that look like placeholders written with letters or
// digits outside ASCII ({名前}, {顧客_名:yen}): they print literally, which is seldom
// what was meant. One entry per occurrence, in text order, without the braces.
std::vector<std::string> scan_suspect_keys(std::string_view text);

}  // namespace tavorin::core::interpolate
