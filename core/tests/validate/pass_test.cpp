// The pass itself: its fixed order, the deprecated forms, container depth, image sources,
// repeats and the params arrays, and the removal of duplicates.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>

#include "tavorin/core/definitions/definitions.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/core/validate/validate.h"
#include "validate/support.h"

namespace tavorin::core::validate::testing {
namespace {

// The same margin is given as a list, a number and a side map; the list form alone is deprecated.
TEST(Deprecated, OnlyTheSequenceMarginIsDeprecated) {
  // An empty body adds no findings, so whatever is reported stems from the margin.
  const std::string flow = body("[]");
  expect_rows({
      {"a margin of four lengths", "page: {margin: [1, 2, 3, 4]}\n" + flow, {}, {},
       {"deprecated_syntax page.margin form=[top, right, bottom, left] key=page.margin removed_in=0.4.0 "
        "replacement={ top, right, bottom, left } since=0.3.0"}},
      {"one number", "page: {margin: 10}\n" + flow, {}, {}, {}},
      {"a side map", "page: {margin: {top: 10}}\n" + flow, {}, {}, {}},
  });
  // The rows above compare code, path and arguments. The wording shown to a user is a separate
  // field, so it is checked here on the diagnostic itself.
  auto d = run({"message", "page: {margin: [1, 2, 3, 4]}\n" + flow, {}, {}, {}});
  // Has to be an assertion that ends the test, since the next line reads element 0.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.items()[0].message,
            "`page.margin` written as [top, right, bottom, left] is deprecated since 0.3.0 and will be removed in "
            "0.4.0; write { top, right, bottom, left } instead");
}

// `n` containers nested in one another, the innermost holding `inner` (a YAML list).
std::string chain(int n, std::string_view inner) {
  // The result is one item without list brackets, so several chains can be joined into a list:
  // chain(2, "[]") gives "{type: container, items: [{type: container, items: []}]}".
  std::string s;
  // Each container but the outermost is the single item of its parent's list and opens a bracket
  // for it.
  for (int i = 0; i < n; ++i) s += i ? "[{type: container, items: " : "{type: container, items: ";
  s += inner;
  // Closes in reverse: n - 1 inner containers end with their parent's bracket, and the outermost
  // with its brace alone.
  for (int i = 0; i < n; ++i) s += i + 1 < n ? "}]" : "}";
  return s;
}
// The same as the one item of a list.
std::string nested(int n, std::string_view inner) { return "[" + chain(n, inner) + "]"; }

// Path of the n-th container of such a chain. The first is the body item itself, so the loop
// starts at 1 and deep_path(3) has two ".items[0]" after the base.
std::string deep_path(int n) {
  std::string p = "sections.body.items[0]";
  for (int i = 1; i < n; ++i) p += ".items[0]";
  return p;
}

// Containers, repeats and tables with cells count as levels, whether they hold items or not. The
// refusal ends the list in which it occurs, but the lists around it are still walked.
TEST(ContainerDepth, TheThirtyThirdLevelIsRefused) {
  // Path of the first item inside 32 containers, which is level 33. Its first 22 characters are
  // "sections.body.items[0]"; substr(22) drops them so that the rest can be put behind items[1].
  const std::string at33 = deep_path(32) + ".items[0]";
  // In the second row the repeat after the refused container is just as deep and still has no
  // line. A table counts as a level only through a column with a cell: columns[1] is named, and
  // columns[2] is not reached.
  expect_rows({
      {"32 levels of containers", body(nested(32, "[]")), {}, {}, {}},
      {"a container at level 33, also without items; the item after it is not examined",
       body(nested(32, "[{type: container}, {type: repeat, data: {key: r}, cell: {}}]")), {}, {},
       {"container_depth_exceeded " + at33 + " max=32"}},
      {"the enclosing lists go on",
       body("[" + chain(32, "[{type: container}]") + ", " +
            chain(32, "[{type: repeat_flow, data: {key: r}, item: {}}]") + "]"),
       {}, {},
       {"container_depth_exceeded " + at33 + " max=32",
        "container_depth_exceeded sections.body.items[1]" + at33.substr(22) + " max=32"}},
      {"a table at level 33 is refused at its first column with a cell",
       body(nested(32, "[{type: table, data: {key: r}, columns: [{data: {key: a}}, {cell: {}}, {cell: {}}]}]")), {},
       {}, {"container_depth_exceeded " + at33 + ".columns[1] max=32"}},
      {"a table without cells at level 33",
       body(nested(32, "[{type: table, data: {key: r}, columns: [{data: {key: a}}]}]")),
       {}, {}, {}},
  });
}

// Hosts call from threads with small stacks: the deepest template validates on one, in
// the root scope and inside the rows of a repeat, with definitions and params.
TEST(ContainerDepth, DeepestTemplateValidatesOnASmallStack) {
  // Each item yields findings at the deepest level, such as the empty span and the image without a
  // source, so the comparison further down covers real output.
  const std::string inner =
      "[{type: text, text: '{a}', spans: [{}], visible: {key: b}}, {type: image},"
      " {type: list, data: {key: lines}, text: '{c}', bindings: {c: {key: sku}}}]";
  // The repeat takes one level itself, hence 31 containers in its cell: 1 + 31 = 32, the deepest
  // nesting that is not refused.
  const std::string rows = "{type: repeat, data: {key: rows}, cell: {items: " + nested(31, inner) + "}}";
  auto tpl = parse::parse_template(body("[" + chain(32, inner) + ", " + rows + "]"));
  auto defs = definitions::parse_definitions(kDefinitions);
  // Both results are dereferenced below, so a failed parse must end the test here.
  ASSERT_TRUE(tpl && defs);
  // An empty object is not the same as no params: the checks against the params run, and no key
  // has a value.
  const json::Value params = json::Object{};
  // A thread function receives a single pointer, so inputs and result travel together. The
  // pointers are borrowed from locals of this test, which stay alive because the thread is joined
  // before the scope ends.
  struct Job {
    const model::Template* tpl;
    const definitions::Definitions* defs;
    const json::Value* params;
    diagnostics::Diagnostics found;
  } job{&*tpl, &*defs, &params, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 256 << 10 is 262144 bytes, or 256 KiB. The size must be set before the thread is created; it
  // has no effect on a running thread.
  pthread_attr_setstacksize(&attr, 256 << 10);
  pthread_t thread;
  // The lambda captures nothing, which is what lets it convert to the plain function pointer that
  // pthread_create takes.
  auto run_job = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    j->found = validate(j->defs, *j->tpl, j->params);
    return nullptr;
  };
  // Joining a thread that was never created is undefined, so a failure has to stop the test before
  // the join.
  ASSERT_EQ(pthread_create(&thread, &attr, run_job, &job), 0);
  // `job.found` is written by the thread without a lock; it may be read only after this join.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // The same validation on the caller's own stack serves as the reference, so the small stack must
  // not change the findings or their order.
  EXPECT_EQ(job.found.items(), validate(&*defs, *tpl, &params).items());
  // The innermost text of the repeat reports its key as no row field.
  const std::string innermost = "sections.body.items[1].cell.items[0]" + deep_path(31).substr(22) + ".items[0]";
  // Turns the diagnostics into the line form used in the rows, so that one of them can be searched
  // for by its text.
  auto lines = [&] {
    std::vector<std::string> out;
    for (const auto& d : job.found) out.push_back(line_of(d));
    return out;
  }();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "unknown_data_key " + innermost + " key=a source=array group `rows`"),
            lines.end());
}

// A finding about the definitions as a whole has no place in the template and shows "-" instead of
// a path.
TEST(Pass, EmptyDefinitionsComeFirst) {
  // The margin and the text each provoke a finding of a later step, so the row also proves that
  // empty definitions don't stop the pass.
  expect_rows({{"no properties: every key is unknown",
                "page: {margin: [1, 2, 3, 4]}\n" + body("[{type: text, text: '{a}'}]"),
                "type: object\n", "{}",
                {"empty_definitions -", "deprecated_syntax page.margin form=[top, right, bottom, left] key=page.margin "
                                        "removed_in=0.4.0 replacement={ top, right, bottom, left } since=0.3.0",
                 "unknown_data_key sections.body.items[0] key=a source=definitions"}}});
}

// One finding of every step, in the pass's fixed order.
TEST(Pass, StepsRunInTheirFixedOrder) {
  // The block style depends on indentation. items[0] returns in several places of the expected
  // list, for its text, its declaration, its style name and its `visible` key, because the pass
  // goes step by step over the whole template and not item by item. keepTogether has no effect
  // here since the table sits in a container.
  const std::string tpl = R"(page: {margin: [1, 2, 3, 4]}
document: {title: '{t}'}
formats: {date: {type: date, pattern: d}}
sections:
  body:
    type: flow
    items:
      - {type: text, text: '{a}', visible: {key: name}, styleNames: [nostyle], bindings: {u: {key: k}}}
      - {type: image, box: {gap: 1}}
      - type: container
        items: [{type: table, data: {key: rows}, keepTogether: true, columns: [{}]}]
      - {type: repeat, data: {key: r}, cell: {items: []}}
      - {type: text, spans: [{}], ruby: [{base: '', text: x}]}
      - {type: rect, box: {w: 1}, style: {color: '#000'}}
)";
  // The line is indented by two spaces to continue the properties at the end of kDefinitions. A
  // boolean with a format provokes the finding on the definitions.
  const std::string defs = kDefinitions + "  odd: {type: boolean, format: date}\n";
  // `extra` is undeclared and gives params_unknown_key, whereas `name` and `rows` are present so
  // that they add no missing_data. Moving a step in the pass changes the order of these lines.
  expect_rows({{"every step", tpl, defs, "{extra: 1, name: n, rows: []}",
                {"deprecated_syntax page.margin form=[top, right, bottom, left] key=page.margin removed_in=0.4.0 "
                 "replacement={ top, right, bottom, left } since=0.3.0",
                 "definitions_format_ignored - format=date key=odd type=boolean",
                 "params_unknown_key - key=extra",
                 "unknown_data_key sections.body.items[0] key=a source=definitions",
                 "unknown_data_key document.title key=t source=definitions",
                 "unused_binding sections.body.items[0].bindings.u name=u",
                 "unknown_data_key sections.body.items[0].bindings.u key=k source=definitions",
                 "image_source_missing sections.body.items[1]",
                 "column_content_missing sections.body.items[2].items[0].columns[0]",
                 "unknown_data_key sections.body.items[3] key=r source=definitions",
                 "missing_data sections.body.items[3] key=r scope=repeat data ",
                 "empty_span sections.body.items[4].spans[0]",
                 "empty_ruby_entry sections.body.items[4].ruby[0]",
                 "shape_style_ignored sections.body.items[5] item=rect keys=color",
                 "undefined_style_name sections.body.items[0] name=nostyle",
                 "reserved_format_name formats.date name=date",
                 "layout_key_on_leaf sections.body.items[1]",
                 "table_pagination_key_ignored sections.body.items[2].items[0]",
                 "visible_not_boolean sections.body.items[0].visible key=name"}}});
}

// A repeat's source is tested twice, against the definitions and against the params. Unlike a
// text's key, an undeclared one gets both unknown_data_key and missing_data.
TEST(Pass, RepeatsAndTheirArrays) {
  auto repeat = [](std::string_view kind, std::string_view key) {
    // The two kinds name their content differently: `cell` for repeat and `item` for repeat_flow,
    // which also shows in the expected paths.
    const std::string inner = kind == "repeat" ? "cell" : "item";
    return "{type: " + std::string(kind) + ", data: {key: " + std::string(key) + "}, " + inner +
           ": {items: [{type: text, text: '{label} {nope}'}]}}";
  };
  const std::string p0 = "sections.body.items[0]";
  // The space at the end of "scope=repeat data " belongs to the expected line. For `name` the
  // definitions say scalar and the params hold a text, yet one not_an_array remains. When the
  // source is undeclared, {nope} inside the repeat is not reported, as there are no row fields to
  // compare with.
  expect_rows({
      {"an undeclared key, missing from the params", body("[" + repeat("repeat", "gone") + ", " +
                                                           repeat("repeat_flow", "gone") + "]"),
       kDefinitions, "{}",
       {"unknown_data_key " + p0 + " key=gone source=definitions",
        "missing_data " + p0 + " key=gone scope=repeat data ",
        "unknown_data_key sections.body.items[1] key=gone source=definitions",
        "missing_data sections.body.items[1] key=gone scope=repeat_flow data "}},
      {"a scalar key with a text in the params: one finding", body("[" + repeat("repeat", "name") + "]"), kDefinitions,
       "{name: n}", {"not_an_array " + p0 + " key=name"}},
      {"an array group: its cell reads rows", body("[" + repeat("repeat_flow", "rows") + "]"), kDefinitions,
       "{rows: []}",
       {"unknown_data_key " + p0 + ".item.items[0] key=nope source=array group `rows`"}},
      {"without definitions only the params", body("[" + repeat("repeat", "gone") + "]"), {}, "{}",
       {"missing_data " + p0 + " key=gone scope=repeat data "}},
      {"without params only the catalog", body("[" + repeat("repeat", "gone") + "]"), kDefinitions, {},
       {"unknown_data_key " + p0 + " key=gone source=definitions"}},
      {"params that are an array are not checked as an object, but hold no arrays by key",
       body("[" + repeat("repeat", "rows") + "]"), kDefinitions, "[1, 2]",
       {"unknown_data_key " + p0 + ".cell.items[0] key=nope source=array group `rows`",
        "missing_data " + p0 + " key=rows scope=repeat data "}},
  });
}

// An image needs exactly one source, either src or data: none gives image_source_missing, both
// give image_source_conflict.
TEST(ImageSources, EveryImageAtAnyDepth) {
  // Images are planted in a header, a table cell, a container and both kinds of repeat; the one in
  // the container has just src and must stay silent.
  expect_rows({
      {"neither and both, in sections and nested lists",
       "sections: {header: {items: [{type: image}]}, body: {type: flow, items: ["
       "{type: image, src: a.png, data: {key: k}},"
       " {type: table, data: {key: r}, columns: [{data: {key: a}}, {cell: {items: [{type: image}]}}]},"
       " {type: container, items: [{type: image, src: a.png}]},"
       " {type: repeat, data: {key: r}, cell: {items: [{type: image, src: a.png, data: {key: k}}]}},"
       " {type: repeat_flow, data: {key: r}, item: {items: [{type: image}]}}]}}",
       {}, {},
       {"image_source_missing sections.header.items[0]", "image_source_conflict sections.body.items[0]",
        "image_source_missing sections.body.items[1].columns[1].cell.items[0]",
        "image_source_conflict sections.body.items[3].cell.items[0]",
        "image_source_missing sections.body.items[4].item.items[0]"}},
  });
  // A list's item paths are counted up from one item to the next: past nine, ninety-nine
  // and into a nested list and out of it again.
  std::string items;
  // 112 items make the index grow from one digit to three.
  for (int i = 0; i < 112; ++i) {
    items += i ? ", " : "";
    // The images sit where digits change: 9 to 10 and 99 to 100 add a digit, 20 and 110 carry into
    // the tens, and 101 comes right after the nested list.
    if (i == 9 || i == 10 || i == 20 || i == 99 || i == 101 || i == 110) {
      items += "{type: image}";
    } else if (i == 100) {
      // The nested list counts from 0 on its own, so its image is items[100].items[1]. The outer
      // count must then resume at 101.
      items += "{type: container, items: [{type: text, text: a}, {type: image}]}";
    } else {
      items += "{type: text, text: a}";
    }
  }
  // A path that kept a leftover digit or nested part would differ from one of these seven lines.
  expect_rows({{"a long list", body("[" + items + "]"), {}, {},
                {"image_source_missing sections.body.items[9]", "image_source_missing sections.body.items[10]",
                 "image_source_missing sections.body.items[20]", "image_source_missing sections.body.items[99]",
                 "image_source_missing sections.body.items[100].items[1]",
                 "image_source_missing sections.body.items[101]", "image_source_missing sections.body.items[110]"}}});
}

}  // namespace
}  // namespace tavorin::core::validate::testing
