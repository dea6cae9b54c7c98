/*
 * Turns an image error into its display text. ImageError::display visits the variant in `kind`
 * with Display, whose overloads each fill one of the templates below with the fields of that kind.
 * No state is kept, so the same error gives the same text each time.
 */
#include "tavorin/image/error.h"

#include <fmt/format.h>

namespace tavorin::image::error {
namespace {

// The display texts, in the order of the kinds.
constexpr std::string_view kPathEscapes = "asset path `{}` escapes the assets directory";
constexpr std::string_view kReadFailed = "failed to read asset `{}`: {}";
constexpr std::string_view kNotInjected = "bundled asset `{}` was not injected";
constexpr std::string_view kOverByteCap = "image data is {} bytes which exceeds the {} byte cap";
constexpr std::string_view kOverPixelCap = "image is {}x{}px which exceeds the {} pixel cap";
// The arguments go in as width, height, pixels already used and budget, so an 8x5 image after 70
// pixels of a budget of 100 reads "8x5px which with the 70px".
constexpr std::string_view kOverPixelBudget =
    "image is {}x{}px which with the {}px of the images before it exceeds the {} pixel budget of a request";
constexpr std::string_view kMalformed = "unsupported or malformed image data: {}";
constexpr std::string_view kInvalidSvg = "invalid svg: {}";

// std::visit needs an overload for each kind, so a new kind without one does not compile.
// fmt::runtime moves the check of a template to run time, where a placeholder without an argument
// throws: keep both in step.
struct Display {
  std::string operator()(const PathEscapes& e) const { return fmt::format(fmt::runtime(kPathEscapes), e.path); }
  std::string operator()(const ReadFailed& e) const {
    return fmt::format(fmt::runtime(kReadFailed), e.path, e.io_error);
  }
  std::string operator()(const NotInjected& e) const { return fmt::format(fmt::runtime(kNotInjected), e.path); }
  std::string operator()(const OverByteCap& e) const { return fmt::format(fmt::runtime(kOverByteCap), e.size, e.cap); }
  std::string operator()(const OverPixelCap& e) const {
    return fmt::format(fmt::runtime(kOverPixelCap), e.width, e.height, e.cap);
  }
  std::string operator()(const OverPixelBudget& e) const {
    return fmt::format(fmt::runtime(kOverPixelBudget), e.width, e.height, e.used, e.budget);
  }
  std::string operator()(const Malformed& e) const { return fmt::format(fmt::runtime(kMalformed), e.detail); }
  std::string operator()(const InvalidSvg& e) const { return fmt::format(fmt::runtime(kInvalidSvg), e.detail); }
};

}  // namespace

std::string ImageError::display() const { return std::visit(Display{}, kind); }

}  // namespace tavorin::image::error
