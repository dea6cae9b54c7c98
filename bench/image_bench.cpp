// Reading SVG of 100 kB and 1 MB, and decoding JPEGs of 1000×750 and 4000×3000 pixels,
// beside libjpeg-turbo's own djpeg decoding the same 4000×3000 file (when installed).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// jpeglib.h needs <cstdio> before it.
#include <jpeglib.h>

#include "tavorin/image/decode.h"
#include "tavorin/image/policy.h"
#include "tavorin/image/svg/svg.h"

// Builds its own SVG and JPEG inputs from fixed arithmetic, with no files or random numbers, so
// each run measures the same bytes. Each benchmark makes or fetches its input before the timed
// loop, then parses or decodes it whole in each iteration. The JPEG benchmarks share one cached
// pair of files, so the in-process decoder and the spawned djpeg work on identical data. Failures
// go through SkipWithError, which marks the run as failed instead of reporting a time.
extern char** environ;

namespace {

using namespace tavorin::image;
using Bytes = std::vector<std::uint8_t>;

// An SVG of about `bytes` bytes shaped like drawn artwork: groups with transforms, long
// paths of every command, shapes, and gradient fills; within the element cap.
std::string make_svg(std::size_t bytes) {
  std::string s =
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 1000'><defs>"
      "<linearGradient id='lg' x1='0' x2='1'><stop offset='0' stop-color='#336699'/>"
      "<stop offset='1' stop-color='#99ccff' stop-opacity='.5'/></linearGradient>"
      "<radialGradient id='rg' href='#lg' gradientUnits='userSpaceOnUse' cx='500' cy='500' r='300'/></defs>";
  int n = 0;
  // The size is checked before a whole group is added, so the text overshoots `bytes` by up to one
  // group plus the closing tag; callers should use the real size.
  while (s.size() < bytes) {
    const std::string i = std::to_string(n % 97);
    s += "<g transform='translate(" + i + " " + std::to_string(n % 13) + ") rotate(" + i +
         " 10 10)' fill='url(#lg)' stroke='#202020' stroke-width='0.5'>";
    std::string d = "M" + i + " 10";
    for (int k = 0; k < 12; ++k) {
      // Both stay non-negative, which " v-" below relies on. With n = 0 and k = 11, a is 77 % 50 =
      // 27 and b is 143 % 40 = 23.
      const std::string a = std::to_string(k * 7 % 50), b = std::to_string((k * 13 + n) % 40);
      d += " L" + a + "," + b + " C" + b + " " + a + " " + a + " " + b + " " + b + "," + b + " q3 4 5 6 a12 8 30 0 1 " +
           a + " " + b + " s1 2 3 4 H" + a + " v-" + b;
    }
    s += "<path d='" + d + " Z'/><rect x='" + i +
         "' y='4' width='30' height='12' fill='url(#rg)'/>"
         "<circle cx='" +
         i + "' cy='20' r='7'/><polygon points='0,0 10,4 4,10 " + i + ",2'/></g>";
    ++n;
  }
  return s + "</svg>";
}

// A photograph-like JPEG: smooth gradients with fine detail, quality 90.
struct JpegWriter {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
};
Bytes make_jpeg(std::uint32_t w, std::uint32_t h) {
  JpegWriter jw{};
  // The error manager must be set before jpeg_create_compress, which reports through it. The
  // standard one ends the process on a fatal error, so no return codes are checked here.
  jw.c.err = jpeg_std_error(&jw.err);
  jpeg_create_compress(&jw.c);
  // A null buffer makes libjpeg allocate and grow its own; the final pointer and size are stored
  // only by jpeg_finish_compress.
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jw.c, &buf, &size);
  jw.c.image_width = w;
  jw.c.image_height = h;
  jw.c.input_components = 3;
  jw.c.in_color_space = JCS_RGB;
  // Defaults depend on in_color_space, so it is set first; the quality call then replaces the
  // default tables.
  jpeg_set_defaults(&jw.c);
  jpeg_set_quality(&jw.c, 90, TRUE);
  jpeg_start_compress(&jw.c, TRUE);
  std::vector<unsigned char> row(std::size_t{w} * 3);
  while (jw.c.next_scanline < h) {
    const std::uint32_t y = jw.c.next_scanline;
    for (std::uint32_t x = 0; x < w; ++x) {
      const double v = std::sin(x * 0.01) * std::cos(y * 0.013);
      // The sum stays within 28 to 250 (128 ± 100, plus 0 to 22), so the cast never wraps.
      row[x * 3] = static_cast<unsigned char>(128 + 100 * v + (x * 7 + y * 3) % 23);
      row[x * 3 + 1] = static_cast<unsigned char>(x * 255 / w);
      // Division binds tighter than ^, so the row's gradient value has its low four bits flipped
      // by the column.
      row[x * 3 + 2] = static_cast<unsigned char>(y * 255 / h ^ (x & 15));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&jw.c, &r, 1);
  }
  jpeg_finish_compress(&jw.c);
  jpeg_destroy_compress(&jw.c);
  Bytes out(buf, buf + size);
  // The buffer came from malloc inside libjpeg and jpeg_destroy_compress does not release it.
  std::free(buf);
  return out;
}

// The two files, made once: 1000×750 when `small`, else 4000×3000.
const Bytes& jpeg_of(bool small) {
  // Both files are encoded on the first call, whichever is asked for, so callers fetch the
  // reference before their timed loop.
  static const Bytes small_file = make_jpeg(1000, 750);
  static const Bytes large_file = make_jpeg(4000, 3000);
  return small ? small_file : large_file;
}

void BM_ParseSvg(benchmark::State& state) {
  const std::string text = make_svg(static_cast<std::size_t>(state.range(0)));
  const svg::SvgLimits limits{policy::AssetPolicy::kSvgMaxElements, policy::AssetPolicy::kSvgMaxDepth};
  std::size_t paths = 0;
  for (auto _ : state) {
    auto image = svg::parse_svg(text, limits);
    if (!image) {
      state.SkipWithError(image.error().display().c_str());
      return;
    }
    paths = image->paths.size();
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["paths"] = static_cast<double>(paths);
}
BENCHMARK(BM_ParseSvg)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
  // Only the width selects the file; the second argument just labels the run.
  const Bytes& jpeg = jpeg_of(state.range(0) == 1000);
  for (auto _ : state) {
    auto pixels = decode::decode_raster(jpeg, store::RasterFormat::Jpeg);
    if (!pixels) {
      state.SkipWithError(pixels.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["file_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_DecodeJpeg)->Args({1000, 750})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

// libjpeg-turbo's djpeg decoding the same 4000×3000 file to PPM on /dev/null, process
// start included (a few milliseconds of the figure).
void BM_Djpeg(benchmark::State& state) {
  char path[] = "/tmp/tavorin-bench-XXXXXX.jpg";
  // The 4 is the length of ".jpg"; mkstemps rewrites the X's in place, so path must be a writable
  // array.
  const int fd = ::mkstemps(path, 4);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  const Bytes& jpeg = jpeg_of(false);
  // A short write falls through rather than returning, so the file is still closed and unlinked.
  if (::write(fd, jpeg.data(), jpeg.size()) != static_cast<ssize_t>(jpeg.size())) state.SkipWithError("short write");
  ::close(fd);
  char prog[] = "djpeg", out_flag[] = "-outfile", dev_null[] = "/dev/null";
  char* argv[] = {prog, out_flag, dev_null, path, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so any non-zero value is a failure. Leaving by
    // break keeps the unlink below reachable.
    if (::posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("djpeg failed");
      break;
    }
  }
  ::unlink(path);
}
// The decoding happens in a child process, whose CPU time is not the benchmark's own, so wall time
// is measured.
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
