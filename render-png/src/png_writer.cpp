#include "png_writer.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tavorin/out_of_memory.h"

namespace tavorin::render_png {

namespace {

// zlib's fastest level without row filters: pages are mostly flat colour and
// anti-aliased edges, which this keeps smallest as well as fastest (an A4 page of text at
// scale 2: 700 KB in 40 ms, against 1 MB in 110 ms at level 6 with the Sub filter).
constexpr int kCompressionLevel = 1;
// Rows converted at once: enough to keep libpng busy, little memory for wide pages.
constexpr std::size_t kBandBytes = std::size_t{4} << 20;

// The file as it grows. Plain memory, so that a failed allocation can end the write
// through libpng's own error path.
struct Sink {
  unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

// libpng's errors jump back here; the message is kept for the caller. An allocation
// that found no memory, libpng's own or the file's, is marked: that is no failure of the
// page but memory running out, which leaves the call (see out_of_memory.h).
struct ErrorState {
  char message[256] = {};
  bool exhausted = false;
};

void on_error(png_structp png, png_const_charp message) {
  auto* e = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::strncpy(e->message, message != nullptr ? message : "libpng error", sizeof e->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

png_voidp on_malloc(png_structp png, png_alloc_size_t n) {
  void* p = std::malloc(n);
  if (p == nullptr) static_cast<ErrorState*>(png_get_mem_ptr(png))->exhausted = true;
  return p;
}

void on_free(png_structp, png_voidp p) { std::free(p); }

void on_write(png_structp png, png_bytep bytes, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (length > sink->capacity - sink->size) {
    std::size_t want = sink->capacity == 0 ? 1 << 16 : sink->capacity;
    auto* error = static_cast<ErrorState*>(png_get_error_ptr(png));
    while (want - sink->size < length) {
      if (want > SIZE_MAX / 2) {
        error->exhausted = true;
        png_error(png, "out of memory");
      }
      want *= 2;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(sink->data, want));
    if (grown == nullptr) {
      error->exhausted = true;
      png_error(png, "out of memory");
    }
    sink->data = grown;
    sink->capacity = want;
  }
  std::memcpy(sink->data + sink->size, bytes, length);
  sink->size += length;
}

void on_flush(png_structp) {}

// Everything libpng touches lives outside this function, and nothing here has a
// destructor, so a jump back from an error skips nothing. The rows drawn may leave it as
// std::bad_alloc; the caller releases libpng's state and the file on either way out.
bool write_rows(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height, RowSource& source,
                std::uint8_t* band, std::uint32_t band_rows, Sink& sink) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &sink, on_write, on_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  const std::size_t stride = std::size_t{width} * 3;
  for (std::uint32_t y = 0; y < height; y += band_rows) {
    std::uint32_t count = std::min(band_rows, height - y);
    source.rows(y, count, band, stride);
    for (std::uint32_t i = 0; i < count; ++i) png_write_row(png, band + i * stride);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::expected<std::string, std::string> write_png(std::uint32_t width, std::uint32_t height, RowSource& source) {
  if (width == 0 || height == 0) return std::unexpected(std::string("the image has no pixels"));
  const std::size_t stride = std::size_t{width} * 3;
  const auto band_rows = static_cast<std::uint32_t>(std::clamp<std::size_t>(kBandBytes / stride, 1, height));
  // Every byte is written before libpng reads it: no need to clear them first.
  const auto band = std::make_unique_for_overwrite<std::uint8_t[]>(stride * band_rows);
  ErrorState error;
  struct Held {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Sink sink;
    ~Held() {
      if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
      std::free(sink.data);
    }
  } held;
  held.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning, &error, on_malloc,
                                       on_free);
  if (held.png == nullptr) out_of_memory();
  held.info = png_create_info_struct(held.png);
  if (held.info == nullptr) out_of_memory();
  const bool ok = write_rows(held.png, held.info, width, height, source, band.get(), band_rows, held.sink);
  if (error.exhausted) out_of_memory();
  if (!ok) return std::unexpected(std::string(error.message));
  return std::string(reinterpret_cast<const char*>(held.sink.data), held.sink.size);
}

}  // namespace tavorin::render_png
