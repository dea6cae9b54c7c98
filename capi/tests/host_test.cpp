// Through the C interface only, as a host sees the library.
#include "tavorin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/host_result.h"

namespace {

using tavorin::test::bytes;
using tavorin::test::field;
using tavorin::test::Lender;
using tavorin::test::preview;
using tavorin::test::render;
using tavorin::test::Result;
using tavorin::test::validate;

// A diagnostics text with the line numbers cut from every origin ("path:line" becomes
// "path"): the file is the origin's stable part.
std::string without_origin_lines(std::string json) {
  // The group keeps everything from the key to the end of the path, and the replacement puts back
  // the closing quote that the match consumed. For example `"origin":"a/b.cpp:41"` becomes
  // `"origin":"a/b.cpp"`. An origin without a number does not match and stays as it is. The regex
  // is static, so it is compiled once.
  static const std::regex line(R"re(("origin":"[^":]*):[0-9]+")re");
  return std::regex_replace(json, line, "$1\"");
}

// Spliced into JSON strings without escaping throughout these tests, so it must stay free of
// double quotes and backslashes.
const std::string kTemplate = R"(sections: {body: {type: flow, items: []}})";
// The smallest request that render, preview and validate all accept: `params` is itself a text,
// here an empty mapping.
const std::string kRequest = R"({"template":")" + kTemplate + R"(","params":"{}"})";

TEST(Host, AbiVersion) { EXPECT_EQ(tavorin_abi_version(), 1u); }

// Without an address for the handle there is nowhere to put a result, so the status is the only
// answer. Some calls get usable arguments and others get nulls, and the status is 1 either way.
TEST(Host, NullHandleAddressRunsNothing) {
  const uint8_t x[1] = {'x'};
  EXPECT_EQ(tavorin_engine_info(nullptr), 1u);
  EXPECT_EQ(tavorin_render(nullptr, 0, nullptr), 1u);
  EXPECT_EQ(tavorin_preview(x, 1, nullptr), 1u);
  // This request succeeds when a handle address is given, so the 1 here can only come from the
  // missing address.
  EXPECT_EQ(tavorin_validate(bytes(kRequest), kRequest.size(), nullptr), 1u);
  EXPECT_EQ(tavorin_sign(x, 1, x, 1, x, 1, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(tavorin_sign_prepare(nullptr, 0, nullptr, 0, nullptr, 0, nullptr), 1u);
  EXPECT_EQ(tavorin_sign_complete(x, 1, x, 1, x, 1, x, 1, nullptr), 1u);
  EXPECT_EQ(tavorin_verify(x, 1, x, 1, nullptr), 1u);
}

// A failed argument check still produces a result object: the host can read the error text from it
// and frees it like any other.
TEST(Host, NullRequestStillLeavesAHandle) {
  Result r;
  r.handle = reinterpret_cast<TavorinResult*>(0x10);  // overwritten by the call
  // The length of 10 does not matter when the pointer is null; the null is what gets reported.
  r.status = tavorin_render(nullptr, 10, &r.handle);
  EXPECT_EQ(r.status, 1u);
  // The accessors below read through the handle, so the test stops here if there is none.
  ASSERT_NE(r.handle, nullptr);
  EXPECT_EQ(r.success(), 0u);
  EXPECT_EQ(r.json(), "");
  EXPECT_EQ(r.diagnostics(), "");
  EXPECT_EQ(r.error(), R"({"kind":"null_argument","message":"`request` must not be null","step":"call"})");
}

TEST(Host, EngineInfo) {
  Result r;
  r.status = tavorin_engine_info(&r.handle);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.success(), 1u);
  const std::string json = r.json();
  // Only the start and the end of the JSON are compared in full. The long capability list between
  // them is checked by its size.
  EXPECT_EQ(json.rfind(R"({"builtinLocales":["ja-JP","en-US"],"capabilities":["text","rect",)", 0), 0u);
  const std::string tail = R"("diagnostics.deprecated_syntax"],"version":"0.3.0"})";
  // Both sizes are unsigned: with a shorter text the subtraction below would wrap around to a huge
  // offset.
  ASSERT_GE(json.size(), tail.size());
  EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
  const auto open = json.find("\"capabilities\":[");
  // The first closing bracket after the key ends the list, since its entries are plain strings.
  const auto close = json.find(']', open);
  const std::string caps = json.substr(open, close - open);
  // Entries are separated by commas, so 157 commas mean 158 capabilities.
  EXPECT_EQ(std::count(caps.begin(), caps.end(), ','), 157);
  EXPECT_EQ(r.diagnostics(), "");
  EXPECT_EQ(r.error(), "");
}

// Covers what the accessors answer on results of the wrong sort, on null handles and on null
// output pointers. The output variables are set to odd values first, so that a write by a failing
// accessor would show.
TEST(Host, Accessors) {
  Result r;
  render(kRequest, r);
  uint64_t count = 99;
  // A rendered result holds no page images, so this count is 0 even though the JSON of the same
  // request reports `{"pageCount":1}`. The two numbers are not interchangeable.
  EXPECT_EQ(tavorin_result_page_count(r.handle, &count), 0u);
  EXPECT_EQ(count, 0u);
  // The index is tested before the output pointers.
  EXPECT_EQ(tavorin_result_page_png(r.handle, 0, nullptr, nullptr), 5u);

  Result p;
  // The reverse of the case above: a preview succeeds but has no PDF to lend, and the accessor
  // hands out an empty range instead of failing.
  preview(kRequest, p);
  EXPECT_EQ(p.pdf(), "");

  // These values are never read as addresses or sizes; they only have to be recognisable
  // afterwards.
  const uint8_t* data = reinterpret_cast<const uint8_t*>(0x1);
  uint64_t len = 7;
  uint32_t flag = 7;
  // The four lending accessors share one signature, so each is tried with a null handle, a null
  // data pointer and a null length in turn. Any one of them is enough for status 1.
  for (Lender lend : {tavorin_result_pdf, tavorin_result_json, tavorin_result_diagnostics_json,
                      tavorin_result_error_json}) {
    EXPECT_EQ(lend(nullptr, &data, &len), 1u);
    EXPECT_EQ(lend(r.handle, nullptr, &len), 1u);
    EXPECT_EQ(lend(r.handle, &data, nullptr), 1u);
  }
  EXPECT_EQ(tavorin_result_page_count(nullptr, &count), 1u);
  EXPECT_EQ(tavorin_result_page_count(r.handle, nullptr), 1u);
  EXPECT_EQ(tavorin_result_page_png(nullptr, 0, &data, &len), 1u);
  EXPECT_EQ(tavorin_result_success(nullptr, &flag), 1u);
  EXPECT_EQ(tavorin_result_success(r.handle, nullptr), 1u);
  // Nothing is written by an accessor that fails.
  EXPECT_EQ(data, reinterpret_cast<const uint8_t*>(0x1));
  EXPECT_EQ(len, 7u);
  EXPECT_EQ(flag, 7u);
  // Freeing null does nothing, so a host may free its handle variable without testing it.
  tavorin_result_free(nullptr);
}

// One table for the three document calls, covering the two levels of failure. A request that
// cannot be used gives a nonzero status; a request that is fine but whose document is refused
// gives status 0 with success 0. A host therefore has to look at both numbers.
TEST(Host, DocumentOperations) {
  struct Case {
    const char* name;
    void (*op)(const std::string&, Result&);
    std::string request;
    uint32_t status;
    uint32_t success;
    // Compared after the line numbers are cut from the origins, so edits that only move code in
    // the engine leave the expectation valid.
    std::string diagnostics;
    std::string error;
    // Last and defaulted to empty because only a successful render fills it; the other rows simply
    // leave it out.
    std::string json = "";
  };
  // Leaves the `params` key out altogether, which is not the same as an empty text: only the
  // missing key is refused by render and preview.
  const std::string no_params = R"({"template":")" + kTemplate + R"("})";
  // The mode words are case-sensitive, so `Open` is refused. The empty `params` text counts as
  // present, and so the mode is what render complains about.
  const std::string bad_mode = R"({"template":")" + kTemplate + R"(","params":"","assetMode":"Open"})";
  // The template is valid YAML but a bare string where a mapping is expected. This lets the
  // request itself pass and fails the document.
  const std::string unparsed = R"({"template":"x","params":"{}"})";
  const std::string parse_error =
      R"({"items":[{"args":{"column":1.0,"detail":"invalid type: string \"x\", expected struct Template",)"
      R"("line":1.0,"path":".","what":"template"},"category":"parse","code":"parse_error",)"
      R"("message":"failed to parse template at `.`: invalid type: string \"x\", expected struct Template",)"
      R"("origin":"core/src/parse/error.cpp","path":".","severity":"error"}]})";
  // Belongs to the request step, before any document work, hence status 3 and no diagnostics.
  const std::string params_required =
      R"({"kind":"invalid_request","message":"`params` is required to lay out","step":"request"})";
  const std::string mode_message =
      R"({"kind":"invalid_request","message":"`assetMode` must be \"open\" or \"bundled-only\"","step":"request"})";
  // Pairs of rows run one request through different calls. A template that does not parse gives
  // validate a diagnostic and kind `document`, but gives render kind `parse` and no diagnostics.
  // The array row shows that a request may also list its fields by position, template first. The
  // bad UTF-8 row is well-formed JSON apart from two bytes, and it is the encoding that is
  // reported, with status 2.
  const Case cases[] = {
      {"validate", validate, kRequest, 0, 1, R"({"items":[]})", ""},
      {"validate without params", validate, no_params, 0, 1, R"({"items":[]})", ""},
      {"validate ignores assetMode", validate, bad_mode, 0, 1, R"({"items":[]})", ""},
      {"render without params", render, no_params, 3, 0, "", params_required},
      {"preview without params", preview, no_params, 3, 0, "", params_required},
      {"render with a bad assetMode", render, bad_mode, 3, 0, "", mode_message},
      {"render", render, kRequest, 0, 1, R"({"items":[]})", "", R"({"pageCount":1})"},
      {"validate of a template that does not parse", validate, unparsed, 0, 0, parse_error,
       R"({"kind":"document","message":"the engine refused this document; see the diagnostics","step":"validate"})"},
      {"render of a template that does not parse", render, unparsed, 0, 0, "",
       R"({"kind":"parse","message":"failed to parse template at `.`: invalid type: string \"x\", expected struct Template","step":"render"})"},
      {"preview", preview, R"({"template":")" + kTemplate + R"(","params":"","pageIndex":0,"scale":1})", 0, 1,
       R"({"items":[]})", ""},
      {"empty request", validate, "", 3, 0, "",
       R"({"kind":"invalid_request","message":"EOF while parsing a value at line 1 column 0","step":"request"})"},
      {"array form", validate, R"([")" + kTemplate + R"("])", 0, 1, R"({"items":[]})", ""},
      {"bad utf-8", render, "{\"template\":\"\xC0\xAF\"}", 2, 0, "",
       R"({"kind":"invalid_utf8","message":"`request` is not valid UTF-8","step":"call"})"},
      {"unknown key", validate, R"({"template":"x","Params":"y"})", 3, 0, "",
       R"({"kind":"invalid_request","message":"unknown field `Params`, expected one of `template`, `definitions`, `params`, `lang`, `fontDirs`, `localeDirs`, `assetsDir`, `assetMode`, `allowDynamicImage`, `denyDynamicImage`, `scale`, `pageIndex` at line 1 column 25","step":"request"})"},
  };
  for (const auto& c : cases) {
    Result r;
    c.op(c.request, r);
    EXPECT_EQ(r.status, c.status) << c.name;
    // Even calls that fail with a nonzero status leave a handle, and the checks after this one
    // depend on it.
    ASSERT_NE(r.handle, nullptr) << c.name;
    EXPECT_EQ(r.success(), c.success) << c.name;
    EXPECT_EQ(r.json(), c.json) << c.name;
    EXPECT_EQ(without_origin_lines(r.diagnostics()), c.diagnostics) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

// The three sources parse in the order definitions, template, params: in validate the
// first that fails is the one diagnostic, in render and preview the one failure.
TEST(Host, SourcesParseInOrder) {
  // `params` is a pointer so that null can leave the key out, while an empty string would still
  // write it. The texts are inserted unescaped, so callers must pass them already fit for a JSON
  // string.
  auto request = [](const std::string& definitions, const std::string& tpl, const std::string* params) {
    std::string r = R"({"definitions":")" + definitions + R"(","template":")" + tpl + "\"";
    if (params) r += R"(,"params":")" + *params + "\"";
    return r + "}";
  };
  // In this raw string the `\n` is two characters. The JSON parser turns them into the line break
  // that separates the two YAML lines.
  const std::string defs = R"(type: object\nproperties: {a: {type: string}})";
  const std::string bad_defs = "type: array";
  const std::string bad_tpl = "x";
  const std::string params = "{a: x}";
  const std::string bad_params = "a: [";
  // Valid YAML, unlike the text above: it parses, and the value is then refused for not being
  // finite, under a code of its own.
  const std::string nan_params = "a: .nan";
  const std::string refused =
      R"({"kind":"document","message":"the engine refused this document; see the diagnostics","step":"validate"})";
  const std::string defs_diag =
      R"({"items":[{"args":{"detail":"the definitions root must be `type: object` with `properties`","path":"type",)"
      R"("what":"definitions"},"category":"parse","code":"parse_error","message":"failed to parse definitions at )"
      R"(`type`: the definitions root must be `type: object` with `properties`","origin":"core/src/parse/error.cpp",)"
      R"("path":"type","severity":"error"}]})";
  const std::string tpl_diag =
      R"({"items":[{"args":{"column":1.0,"detail":"invalid type: string \"x\", expected struct Template",)"
      R"("line":1.0,"path":".","what":"template"},"category":"parse","code":"parse_error",)"
      R"("message":"failed to parse template at `.`: invalid type: string \"x\", expected struct Template",)"
      R"("origin":"core/src/parse/error.cpp","path":".","severity":"error"}]})";
  // Validate calls this source `input` and gives it an empty path, while preview words the same
  // failure as `failed to parse YAML/JSON`. The two expectations must be kept apart.
  const std::string params_diag =
      R"({"items":[{"args":{"detail":"did not find expected node content at line 2 column 1, while parsing a flow )"
      R"(node","path":"","what":"input"},"category":"parse","code":"parse_error","message":"failed to parse input at )"
      R"(``: did not find expected node content at line 2 column 1, while parsing a flow node",)"
      R"("origin":"core/src/parse/error.cpp","severity":"error"}]})";
  const std::string nan_diag =
      R"({"items":[{"args":{"what":"params"},"category":"parse","code":"non_finite_number","message":"params )"
      R"(contains non-finite numbers (NaN/Infinity), which are not allowed","origin":"core/src/parse/error.cpp",)"
      R"("severity":"error"}]})";
  struct Case {
    const char* name;
    void (*op)(const std::string&, Result&);
    std::string request;
    uint32_t success;
    std::string diagnostics;
    std::string error;
  };
  // The broken sources are mended one at a time, in parsing order. With all three broken only the
  // definitions are reported; with good definitions the template is; with only the params broken
  // they are. Each row would fail if a later source were parsed first or if a second failure were
  // added.
  const Case cases[] = {
      {"all three parse", validate, request(defs, kTemplate, &params), 1, R"({"items":[]})", ""},
      {"without params", validate, request(defs, kTemplate, nullptr), 1, R"({"items":[]})", ""},
      {"definitions first", validate, request(bad_defs, bad_tpl, &bad_params), 0, defs_diag, refused},
      {"then the template", validate, request(defs, bad_tpl, &bad_params), 0, tpl_diag, refused},
      {"then the params", validate, request(defs, kTemplate, &bad_params), 0, params_diag, refused},
      {"non-finite params", validate, request(defs, kTemplate, &nan_params), 0, nan_diag, refused},
      {"render: definitions first", render, request(bad_defs, bad_tpl, &bad_params), 0, "",
       R"({"kind":"parse","message":"failed to parse definitions at `type`: the definitions root must be `type: )"
       R"(object` with `properties`","step":"render"})"},
      {"preview: the params", preview, request(defs, kTemplate, &bad_params), 0, "",
       R"({"kind":"parse","message":"failed to parse YAML/JSON: did not find expected node content at line 2 )"
       R"(column 1, while parsing a flow node","step":"preview"})"},
  };
  for (const auto& c : cases) {
    Result r;
    c.op(c.request, r);
    // All of these requests are well formed, so even the rows whose sources fail to parse have
    // status 0.
    EXPECT_EQ(r.status, 0u) << c.name;
    EXPECT_EQ(r.success(), c.success) << c.name;
    EXPECT_EQ(without_origin_lines(r.diagnostics()), c.diagnostics) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

// Images are prepared before layout: a refused image source refuses the document with
// its diagnostics, in render and in preview alike; images that load (warnings and all)
// let the call go on to its output.
TEST(Host, ImageRefusalsStopBeforeLayout) {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters in place.
  char tmpl[] = "/tmp/tavorin-host-assets-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  // Loads, but with a warning for the unsupported <text> element: this is the file for the rows
  // that must succeed.
  std::ofstream(dir / "logo.svg") << "<svg width='4' height='4'><text/></svg>";
  // A width without a height, and no viewBox, leaves the image without a size, which is an error
  // and not a warning.
  std::ofstream(dir / "broken.svg") << "<svg width='4'/>";
  // Leaving out `assetsDir` is how the missing-root case is made; the file named there does exist
  // in the directory.
  auto request = [&](const std::string& src, bool with_dir) {
    std::string r = R"({"template":"sections: {body: {type: flow, items: [{type: image, src: ')" + src +
                    R"('}]}}","params":"{}")";
    if (with_dir) r += R"(,"assetsDir":")" + dir.string() + "\"";
    return r + "}";
  };
  // Everything but the raising source line, which moves with the code.
  auto without_origins = [](const std::string& json) {
    // Removes the whole entry with its trailing comma, so what remains is still well-formed JSON
    // and matches expectations written without origins.
    return std::regex_replace(json, std::regex(R"("origin":"[^"]*",)"), "");
  };
  auto refused = [](const char* step) {
    return std::string(R"({"kind":"document","message":"the engine refused this document; see the diagnostics","step":")") +
           step + "\"}";
  };
  // The common end of each single-error expectation. Every document here has one image, so the
  // path is always the first item.
  const std::string item = R"("path":"sections.body.items[0]","severity":"error"}]})";
  // Two findings from different stages: the loader's remark about <text>, then layout's about the
  // image having no box. The second one proves that layout ran after a load with warnings.
  const std::string warnings =
      R"({"items":[{"args":{"detail":"unsupported element <text> skipped"},"category":"asset","code":"svg_unsupported",)"
      R"("message":"image asset: unsupported element <text> skipped","path":"sections.body.items[0]",)"
      R"("severity":"warning"},{"category":"layout","code":"image_missing_size","message":"image items need a )"
      R"(positive box.w and box.h; item skipped","path":"sections.body.items[0]","severity":"warning"}]})";
  struct Case {
    void (*op)(const std::string&, Result&);
    std::string request;
    std::string diagnostics;  // without origins
    std::string error;
    uint32_t success = 0;
  };
  // The four refused rows cover a remote source, no assets directory, a path that leaves the
  // directory and a file that cannot be used. They alternate between render and preview, and the
  // step in the error must name the call that was made.
  const Case cases[] = {
      {render, request("https://x/a.png", true),
       R"({"items":[{"args":{"url":"https://x/a.png"},"category":"asset","code":"remote_asset_unsupported",)"
       R"("message":"remote image `https://x/a.png` is not fetched by the engine; bundle the file with the template )"
       R"(instead",)" + item,
       refused("render")},
      {preview, request("logo.svg", false),
       R"({"items":[{"args":{"path":"logo.svg"},"category":"asset","code":"assets_root_missing",)"
       R"("message":"no assets directory is configured; cannot resolve `logo.svg`",)" + item,
       refused("preview")},
      {render, request("../logo.svg", true),
       R"({"items":[{"args":{"path":"../logo.svg"},"category":"asset","code":"asset_traversal",)"
       R"("message":"asset path `../logo.svg` escapes the assets directory",)" + item,
       refused("render")},
      {preview, request("broken.svg", true),
       R"({"items":[{"args":{"detail":"asset `broken.svg`: invalid svg: svg has neither viewBox nor width/height"},)"
       R"("category":"asset","code":"invalid_image_asset","message":"asset `broken.svg`: invalid svg: svg has )"
       R"(neither viewBox nor width/height",)" + item,
       refused("preview")},
      // Warnings alone do not refuse.
      {render, request("logo.svg", true), warnings, "", 1},
      {preview, request("logo.svg", true), warnings, "", 1},
  };
  for (const auto& c : cases) {
    Result r;
    c.op(c.request, r);
    EXPECT_EQ(r.status, 0u) << c.request;
    EXPECT_EQ(r.success(), c.success) << c.request;
    EXPECT_EQ(without_origins(r.diagnostics()), c.diagnostics) << c.request;
    EXPECT_EQ(r.error(), c.error) << c.request;
  }
  std::filesystem::remove_all(dir);
}

// The rasters of one request share one pixel budget, counted from their headers before
// anything is decoded: the image that would take them past it refuses the document.
TEST(Host, TheRequestsImagesShareOnePixelBudget) {
  char tmpl[] = "/tmp/tavorin-host-budget-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  // A PNG signature and header alone: enough to be measured.
  auto png_header = [&](const char* name, uint32_t w, uint32_t h) {
    // The length is given explicitly because the text contains zero bytes, at which a plain C
    // string would end: 8 bytes of signature, 4 of chunk length and 4 of chunk name make 16.
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Width and height are written most significant byte first, as PNG requires: 6000 is 0x1770
    // and becomes the bytes 00 00 17 70.
    for (uint32_t v : {w, h})
      for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
    // The rest of the header and its checksum field, again with an explicit length for the zero
    // bytes. No image data follows, so a refusal that states the dimensions must have come from
    // the header.
    b += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
    std::ofstream(dir / name, std::ios::binary) << b;
  };
  png_header("a.png", 6000, 6000);  // 36 megapixels of the 40 a request may load
  png_header("b.png", 2000, 2001);  // 4,002,000 more: past the budget by 2,000
  // a.png is used twice on purpose. Counted per use it would reach 72,000,000 pixels and the
  // refusal would fall on items[1]. The expected path is items[2] with 36,000,000 pixels before
  // it, so a repeated source counts once.
  const std::string req = R"({"template":"sections: {body: {type: flow, items: [{type: image, src: a.png}, )"
                          R"({type: image, src: a.png, box: {w: 9}}, {type: image, src: b.png}]}}","params":"{}",)"
                          R"("assetsDir":")" + dir.string() + "\"}";
  // The engine repeats this text in both `args.detail` and `message`, so the expectation below
  // inserts it twice.
  const std::string detail =
      "asset `b.png`: image is 2000x2001px which with the 36000000px of the images before it exceeds the 40000000 "
      "pixel budget of a request";
  for (auto op : {render, preview}) {
    Result r;
    op(req, r);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.success(), 0u);
    EXPECT_EQ(std::regex_replace(r.diagnostics(), std::regex(R"("origin":"[^"]*",)"), ""),
              R"({"items":[{"args":{"detail":")" + detail + R"("},"category":"asset","code":"invalid_image_asset",)"
              R"("message":")" + detail + R"(","path":"sections.body.items[2]","severity":"error"}]})");
  }
  std::filesystem::remove_all(dir);
}

// Layout runs in render and preview: its errors refuse the document with every
// diagnostic of the run, and the page count it finds is what a page index is tested
// against.
TEST(Host, LayoutDiagnosticsReachTheHost) {
  // The first rect has no height: it is skipped with a warning and takes no room. It is there to
  // show that a warning survives next to the error that refuses the document.
  std::string items = "[{type: rect, box: {w: 10}}";
  // Two rects of 300pt cannot share a page of 350pt, so each takes its own. items[1] to items[500]
  // fill the 500 pages allowed, and items[501] is the one that runs past them.
  for (int i = 0; i < 501; ++i) items += ", {type: rect, box: {w: 10, h: 300}}";
  const std::string too_long = R"({"template":"page: {size: {w: 100, h: 350}}\nsections: {body: {type: flow, items: )" +
                               items + R"(]}}","params":"{}"})";
  // Findings are compared in the order they arise, the skipped item before the page limit.
  const std::string refused_items =
      R"({"items":[{"category":"layout","code":"rect_missing_size","message":"rect items need box.w and box.h; )"
      R"(item skipped","origin":"layout/src/engine/atoms/shapes.cpp","path":"sections.body.items[0]","severity":)"
      R"("warning"},{"args":{"max":500.0},"category":"limit","code":"page_overflow","message":"layout exceeded 500 )"
      R"(pages; output truncated","origin":"layout/src/engine/flow/layouter.cpp","path":"sections.body.items[501]",)"
      R"("severity":"error"}]})";
  for (auto op : {render, preview}) {
    Result r;
    op(too_long, r);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.success(), 0u);
    EXPECT_EQ(without_origin_lines(r.diagnostics()), refused_items);
    EXPECT_NE(r.error().find(R"("kind":"document")"), std::string::npos) << r.error();
  }

  // The forced break makes two pages, whose valid indexes are 0 and 1. Index 2 is therefore the
  // first one past the end.
  const std::string two_pages =
      R"({"template":"sections: {body: {type: flow, items: [{type: rect, box: {w: 10, h: 10}}, {type: page_break},)"
      R"( {type: rect, box: {w: 10, h: 10}}]}}","params":"{}","pageIndex":2})";
  Result past;
  preview(two_pages, past);
  // The document itself is sound here, so the failure is the call's: status 5, where a refused
  // document has status 0.
  EXPECT_EQ(past.status, 5u);
  EXPECT_EQ(past.error(), R"({"kind":"out_of_range","message":"page index 2 is past the last page of 2","step":"call"})");
}

// The text that expansion makes is budgeted at 1,048,576 bytes a call, as tavorin.h
// states: a QR code's placeholders that make exactly that much pass (the code is then
// over its own cap and skipped), one byte more refuses render and preview. The QR code
// keeps the cost of the test to the expansion: none of its text is laid out.
TEST(Host, ExpandedTextBudget) {
  // The template holds 256 placeholders, each expanding to the 4096 characters of `x`: 256 * 4096
  // = 1,048,576 bytes, exactly the budget. Passing `{y}` as `extra` adds the one byte that goes
  // over it.
  auto request = [](std::string_view extra) {
    std::string text;
    for (int i = 0; i < 256; ++i) text += "{x}";
    return R"({"template":"sections: {body: {type: flow, items: [{type: qr_code, box: {w: 40, h: 40}, text: ')" +
           text + std::string(extra) + R"('}]}}","params":"{x: )" + std::string(4096, 'x') + R"(, y: y}"})";
  };
  // Finding the full size in this message proves that the expansion was completed and not cut
  // short at the budget.
  const std::string qr_cap = R"("qr_code content is 1048576 bytes (over the 1024 cap); item skipped")";
  Result at;
  render(request(""), at);
  EXPECT_EQ(at.success(), 1u) << at.diagnostics();
  EXPECT_NE(at.diagnostics().find(qr_cap), std::string::npos) << at.diagnostics();

  // Once the budget is exceeded the code is left with no content at all, not with a shortened
  // text, so the warning about an empty item comes with the error.
  const std::string refused =
      R"({"items":[{"category":"data","code":"empty_qr_code_item","message":"qr_code has no content to encode",)"
      R"("origin":"layout/src/engine/qr/qr.cpp","path":"sections.body.items[0]","severity":"warning"},)"
      R"({"args":{"max":1048576.0},"category":"limit","code":"expanded_text_budget_exhausted","message":)"
      R"("text expanded from placeholders, bound data, page numbers and repeated items exceeded 1048576 bytes; )"
      R"(output truncated","origin":"layout/src/engine/assemble/layout.cpp","path":"sections.body.items[0]",)"
      R"("severity":"error"}]})";
  // Both calls must refuse alike, since the budget is spent in the layout they share.
  for (auto op : {render, preview}) {
    Result over;
    op(request("{y}"), over);
    EXPECT_EQ(over.status, 0u);
    EXPECT_EQ(over.success(), 0u);
    EXPECT_EQ(without_origin_lines(over.diagnostics()), refused);
    EXPECT_NE(over.error().find(R"("kind":"document")"), std::string::npos) << over.error();
  }
}

// Rows that do not fit a page when a table's page breaks are off refuse render and
// preview with the table's path and data key. (Data that is not an array is validation's
// to refuse before layout runs.)
TEST(Host, TableRowOverflowReachesTheHost) {
  // Five rows on a page 100pt high without margins, which is too little room for all of them.
  // `table` adds keys inside the table item, `extra` adds keys to the request around it.
  auto request = [](std::string_view table, std::string_view extra = "") {
    return R"({"template":"page: {size: {w: 200, h: 100}, margin: 0}\nsections: {body: {type: flow, items: [)"
           R"({type: table, data: {key: lines}, columns: [{data: {key: a}}])" +
           std::string(table) + R"(}]}}","params":"{lines: [{a: 1}, {a: 2}, {a: 3}, {a: 4}, {a: 5}]}")" +
           std::string(extra) + "}";
  };
  // Carries both the item's path and the data key `lines`, so a host can point to the table and to
  // the data that was too long.
  const std::string overflow =
      R"({"items":[{"args":{"key":"lines"},"category":"layout","code":"row_overflow","message":"table `lines` )"
      R"(overflows and autoPageBreak is disabled","origin":"layout/src/engine/flow/table.cpp","path":)"
      R"("sections.body.items[0]","severity":"error"}]})";
  for (auto op : {render, preview}) {
    Result r;
    op(request(", autoPageBreak: false"), r);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.success(), 0u);
    EXPECT_EQ(without_origin_lines(r.diagnostics()), overflow);
    EXPECT_NE(r.error().find(R"("kind":"document")"), std::string::npos) << r.error();
  }
  // With page breaks the same rows run onto a second page and nothing is refused.
  Result two;
  // Asking for an index past the end makes the error state the page count: the message says 2, so
  // the five rows took exactly two pages.
  preview(request("", R"(,"pageIndex":2)"), two);
  EXPECT_EQ(two.status, 5u);
  // A page index that is out of range returns no diagnostics, even though layout has run.
  EXPECT_EQ(two.diagnostics(), "");
  EXPECT_EQ(two.error(), R"({"kind":"out_of_range","message":"page index 2 is past the last page of 2","step":"call"})");
}

// A repeat's findings reach the host: 501 cards of one per page run past the page limit,
// which refuses the document and returns the clamped grid and the cut marks that found no
// room on a sheet without margins. Seven cards on a 2 x 3 grid fill two pages.
TEST(Host, RepeatFindingsReachTheHost) {
  // The cards are empty mappings joined by commas, so three cards give `{}, {}, {}`. Only their
  // number matters, as the cell has no items to bind to them.
  auto request = [](std::string_view grid, std::size_t cards, std::string_view extra = "") {
    std::string list;
    for (std::size_t i = 0; i < cards; ++i) list += i ? ", {}" : "{}";
    return R"({"template":"page: {size: {w: 200, h: 300}, margin: 0}\nsections: {body: {type: flow, items: [)"
           R"({type: repeat, data: {key: cards}, cutMarks: true, grid: )" +
           std::string(grid) + R"(, cell: {items: []}}]}}","params":"{cards: [)" + list + R"(]}")" +
           std::string(extra) + "}";
  };
  // The zero grid is clamped to 1 x 1, so 501 cards need 501 pages and pass the limit of 500. The
  // findings stand in the order clamped grid, page limit, cut marks, and the order is part of the
  // comparison.
  const std::string refused =
      R"({"items":[{"args":{"clamped_columns":1.0,"clamped_rows":1.0,"columns":0.0,"max":64.0,"rows":0.0},)"
      R"("category":"limit","code":"imposition_grid_clamped","message":"grid 0×0 is over the 64 cells/page cap )"
      R"((or has a zero axis); clamped to 1×1","origin":"layout/src/engine/repeat/repeat.cpp","path":)"
      R"("sections.body.items[0]","severity":"warning"},{"args":{"max":500.0},"category":"limit","code":)"
      R"("page_overflow","message":"layout exceeded 500 pages; output truncated","origin":)"
      R"("layout/src/engine/flow/layouter.cpp","path":"sections.body.items[0]","severity":"error"},{"args":)"
      R"({"sides":"top, right, bottom, left"},"category":"layout","code":"cut_marks_clipped","message":"cutMarks )"
      R"(have no room outside the grid on the top, right, bottom, left side(s) of the sheet; those ticks are )"
      R"(omitted","origin":"layout/src/engine/repeat/repeat.cpp","path":"sections.body.items[0]","severity":)"
      R"("warning"}]})";
  for (auto op : {render, preview}) {
    Result r;
    op(request("{columns: 0, rows: 0}", 501), r);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.success(), 0u);
    EXPECT_EQ(without_origin_lines(r.diagnostics()), refused);
    EXPECT_NE(r.error().find(R"("kind":"document")"), std::string::npos) << r.error();
  }
  Result two;
  // A 2 x 3 grid holds 6 cards a page, so 7 cards fill one page and put the last on a second.
  // Index 2 is past the end and the message confirms the count.
  preview(request("{columns: 2, rows: 3}", 7, R"(,"pageIndex":2)"), two);
  EXPECT_EQ(two.status, 5u);
  EXPECT_EQ(two.diagnostics(), "");
  EXPECT_EQ(two.error(), R"({"kind":"out_of_range","message":"page index 2 is past the last page of 2","step":"call"})");
  // The same document once more through render, where the page count is read from the JSON of a
  // success instead of from an error.
  Result laid;
  render(request("{columns: 2, rows: 3}", 7), laid);
  EXPECT_EQ(laid.status, 0u);
  EXPECT_EQ(laid.success(), 1u) << laid.error();
  EXPECT_EQ(laid.json(), R"({"pageCount":2})");
}

// The text layout's findings reach the host with their paths and messages. The 501
// pages after the text make layout refuse the document, which returns every finding of
// the run.
TEST(Host, TextLayoutFindingsReachTheHost) {
  // One item for each finding, and the index in the expected path tells which is meant: no text, a
  // character without a glyph, a glyph wider than its line, text taller than its box, the same
  // with spans and `shrink`, and formats that do not apply. `{n:nope}` appears twice to show that
  // it is reported once.
  std::string items =
      "[{type: text}, {type: text, text: 'aก'}, {type: text, text: WW, box: {w: 2}},"
      " {type: text, text: あいう, box: {w: 10, h: 10}},"
      " {type: text, style: {textOverflow: shrink}, spans: [{text: あいう}, {text: え}], box: {w: 10, h: 10}},"
      " {type: text, text: '{word:number} {n:nope} {n:nope}'}";
  // These start at items[6]. The text items take the first page, items[6] to items[504] fill pages
  // 2 to 500, and items[505] is the one reported for going past the limit.
  for (int i = 0; i < 501; ++i) items += ", {type: rect, box: {w: 10, h: 300}}";
  const std::string request = R"({"template":"page: {size: {w: 100, h: 350}}\nsections: {body: {type: flow, items: )" +
                              items + R"(]}}","params":"{word: abc, n: 5}"})";
  Result r;
  render(request, r);
  EXPECT_EQ(r.success(), 0u);
  const std::string json = r.diagnostics();
  std::vector<std::string> found;
  // Captures code, message and path. The message part steps over escaped characters, so a quote
  // inside a message does not end it. Only entries that have an origin and a path right after the
  // message are matched.
  const std::regex entry(R"re("code":"([a-z_]+)","message":"((?:[^"\\]|\\.)*)","origin":"[^"]*","path":"([^"]*)")re");
  // Each match is shortened to `code@path: message`, with the common `sections.body.` cut from the
  // path. This keeps the expected list readable, and a path shorter than that prefix would make
  // substr throw.
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1].str() + "@" + (*it)[3].str().substr(std::string("sections.body.").size()) + ": " +
                    (*it)[2].str());
  // In the narrow boxes each character takes a line of 14pt: three characters give 42pt, and the
  // four in the spans give 56pt. The missing glyph comes last although it belongs to items[1], so
  // the list is not sorted by item.
  const std::vector<std::string> expected = {
      "empty_text_item@items[0]: text item has neither `text` nor `data`",
      "horizontal_overflow@items[2]: `W` is 9.8pt wide, wider than the 2pt line, in the text `WW`",
      "text_overflow@items[3]: text overflows the box height (42pt content vs 10pt available)",
      "span_overflow_unsupported@items[4]: textOverflow: shrink|ellipsis is not yet supported on span text; "
      "overflowing like visible",
      "text_overflow@items[4]: text overflows the box height (56pt content vs 10pt available)",
      "format_error@items[5]: `word`: value is not a number",
      "unknown_format_variant@items[5]: `n`: format variant `nope` is not defined; using the default",
      "page_overflow@items[505]: layout exceeded 500 pages; output truncated",
      "missing_glyph@items[1]: font `biz-udp-gothic` has no glyph for these characters, which render as blank boxes: "
      "ก",
  };
  EXPECT_EQ(found, expected) << json;
}

// Validation runs before anything else: its findings come back through validate, and an
// error among them refuses render and preview before the locale pack is looked for
// (here the request names a locale that no pack provides).
TEST(Host, ValidationFindings) {
  // `flag` is declared here but absent from the params below, which is what later produces the
  // missing-data warning.
  const std::string defs = R"(type: object\nproperties: {name: {type: string}, flag: {type: boolean}})";
  auto request = [&](std::string_view items, std::string_view extra) {
    return R"({"template":"sections: {body: {type: flow, items: )" + std::string(items) + R"(}}","definitions":")" +
           defs + R"(","params":"{name: Ada}")" + std::string(extra) + "}";
  };
  // One error and one warning in a single item: `nope` is not declared, and `name` is a string
  // where a boolean is expected. The error alone decides the refusal, but both findings must come
  // back.
  const std::string bad = request("[{type: text, text: '{nope}', visible: {key: name}}]", R"(,"lang":"xx-XX")");
  // Nothing wrong in the declarations this time; only the value of `flag` is missing, which is a
  // warning. The document then gets as far as the locale, where `xx-XX` fails.
  const std::string warned = request("[{type: text, text: '{name}', visible: {key: flag}}]", R"(,"lang":"xx-XX")");
  const std::string findings =
      R"({"items":[{"args":{"key":"nope","source":"definitions"},"category":"data","code":"unknown_data_key",)"
      R"("message":"data key `nope` is not declared in definitions","origin":"core/src/validate/bindings.cpp",)"
      R"("path":"sections.body.items[0]","severity":"error"},)"
      R"({"args":{"key":"name"},"category":"data","code":"visible_not_boolean",)"
      R"("message":"`name` is not a boolean field; a `visible` binding without `equals` expects one",)"
      R"("origin":"core/src/validate/presence.cpp","path":"sections.body.items[0].visible","severity":"warning"}]})";
  const std::string missing =
      R"({"items":[{"args":{"key":"flag","scope":""},"category":"data","code":"missing_data",)"
      R"("message":"params do not contain `flag`","origin":"core/src/validate/presence.cpp",)"
      R"("path":"sections.body.items[0].visible","severity":"warning"}]})";
  // Validate, render and preview word a refusal alike and differ only in the step.
  auto refused = [](const char* step) {
    return std::string(R"({"kind":"document","message":"the engine refused this document; see the diagnostics","step":")") +
           step + "\"}";
  };
  struct Case {
    const char* name;
    void (*op)(const std::string&, Result&);
    std::string request;
    uint32_t success;
    std::string diagnostics;
    std::string error;
  };
  // The first three rows expect the same findings from all three calls, and `document` instead of
  // a locale error proves that validation came first. In the last row the same unknown locale does
  // fail, since warnings let the call go on.
  const Case cases[] = {
      {"validate", validate, bad, 0, findings, refused("validate")},
      {"render", render, bad, 0, findings, refused("render")},
      {"preview", preview, bad, 0, findings, refused("preview")},
      {"validate with warnings only", validate, warned, 1, missing, ""},
      // The warnings do not refuse; the locale failure that follows drops them.
      {"render with warnings only", render, warned, 0, "", R"({"kind":"locale_pack","message":"","step":"render"})"},
  };
  // The locale failure names the directories searched, which depend on the environment.
  auto without_message = [](const std::string& json) {
    // Blanks the text of any message and leaves kind and step, which do not depend on where the
    // test runs.
    return std::regex_replace(json, std::regex(R"("message":"[^"]*")"), R"("message":"")");
  };
  for (const auto& c : cases) {
    Result r;
    c.op(c.request, r);
    EXPECT_EQ(r.status, 0u) << c.name;
    EXPECT_EQ(r.success(), c.success) << c.name;
    EXPECT_EQ(without_origin_lines(r.diagnostics()), c.diagnostics) << c.name;
    EXPECT_EQ(without_message(r.error()), without_message(c.error)) << c.name;
    // A refused document has a fixed message, so it is compared in full as well. The locale row
    // has no diagnostics and is left out, because its message varies.
    if (c.success == 0 && !c.diagnostics.empty()) {
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
}

// Findings of the header and footer reach the host with their band paths, once each
// although the bands are laid out on every page.
TEST(Host, BandFindingsReachTheHost) {
  // One rect here and 500 in the loop make 501, one to a page, so items[500] is the first past the
  // limit.
  std::string items = "[{type: rect, box: {w: 10, h: 300}}";
  for (int i = 0; i < 500; ++i) items += ", {type: rect, box: {w: 10, h: 300}}";
  // Each band item gives its own finding: a page break in the header, a repeat_flow in the footer,
  // and a QR code that is too small. The smallest QR code is 21 modules wide plus a quiet zone of
  // 4 on each side, 29 in all, so a box of 14.5pt leaves 0.5pt for each.
  const std::string request =
      R"({"template":"page: {size: {w: 100, h: 350}}\nsections: {header: {items: [{type: page_break}]},)"
      R"( footer: {items: [{type: repeat_flow, data: {key: rows}, item: {items: []}},)"
      R"( {type: qr_code, text: Z, box: {w: 14.5, h: 14.5}}]}, body: {type: flow, items: )" +
      items + R"(]}}","params":"{\"rows\": []}"})";
  // The body's finding comes first, then the header's and then the footer's. Each band finding is
  // listed once, which is what would break if the bands reported again for each of the 500 pages.
  const std::string diagnostics =
      R"({"items":[{"args":{"max":500.0},"category":"limit","code":"page_overflow","message":"layout exceeded 500 )"
      R"(pages; output truncated","origin":"layout/src/engine/flow/layouter.cpp","path":"sections.body.items[500]",)"
      R"("severity":"error"},{"category":"layout","code":"page_break_in_band","message":"page_break items require )"
      R"(a flow body; item skipped","origin":"layout/src/engine/band/band.cpp","path":"sections.header.items[0]",)"
      R"("severity":"warning"},{"category":"layout","code":"repeat_flow_in_band","message":"repeat_flow items are )"
      R"(not supported in header/footer bands; item skipped","origin":"layout/src/engine/band/band.cpp","path":)"
      R"("sections.footer.items[0]","severity":"warning"},{"args":{"min":1.0,"module":0.5},"category":"layout",)"
      R"("code":"qr_module_too_small","message":"qr modules are 0.5pt (< 1pt); the printed code may not scan",)"
      R"("origin":"layout/src/engine/qr/qr.cpp","path":"sections.footer.items[1]","severity":"warning"}]})";
  Result r;
  render(request, r);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.success(), 0u);
  EXPECT_EQ(without_origin_lines(r.diagnostics()), diagnostics);
}

// Tests both sides of the limit: a request of exactly 4,194,304 bytes is accepted and one byte
// more is refused by size alone.
TEST(Host, RequestCap) {
  // A valid template padded with a comment up to the cap.
  const std::string head = R"({"template":")" + kTemplate + R"(\n#)";
  // The 2 taken off is for the closing quote and brace added at the end. The filler follows `\n#`,
  // so the template reads it as a comment and its meaning does not change.
  std::string at_cap = head + std::string(4'194'304 - head.size() - 2, 'a') + "\"}";
  ASSERT_EQ(at_cap.size(), 4'194'304u);
  Result ok;
  validate(at_cap, ok);
  EXPECT_EQ(ok.status, 0u);
  EXPECT_EQ(ok.success(), 1u);

  // A trailing space is harmless in JSON, so the length is the only thing that can be wrong with
  // this request.
  std::string over = at_cap + " ";
  Result big;
  validate(over, big);
  EXPECT_EQ(big.status, 4u);
  EXPECT_EQ(big.error(),
            R"({"kind":"too_large","message":"`request` is 4194305 bytes, over the 4194304-byte cap","step":"call"})");
}

// Goes through the order and limits of the argument checks. The document and certificate are
// deliberately unusable: a call that passes the checks then fails inside the operation with status
// 0, which tells the two apart.
TEST(Host, SignAndVerifyArguments) {
  const std::string pdf = "not a pdf";
  const std::string pem = "-----BEGIN CERTIFICATE-----";
  const std::string caps_word = "RSA-PKCS1-SHA256";
  const std::string word = "ecdsa-p256-sha256";
  const std::string not_utf8 = "\xFF\xFE";
  // Longer than the 8192 bytes allowed for a signature. The empty-signature case reuses the
  // pointer with a length of 0.
  const std::string sig(9000, 's');

  Result no_pass;
  // A null passphrase means there is none, and its length is ignored: 5000 would be over the limit
  // that 1025 already breaks below, yet the call passes the checks and fails in signing.
  no_pass.status = tavorin_sign(bytes(pdf), pdf.size(), bytes(pem), pem.size(), bytes(pem), pem.size(), nullptr,
                                5000, &no_pass.handle);
  EXPECT_EQ(no_pass.status, 0u);
  EXPECT_EQ(no_pass.success(), 0u);
  EXPECT_NE(no_pass.error().find(R"("step":"sign")"), std::string::npos);

  Result long_pass;
  const std::string pass(1025, 'p');
  long_pass.status = tavorin_sign(bytes(pdf), pdf.size(), bytes(pem), pem.size(), bytes(pem), pem.size(),
                                  bytes(pass), pass.size(), &long_pass.handle);
  EXPECT_EQ(long_pass.status, 4u);
  EXPECT_NE(long_pass.error().find("`passphrase` is 1025 bytes"), std::string::npos);

  Result caps;
  // The word differs from an accepted one only in case, and that is enough for status 3.
  caps.status = tavorin_sign_prepare(bytes(pdf), pdf.size(), bytes(pem), pem.size(), bytes(caps_word),
                                     caps_word.size(), &caps.handle);
  EXPECT_EQ(caps.status, 3u);
  EXPECT_EQ(caps.error(),
            R"({"kind":"invalid_request","message":"`algorithm` must be \"rsa-pkcs1-sha256\" or \"ecdsa-p256-sha256\"","step":"request"})");

  Result order;
  // Both the certificate and the algorithm are null. The message names the certificate, so
  // arguments are checked in the order they are passed and the first failure wins.
  order.status = tavorin_sign_prepare(bytes(pdf), pdf.size(), nullptr, 0, nullptr, 0, &order.handle);
  EXPECT_EQ(order.status, 1u);
  EXPECT_NE(order.error().find("`certificate` must not be null"), std::string::npos);

  Result too_long;
  // Two things are wrong: the algorithm is not UTF-8, which alone would be status 2, and the
  // signature is too long. Status 4 shows that sizes are checked before any text is decoded.
  too_long.status = tavorin_sign_complete(bytes(pdf), pdf.size(), bytes(pem), pem.size(), bytes(not_utf8),
                                          not_utf8.size(), bytes(sig), sig.size(), &too_long.handle);
  EXPECT_EQ(too_long.status, 4u);
  EXPECT_NE(too_long.error().find("`signature` is 9000 bytes, over the 8192-byte cap"), std::string::npos);

  Result empty_sig;
  // The pointer is valid and the length is 0, so this is not a null argument but an unusable
  // value, hence status 3 and not 1.
  empty_sig.status = tavorin_sign_complete(bytes(pdf), pdf.size(), bytes(pem), pem.size(), bytes(word), word.size(),
                                           bytes(sig), 0, &empty_sig.handle);
  EXPECT_EQ(empty_sig.status, 3u);
  EXPECT_NE(empty_sig.error().find("`signature` is empty; there is nothing to write into the document"),
            std::string::npos);

  // Anchors that are not UTF-8 pass the argument checks: the operation judges them.
  Result verify;
  verify.status = tavorin_verify(bytes(pdf), pdf.size(), bytes(not_utf8), not_utf8.size(), &verify.handle);
  EXPECT_EQ(verify.status, 0u);
  EXPECT_EQ(verify.success(), 0u);
  EXPECT_NE(verify.error().find(R"("step":"verify")"), std::string::npos);
  EXPECT_EQ(verify.diagnostics(), "");
}

// Runs successes and failures side by side on eight threads, to show that a result belongs to its
// own call and takes nothing from the others.
TEST(Host, EightThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  // One counter for each thread, so no two threads write the same element and no lock is needed.
  // They are read only after the threads have been joined.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it while the thread runs; `failures`
    // outlives the threads and is shared by reference.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRounds; ++i) {
        // The number in the comment is unique across threads: thread 2 in round 5 writes 2 * 200 +
        // 5 = 405. No two requests are therefore the same text.
        const std::string req =
            R"({"template":")" + kTemplate + "\\n# " + std::to_string(t * kRounds + i) + R"(","params":"{}"})";
        TavorinResult* a = nullptr;
        TavorinResult* b = nullptr;
        TavorinResult* c = nullptr;
        uint32_t sa = tavorin_validate(bytes(req), req.size(), &a);
        uint32_t sb = tavorin_render(bytes(req), req.size(), &b);
        // Odd rounds ask for the engine info. Even rounds pass the request without its last byte,
        // the closing brace, so that it fails with status 3 amid calls that succeed.
        uint32_t sc = (i % 2) ? tavorin_engine_info(&c) : tavorin_validate(bytes(req), req.size() - 1, &c);
        uint32_t fa = 0, fb = 0, fc = 0;
        tavorin_result_success(a, &fa);
        tavorin_result_success(b, &fb);
        tavorin_result_success(c, &fc);
        // Outcomes are gathered into one flag and counted, and the assertions are left to the main
        // thread.
        const bool ok = sa == 0 && fa == 1 && sb == 0 && fb == 1 && (i % 2 ? sc == 0 && fc == 1 : sc == 3 && fc == 0);
        if (!ok) ++failures[t];
        // All three are freed, the failed one included, since a failed call also leaves a result.
        tavorin_result_free(a);
        tavorin_result_free(b);
        tavorin_result_free(c);
      }
    });
  }
  // Joining comes first: the counters may not be read while a thread can still write them.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace

// Validate reports the first parse failure of the template as its one diagnostic.
TEST(Host, ValidateReportsTheParseFailure) {
  struct Case {
    std::string yaml;  // written as it stands inside the request's JSON string
    std::string code;
    std::string path;  // "" when the diagnostic has no path
    // An empty message is not compared. The row with the unknown key `colour` uses this and checks
    // the code and the path alone.
    std::string message;
  };
  // Opens 33 containers around an empty list and closes each again, one more than the 32 levels
  // allowed. The text is balanced, so depth is the only reason to refuse it.
  std::string deep = "sections: {body: {type: flow, items: ";
  for (int i = 0; i < 33; ++i) deep += "[{type: container, items: ";
  deep += "[]";
  for (int i = 0; i < 33; ++i) deep += "}]";
  deep += "}}";
  const Case cases[] = {
      {"sections: {body: {type: flow, gap: .nan}}", "non_finite_number", "",
       "template contains non-finite numbers (NaN/Infinity), which are not allowed"},
      {"sections: {body: {type: flow}}\\n3: x", "parse_error", "",
       "failed to parse template at ``: mapping key `3` is not a string; every template key must be one "
       "(quote it if it is a name)"},
      {"sections: {body: {type: flow, items: [{type: text, colour: red}]}}", "parse_error",
       "sections.body.items[0]", ""},
      {deep, "container_depth_exceeded", "", "containers nest deeper than 32 levels"},
  };
  for (const auto& c : cases) {
    const std::string req = R"({"template":")" + c.yaml + R"("})";
    Result r;
    validate(req, r);
    EXPECT_EQ(r.status, 0u) << c.yaml;
    EXPECT_EQ(r.success(), 0u) << c.yaml;
    const std::string d = r.diagnostics();
    EXPECT_NE(d.find(R"("code":")" + c.code + "\""), std::string::npos) << d;
    // Two neighbouring diagnostics would be joined by `},{`. The `args` object inside one is
    // followed by a key and not by another object, so it does not match.
    EXPECT_EQ(d.find("},{"), std::string::npos) << "exactly one diagnostic: " << d;
    // Rows without a path leave it unchecked; they do not assert that it is absent.
    if (!c.path.empty()) {
      EXPECT_NE(d.find(R"("path":")" + c.path + "\""), std::string::npos) << d;
    }
    if (!c.message.empty()) {
      EXPECT_NE(d.find(R"("message":")" + c.message + "\""), std::string::npos) << d;
    }
  }
}

// The font steps follow the locale step: a pack of the locale that cannot be resolved is
// kind "font_pack", a face that fails its checks kind "font"; both come before the asset
// mode is looked at. A face fails the call even when the document never draws with it,
// in preview as in render.
TEST(Host, FontStages) {
  namespace fs = std::filesystem;
  ::unsetenv("TAVORIN_FONT_DIR");
  // The process id keeps parallel runs apart, and the removal that follows clears what an earlier
  // run with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("tavorin-host-fonts-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "bad-manifest" / "noto-sans");
  fs::create_directories(dir / "bad-hash" / "noto-sans");
  // Lacks the `license` field, so the pack is refused while its manifest is read and no face is
  // ever looked at.
  std::ofstream(dir / "bad-manifest" / "noto-sans" / "manifest.yml") << "version: 1\nfaces: []\n";
  // A real font file, so the digest is the only thing wrong with this pack. The test needs this
  // font installed on the machine.
  fs::copy_file("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", dir / "bad-hash" / "noto-sans" / "n.ttf");
  // The digest has the right length but does not match the file: the manifest parses and the
  // failure comes from the integrity check.
  std::ofstream(dir / "bad-hash" / "noto-sans" / "manifest.yml")
      << "version: 1\nlicense: OFL\nfaces:\n  - {id: noto-sans, file: n.ttf, sha256: " << std::string(64, '0') << "}\n";
  // The shipped pack with its bold face's digest spoilt; the document draws with the
  // regular face only. Each call reads its own copy of the files, so that neither finds
  // them checked already.
  std::ifstream shipped("packs/fonts/noto-sans/manifest.yml");
  // The path is relative, so the test must run from the directory that holds `packs`. Otherwise
  // the text is empty, the search below finds nothing and the assertion stops the test.
  std::string manifest((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
  // The line break in the searched id matters: without it `noto-sans-bold` would also match the
  // start of `noto-sans-bold-italic`. The digest is then looked for from that point on.
  const std::size_t bold = manifest.find("sha256: ", manifest.find("id: noto-sans-bold\n"));
  ASSERT_NE(bold, std::string::npos);
  // Skips the 8 characters of `sha256: ` and overwrites the 64 hex digits. The length is
  // unchanged, so the rest of the manifest stays in place.
  manifest.replace(bold + 8, 64, std::string(64, '0'));
  // The bold italic face spoilt too: its file, the pack's largest, is hashed first,
  // beside the others, but the bold face comes first in the pack.
  std::string two_spoilt = manifest;
  const std::size_t bold_italic = two_spoilt.find("sha256: ", two_spoilt.find("id: noto-sans-bold-italic\n"));
  ASSERT_NE(bold_italic, std::string::npos);
  two_spoilt.replace(bold_italic + 8, 64, std::string(64, '0'));
  for (const auto& [copy, text] : {std::pair{"unused-render", manifest}, std::pair{"unused-preview", manifest},
                                   std::pair{"two-spoilt", two_spoilt}}) {
    fs::create_directories(dir / copy);
    fs::copy("packs/fonts/noto-sans", dir / copy / "noto-sans");
    // Replaces the manifest that was just copied with the pack, so this must come after the copy.
    std::ofstream(dir / copy / "noto-sans" / "manifest.yml", std::ios::trunc) << text;
  }
  // The default template has no items, so a font error there cannot come from drawing text.
  auto request = [](const fs::path& fonts, const std::string& extra, const std::string& tpl = kTemplate) {
    return R"({"template":")" + tpl + R"(","params":"{}","lang":"en-US","fontDirs":[")" + fonts.string() +
           R"("])" + extra + "}";
  };
  const std::string text = R"(sections: {body: {type: flow, items: [{type: text, text: Hello}]}})";
  // The row with `"assetMode":"x"` expects the font error although the mode is invalid too, which
  // fixes the order of the two steps. The row with two spoilt faces expects the bold one, whatever
  // order the files are hashed in.
  struct Case {
    std::string request;
    std::string error;
    void (*op)(const std::string&, Result&) = render;
  } cases[] = {
      {request(dir / "bad-manifest", ""),
       R"({"kind":"font_pack","message":"failed to parse font pack manifest )" +
           (dir / "bad-manifest" / "noto-sans" / "manifest.yml").string() +
           R"(: missing field `license`","step":"render"})"},
      {request(dir / "bad-hash", R"(,"assetMode":"x")"),
       R"({"kind":"font","message":"font `noto-sans` failed sha256 integrity check","step":"render"})"},
      // The face the document is laid out with fails.
      {request(dir / "bad-hash", "", text),
       R"({"kind":"font","message":"font `noto-sans` failed sha256 integrity check","step":"render"})"},
      {request(dir / "unused-render", "", text),
       R"({"kind":"font","message":"font `noto-sans-bold` failed sha256 integrity check","step":"render"})"},
      {request(dir / "unused-preview", "", text),
       R"({"kind":"font","message":"font `noto-sans-bold` failed sha256 integrity check","step":"preview"})", preview},
      {request(dir / "two-spoilt", "", text),
       R"({"kind":"font","message":"font `noto-sans-bold` failed sha256 integrity check","step":"render"})"},
  };
  for (const auto& c : cases) {
    Result r;
    c.op(c.request, r);
    // Font failures belong to the host's setup and not to the arguments, so the status stays 0 and
    // the error JSON tells them apart.
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.success(), 0u);
    EXPECT_EQ(r.error(), c.error);
  }
  fs::remove_all(dir);
}

// The locale step of render and preview runs before layout: its failures are kind
// "locale_pack"; once it succeeds, the call goes on to its output.
TEST(Host, LocalePackStep) {
  namespace fs = std::filesystem;
  ::unsetenv("TAVORIN_LOCALE_DIR");
  const fs::path dir = fs::temp_directory_path() / ("tavorin-host-locale-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "over");
  // File names are lower case. The request for `FR-fr` below still finds this file, and the pack
  // then goes by the id written inside it, `fr-FR`.
  std::ofstream(dir / "fr-fr.yml") << "id: fr-FR\ncurrencyDefault: EUR\n";
  // Named like a builtin locale, so it is laid over that locale. The repeated key makes it fail to
  // parse.
  std::ofstream(dir / "over" / "ja-jp.yml") << "currencyDefault: EUR\ncurrencyDefault: USD\n";
  // A valid overlay for the other builtin locale, used by the row that must succeed.
  std::ofstream(dir / "over" / "en-us.yml") << "currencyDefault: EUR\n";
  std::ofstream(dir / "de-de.yml") << "id: de\nfonts: {uses: [bad id], default: x}\n";

  const std::string dirs = R"(,"localeDirs":[")" + dir.string() + R"("])";
  const std::string over = R"(,"localeDirs":[")" + (dir / "over").string() + R"("])";
  auto request = [](const std::string& tpl, const std::string& extra) {
    return R"({"template":")" + tpl + R"(","params":"{}")" + extra + "}";
  };
  // The message is inserted without escaping, so quotes in it must already carry their JSON
  // backslash, as in the row about the duplicate key.
  auto error = [](const char* kind, const std::string& message, const char* step) {
    return std::string(R"({"kind":")") + kind + R"(","message":")" + message + R"(","step":")" + step + "\"}";
  };
  const std::string ids = " contains invalid characters (allowed: letters, digits, `-`, `_`)";
  // Names a locale that does not exist. An error about `xx-YY` therefore shows that the template's
  // own choice was used, and any other id shows that `lang` took its place.
  const std::string with_locale = "defaults: {locale: xx-YY}\\n" + kTemplate;
  struct Case {
    const char* name;
    void (*op)(const std::string&, Result&);
    std::string request;
    std::string error;
  };
  // An empty `lang` is an invalid id and does not fall back to the template's locale. With neither
  // given, the refused overlay shows that ja-JP is taken, since only its file is broken. The last
  // row has an invalid asset mode as well, and the locale error still comes first.
  const Case cases[] = {
      {"an empty lang", render, request(with_locale, R"(,"lang":"")"), error("locale_pack", "locale id ``" + ids, "render")},
      {"a bad lang", preview, request(kTemplate, R"(,"lang":"ja/JP")"),
       error("locale_pack", "locale id `ja/JP`" + ids, "preview")},
      {"not found", render, request(kTemplate, R"(,"lang":"fr-CA")" + dirs),
       error("locale_pack",
             "locale `fr-CA` not found: not a builtin locale (ja-JP, en-US) and no `fr-CA.yml` (lowercased) in the "
             "locale dirs (" + dir.string() + ", packs/locale)",
             "render")},
      {"the template's locale", render, request(with_locale, ""),
       error("locale_pack",
             "locale `xx-YY` not found: not a builtin locale (ja-JP, en-US) and no `xx-YY.yml` (lowercased) in the "
             "locale dirs (packs/locale)",
             "render")},
      // The file's pack names no fonts: the font stage after it refuses it by its own id.
      {"a pack file", render, request(kTemplate, R"(,"lang":"FR-fr")" + dirs),
       error("font", "locale `fr-FR` declares no fonts; cannot render text", "render")},
      {"a bad pack file", render, request(kTemplate, R"(,"lang":"de-DE")" + dirs),
       error("locale_pack",
             "failed to parse locale pack: fonts.uses: font pack id `bad id` is not a valid pack id (allowed: "
             "letters, digits, `-`, `_`; 1-64 characters) at line 2 column 15",
             "render")},
      {"an overlay", render, request(kTemplate, R"(,"lang":"en")" + over), ""},
      {"a refused overlay", preview, request(kTemplate, over),
       error("locale_pack",
             "failed to parse locale pack: duplicate entry with key \\\"currencyDefault\\\" at line 2 column 1",
             "preview")},
      {"before the asset mode", render, request(kTemplate, R"(,"lang":"","assetMode":"x")"),
       error("locale_pack", "locale id ``" + ids, "render")},
  };
  for (const auto& c : cases) {
    Result r;
    c.op(c.request, r);
    EXPECT_EQ(r.status, 0u) << c.name;
    // Success follows from the expected error: a row with an empty error must succeed, and its
    // diagnostics are then an empty list instead of an empty text.
    EXPECT_EQ(r.success(), c.error.empty() ? 1u : 0u) << c.name;
    EXPECT_EQ(r.diagnostics(), c.error.empty() ? R"({"items":[]})" : "") << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  fs::remove_all(dir);
}
