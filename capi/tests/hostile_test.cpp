// Hostile templates through the C interface, each validated on a host thread with a
// 256 KiB stack: every call returns its diagnostics, none exhausts the thread's stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "support/template_request.h"
#include "tavorin.h"

namespace {

using tavorin::test::template_request;

using Op = uint32_t (*)(const uint8_t*, uint64_t, TavorinResult**);

struct Call {
  std::string request;
  uint32_t status = 99;
  std::string diagnostics;
  std::string error;
  std::string pdf;
  Op op = tavorin_validate;
};

// Runs the call (validate unless it names another operation) on a thread whose whole
// stack is 256 KiB.
void validate_on_small_stack(Call& call) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  auto body = [](void* p) -> void* {
    auto* c = static_cast<Call*>(p);
    TavorinResult* r = nullptr;
    c->status = c->op(reinterpret_cast<const uint8_t*>(c->request.data()), c->request.size(), &r);
    const uint8_t* data = nullptr;
    uint64_t len = 0;
    if (tavorin_result_diagnostics_json(r, &data, &len) == 0 && len) {
      c->diagnostics.assign(reinterpret_cast<const char*>(data), len);
    }
    if (tavorin_result_error_json(r, &data, &len) == 0 && len) c->error.assign(reinterpret_cast<const char*>(data), len);
    if (tavorin_result_pdf(r, &data, &len) == 0 && len) c->pdf.assign(reinterpret_cast<const char*>(data), len);
    tavorin_result_free(r);
    return nullptr;
  };
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, body, &call), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// `depth` containers in flow style around the item list `inner`.
std::string nested(int depth, const std::string& inner, const std::string& container = "{type: container, items: ") {
  std::string s = "sections:\n  body:\n    type: flow\n    items: ";
  for (int i = 0; i < depth; ++i) s += "[" + container;
  s += inner;
  for (int i = 0; i < depth; ++i) s += "}]";
  return s + "\n";
}

// The located item path below `depth` containers, as a diagnostic holds it (clipped).
std::string item_path(int depth, int last) {
  std::string p = "sections.body.items[0]";
  for (int i = 1; i < depth; ++i) p += ".items[0]";
  p += ".items[" + std::to_string(last) + "]";
  return p.size() > 200 ? p.substr(0, 200) + "…" : p;
}

std::string repeated(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + unit;
  return s;
}

std::string aliases_of_aliases(bool bad) {
  std::string inner = "[&P {type: container, items: [" + repeated("{type: text}", 10) +
                      "]}, &Q {type: container, items: [" + repeated("*P", 10) + "]}, " + repeated("*Q", 5);
  return nested(29, inner + (bad ? ", {type: text, colr: 1}]" : "]"));
}

std::string aliased_scalar(int copies) {
  return "sections:\n  body:\n    type: flow\n    items:\n      - type: text\n        id: &a " +
         std::string(1 << 20, 'x') + "\n        styleNames: [" + repeated("*a", copies) + "]\n";
}

// `n` one-key items in one list.
std::string flat_items(int n) {
  return "sections:\n  body:\n    type: flow\n    items: [" + repeated("[text]", n) + "]\n";
}

// `values` scalars inside `depth` flow sequences under an unknown root key.
std::string deep_flow(int depth, int values) {
  return "sections: {body: {type: flow}}\nx: " + std::string(static_cast<std::size_t>(depth), '[') +
         repeated("a", values) + std::string(static_cast<std::size_t>(depth), ']') + "\n";
}

// The parts of a diagnostic that pins `key` in the item at `path`.
std::vector<std::string> located(const std::string& path, const std::string& key) {
  return {R"("key":")" + key + "\"", R"("path":")" + path + R"(","severity":"error")"};
}

TEST(Hostile, TemplatesOnASmallStack) {
  const std::string deep_box = "{type: container, style: {color: '#000'}, box: {w: 10, padding: 1}, items: ";
  struct Case {
    std::string name;
    std::string yaml;
    std::vector<std::string> expected;  // the diagnostics JSON, or parts of its one diagnostic
    bool single = true;                  // a parse failure is the one diagnostic
  };
  const std::vector<std::string> none{R"({"items":[]})"};
  const Case cases[] = {
      {"aliases of aliases", aliases_of_aliases(false), none},
      {"aliases of aliases, one bad item", aliases_of_aliases(true), located(item_path(29, 7), "colr")},
      {"a failing item under 31 containers", nested(31, "[" + repeated("{type: text, text: a}", 1000) + ", {type: text, colr: 1}]"),
       located(item_path(31, 1000), "colr")},
      // It parses; validation then warns about the 64 style names.
      {"a large scalar aliased up to the limit", aliased_scalar(64),
       {R"("code":"too_many_style_names")", R"("code":"undefined_style_name")"}, false},
      {"a large scalar aliased past the limit", aliased_scalar(65),
       {R"("message":"failed to parse template at `sections.body.items[0].styleNames[64]`: aliases expand to more )"
        R"(than the limit of 67108864 bytes of text at line 7 column 278")"}},
      {"the deepest legal nesting", nested(32, "[{type: text, text: hi}]", deep_box), none},
      {"the deepest legal nesting, innermost item bad", nested(32, "[{type: text, bogus: 1}]", deep_box),
       located(item_path(32, 0), "bogus")},
      {"as many items as a template may hold", flat_items(100'000), none},
      {"one item more", flat_items(100'001),
       {R"("message":"failed to parse template at `sections.body.items[100000]`: the template holds more than )"
        R"(100000 items")"}},
      {"many values inside deep flow nesting", deep_flow(250, 130'000),
       {R"(flow collections nested 250 deep hold more values than can be read in bounded time; write deep )"
        R"(structures in block style)"}},
      {"a byte-order mark", "\xEF\xBB\xBFversion: 1\nsections:\n  body:\n    type: flow\n", none},
      {"a byte-order mark before a fault on line 1", "\xEF\xBB\xBFpage: {colr: 1}\nsections: {body: {type: flow}}\n",
       {R"(expected one of `size`, `orientation`, `margin` at line 1 column 8")"}},
  };
  for (const auto& c : cases) {
    Call call;
    call.request = template_request(c.yaml);
    validate_on_small_stack(call);
    EXPECT_EQ(call.status, 0u) << c.name;
    if (c.expected == none) {
      EXPECT_EQ(call.diagnostics, none[0]) << c.name;
      continue;
    }
    for (const auto& part : c.expected) {
      EXPECT_NE(call.diagnostics.find(part), std::string::npos) << c.name << ": " << part << "\n" << call.diagnostics;
    }
    if (c.single) {
      EXPECT_EQ(call.diagnostics.find("},{"), std::string::npos) << "one diagnostic: " << call.diagnostics;
    }
  }
}

// Boxes nested as deep as a template may write them, each level a re-flowing row or
// growing column with a grid at the bottom, and a thousand sibling rows: render lays them
// out and draws them on the small stack.
TEST(Hostile, DeepAndWideBoxesLayOut) {
  std::string open, close;
  for (int d = 0; d < 31; ++d) {
    open += std::string("{type: container, box: {") + (d % 2 ? "flexGrow: 1" : "direction: row, alignItems: stretch") +
            "}, items: [{type: text, text: level}, ";
    close += "]}";
  }
  const std::string grid =
      "{type: container, box: {type: grid, h: 100, columns: [auto, 1fr], rows: [auto, 1fr]}, items: [" +
      repeated("{type: text, text: cell}", 4) + "]}";
  const std::string deep = "sections:\n  body:\n    type: flow\n    items: [" + open + grid + close + "]\n";
  const std::string wide = "sections:\n  body:\n    type: flow\n    items: [" +
                           repeated("{type: container, box: {direction: row}, items: [{type: text, text: a}, "
                                    "{type: container, items: [{type: text, text: b}]}]}",
                                    1000) +
                           "]\n";
  for (const auto& yaml : {deep, wide}) {
    Call call;
    call.request = template_request(yaml);
    call.request.insert(call.request.size() - 1, R"(,"params":"{}")");
    call.op = tavorin_render;
    validate_on_small_stack(call);
    EXPECT_EQ(call.status, 0u);
    EXPECT_EQ(call.error, "");
    EXPECT_EQ(call.diagnostics.find(R"("severity":"error")"), std::string::npos) << call.diagnostics;
    EXPECT_TRUE(call.pdf.starts_with("%PDF-1.7"));
  }
}

}  // namespace
