// PNG through libpng. libpng reports errors by longjmp, so everything between its setjmp
// and the return lives in one C-style function whose locals have no destructors; the
// caller owns the job, frees what it holds and builds the result.
#include <png.h>

#include <cstdlib>
#include <cstring>

#include "raster/decoders.h"
#include "tavorin/out_of_memory.h"

namespace tavorin::image::decode {
namespace {

constexpr const char* kTruncated = "truncated PNG data";
constexpr const char* kBufferOverflow = "png buffer size overflow";
constexpr std::size_t kHeader = alignof(std::max_align_t);

struct PngJob {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0, pos = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::size_t allocated = 0;  // bytes the decoder holds, within kPngMemoryLimit
  bool exhausted = false;        // an allocation within the limit found no memory
  unsigned char* out = nullptr;  // width * height RGBA pixels
  std::uint32_t width = 0, height = 0;
  int passes = 1;
  char message[200] = {};
};

void set_message(PngJob* job, const char* text) {
  std::strncpy(job->message, text, sizeof job->message - 1);
  job->message[sizeof job->message - 1] = '\0';
}

void on_error(png_structp png, png_const_charp text) {
  set_message(static_cast<PngJob*>(png_get_error_ptr(png)), text ? text : "png error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t n) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (n > job->size - job->pos) png_error(png, kTruncated);
  std::memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

// Every allocation of the decoder is counted; past the limit it gets none, and libpng
// fails with its out-of-memory error.
png_voidp on_malloc(png_structp png, png_alloc_size_t n) {
  auto* job = static_cast<PngJob*>(png_get_mem_ptr(png));
  if (n > kPngMemoryLimit - job->allocated) return nullptr;
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!p) {
    job->exhausted = true;
    return nullptr;
  }
  std::memcpy(p, &n, sizeof n);
  job->allocated += n;
  return p + kHeader;
}

void on_free(png_structp png, png_voidp ptr) {
  if (!ptr) return;
  auto* job = static_cast<PngJob*>(png_get_mem_ptr(png));
  unsigned char* p = static_cast<unsigned char*>(ptr) - kHeader;
  png_alloc_size_t n;
  std::memcpy(&n, p, sizeof n);
  job->allocated -= n;
  std::free(p);
}

// The header, checked against the limits, with the transforms that make every row 8-bit
// RGBA: palettes and low bit depths expanded, transparency chunks turned into alpha,
// 16-bit samples reduced, grey spread to RGB and an opaque alpha added where none is.
bool read_header(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_set_read_fn(job->png, job, on_read);
  png_read_info(job->png, job->info);
  png_set_expand(job->png);
  png_set_scale_16(job->png);
  png_set_gray_to_rgb(job->png);
  png_set_add_alpha(job->png, 0xFF, PNG_FILLER_AFTER);
  job->passes = png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  job->width = png_get_image_width(job->png, job->info);
  job->height = png_get_image_height(job->png, job->info);
  if (!within_pixel_cap(job->width, job->height)) {
    over_pixel_cap(job->message, sizeof job->message, job->width, job->height);
    return false;
  }
  const png_size_t rowbytes = png_get_rowbytes(job->png, job->info);
  if (png_get_channels(job->png, job->info) != 4 || png_get_bit_depth(job->png, job->info) != 8 ||
      rowbytes != std::size_t{job->width} * 4) {
    set_message(job, kBufferOverflow);
    return false;
  }
  return true;
}

// The rows into `out`, every pass of an interlaced image over the same rows.
bool read_rows(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  const std::size_t stride = std::size_t{job->width} * 4;
  for (int pass = 0; pass < job->passes; ++pass) {
    for (std::uint32_t y = 0; y < job->height; ++y) png_read_row(job->png, job->out + y * stride, nullptr);
  }
  return true;
}

}  // namespace

Decoded decode_png(Bytes bytes) {
  PngJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, on_error, on_warning, &job, on_malloc, on_free);
  if (!job.png) out_of_memory();
  job.info = png_create_info_struct(job.png);
  const bool have_info = job.info != nullptr;
  // The decoder's state is let go however this ends, the pixels' allocation failing
  // included.
  struct Release {
    PngJob& job;
    bool info;
    ~Release() { png_destroy_read_struct(&job.png, info ? &job.info : nullptr, nullptr); }
  } release{job, have_info};
  // Memory running out is no fault of the image: it leaves the call (see
  // out_of_memory.h). The decoder's own memory limit is a limit of the image.
  if (!have_info) out_of_memory();
  // Each phase holds its own jump target; the pixels live out here, where no jump goes.
  std::vector<std::uint8_t> pixels;
  bool ok = read_header(&job);
  if (ok) {
    pixels.resize(std::size_t{job.width} * job.height * 4);
    job.out = pixels.data();
    ok = read_rows(&job);
  }
  if (job.exhausted) out_of_memory();
  if (!ok) return std::unexpected(codec_err(job.message));
  return DecodedRaster{std::move(pixels), job.width, job.height};
}

}  // namespace tavorin::image::decode
