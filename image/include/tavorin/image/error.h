// The error of every image operation. Preparation turns each one into a diagnostic; the
// PNG renderer receives it from decoding.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tavorin::image::error {

struct PathEscapes {
  std::string path;
};
struct ReadFailed {
  std::string path;
  std::string io_error;  // the operating system's message
};
struct NotInjected {
  std::string path;
};
struct OverByteCap {
  std::uint64_t size = 0, cap = 0;
};
struct OverPixelCap {
  std::uint64_t width = 0, height = 0, cap = 0;
};
// A raster within the pixel cap that the rasters loaded before it leave no room for.
struct OverPixelBudget {
  std::uint64_t width = 0, height = 0, used = 0, budget = 0;
};
struct Malformed {
  std::string detail;
};
struct InvalidSvg {
  std::string detail;
};

struct ImageError {
  std::variant<PathEscapes, ReadFailed, NotInjected, OverByteCap, OverPixelCap, OverPixelBudget, Malformed, InvalidSvg>
      kind;

  std::string display() const;
};

inline ImageError malformed(std::string detail) { return ImageError{Malformed{std::move(detail)}}; }

}  // namespace tavorin::image::error
