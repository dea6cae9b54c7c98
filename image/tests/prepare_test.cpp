// Asset preparation and the cell pass: which images load under which keys, what each
// problem raises, and that a source named many times is loaded once.
#include "tavorin/image/prepare/prepare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "tavorin/core/parse/parse_template.h"
#include "tavorin/diagnostics/json_read.h"

namespace tavorin::image::prepare {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Runs asset preparation end to end on small templates and compares the stored keys and the
// diagnostics, rendered as text, with exact expectations. The Prepare fixture gives each test its
// own temporary assets directory holding a good PNG, an SVG and a damaged PNG. Its run() wraps
// YAML items in a template, parses it and the JSON params, and passes both to prepare_assets. The
// tests then look into the returned store by key and, where sharing matters, compare the addresses
// of the encoded bytes. Two tests stand apart: one checks how keys are spelt, the other prepares
// from an in-memory bundle with no directory.
const Bytes kPng = testing::png({.width = 2, .height = 2, .samples = Bytes(16, 9)});
// Built from kPng, so it has to stay below it: constants of one source file are initialised in the
// order they are written.
const std::string kPngUri = "data:image/png;base64," + testing::base64(kPng);
// The rounded corners and the text element each raise one svg_unsupported warning when this markup
// is loaded, so the number of warnings shows how often it was loaded.
const std::string kSvg = "<svg width='4' height='4'><rect width='1' height='1' rx='1'/><text/></svg>";

// "code path: message" of each diagnostic, in order.
std::vector<std::string> lines(const diagnostics::Diagnostics& d) {
  std::vector<std::string> out;
  // The text is matched word for word by the tests below. A diagnostic without a path keeps the
  // separating space, giving "code : message".
  for (const auto& x : d)
    out.push_back(std::string(diagnostics::as_str(x.code)) + " " + x.path.value_or("") + ": " + x.message);
  return out;
}

// The quoted and escaped result is placed in JSON params and also in YAML templates, which works
// because a JSON string reads as a double-quoted YAML scalar.
std::string json_string(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

// Each test gets a fresh directory, so files that one test adds are not seen by another. The
// template and params of the latest run() are held as members and replaced by the next one.
class Prepare : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/tavorin-prepare-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // Set before the calls to write() below, which build their paths from it.
    dir_ = tmpl;
    write("logo.png", kPng);
    write("icon.svg", testing::as_bytes(kSvg));
    // Twelve bytes hold the 8-byte PNG signature and the start of the header chunk. The file is
    // therefore recognised as a PNG, but its dimensions cannot be read.
    write("bad.png", Bytes(kPng.begin(), kPng.begin() + 12));
  }
  // Removes the whole tree, including the files that single tests add with write().
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const Bytes& b) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before a later run() reads it. Binary mode keeps the bytes unchanged.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
  }

  // Prepares `items` (YAML) in the body, or in `header` when given, with params JSON.
  PreparedAssets run(const std::string& items, const std::string& params = "{}", policy::AssetPolicy policy = {},
                     bool with_dir = true, const std::string& header = "") {
    std::string text = "sections:\n";
    // An empty string leaves the header band out altogether; a caller wanting one passes a YAML
    // list. The body is written in either case, so header tests pass "[]" for it.
    if (!header.empty()) text += "  header: {items: " + header + "}\n";
    text += "  body: {type: flow, items: " + items + "}\n";
    auto tpl = core::parse::parse_template(text);
    // The streamed text is evaluated only when the check fails, and the error is asked for only
    // when there is no template.
    EXPECT_TRUE(tpl) << text << (tpl ? "" : tpl.error().display());
    auto value = json::read(params);
    EXPECT_TRUE(value) << params;
    tpl_ = std::move(*tpl);
    params_ = std::move(*value);
    // Without a directory the assets root is nullopt, which is different from an empty directory:
    // a path then raises assets_root_missing and not a failed read.
    return prepare_assets(tpl_, params_, policy, with_dir ? std::optional(dir_) : std::nullopt);
  }

  const store::Raster& raster(const PreparedAssets& p, std::string_view key) {
    // The returned reference points into the store of `p`, so `p` has to outlive it.
    const store::Asset* a = p.store.get(key);
    EXPECT_NE(a, nullptr) << key;
    // Static, so that the reference returned for a missing key stays valid. The test is already
    // marked failed by then, and the caller can go on without a null check.
    static const store::Raster none;
    return a ? std::get<store::Raster>(a->kind) : none;
  }

  fs::path dir_;
  core::model::Template tpl_;
  json::Value params_;
};

TEST(AssetKeys, Forms) {
  core::model::ImageItem item;
  // With neither `src` nor `data` the item has no key. The bare image in the table of the next
  // test accordingly stores nothing and raises nothing.
  EXPECT_EQ(asset_key(item), std::nullopt);
  // `data` is optional in the model, so it has to be created before its key can be set.
  item.data.emplace();
  item.data->key = "photo";
  EXPECT_EQ(asset_key(item), "dyn:photo");
  item.src = " logo.png ";
  EXPECT_EQ(asset_key(item), "src: logo.png ");  // as written, and before `data`
  // A cell key joins the list's key, the zero-based row and the key inside the row. The row number
  // keeps the images of different rows apart.
  EXPECT_EQ(cell_asset_key("orders", 0, "photo"), "dyn:orders[0].photo");
  // Dots in either key are copied as they stand, without escaping.
  EXPECT_EQ(cell_asset_key("a.b", 12, "c.d"), "dyn:a.b[12].c.d");
}

// Each case runs one template and checks three things: the exact diagnostics, the presence of each
// expected key, and the size of the store. The size check catches an extra asset that the key list
// alone would miss.
TEST_F(Prepare, SourcesOfImageItems) {
  struct Case {
    std::string items, params;
    std::vector<std::string> keys;  // stored
    std::vector<std::string> diagnostics;
  };
  // The path of the first body item, which most of the expected messages carry.
  const std::string at = "sections.body.items[0]";
  const Case cases[] = {
      {"[{type: image, src: logo.png}]", "{}", {"src:logo.png"}, {}},
      {"[{type: image, src: './logo.png'}, {type: image, src: icon.svg}]",
       "{}",
       {"src:./logo.png", "src:icon.svg"},
       {"svg_unsupported sections.body.items[1]: image asset: rounded rect corners are drawn square",
        "svg_unsupported sections.body.items[1]: image asset: unsupported element <text> skipped"}},
      {"[{type: image, src: " + json_string(kPngUri) + "}]", "{}", {"src:" + kPngUri}, {}},
      {"[{type: image, src: \"<svg width='1' height='1'/>\"}]", "{}", {"src:<svg width='1' height='1'/>"}, {}},
      {"[{type: image, data: {key: a.photo}}]",
       "{\"a\": {\"photo\": " + json_string(kPngUri) + "}}",
       {"dyn:a.photo"},
       {}},
      {"[{type: image, data: {key: photo}}]", R"({"photo": "logo.png"})", {"dyn:photo"}, {}},
      {"[{type: image}]", "{}", {}, {}},
      {"[{type: image, src: ' https://x/a.png'}]",
       "{}",
       {},
       {"remote_asset_unsupported " + at +
        ": remote image `https://x/a.png` is not fetched by the engine; bundle the "
        "file with the template instead"}},
      {"[{type: image, data: {key: u}}]",
       R"({"u": "http://x/a.png"})",
       {},
       {"remote_asset_unsupported " + at +
        ": remote image `http://x/a.png` is not fetched by the engine; bundle the "
        "file with the template instead"}},
      {"[{type: image, src: ../logo.png}]",
       "{}",
       {},
       {"asset_traversal " + at + ": asset path `../logo.png` escapes the assets directory"}},
      {"[{type: image, src: bad.png}]",
       "{}",
       {},
       {"invalid_image_asset " + at +
        ": asset `bad.png`: unsupported or malformed image data: cannot read image "
        "dimensions: truncated PNG header"}},
      {"[{type: image, data: {key: p}}]",
       R"({"p": "bad.png"})",
       {},
       {"invalid_image_data " + at +
        ": asset `bad.png`: unsupported or malformed image data: cannot read image "
        "dimensions: truncated PNG header"}},
      {"[{type: image, src: 'HTTPS://x/a.png'}]",
       "{}",
       {},
       {"invalid_image_asset " + at + ": asset `HTTPS://x/a.png`: failed to read asset `" +
        fs::canonical(dir_).string() + "/HTTPS://x/a.png`: No such file or directory"}},
      {"[{type: image, src: 'data:image/png;base64,@@@@'}]",
       "{}",
       {},
       {"invalid_image_asset " + at +
        ": inline image: unsupported or malformed image data: invalid base64 payload: "
        "invalid byte 0x40 at offset 0"}},
      {"[{type: image, data: {key: p}}]",
       R"({"p": "<svg/>"})",
       {},
       {"invalid_image_data " + at + ": inline image: invalid svg: svg has neither viewBox nor width/height"}},
      {"[{type: image, data: {key: photo}}]", "{}", {}, {"missing_data " + at + ": params do not contain `photo`"}},
      {"[{type: image, data: {key: photo}}]",
       R"({"photo": 5})",
       {},
       {"invalid_image_data " + at + ": params value at `photo` is not a string"}},
  };
  for (const auto& c : cases) {
    PreparedAssets p = run(c.items, c.params);
    EXPECT_EQ(lines(p.diagnostics), c.diagnostics) << c.items;
    // Presence is checked key by key so that a failure names the missing key; the size comparison
    // below only gives a count.
    for (const auto& key : c.keys) EXPECT_NE(p.store.get(key), nullptr) << key;
    EXPECT_EQ(p.store.size(), c.keys.size()) << c.items;
  }
  // Without an assets directory a path cannot be resolved.
  EXPECT_EQ(lines(run("[{type: image, src: logo.png}]", "{}", {}, false).diagnostics),
            std::vector<std::string>{"assets_root_missing " + at +
                                     ": no assets directory is configured; cannot resolve `logo.png`"});
  // Errors and warnings by origin.
  PreparedAssets both = run("[{type: image, src: bad.png}, {type: image, data: {key: p}}]", R"({"p": "bad.png"})");
  // Stops the test when the count is wrong, since the next two lines index both entries.
  ASSERT_EQ(both.diagnostics.size(), 2u);
  // Both items name the same damaged file. Only the origin differs: `src` gives an error, the
  // params value a warning.
  EXPECT_EQ(both.diagnostics.items()[0].severity, diagnostics::Severity::Error);
  EXPECT_EQ(both.diagnostics.items()[1].severity, diagnostics::Severity::Warning);
}

TEST_F(Prepare, MarkupOverTheByteCap) {
  policy::AssetPolicy small;
  // The markup below is 27 characters long, so a cap of 20 refuses it. This shows that the byte
  // cap covers markup written inline in the template as well as files.
  small.max_bytes = 20;
  PreparedAssets p = run("[{type: image, src: \"<svg width='1' height='1'/>\"}]", "{}", small);
  EXPECT_EQ(lines(p.diagnostics), std::vector<std::string>{"invalid_image_asset sections.body.items[0]: inline image: "
                                                           "image data is 27 bytes which exceeds the 20 byte cap"});
}

// Every case uses the same item, with id `pic`, and changes only the policy and the params value.
// The id is what the allow and deny lists are matched against.
TEST_F(Prepare, PolicyOnParamsImages) {
  const std::string item = "[{type: image, id: pic, data: {key: photo}}]";
  const std::string uri = "{\"photo\": " + json_string(kPngUri) + "}";
  // One message serves both reasons for refusal, the deny list and bundled-only mode.
  const std::string denied =
      "dynamic_image_denied sections.body.items[0]: the asset policy denies dynamic image "
      "content for this item";
  policy::AssetPolicy bundled_only;
  bundled_only.bundled_only = true;
  // Copied from bundled_only and then extended, so the two policies differ in the allow list
  // alone.
  policy::AssetPolicy allowed = bundled_only;
  allowed.allow_dynamic = {"pic"};
  policy::AssetPolicy deny;
  deny.deny_dynamic = {"pic"};
  policy::AssetPolicy open_allow;
  open_allow.allow_dynamic = {"other"};
  struct Case {
    policy::AssetPolicy policy;
    std::string params;
    bool stored;
  };
  // In bundled-only mode the value decides: a path to a bundled file passes, while a data URI or
  // inline markup needs the id on the allow list. The deny list refuses all three kinds of params
  // shown, even the bundled path. With empty params the result is still the denial and not
  // missing_data, which proves the order of the checks.
  const Case cases[] = {
      {{}, uri, true},
      {open_allow, uri, true},  // under "open" the allow list does nothing
      {bundled_only, uri, false},
      {allowed, uri, true},
      {bundled_only, R"({"photo": "logo.png"})", true},  // bundled files are allowed in both modes
      {bundled_only, R"({"photo": "<svg width='1' height='1'/>"})", false},
      {deny, uri, false},
      {deny, "{}", false},  // refused before the params are read
      {deny, R"({"photo": "logo.png"})", false},
  };
  for (const auto& c : cases) {
    PreparedAssets p = run(item, c.params, c.policy);
    EXPECT_EQ(p.store.contains("dyn:photo"), c.stored) << c.params;
    // Storing the image and raising the denial exclude each other, so the single flag `stored`
    // settles both expectations.
    EXPECT_EQ(lines(p.diagnostics), c.stored ? std::vector<std::string>{} : std::vector<std::string>{denied})
        << c.params;
  }
  // An item without `id` is on neither list; the template's own `src` is never tested.
  policy::AssetPolicy all_denied = deny;
  // Combines the deny list with bundled-only mode, to try both rules on the two items below.
  all_denied.bundled_only = true;
  // Without an id the deny entry cannot match. The refusal comes from bundled-only mode, because
  // the value is a data URI.
  EXPECT_FALSE(run("[{type: image, data: {key: photo}}]", uri, all_denied).store.contains("dyn:photo"));
  // The id is on the deny list and the source is a data URI, yet nothing is raised, because `src`
  // belongs to the template and not to the params.
  EXPECT_TRUE(run("[{type: image, id: pic, src: " + json_string(kPngUri) + "}]", "{}", all_denied).diagnostics.empty());
}

TEST_F(Prepare, EachSourceLoadsOnce) {
  // Three items of one key: one asset, its SVG warnings once, on the first item's path.
  PreparedAssets svgs =
      run("[{type: image, src: icon.svg}, {type: container, items: [{type: image, src: icon.svg}]}, "
          "{type: image, src: icon.svg}]");
  // The item inside the container has the same key as the outer two, so nesting does not create a
  // second asset.
  EXPECT_EQ(svgs.store.size(), 1u);
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas in the list would otherwise split the macro's arguments.
  EXPECT_EQ(lines(svgs.diagnostics),
            (std::vector<std::string>{
                "svg_unsupported sections.body.items[0]: image asset: rounded rect corners are drawn square",
                "svg_unsupported sections.body.items[0]: image asset: unsupported element <text> skipped"}));
  // Different keys naming one file, however spelt, share its bytes.
  PreparedAssets pngs =
      run("[{type: image, src: logo.png}, {type: image, src: ' logo.png'}, "
          "{type: image, src: './/logo.png'}, {type: image, data: {key: p}}]",
          R"({"p": "./logo.png"})");
  EXPECT_TRUE(pngs.diagnostics.empty());
  // The address of the shared buffer is compared, not its contents. Equal contents would also be
  // found if the file had been read four times.
  const auto* bytes = raster(pngs, "src:logo.png").bytes.get();
  for (auto key : {"src: logo.png", "src:.//logo.png", "dyn:p"}) EXPECT_EQ(raster(pngs, key).bytes.get(), bytes) << key;
  // A failing source raises for every item that names it.
  EXPECT_EQ(run("[{type: image, src: bad.png}, {type: image, src: ' bad.png'}]").diagnostics.size(), 2u);
}

// The request's pixel budget: rasters take from it in the order they are first named,
// a source named again takes nothing more, a raster that does not fit is refused (an
// error from the template, a warning from the params) and refused again when named
// again, and SVG images take nothing.
TEST_F(Prepare, PixelBudgetOfARequest) {
  // Six pixels of four bytes each, hence 24 sample bytes.
  write("wide.png", testing::png({.width = 3, .height = 2, .samples = Bytes(24, 9)}));
  policy::AssetPolicy small;
  small.max_request_pixels = 10;  // logo.png is 2x2, wide.png 3x2
  // The count runs as follows: logo.png takes 4, ./logo.png is the same source and takes 0, the
  // SVG takes 0, the data URI takes 4, making 8. wide.png needs 6 more, and 14 is over 10.
  PreparedAssets p =
      run("[{type: image, src: logo.png}, {type: image, src: ./logo.png}, {type: image, src: icon.svg}, "
          "{type: image, src: " + json_string(kPngUri) + "}, {type: image, src: wide.png}, "
          "{type: image, data: {key: p}}, {type: image, src: wide.png}]",
          R"({"p": "wide.png"})", small);
  // All three refusals quote the same 8 pixels, so a refused raster is not added to the running
  // total.
  const std::string over = "image is 3x2px which with the 8px of the images before it exceeds the 10 pixel budget of a request";
  EXPECT_EQ(lines(p.diagnostics),
            (std::vector<std::string>{
                "svg_unsupported sections.body.items[2]: image asset: rounded rect corners are drawn square",
                "svg_unsupported sections.body.items[2]: image asset: unsupported element <text> skipped",
                "invalid_image_asset sections.body.items[4]: asset `wide.png`: " + over,
                "invalid_image_data sections.body.items[5]: asset `wide.png`: " + over,
                "invalid_image_asset sections.body.items[6]: asset `wide.png`: " + over}));
  for (auto key : {"src:logo.png", "src:./logo.png", "src:icon.svg"}) EXPECT_TRUE(p.store.contains(key)) << key;
  EXPECT_TRUE(p.store.contains("src:" + kPngUri));  // the data URI is a source of its own: 4 more pixels
  EXPECT_FALSE(p.store.contains("src:wide.png"));
  // The default budget holds them all.
  EXPECT_EQ(run("[{type: image, src: logo.png}, {type: image, src: wide.png}]").store.size(), 2u);
}

// A finding names its image by its path however deep the image lies, and the items
// around it leave that path as it was.
TEST_F(Prepare, FindingsNameNestedPaths) {
  // A second file with the same markup. Naming icon.svg again would raise no more warnings, and
  // the deeper path at the end would go untested.
  write("other.svg", testing::as_bytes(kSvg));
  auto photo = [](std::string_view key) { return "{type: image, data: {key: " + std::string(key) + "}}"; };
  const std::string text = "{type: text, text: t}";
  // The top-level items are text 0, container 1, table 2, repeat 3, text 4 and container 5. Text
  // items stand in front of the images so that a wrong index shows: with an image at position 0, a
  // path that lost count would look right.
  const std::string items =
      "[" + text + ", {type: container, items: [" + text + ", {type: image, src: icon.svg}]}, "
      "{type: table, data: {key: people}, columns: [{data: {key: name}}, {cell: {items: [" + text +
      ", {type: container, items: [" + text + ", " + photo("a") + "]}]}}, {cell: {items: [" + photo("b") +
      "]}}]}, {type: repeat, data: {key: people}, cell: {items: [" + text + ", " + photo("c") + "]}}, " +
      text + ", {type: container, items: [{type: container, items: [" + text + "]}, {type: image, src: other.svg}]}]";
  // One row is enough, with a separate key for each of the three cell images. Each gets its own
  // asset key and so its own finding.
  PreparedAssets p = run(items, R"({"people": [{"a": "bad.png", "b": "bad.png", "c": "bad.png"}]})");
  const std::string bad = "asset `bad.png`: unsupported or malformed image data: cannot read image dimensions: "
                          "truncated PNG header";
  // Order matters here. Both findings about images outside cells come first, even that of item 5,
  // and the cell images of items 2 and 3 follow, because cells are handled in a later pass.
  EXPECT_EQ(lines(p.diagnostics),
            (std::vector<std::string>{
                "svg_unsupported sections.body.items[1].items[1]: image asset: rounded rect corners are drawn square",
                "svg_unsupported sections.body.items[1].items[1]: image asset: unsupported element <text> skipped",
                "svg_unsupported sections.body.items[5].items[1]: image asset: rounded rect corners are drawn square",
                "svg_unsupported sections.body.items[5].items[1]: image asset: unsupported element <text> skipped",
                "invalid_image_data sections.body.items[2].columns[1].cell.items[1].items[1]: " + bad,
                "invalid_image_data sections.body.items[2].columns[2].cell.items[0]: " + bad,
                "invalid_image_data sections.body.items[3].cell.items[1]: " + bad}));
}

TEST_F(Prepare, ImagesInsideCells) {
  const std::string photo = "{type: image, data: {key: photo}}";
  // With document scope the key is looked up at the top of the params and not in the row, so its
  // asset key has no row number.
  const std::string shared = "{type: image, data: {key: banner, scope: document}}";
  // The same `photo` binding appears in a repeat, a repeat_flow and a table over one list, so all
  // three ask for the same per-row keys.
  const std::string items = "[{type: repeat, data: {key: people}, cell: {items: [" + photo + ", " + shared +
                            "]}}, {type: repeat_flow, data: {key: people}, item: {items: [{type: container, items: [" +
                            photo + "]}]}}, {type: table, data: {key: people}, columns: [{cell: {items: [" + photo +
                            "]}}]}, {type: image, src: logo.png}]";
  // Only the first row has a usable value. The others hold a number, no photo at all, and
  // something that is not an object.
  const std::string params = R"({"banner": "logo.png", "people": [{"photo": "logo.png"}, {"photo": 3}, {}, 7]})";
  PreparedAssets p = run(items, params);
  // Unusable rows are skipped silently, unlike an image item outside a cell, where a missing key
  // or a number is reported. The first line is fetched only on failure, when at least one exists.
  EXPECT_TRUE(p.diagnostics.empty()) << lines(p.diagnostics)[0];
  // The document-scoped image once; the element images once per row that holds a text.
  std::vector<std::string> keys = {"dyn:banner", "dyn:people[0].photo", "src:logo.png"};
  for (const auto& k : keys) EXPECT_TRUE(p.store.contains(k)) << k;
  // Three assets in all: the repeat, the repeat_flow and the table share dyn:people[0].photo.
  EXPECT_EQ(p.store.size(), keys.size());
  // In a header band, repeats have no per-row images; a table's cell still does.
  PreparedAssets header =
      run("[]", params, {}, true, "[{type: repeat, data: {key: people}, cell: {items: [" + photo + "]}}]");
  // The same params and the same kind of cell give a stored row image in the body, so the empty
  // store is due to the band alone.
  EXPECT_EQ(header.store.size(), 0u);
  PreparedAssets header_table =
      run("[]", params, {}, true, "[{type: table, data: {key: people}, columns: [{cell: {items: [" + photo + "]}}]}]");
  EXPECT_TRUE(header_table.store.contains("dyn:people[0].photo"));
  // A row's failure names the image's path.
  PreparedAssets bad = run("[{type: repeat, data: {key: people}, cell: {items: [" + photo + "]}}]",
                           R"({"people": [{"photo": "bad.png"}]})");
  // The path describes the place in the template and has no row number, though the asset key would
  // contain one.
  EXPECT_EQ(lines(bad.diagnostics), std::vector<std::string>{"invalid_image_data sections.body.items[0].cell.items[0]: "
                                                             "asset `bad.png`: unsupported or malformed image data: "
                                                             "cannot read image dimensions: truncated PNG header"});
}

TEST_F(Prepare, ImageColumns) {
  // The three columns are an image bound to the row, an image bound to the document, and a column
  // without the image type that reads the same `photo` key.
  const std::string table =
      "{type: table, id: t, data: {key: rows}, columns: [{id: pic, type: image, data: {key: photo}}, "
      "{type: image, data: {key: logo, scope: document}}, {data: {key: photo}}]}";
  // Rows 1 and 2 hold a number and nothing. They are skipped without a diagnostic, and the later
  // row keeps its own index 3 in its key.
  PreparedAssets p = run("[" + table + "]", R"({"logo": "logo.png", "rows": [{"photo": "logo.png"}, {"photo": 1}, {},
                                                                            {"photo": "./logo.png"}]})");
  EXPECT_TRUE(p.diagnostics.empty());
  for (auto key : {"dyn:rows[0].photo", "dyn:rows[3].photo", "dyn:logo"}) EXPECT_TRUE(p.store.contains(key)) << key;
  EXPECT_EQ(p.store.size(), 3u);

  policy::AssetPolicy deny;
  deny.deny_dynamic = {"pic"};
  // The denial is raised once for the column although two rows hold a photo, and its wording says
  // "column" where the per-row one says "item". The params have no `logo`, which raises nothing
  // either.
  EXPECT_EQ(
      lines(run("[" + table + "]", R"({"rows": [{"photo": "logo.png"}, {"photo": "logo.png"}]})", deny).diagnostics),
      std::vector<std::string>{"dynamic_image_denied sections.body.items[0]: the asset policy denies dynamic "
                               "image content for this column"});

  policy::AssetPolicy bundled_only;
  bundled_only.bundled_only = true;
  const std::string uris =
      "{\"rows\": [{\"photo\": " + json_string(kPngUri) + "}, {\"photo\": " + json_string(kPngUri) + "}]}";
  const std::string denied =
      "dynamic_image_denied sections.body.items[0]: the asset policy denies dynamic image "
      "content for this item";
  // In bundled-only mode the decision depends on each row's value, so two rows with data URIs give
  // two denials. Both carry the path of the table and not of the column.
  EXPECT_EQ(lines(run("[" + table + "]", uris, bundled_only).diagnostics), (std::vector<std::string>{denied, denied}));
  policy::AssetPolicy allowed = bundled_only;
  // The allow list is matched against the column's id, `pic`, and not against the table's id, `t`.
  allowed.allow_dynamic = {"pic"};
  EXPECT_TRUE(run("[" + table + "]", uris, allowed).diagnostics.empty());
}

// At most a thousand per-row images; one source named by every row is read once.
TEST_F(Prepare, CellImageCap) {
  // Builds a JSON list of n rows with the same photo. With n = 2 and the value "x" it gives
  // [{"photo":"x"},{"photo":"x"}]; the comma goes before every row but the first.
  auto rows = [](int n, const std::string& value) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? ",{\"photo\":" : "{\"photo\":") + json_string(value) + "}";
    return s + "]";
  };
  const std::string table = "{type: table, data: {key: rows}, columns: [{type: image, data: {key: photo}}]}";
  const std::string more = "{type: table, data: {key: more}, columns: [{type: image, data: {key: photo}}]}";
  const std::string repeat = "{type: repeat, data: {key: more}, cell: {items: [{type: image, data: {key: photo}}]}}";

  // Exactly 1000 rows reach the cap without passing it, so nothing is reported.
  PreparedAssets exact = run("[" + table + "]", "{\"rows\": " + rows(1000, "logo.png") + "}");
  EXPECT_TRUE(exact.diagnostics.empty());
  EXPECT_EQ(exact.store.size(), 1000u);
  const auto* bytes = raster(exact, "dyn:rows[0].photo").bytes.get();
  // The first and last rows share one buffer, so a thousand keys cost a single copy of the encoded
  // file.
  EXPECT_EQ(raster(exact, "dyn:rows[999].photo").bytes.get(), bytes);

  // The first table alone passes the cap with 1200 rows, so nothing is left for the second table
  // or the repeat.
  PreparedAssets over = run("[" + table + ", " + more + ", " + repeat + "]",
                            "{\"rows\": " + rows(1200, kPngUri) + ", \"more\": " + rows(3, "logo.png") + "}");
  EXPECT_EQ(over.store.size(), 1000u);
  EXPECT_TRUE(over.store.contains("dyn:rows[999].photo"));
  EXPECT_FALSE(over.store.contains("dyn:rows[1000].photo"));
  // The cap is reported once, at the item where it was passed. The two later items lose their
  // images without a line of their own.
  EXPECT_EQ(lines(over.diagnostics), std::vector<std::string>{"cell_image_assets_capped sections.body.items[0]: "
                                                              "per-element cell images exceed the 1000 cap; the rest "
                                                              "are skipped"});
  // The same table twice: its rows' keys are taken, so they neither load nor count.
  PreparedAssets twice = run("[" + table + ", " + table + "]", "{\"rows\": " + rows(600, "logo.png") + "}");
  // Counting both tables would give 1200 and pass the cap, so the missing diagnostic proves that
  // only the 600 distinct keys are counted.
  EXPECT_TRUE(twice.diagnostics.empty());
  EXPECT_EQ(twice.store.size(), 600u);
}

TEST_F(Prepare, InjectedBundle) {
  // Bundle entries are found by relative name, here without a leading "./".
  bundled::AssetBundle files{{"img/logo.png", kPng}};
  auto tpl = core::parse::parse_template(
      "sections: {body: {type: flow, items: [{type: image, src: ./img/logo.png}, {type: image, src: img/none.png}]}}");
  ASSERT_TRUE(tpl);
  // Takes the bundle in place of a directory. The params can be an empty value because both items
  // use `src`.
  PreparedAssets p = prepare_assets_injected(*tpl, json::Value(), {}, files);
  // The lookup finds img/logo.png although the template writes ./img/logo.png, while the stored
  // key keeps the template's spelling.
  EXPECT_TRUE(p.store.contains("src:./img/logo.png"));
  EXPECT_EQ(lines(p.diagnostics),
            std::vector<std::string>{"invalid_image_asset sections.body.items[1]: asset "
                                     "`img/none.png`: bundled asset `img/none.png` was not injected"});
}

}  // namespace
}  // namespace tavorin::image::prepare
