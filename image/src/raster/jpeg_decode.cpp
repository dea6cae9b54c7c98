// JPEG through libjpeg-turbo. Its errors arrive by longjmp: the decoding runs in one
// C-style function with no destructible locals, and the caller tidies up after it.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs <cstdio> before it, and jerror.h needs jpeglib.h.
#include <jpeglib.h>
// (kept apart so that the order holds)
#include <jerror.h>

#include "raster/decoders.h"
#include "tavorin/out_of_memory.h"

namespace tavorin::image::decode {
namespace {

constexpr const char* kNoImageInfo = "jpeg has no image info";

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_source_mgr src;
  bool created;
  bool buffered;  // several scans: all are read before the pixels
  std::uint32_t width, height;
  bool cmyk, inverted;
  unsigned char* out;  // width × height × 4 bytes, owned by the caller
};

void on_error(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}
void on_message(j_common_ptr, int) {}  // warnings (corrupt but readable data) are not reported
void on_output(j_common_ptr) {}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}
// The whole file is in the buffer from the start: asking for more means it is truncated.
boolean fill_input(j_decompress_ptr c) {
  ERREXIT(c, JERR_INPUT_EOF);
  return FALSE;
}
void skip_input(j_decompress_ptr c, long n) {
  if (n <= 0) return;
  if (static_cast<std::size_t>(n) > c->src->bytes_in_buffer) ERREXIT(c, JERR_INPUT_EOF);
  c->src->next_input_byte += n;
  c->src->bytes_in_buffer -= static_cast<std::size_t>(n);
}

void fail(JpegJob* job, const char* text) {
  std::strncpy(job->err.message, text, sizeof job->err.message - 1);
  job->err.message[sizeof job->err.message - 1] = '\0';
}

void read_rows(JpegJob* job) {
  const std::size_t stride = std::size_t{job->width} * 4;
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    JSAMPROW row = job->out + job->cinfo.output_scanline * stride;
    jpeg_read_scanlines(&job->cinfo, &row, 1);
  }
}

// The header, checked against the limits, and the decoder started.
bool read_header(JpegJob* job) {
  if (setjmp(job->err.jump)) return false;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  job->cinfo.src = &job->src;
  jpeg_read_header(&job->cinfo, TRUE);
  const std::uint32_t w = job->cinfo.image_width, h = job->cinfo.image_height;
  if (w > kJpegMaxSide || h > kJpegMaxSide) {
    std::snprintf(job->err.message, sizeof job->err.message, "jpeg of %ux%upx is over %u pixels a side", w, h,
                  kJpegMaxSide);
    return false;
  }
  if (!within_pixel_cap(w, h)) {
    over_pixel_cap(job->err.message, sizeof job->err.message, w, h);
    return false;
  }
  // RGB comes out with an opaque alpha byte already, so the rows are the result. libjpeg
  // gives CMYK only as CMYK; it becomes RGB afterwards, in place.
  job->cmyk = job->cinfo.jpeg_color_space == JCS_CMYK || job->cinfo.jpeg_color_space == JCS_YCCK;
  job->inverted = job->cinfo.saw_Adobe_marker;
  job->cinfo.out_color_space = job->cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  job->buffered = jpeg_has_multiple_scans(&job->cinfo);
  job->cinfo.buffered_image = job->buffered ? TRUE : FALSE;
  jpeg_start_decompress(&job->cinfo);
  job->width = job->cinfo.output_width;
  job->height = job->cinfo.output_height;
  if (job->width == 0 || job->height == 0 || job->cinfo.output_components != 4) {
    fail(job, kNoImageInfo);
    return false;
  }
  return true;
}

// The pixels into `out`.
bool read_pixels(JpegJob* job) {
  if (setjmp(job->err.jump)) return false;
  if (!job->buffered) {
    read_rows(job);
    return true;
  }
  // Every scan is read before the image is drawn from them, so they are counted first.
  int scans = 1;
  for (;;) {
    const int rc = jpeg_consume_input(&job->cinfo);
    if (rc == JPEG_REACHED_EOI) break;
    if (rc == JPEG_REACHED_SOS && ++scans > kJpegMaxScans) {
      std::snprintf(job->err.message, sizeof job->err.message, "jpeg has more than %d scans", kJpegMaxScans);
      return false;
    }
  }
  jpeg_start_output(&job->cinfo, job->cinfo.input_scan_number);
  read_rows(job);
  jpeg_finish_output(&job->cinfo);
  return true;
}

// Adobe CMYK is stored inverted (255 is no ink); other CMYK is not.
void cmyk_to_rgba(std::uint8_t* p, std::size_t pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    p[3] = 255;
  }
}

}  // namespace

Decoded decode_jpeg(Bytes bytes) {
  JpegJob job{};
  job.cinfo.err = jpeg_std_error(&job.err.mgr);
  job.err.mgr.error_exit = on_error;
  job.err.mgr.emit_message = on_message;
  job.err.mgr.output_message = on_output;
  job.src.next_input_byte = bytes.data();
  job.src.bytes_in_buffer = bytes.size();
  job.src.init_source = init_source;
  job.src.fill_input_buffer = fill_input;
  job.src.skip_input_data = skip_input;
  job.src.resync_to_restart = jpeg_resync_to_restart;
  job.src.term_source = term_source;
  // Each phase holds its own jump target; the pixels live out here, where no jump goes,
  // and the decoder is destroyed however this function is left.
  struct Destroy {
    JpegJob& job;
    ~Destroy() {
      if (job.created) jpeg_destroy_decompress(&job.cinfo);
      job.created = false;
    }
  };
  std::vector<std::uint8_t> pixels;
  bool ok = false;
  {
    Destroy destroy{job};
    ok = read_header(&job);
    if (ok) {
      pixels.resize(std::size_t{job.width} * job.height * 4);
      job.out = pixels.data();
      ok = read_pixels(&job);
    }
  }
  // Memory running out is no fault of the image: it leaves the call (see out_of_memory.h).
  if (!ok && job.err.mgr.msg_code == JERR_OUT_OF_MEMORY) out_of_memory();
  if (!ok) return std::unexpected(codec_err(job.err.message));
  if (job.cmyk) cmyk_to_rgba(pixels.data(), std::size_t{job.width} * job.height, job.inverted);
  return DecodedRaster{std::move(pixels), job.width, job.height};
}

}  // namespace tavorin::image::decode
