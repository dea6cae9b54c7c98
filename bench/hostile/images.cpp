// Images that cost more than their bytes: many large rasters that compress to almost
// nothing, and one SVG polygon of as many points as an asset may hold, stroked or filled.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

// An 8-bit RGB PNG of `side` × `side` pixels of one colour, compressed a row at a time:
// 6000 × 6000 makes about 105 KB.
std::string flat_png(std::uint32_t side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::string row(1 + std::size_t{side} * 3, '\0');  // filter byte 0, then the pixels
  for (std::uint32_t x = 0; x < side; ++x) {
    row[1 + 3 * x] = static_cast<char>(r), row[2 + 3 * x] = static_cast<char>(g), row[3 + 3 * x] = static_cast<char>(b);
  }
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  std::string idat;
  std::vector<unsigned char> buf(1 << 16);
  for (std::uint32_t y = 0; y < side; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      idat.append(reinterpret_cast<const char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put_u32(ihdr, side);
  put_u32(ihdr, side);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", "");
  return png;
}

std::string base64(const std::string& in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < in.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<std::uint8_t>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<std::uint8_t>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// `count` distinct `side` × `side` PNGs as data URIs, one image item of 100 pt each on A4
// pages.
std::string many_pngs(int count, std::uint32_t side) {
  std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n";
  for (int i = 0; i < count; ++i) {
    const std::string png = flat_png(side, static_cast<std::uint8_t>(10 * i), 128, static_cast<std::uint8_t>(255 - 10 * i));
    yaml += "      - {type: image, box: {w: 100, h: 100}, src: \"data:image/png;base64," + base64(png) + "\"}\n";
  }
  return yaml;
}

// 36-megapixel images (within the cap of one image), more of them than the request's
// pixel budget holds: refused from their headers before anything is decoded.
void BM_ManyLargePngs_Render(benchmark::State& state) {
  hostile::run(state, Op::Render, hostile::request(many_pngs(static_cast<int>(state.range(0)), 6000)));
}
void BM_ManyLargePngs_Preview(benchmark::State& state) {
  hostile::run(state, Op::Preview, hostile::request(many_pngs(static_cast<int>(state.range(0)), 6000)));
}
BENCHMARK(BM_ManyLargePngs_Render)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ManyLargePngs_Preview)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// 9-megapixel images, one against four (the budget's 36 of 40 megapixels): decoded,
// embedded or drawn each, in time in proportion to their pixels.
void BM_PngsWithinTheBudget_Render(benchmark::State& state) {
  hostile::run(state, Op::Render, hostile::request(many_pngs(static_cast<int>(state.range(0)), 3000)));
}
void BM_PngsWithinTheBudget_Preview(benchmark::State& state) {
  hostile::run(state, Op::Preview, hostile::request(many_pngs(static_cast<int>(state.range(0)), 3000)));
}
BENCHMARK(BM_PngsWithinTheBudget_Render)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PngsWithinTheBudget_Preview)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_StrokedPolygon_Preview(benchmark::State& state) {
  const std::string name = "scribble-" + std::to_string(state.range(0)) + ".svg";
  std::ofstream(hostile::assets_dir() / name, std::ios::binary) << hostile::scribble_svg(static_cast<int>(state.range(0)));
  const std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n"
                           "      - {type: image, box: {w: 500, h: 500}, src: " + name + "}\n";
  hostile::run(state, Op::Preview, hostile::request(yaml, "{}", R"(,"assetsDir":")" + hostile::assets_dir().string() + "\""));
}
BENCHMARK(BM_StrokedPolygon_Preview)
    ->Arg(60'000)
    ->Arg(600'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// One SVG polygon of `points` points scattered over 1000 × 1000 units, filled: every
// edge long, crossing thousands of others. 600,000 points make about 4.7 MB.
std::string scattered_fill_svg(int points) {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000"><polygon fill="#246" points=")";
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1'103'515'245u + 12'345u;
    return (seed >> 8) % 1000;
  };
  for (int i = 0; i < points; ++i) {
    svg += std::to_string(next());
    svg += ',';
    svg += std::to_string(next());
    svg += ' ';
  }
  return svg + "\"/></svg>";
}

void BM_FilledPolygon_Preview(benchmark::State& state) {
  const std::string name = "scattered-" + std::to_string(state.range(0)) + ".svg";
  std::ofstream(hostile::assets_dir() / name, std::ios::binary) << scattered_fill_svg(static_cast<int>(state.range(0)));
  const std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n"
                           "      - {type: image, box: {w: 500, h: 500}, src: " + name + "}\n";
  hostile::run(state, Op::Preview, hostile::request(yaml, "{}", R"(,"assetsDir":")" + hostile::assets_dir().string() + "\""));
}
BENCHMARK(BM_FilledPolygon_Preview)
    ->Arg(60'000)
    ->Arg(600'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
