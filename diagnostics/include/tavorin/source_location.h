// std::source_location for every compiler the project builds with.
//
// GCC 12's libstdc++ has std::source_location. The fuzz build uses clang 14, which reads
// the same libstdc++ headers but lacks the __builtin_source_location they rely on, so
// there this header supplies a compatible std::source_location built on the older
// __builtin_FILE/__builtin_LINE family (constexpr: clang 14 refuses a consteval
// `current` as a default argument).
#pragma once

#include <source_location>

#if !defined(__cpp_lib_source_location)

#include <cstdint>

namespace std {

struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           std::uint_least32_t line = __builtin_LINE(),
                                           std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    source_location s;
    s.file_ = file;
    s.function_ = function;
    s.line_ = line;
    s.column_ = column;
    return s;
  }
  constexpr source_location() noexcept = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

}  // namespace std

#endif
