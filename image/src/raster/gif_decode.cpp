// GIF through giflib: the first frame only, as RGBA, not composed onto the screen.
#include <fmt/format.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "raster/decoders.h"
#include "tavorin/out_of_memory.h"

namespace tavorin::image::decode {
namespace {

constexpr std::string_view kNoFrames = "gif has no frames";
constexpr std::string_view kNoColours = "gif frame has no colour table";
constexpr std::string_view kZeroFrame = "gif frame has a zero dimension";

// `pos` never passes the end of `bytes`, which the subtraction in `on_read` relies on.
struct Source {
  Bytes bytes;
  std::size_t pos = 0;
};

int on_read(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<Source*>(gif->UserData);
  // Clamps the request to what is left, with a negative `n` taken as 0. With 10 bytes, `pos` 8 and
  // `n` 5, it copies 2, and the short count tells giflib that the input has ended.
  const std::size_t k = std::min(static_cast<std::size_t>(std::max(n, 0)), src->bytes.size() - src->pos);
  std::memcpy(out, src->bytes.data() + src->pos, k);
  src->pos += k;
  return static_cast<int>(k);
}

struct Closer {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};

std::unexpected<error::ImageError> gif_error(int code) {
  // Memory running out is no fault of the image: it leaves the call (see out_of_memory.h).
  if (code == D_GIF_ERR_NOT_ENOUGH_MEM) out_of_memory();
  // giflib returns null for a code it has no text for, hence the fallback below.
  const char* text = GifErrorString(code);
  return std::unexpected(codec_err(text ? text : "gif error"));
}

}  // namespace

Decoded decode_gif(Bytes bytes) {
  Source src{bytes};
  int err = 0;
  std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&src, on_read, &err));
  if (!gif) return gif_error(err);
  int transparent = NO_TRANSPARENT_COLOR;
  // Reads records up to the first image descriptor. Extensions on the way are consumed, and a
  // graphics control block among them sets the transparent index for the frame.
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return gif_error(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(error::malformed(std::string(kNoFrames)));
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gif_error(gif->Error);
      break;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return gif_error(gif->Error);
      // `block[0]` is the number of data bytes that follow it, and a graphics control block needs
      // four.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be read until giflib gives null, or the next record would be
      // looked for in the middle of this extension.
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return gif_error(gif->Error);
      }
    }
  }

  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0) return std::unexpected(error::malformed(std::string(kZeroFrame)));
  const auto w = static_cast<std::uint32_t>(frame.Width), h = static_cast<std::uint32_t>(frame.Height);
  // Counted in 64 bits, since a 65535x65535 frame needs 17,179,344,900 bytes, and checked before
  // the buffer is allocated.
  if (std::uint64_t{w} * h * 4 > kGifMemoryLimit) {
    return std::unexpected(
        codec_err(fmt::format("gif frame of {}x{}px needs more than the {}-byte memory limit", w, h, kGifMemoryLimit)));
  }
  // The frame's own colour table takes precedence over the one shared by the whole file.
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || !map->Colors) return std::unexpected(error::malformed(std::string(kNoColours)));

  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 0);
  std::vector<GifPixelType> line(w);
  // giflib hands out lines in stored order, so `y` only chooses where the next line lands.
  auto put_row = [&](std::uint32_t y) -> bool {
    if (DGifGetLine(gif.get(), line.data(), static_cast<int>(w)) == GIF_ERROR) return false;
    std::uint8_t* out = rgba.data() + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x, out += 4) {
      const int index = line[x];
      // The index check also keeps the lookup inside the colour table. Without a transparent
      // colour, `transparent` is -1, which no pixel value equals.
      if (index == transparent || index >= map->ColorCount) continue;  // left transparent
      const GifColorType& c = map->Colors[index];
      out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue, out[3] = 255;
    }
    return true;
  };
  if (frame.Interlace) {
    // Interlaced rows are stored in four passes. For a height of 10 they fill rows 0 and 8, then
    // 4, then 2 and 6, then 1, 3, 5, 7 and 9, so each row is written once.
    static constexpr std::uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (std::uint32_t y = kStart[pass]; y < h; y += kStep[pass]) {
        if (!put_row(y)) return gif_error(gif->Error);
      }
    }
  } else {
    for (std::uint32_t y = 0; y < h; ++y) {
      if (!put_row(y)) return gif_error(gif->Error);
    }
  }
  return DecodedRaster{std::move(rgba), w, h};
}

}  // namespace tavorin::image::decode
