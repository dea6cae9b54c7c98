// Small boundary faults through the C interface: directories whose names hold a NUL,
// and a preview scale too small to give pixels.
#include "tavorin.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "support/command.h"
#include "support/font_packs.h"
#include "support/host_result.h"
#include "support/template_request.h"

namespace {

namespace img = tavorin::image::testing;
using tavorin::test::json_string;
using tavorin::test::preview;
using tavorin::test::render;
using tavorin::test::Result;
using tavorin::testing::TempDir;
using tavorin::testing::write_file;

constexpr const char* kImageTemplate = R"(version: 1
page: {size: A5}
sections:
  body:
    type: flow
    items:
      - {type: image, src: photo.png, box: {w: 40, h: 20}}
)";

std::string request(const std::string& yaml, const std::string& extra) {
  return R"({"template":)" + json_string(yaml) + R"(,"params":"{}")" + extra + "}";
}

// The directory's name as a JSON string with a NUL and more after it: cut at the NUL,
// it would name the directory itself.
std::string with_nul(const TempDir& dir) { return "\"" + dir.path().string() + "\\u0000/x\""; }

TEST(BoundaryHost, ADirectoryNameWithANulNamesNoDirectory) {
  TempDir dir;
  write_file(dir / "photo.png", img::as_text(img::png({.width = 4, .height = 2, .samples = img::Bytes(32, 200)})));
  // A pack file that does not read: found, it ends the call.
  write_file(dir / "en-us.yml", "currencyDefault: EUR\ncurrencyDefault: USD\n");
  const std::string plain = json_string(dir.path().string()), cut = with_nul(dir);

  {  // The directory itself holds the image; the name with a NUL names no directory.
    Result found, refused;
    render(request(kImageTemplate, R"(,"assetsDir":)" + plain), found);
    EXPECT_EQ(found.success(), 1u) << found.error() << found.diagnostics();
    render(request(kImageTemplate, R"(,"assetsDir":)" + cut), refused);
    EXPECT_EQ(refused.status, 0u);
    EXPECT_EQ(refused.success(), 0u);
    EXPECT_NE(refused.diagnostics().find("file name contains a NUL byte"), std::string::npos) << refused.diagnostics();
  }
  {  // Locale and font directories alike: the pack file is found in the directory only.
    const std::string text = "version: 1\nsections:\n  body:\n    type: flow\n    items: [{type: text, text: a}]\n";
    Result found, passed_over;
    render(request(text, R"(,"lang":"en-US","localeDirs":[)" + plain + "]"), found);
    EXPECT_NE(found.error().find(R"("kind":"locale_pack")"), std::string::npos) << found.error();
    render(request(text, R"(,"lang":"en-US","localeDirs":[)" + cut + R"(],"fontDirs":[)" + cut + "]"), passed_over);
    EXPECT_EQ(passed_over.success(), 1u) << passed_over.error();
  }
}

TEST(BoundaryHost, APreviewScaleThatGivesNoPixelsIsNamed) {
  const std::string yaml = "version: 1\npage: {size: A5}\nsections:\n  body:\n    type: flow\n    items: []\n";
  struct Case {
    const char* scale;
    std::string error;  // empty: one page drawn
  };
  const Case cases[] = {
      {"5e-324",
       R"({"kind":"raster","message":"`scale` 5e-324 gives no pixels: it must be at least 1.4916681462400413e-154","step":"preview"})"},
      {"1e-200",
       R"({"kind":"raster","message":"`scale` 1e-200 gives no pixels: it must be at least 1.4916681462400413e-154","step":"preview"})"},
      {"1.4916681462400413e-154", ""},
      {"1e-10", ""},
  };
  for (const Case& c : cases) {
    Result r;
    preview(request(yaml, std::string(R"(,"scale":)") + c.scale), r);
    EXPECT_EQ(r.status, 0u) << c.scale;
    EXPECT_EQ(r.error(), c.error) << c.scale;
    if (c.error.empty()) EXPECT_EQ(r.pages().size(), 1u) << c.scale;
  }
}

}  // namespace
