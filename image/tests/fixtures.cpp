/*
 * Builds image files in memory for the tests by running the real encoders, or by hand where only a
 * header is wanted. The PNG, JPEG and GIF encoders write to memory, and each public function
 * returns the result as a byte vector. A failed encode is recorded with ADD_FAILURE, which does
 * not stop the test, so the caller still gets a vector, possibly empty or cut short. The code that
 * libpng and libjpeg may leave by longjmp sits in separate helpers, and their callers own the
 * strings and vectors used there.
 */
#include "fixtures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string_view>

// jpeglib.h needs <cstdio> before it.
#include <jpeglib.h>

namespace tavorin::image::testing {
namespace {

void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Memory needs no flushing, but a null here would make libpng fall back on its stdio flush, which
// takes the pointer for a FILE.
void no_flush(png_structp) {}

// Samples stored per pixel. A palette image stores one index, not three colours; the default
// covers RGBA.
int channels_of(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

// libpng reports failures by longjmp: nothing with a destructor lives in here.
bool write_png(const PngSpec* s, const char* ztxt_text, Bytes* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // png and info are set before setjmp and not changed between it and a jump, so both are still
  // valid in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append, no_flush);
  png_set_IHDR(png, info, s->width, s->height, s->bit_depth, s->color_type,
               s->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s->palette.empty()) {
    png_color colors[256];
    // The palette is flat R, G, B bytes: 6 bytes make 2 entries, and 768 make the 256 that colors
    // can hold.
    const int n = static_cast<int>(s->palette.size() / 3);
    for (int i = 0; i < n; ++i) colors[i] = {s->palette[i * 3], s->palette[i * 3 + 1], s->palette[i * 3 + 2]};
    png_set_PLTE(png, info, colors, n);
  }
  if (!s->trns.empty()) png_set_tRNS(png, info, s->trns.data(), static_cast<int>(s->trns.size()), nullptr);
  if (s->ztxt_chunks > 0) {
    png_text texts[16];
    // Every chunk points at the same text, and at most 16 are written, however many are asked for.
    for (int i = 0; i < s->ztxt_chunks && i < 16; ++i) {
      texts[i] = png_text{};
      texts[i].compression = PNG_TEXT_COMPRESSION_zTXt;
      texts[i].key = const_cast<char*>("Comment");
      texts[i].text = const_cast<char*>(ztxt_text);
      texts[i].text_length = s->ztxt_bytes;
    }
    png_set_text(png, info, texts, s->ztxt_chunks < 16 ? s->ztxt_chunks : 16);
  }
  png_write_info(png, info);
  // Bytes per row, rounded up to a whole byte: 10 grey pixels of 1 bit give (10 + 7) / 8 = 2.
  // samples must be packed the same way.
  const std::size_t row = (std::size_t{s->width} * channels_of(s->color_type) * s->bit_depth + 7) / 8;
  // Seven passes for an interlaced image, one otherwise. Every pass is given all full rows, and
  // libpng picks the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int p = 0; p < passes; ++p) {
    for (std::uint32_t y = 0; y < s->height; ++y) {
      png_write_row(png, const_cast<png_bytep>(s->samples.data() + y * row));
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// mgr has to stay the first member: jpeg_fail gets a pointer to it and casts that to the whole
// struct.
struct JpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
// Replaces the library's default handler, which would exit the process. An error_exit handler must
// not return.
void jpeg_fail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }

struct JpegWriter {
  jpeg_compress_struct c;
  JpegErr err;
};

// libjpeg reports failures by longjmp: the state lives in the caller's frame.
bool write_jpeg(JpegWriter* w, const JpegSpec* s, unsigned char** buf, unsigned long* size, jpeg_scan_info* scans,
                int nscans) {
  jpeg_compress_struct& c = w->c;
  // The error manager and the jump target are in place before jpeg_create_compress, since that
  // call can already fail.
  c.err = jpeg_std_error(&w->err.mgr);
  w->err.mgr.error_exit = jpeg_fail;
  if (setjmp(w->err.jump)) return false;
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, buf, size);
  c.image_width = s->width;
  c.image_height = s->height;
  c.input_components = s->components;
  c.in_color_space = s->cmyk ? JCS_CMYK : s->components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space and also reset the quality, so this goes after the first
  // and before the second.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, s->quality, TRUE);
  if (s->progressive) jpeg_simple_progression(&c);
  if (nscans > 0) {
    // Replaces any script set by jpeg_simple_progression. The library keeps the pointer, so the
    // caller's array must live until compression ends.
    c.scan_info = scans;
    c.num_scans = nscans;
  }
  jpeg_start_compress(&c, TRUE);
  const std::size_t row = std::size_t{s->width} * s->components;
  // jpeg_write_scanlines advances next_scanline, which drives the loop.
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(s->samples.data() + c.next_scanline * row);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

// Returning the full count tells giflib that the write succeeded.
int gif_append(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

}  // namespace

Bytes png(const PngSpec& spec) {
  Bytes out;
  // Lives here and not in write_png, where a longjmp would skip its destructor. A long run of one
  // character compresses very well, so a small file can unpack to a large text.
  const std::string text(spec.ztxt_bytes, ' ');
  if (!write_png(&spec, text.c_str(), &out)) ADD_FAILURE() << "png fixture";
  return out;
}

Bytes jpeg(const JpegSpec& spec) {
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  std::vector<jpeg_scan_info> scans;
  if (spec.many_scans) {
    // The first scan holds the DC coefficient of all components; zeroed fields leave Ss and Se at
    // 0.
    jpeg_scan_info dc{};
    dc.comps_in_scan = spec.components;
    for (int c = 0; c < spec.components; ++c) dc.component_index[c] = c;
    scans.push_back(dc);
    for (int c = 0; c < spec.components; ++c) {
      // A progressive AC scan may hold one component only, so each coefficient of each component
      // gets its own: 3 components make 1 + 3 × 63 = 190 scans.
      for (int k = 1; k < 64; ++k) {
        jpeg_scan_info s{};
        s.comps_in_scan = 1;
        s.component_index[0] = c;
        s.Ss = k;
        s.Se = k;
        scans.push_back(s);
      }
    }
  }
  // Zeroed so that jpeg_destroy_compress can be called even when creation failed early.
  JpegWriter writer{};
  const bool ok = write_jpeg(&writer, &spec, &buf, &size, scans.data(), static_cast<int>(scans.size()));
  jpeg_destroy_compress(&writer.c);
  Bytes out(buf, buf + (ok ? size : 0));
  std::free(buf);
  if (!ok) ADD_FAILURE() << "jpeg fixture";
  return out;
}

Bytes gif(std::uint32_t screen_w, std::uint32_t screen_h, const std::vector<std::uint8_t>& palette_rgb,
          const std::vector<GifFrame>& frames, int transparent) {
  Bytes out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gif_append, &err);
  if (!g) {
    ADD_FAILURE() << "gif fixture";
    return out;
  }
  // A GIF colour table has a power of two entries. Five colours are 15 bytes: 2 and 4 entries are
  // too few, so 8 are made and the last three stay black.
  int entries = 2;
  while (entries * 3 < static_cast<int>(palette_rgb.size())) entries *= 2;
  std::vector<GifColorType> colors(entries, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i * 3 < palette_rgb.size(); ++i) {
    colors[i] = {palette_rgb[i * 3], palette_rgb[i * 3 + 1], palette_rgb[i * 3 + 2]};
  }
  ColorMapObject* map = GifMakeMapObject(entries, colors.data());
  // Selects GIF89a, which the transparency extension belongs to. The screen descriptor call writes
  // the header, so this must precede it.
  EGifSetGifVersion(g, true);
  bool ok = EGifPutScreenDesc(g, static_cast<int>(screen_w), static_cast<int>(screen_h), 8, 0, map) == GIF_OK;
  for (std::size_t f = 0; ok && f < frames.size(); ++f) {
    const GifFrame& fr = frames[f];
    // The control block applies to the next image only, so it is written before the first frame's
    // descriptor, and later frames have no transparency. A negative index means none.
    if (f == 0 && transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = transparent;
      GifByteType ext[4];
      const std::size_t n = EGifGCBToExtension(&gcb, ext);
      ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(g, static_cast<int>(fr.left), static_cast<int>(fr.top), static_cast<int>(fr.width),
                                static_cast<int>(fr.height), false, nullptr) == GIF_OK;
    for (std::uint32_t y = 0; ok && y < fr.height; ++y) {
      ok = EGifPutLine(g, const_cast<GifPixelType*>(fr.indexes.data() + y * fr.width), static_cast<int>(fr.width)) ==
           GIF_OK;
    }
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  if (!ok) ADD_FAILURE() << "gif fixture";
  return out;
}

Bytes webp(std::uint32_t width, std::uint32_t height, const Bytes& rgba, bool lossless) {
  std::uint8_t* data = nullptr;
  const int stride = static_cast<int>(width * 4);
  // Both encoders return 0 on failure and leave data null, which makes an empty vector. The
  // lossless one may still change the colour of fully transparent pixels.
  const std::size_t n =
      lossless ? WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height), stride, &data)
               : WebPEncodeRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height), stride, 90, &data);
  Bytes out(data, data + n);
  WebPFree(data);
  if (n == 0) ADD_FAILURE() << "webp fixture";
  return out;
}

Bytes webp_animation(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& frames_rgba) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* enc = WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (const Bytes& rgba : frames_rgba) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    // Set before the import so that the pixels are stored as ARGB, not converted to YUV, which
    // would lose detail.
    pic.use_argb = 1;
    pic.width = static_cast<int>(width);
    pic.height = static_cast<int>(height);
    WebPPictureImportRGBA(&pic, rgba.data(), static_cast<int>(width * 4));
    WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
    WebPPictureFree(&pic);
    timestamp += 100;
  }
  // A null frame marks the end and so gives the last frame its duration: three frames start at 0,
  // 100 and 200 ms and end at 300.
  WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  const bool ok = WebPAnimEncoderAssemble(enc, &data) != 0;
  Bytes out(data.bytes, data.bytes + (ok ? data.size : 0));
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  if (!ok) ADD_FAILURE() << "webp animation fixture";
  return out;
}

// Signature and IHDR chunk only, 33 bytes with no pixel data, so any size can be claimed at no
// cost.
Bytes png_header(std::uint32_t width, std::uint32_t height) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    // Most significant byte first, as PNG stores integers: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, methods, a CRC left zero
  return b;
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes as_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string base64(const Bytes& b) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap for inputs shorter than two bytes. Three
  // bytes give four characters: "Man" becomes "TWFu".
  for (; i + 2 < b.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (std::uint32_t{b[i + 1]} << 8) | b[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One byte left over: its 8 bits fill two characters, padded with zero bits, so "M" becomes
  // "TQ==". Two bytes left fill three, so "Ma" becomes "TWE=".
  if (i + 1 == b.size()) {
    const std::uint32_t v = std::uint32_t{b[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == b.size()) {
    const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (std::uint32_t{b[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace tavorin::image::testing
