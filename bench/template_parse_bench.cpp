// Validating (parsing) a 1 MiB template, against libyaml's bare event parse of the
// same text: the checked parse must stay within 3x of the events alone. And the render
// benchmark's template of Japanese prose, beside its bare event parse. The YAML layer's
// two routes over both texts: the direct reading, and libyaml's events recorded.
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <cstdio>
#include <string>

#include "japanese_prose.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/yaml/document.h"

namespace {

// A template of about `bytes` bytes shaped like real ones: named styles and formats,
// a header band, and a flow body of text, table, container and repeat items with
// bindings, visibility conditions, nested containers and inline styles.
std::string make_template(std::size_t bytes) {
  std::string t =
      "version: 2\nname: Monthly statement\n"
      "document: {title: Statement, language: en, keywords: [bank, statement], authors: [Accounts]}\n"
      "page: {size: A4, orientation: portrait, margin: {top: 20mm, right: 15mm, bottom: 20mm, left: 15mm}}\n"
      "defaults:\n  locale: en-US\n  currency: USD\n  style: {fontSize: 10, fontFamily: Noto Sans, lineHeight: 1.4}\n"
      "  formats: {date: long, number: {pattern: '#,##0.00'}}\n"
      "formats:\n  long: {type: date, pattern: 'yyyy-MM-dd'}\n  stamp: {type: datetime, pattern: 'yyyy-MM-dd HH:mm'}\n"
      "styles:\n";
  for (int i = 0; i < 40; ++i) {
    t += "  style" + std::to_string(i) +
         ": {fontSize: 11, color: '#333333', fontWeight: bold, textAlign: left, borderWidth: {top: 0.5}}\n";
  }
  t += "sections:\n  header:\n    repeat: every_page\n    height: 40\n    items:\n"
       "      - {type: text, id: title, text: 'Statement for {customer.name}', style: {fontSize: 16}}\n"
       "      - {type: image, src: logo.png, box: {x: 450, y: 0, w: 100, h: 30}}\n"
       "  body:\n    type: flow\n    box: {x: 40, y: 60, w: 515, h: 700}\n    gap: 6\n    items:\n";
  int n = 0;
  while (t.size() < bytes) {
    std::string i = std::to_string(n++);
    t += "      - type: text\n        id: line" + i +
         "\n        text: \"Item {items." + i + ".label}: {items." + i + ".amount:money}\"\n"
         "        visible: {key: items." + i + ".show, equals: true, collapse: true}\n"
         "        bindings:\n          money: {key: items." + i + ".amount, format: number, scope: document}\n"
         "        style: {fontSize: 9, color: '#222222', lineBreak: strict}\n"
         "      - type: container\n        box: {type: flex, direction: row, gap: 4, padding: {top: 2, left: 4}}\n"
         "        items:\n"
         "          - {type: rect, box: {w: 10, h: 10}, style: {backgroundColor: '#eeeeee'}}\n"
         "          - [text, cell" + i + ", ~, ~, 'Cell text ' ]\n"
         "          - {type: container, items: [{type: checkbox, data: {key: flags." + i + "}}]}\n"
         "      - type: table\n        data: {key: rows" + i + "}\n        repeatHeader: true\n"
         "        columns:\n          - {label: Date, data: {key: date, format: long}, width: 80}\n"
         "          - {label: Amount, data: {key: amount, format: number}, style: {textAlign: right}}\n";
  }
  t += "  footer:\n    items:\n      - {type: page_number, style: {textAlign: center}}\n";
  return t;
}

const std::string& text() {
  static const std::string t = make_template(1 << 20);
  return t;
}

// The checked parse of `t`, which must parse.
void ParseTemplate(benchmark::State& state, const std::string& t) {
  if (!tavorin::core::parse::parse_template(t)) {
    state.SkipWithError("the benchmark template does not parse");
    return;
  }
  for (auto _ : state) {
    auto r = tavorin::core::parse::parse_template(t);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}

void BM_ParseTemplate(benchmark::State& state) { ParseTemplate(state, text()); }
BENCHMARK(BM_ParseTemplate)->Unit(benchmark::kMillisecond);

// The render benchmark's template of 100 pages of Japanese prose (about 760 KB): few
// nodes, long scalars, every character three bytes.
const std::string& prose_text() {
  static const std::string t = tavorin::bench::prose_template(100);
  return t;
}

void BM_ParseProseTemplate(benchmark::State& state) { ParseTemplate(state, prose_text()); }
BENCHMARK(BM_ParseProseTemplate)->Unit(benchmark::kMillisecond);

template <class Read>
void Recorded(benchmark::State& state, const std::string& t, Read read) {
  for (auto _ : state) {
    auto d = read(t);
    if (!d) {
      state.SkipWithError("the text is not read on this route");
      return;
    }
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
auto direct = [](const std::string& t) { return tavorin::core::yaml::parse_direct(t); };
auto events = [](const std::string& t) { return tavorin::core::yaml::parse_with_libyaml(t); };
void BM_YamlDirect(benchmark::State& state) { Recorded(state, text(), direct); }
BENCHMARK(BM_YamlDirect)->Unit(benchmark::kMillisecond);
void BM_YamlRecordedEvents(benchmark::State& state) { Recorded(state, text(), events); }
BENCHMARK(BM_YamlRecordedEvents)->Unit(benchmark::kMillisecond);
void BM_YamlProseDirect(benchmark::State& state) { Recorded(state, prose_text(), direct); }
BENCHMARK(BM_YamlProseDirect)->Unit(benchmark::kMillisecond);
void BM_YamlProseRecordedEvents(benchmark::State& state) { Recorded(state, prose_text(), events); }
BENCHMARK(BM_YamlProseRecordedEvents)->Unit(benchmark::kMillisecond);

void LibyamlEvents(benchmark::State& state, const std::string& t) {
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(t.data()), t.size());
    std::size_t events = 0;
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) break;
      bool end = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      ++events;
      if (end) break;
    }
    yaml_parser_delete(&parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
void BM_LibyamlEvents(benchmark::State& state) { LibyamlEvents(state, text()); }
BENCHMARK(BM_LibyamlEvents)->Unit(benchmark::kMillisecond);
void BM_LibyamlProseEvents(benchmark::State& state) { LibyamlEvents(state, prose_text()); }
BENCHMARK(BM_LibyamlProseEvents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
