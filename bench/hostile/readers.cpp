// Small inputs that the readers and the expansion of text could make cost more than
// their size: one key repeated in a mapping of params, template and definitions; a
// locale pack that lists one font pack many times; params whose aliases expand to a
// million nodes bound to one text; placeholders that repeat a large value; a page number
// format of many placeholders, and a header's text, on every one of 500 pages; a repeat
// flow's text for many elements. Each case at two sizes; past the expanded-text budget
// the larger is refused. Last, the costliest expansions the budget lets through.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "support/template_request.h"

namespace {

namespace hostile = tavorin::bench::hostile;
using hostile::Op;

constexpr const char* kOneText = "sections:\n  body:\n    type: flow\n    items:\n      - {type: text, text: a}\n";

std::size_t arg(const benchmark::State& state, int i) { return static_cast<std::size_t>(state.range(i)); }

// One key `n` times in the params' root mapping.
void BM_DuplicateKeysParams(benchmark::State& state) {
  hostile::run(state, Op::Validate, hostile::request(kOneText, hostile::repeat("k: 1\n", arg(state, 0))));
}
// One key `n` times in the template's root mapping.
void BM_DuplicateKeysTemplate(benchmark::State& state) {
  hostile::run(state, Op::Validate,
               tavorin::test::template_request(std::string(kOneText) + hostile::repeat("k: 1\n", arg(state, 0))));
}
// One key `n` times in the definitions' root mapping.
void BM_DuplicateKeysDefinitions(benchmark::State& state) {
  const std::string definitions = "type: object\n" + hostile::repeat("title: a\n", arg(state, 0));
  hostile::run(state, Op::Validate,
               hostile::request(kOneText, "{}", R"(,"definitions":)" + tavorin::test::json_string(definitions)));
}
BENCHMARK(BM_DuplicateKeysParams)->Arg(4'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DuplicateKeysTemplate)->Arg(4'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DuplicateKeysDefinitions)
    ->Arg(4'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A locale pack of its own whose `fonts.uses` names one font pack `n` times, written to
// a locale directory of its own for the run.
void BM_FontsUsesRepeated(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("tavorin-readers-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream pack(dir / "xx-rep.yml", std::ios::binary);
    pack << "id: xx-REP\nfonts:\n  default: noto-sans\n  uses: [noto-sans" << hostile::repeat(", noto-sans", arg(state, 0) - 1)
         << "]\n";
  }
  hostile::run(state, Op::Render,
               hostile::request(kOneText, "{}", R"(,"lang":"xx-REP","localeDirs":[")" + dir.string() + R"("])"));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FontsUsesRepeated)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Params of `levels` alias lines, each a list of ten aliases of the line before, over a
// first line of ten scalars (six lines make a million scalars in 111,111 lists, under
// the reader's node limit), bound to one text.
void BM_AliasParamsBoundToText(benchmark::State& state) {
  std::string params = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (std::size_t i = 1; i < arg(state, 0); ++i) {
    const std::string name = std::string("l").append(std::to_string(i));
    const std::string prev = std::string("*l").append(std::to_string(i - 1));
    params.append(name).append(": &").append(name).append(" [").append(prev);
    for (int k = 1; k < 10; ++k) params.append(", ").append(prev);
    params += "]\n";
  }
  const std::string yaml = "sections:\n  body:\n    type: flow\n    items:\n      - {type: text, data: {key: l" +
                           std::to_string(arg(state, 0) - 1) + "}}\n";
  hostile::run(state, Op::Render, hostile::request(yaml, params, R"(,"lang":"en-US")"));
}
BENCHMARK(BM_AliasParamsBoundToText)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A text of `count` placeholders of one value of `bytes` bytes.
void BM_InterpolationRepeatsValue(benchmark::State& state) {
  const std::string yaml = "sections:\n  body:\n    type: flow\n    items:\n      - {type: text, text: \"" +
                           hostile::repeat("{x}", arg(state, 0)) + "\"}\n";
  const std::string params = R"({"x":")" + hostile::repeat("ab ", arg(state, 1) / 3) + R"("})";
  hostile::run(state, Op::Render, hostile::request(yaml, params, R"(,"lang":"en-US")"));
}
BENCHMARK(BM_InterpolationRepeatsValue)
    ->Args({200, 1'000})
    ->Args({2'000, 1'000})
    ->Args({200'000, 5'000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// 500 pages, each with a footer whose page number format holds `count` placeholders (one
// placeholder gives the cost of the pages themselves: previewing 500 pages at the
// default scale takes seconds whatever they hold).
std::string page_number_pages(std::size_t count) {
  std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items: [" +
                     hostile::repeat("{type: text, text: a}, {type: page_break}, ", 499) + "{type: text, text: a}]\n";
  yaml += "  footer:\n    items:\n      - {type: page_number, box: {x: 0, y: 0, w: 100%}, format: \"" +
          hostile::repeat("{page} ", count) + "\"}\n";
  return yaml;
}
void BM_PageNumberFormat(benchmark::State& state) {
  hostile::run(state, state.range(1) ? Op::Preview : Op::Render,
               hostile::request(page_number_pages(arg(state, 0)), "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_PageNumberFormat)
    ->ArgsProduct({{1, 1'000, 10'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// 500 pages, each with a header of `bytes` bytes of the template's own text.
void BM_HeaderTextOnEveryPage(benchmark::State& state) {
  std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items: [" +
                     hostile::repeat("{type: text, text: a}, {type: page_break}, ", 499) + "{type: text, text: a}]\n";
  yaml += "  header:\n    items:\n      - {type: text, box: {x: 0, y: 0, w: 100%, h: 10}, text: \"" +
          hostile::repeat("abcd ", arg(state, 0) / 5) + "\"}\n";
  hostile::run(state, Op::Render, hostile::request(yaml, "{}", R"(,"lang":"en-US")"));
}
BENCHMARK(BM_HeaderTextOnEveryPage)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// A value of 1,000 bytes in paragraphs of 80.
std::string paragraphs() { return hostile::repeat(hostile::repeat("abcd ", 15) + "abc\\n", 12) + std::string(40, 'a'); }

// A repeat flow over `count` aliases of one element, its item a text of 1,000 bytes of
// the template's own text in small type.
void BM_RepeatFlowText(benchmark::State& state) {
  const std::string yaml =
      "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n      - type: repeat_flow\n"
      "        data: {key: rows}\n        item:\n          items:\n            - {type: text, style: {fontSize: 1}, "
      "text: \"" + paragraphs() + "\"}\n";
  const std::string params = "a: &a {v: 1}\nrows: [*a" + hostile::repeat(", *a", arg(state, 0) - 1) + "]\n";
  hostile::run(state, Op::Render, hostile::request(yaml, params, R"(,"lang":"en-US")"));
}
BENCHMARK(BM_RepeatFlowText)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The costliest expansions the budget of 1,048,576 bytes lets through, at a tenth of it
// and at 1,040,000 bytes: `count` placeholders of a value of 1,000 bytes in paragraphs,
// set as one horizontal block (rendered, then previewed at its first page), as one
// vertical block, in a box that shrinks its type to fit, and as a character grid; and
// `count` elements of a repeat flow whose text is 1,000 bytes of the template's own.
void BM_ExpansionAtBudget(benchmark::State& state) {
  const std::size_t n = arg(state, 0);
  const std::string value = paragraphs();
  const std::string placeholders = hostile::repeat("{x}", n);
  std::string items, params = "x: \"" + value + "\"\n";
  Op op = Op::Render;
  switch (state.range(1)) {
    case 0: items = "{type: text, text: \"" + placeholders + "\"}"; break;
    case 1: items = "{type: text, text: \"" + placeholders + "\"}"; op = Op::Preview; break;
    case 2: items = "{type: text, style: {writingMode: vertical_rl}, text: \"" + placeholders + "\"}"; break;
    case 3: items = "{type: text, box: {h: 600}, style: {textOverflow: shrink}, text: \"" + placeholders + "\"}"; break;
    case 4: items = "{type: char_grid, grid: {charsPerLine: 100, lines: 100, cellSize: 6}, text: \"" + placeholders + "\"}"; break;
    case 5:
      items = "{type: repeat_flow, data: {key: rows}, item: {items: [{type: text, text: \"" + value + "\"}]}}";
      params = "a: &a {v: 1}\nrows: [*a" + hostile::repeat(", *a", n - 1) + "]\n";
      break;
  }
  const std::string yaml = "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items: [" + items + "]\n";
  hostile::run(state, op, hostile::request(yaml, params, R"(,"lang":"en-US","pageIndex":0)"));
}
BENCHMARK(BM_ExpansionAtBudget)
    ->ArgsProduct({{104, 1'040}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
