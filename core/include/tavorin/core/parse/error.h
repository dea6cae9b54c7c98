// The error of the template, definitions and params parsers: one failure, with a
// one-line text and exactly one diagnostic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tavorin/core/parse/cursor.h"
#include "tavorin/core/yaml/document.h"
#include "tavorin/diagnostics/diagnostic.h"

namespace tavorin::core::parse {

// The size cap of every document the engine reads, in bytes.
inline constexpr std::uint64_t kInputCap = 16'777'216;

// A failing template item found by the fault locator: its path and the key at fault.
struct ItemFault {
  std::string path;
  std::optional<std::string> key;
};

struct CoreError {
  // Texts from the document or a reader's message are held cleaned and clipped to 200
  // characters, with "…" when cut.
  struct Yaml {
    std::string message;
  };
  struct Json {
    std::string message;
  };
  struct NonFinite {
    std::string what;
  };
  struct TooLarge {
    std::string what;
    std::uint64_t size;
    std::uint64_t cap;
  };
  struct Located {
    std::string path;
    std::string detail;
    std::optional<std::string> key;
    std::string what;
    std::uint64_t line = 0;    // 1-based; 0 when unknown
    std::uint64_t column = 0;  // 1-based; 0 when unknown
  };
  struct TooDeep {
    std::string path;
    std::uint64_t max;
  };
  using Kind = std::variant<Yaml, Json, NonFinite, TooLarge, Located, TooDeep>;
  Kind kind;

  static CoreError yaml(std::string_view reader_text);
  static CoreError json(std::string_view reader_text);
  static CoreError non_finite(std::string_view what);
  static CoreError too_large(std::string_view what, std::uint64_t size, std::uint64_t cap = kInputCap);
  // A failure of the YAML layer: the reader's message, or, for the nesting and alias
  // limits, a located error at the node at fault.
  static CoreError from_yaml(const yaml::Error& e, std::string_view what);
  // A typed reading's failure: at the fault's item and key when the locator found one,
  // else at the tracker's path and the reader's position.
  static CoreError located(std::string_view what, const ReadError& err, const std::optional<ItemFault>& fault);
  // A located error built directly (key walk, schema depth): no key, no position.
  static CoreError located_at(std::string_view what, std::string_view path, std::string_view detail);
  // `path` is kept whole when it holds only structural names and indexes.
  static CoreError too_deep(std::string path, std::uint64_t max);

  // The one-line text.
  std::string display() const;
  // The one error diagnostic.
  diagnostics::Diagnostic to_diagnostic() const;

  friend bool operator==(const CoreError&, const CoreError&) = default;
};

}  // namespace tavorin::core::parse
