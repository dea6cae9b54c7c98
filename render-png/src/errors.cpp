/*
 * Builds the PNG renderer's errors and writes them out. A factory stores a kind and up to three
 * values that are already text: numbers through fmt or std::to_string, names and reasons through
 * echo(). display() puts the values into the text kept for that kind, so the order in which a
 * factory stores them must match the placeholders there.
 */
#include "tavorin/render_png/errors.h"

#include <fmt/format.h>

#include <cmath>

#include "tavorin/diagnostics/echo.h"

namespace tavorin::render_png {

namespace {
std::string echo(std::string_view s) { return diagnostics::Echo(s).str(); }
// Numbers as the PDF renderer's errors write them: the shortest form that reads back (8001,
// 0.5, 1.44e+304, inf, nan).
std::string number(double v) { return fmt::format("{}", v); }
}  // namespace

RenderPngError RenderPngError::no_pages() { return {Kind::NoPages, {}, {}, {}}; }
RenderPngError RenderPngError::scale(double scale) { return {Kind::Scale, number(scale), {}, {}}; }
RenderPngError RenderPngError::page_size(double width, double height) {
  return {Kind::PageSize, number(width), number(height), {}};
}
RenderPngError RenderPngError::canvas_cap(double width_px, double height_px, std::uint64_t cap) {
  return {Kind::CanvasCap, number(width_px), number(height_px), std::to_string(cap)};
}
RenderPngError RenderPngError::unknown_font(std::string_view face_id) {
  return {Kind::UnknownFont, echo(face_id), {}, {}};
}
RenderPngError RenderPngError::unknown_image(std::string_view key) { return {Kind::UnknownImage, echo(key), {}, {}}; }
RenderPngError RenderPngError::image_decode(std::string_view key, std::string_view why) {
  return {Kind::ImageDecode, echo(key), echo(why), {}};
}
RenderPngError RenderPngError::encode(std::string_view why) { return {Kind::Encode, echo(why), {}, {}}; }
RenderPngError RenderPngError::no_pixels(double scale, double least) {
  return {Kind::NoPixels, number(scale), number(least), {}};
}
RenderPngError RenderPngError::preview_budget(std::uint64_t pages, std::uint64_t page_pixels, std::uint64_t budget) {
  return {Kind::PreviewBudget, std::to_string(pages), std::to_string(page_pixels), std::to_string(budget)};
}
RenderPngError RenderPngError::path_budget(double work, double scale, std::uint64_t budget) {
  // Rounded up, so that work just over the budget does not read as equal to it: 1000.2 against
  // 1000 is shown as 1001.
  return {Kind::PathBudget, fmt::format("{:.0f}", std::ceil(work)), number(scale), std::to_string(budget)};
}
RenderPngError RenderPngError::page_index(std::uint64_t index, std::uint64_t pages) {
  return {Kind::PageIndex, std::to_string(index), std::to_string(pages), {}};
}

std::string RenderPngError::display() const {
  // The kind is the index, so kTexts must keep the order of Kind. fmt passes over arguments that a
  // text does not use, so the values a kind has no need of may stay empty.
  return fmt::format(fmt::runtime(kTexts[static_cast<std::size_t>(kind)]), first, second, third);
}

}  // namespace tavorin::render_png
