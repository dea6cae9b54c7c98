// Validate through the C interface on templates that meet the direct YAML reading at its
// costliest: one double-quoted scalar made of escapes, a long line of scalars after wide
// characters (every position counted in characters), and a long template read directly
// up to a last line that sends the whole text to libyaml. Each at about 300 KB and 3 MB,
// so growth shows; the fallback beside the same text read directly throughout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "harness.h"
#include "support/template_request.h"

namespace {

namespace hostile = tavorin::bench::hostile;

using tavorin::test::template_request;

constexpr const char* kBody = "sections:\n  body:\n    type: flow\n    items:\n";

// A text item whose text is `bytes` bytes of escapes, every other one a line feed.
std::string escaped_scalar(std::size_t bytes) {
  return std::string(kBody) + "      - {type: text, text: \"" + hostile::repeat("\\n\\u3042", bytes / 8) + "\"}\n";
}

// An item whose text and style names, all on one line, are `bytes` bytes of wide
// characters.
std::string wide_line(std::size_t bytes) {
  return std::string(kBody) + "      - {type: text, text: " + hostile::repeat("あ", bytes / 6) +
         ", styleNames: [" + hostile::repeat("あ, ", bytes / 10) + "p]}\n";
}

// Text items in block style for `bytes` bytes; with `anchor`, the last one carries an
// anchor, which the direct reading leaves to libyaml.
std::string late_fallback(std::size_t bytes, bool anchor) {
  std::string s = kBody;
  s += hostile::repeat("      - type: text\n        text: \"a line of text\"\n", bytes / 46);
  return s + (anchor ? "      - &last {type: text}\n" : "      - {type: text}\n");
}

using hostile::Op;

void run(benchmark::State& state, const std::string& yaml) {
  hostile::run(state, Op::Validate, template_request(yaml));
}

void BM_YamlEscapedScalar(benchmark::State& state) {
  run(state, escaped_scalar(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_YamlEscapedScalar)
    ->Arg(300'000)
    ->Arg(3'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_YamlWideLine(benchmark::State& state) { run(state, wide_line(static_cast<std::size_t>(state.range(0)))); }
BENCHMARK(BM_YamlWideLine)->Arg(300'000)->Arg(3'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Size, and whether the last line sends the text to libyaml.
void BM_YamlLateFallback(benchmark::State& state) {
  run(state, late_fallback(static_cast<std::size_t>(state.range(0)), state.range(1) != 0));
}
BENCHMARK(BM_YamlLateFallback)
    ->ArgsProduct({{300'000, 3'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
