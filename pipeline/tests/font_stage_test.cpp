/*
 * Checks the order in which font directories are searched and what loading a locale's font packs
 * returns or reports. The loader tests pass a pack built here to `load_fonts`, and read a failure
 * through `host_failure_of`. The directory variable belongs to the whole process, so each test
 * holds a guard that sets it before directories are resolved and puts it back at scope end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/font_packs.h"
#include "tavorin/pipeline/stages.h"

namespace tavorin::pipeline {
namespace {

using Path = std::filesystem::path;
using formatter::lang::fonts::LocaleFonts;
using testing::TempDir;

// Sets TAVORIN_FONT_DIR (or unsets it) for one test and puts it back afterwards.
class FontDirVariable {
 public:
  explicit FontDirVariable(const std::optional<std::string>& value) {
    // Copied into a string at once, because the pointer from `getenv` may no longer be valid after
    // `setenv` or `unsetenv`.
    if (const char* old = std::getenv(fs::kFontDirVariable)) old_ = old;
    // No value and an empty value are different cases: the first removes the variable, the second
    // sets it to "".
    if (value) {
      setenv(fs::kFontDirVariable, value->c_str(), 1);
    } else {
      unsetenv(fs::kFontDirVariable);
    }
  }
  // A copy would restore the old value a second time, possibly over a later guard's setting.
  FontDirVariable(const FontDirVariable&) = delete;
  FontDirVariable& operator=(const FontDirVariable&) = delete;
  ~FontDirVariable() {
    if (old_) {
      setenv(fs::kFontDirVariable, old_->c_str(), 1);
    } else {
      unsetenv(fs::kFontDirVariable);
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(FontDirs, RequestThenVariableThenDefault) {
  using Dirs = std::vector<Path>;
  const Dirs request = {"x", "y"};
  struct Case {
    std::optional<std::string> variable;
    Dirs dirs;
  } cases[] = {
      {std::nullopt, {"x", "y", "packs/fonts"}},
      {"a:b", {"x", "y", "a:b", "packs/fonts"}},  // one directory, not split
      {"", {"x", "y", "", "packs/fonts"}},
      {"bad\xff", {"x", "y", "packs/fonts"}},  // not UTF-8: left out
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each case starts from the value the test found.
    FontDirVariable v(c.variable);
    EXPECT_EQ(fs::resolve_font_dirs(request), c.dirs) << c.variable.value_or("(unset)");
  }
  FontDirVariable unset(std::nullopt);
  EXPECT_EQ(fs::resolve_font_dirs({}), (Dirs{"packs/fonts"}));
}

LangPack pack_with(std::string id, std::optional<LocaleFonts> fonts) {
  LangPack pack;
  pack.id = std::move(id);
  pack.fonts = std::move(fonts);
  return pack;
}

LangPack japanese() {
  return pack_with("ja-JP", LocaleFonts{{"biz-ud", "ipamj-mincho", "noto-sans-mono"}, "biz-udp-gothic", {"ipamj-mincho"}});
}

// Gives a success or another kind of stop a placeholder, so the caller's comparisons fail with
// readable text. Otherwise the reference points into `r`, which must outlive it.
const HostFailure& host_failure_of(const std::expected<FontStore, LayOutStop>& r) {
  static const HostFailure none{"(no host failure)", "", ""};
  if (r) return none;
  const auto* host = std::get_if<HostFailure>(&r.error());
  return host ? *host : none;
}

TEST(FontStage, LoadsTheLocalesFontPacks) {
  FontDirVariable unset(std::nullopt);
  auto fonts = load_fonts({Path(TAVORIN_SOURCE_DIR) / "packs/fonts"}, japanese(), kStepRender);
  ASSERT_TRUE(fonts) << host_failure_of(fonts).message;
  EXPECT_EQ(fonts->faces().size(), 7u);
  EXPECT_EQ(fonts->default_face()->face_id(), "biz-udp-gothic");
}

TEST(FontStage, FailuresCarryTheirKindAndStep) {
  TempDir request_dir, variable_dir;
  // A pack in the request's directory wins over the same pack further on.
  testing::make_pack(request_dir.path(), "biz-ud", {{"biz-udp-gothic", "a.ttf", "x", std::string(64, '0')}});
  testing::write_file(variable_dir / "ipamj-mincho" / "manifest.yml", "version: 1\n");
  // Declared after the temporary directories, so the variable is restored before the directory it
  // names goes away.
  FontDirVariable variable(variable_dir.path().native());
  // Built from the source root, so it does not depend on the working directory as the relative
  // default does.
  const Path shipped = Path(TAVORIN_SOURCE_DIR) / "packs/fonts";

  // The default face `x` does not exist either, but the missing pack is what gets reported.
  const LangPack absent = pack_with("ja-JP", LocaleFonts{{"absent"}, "x", {}});
  const LangPack ipamj = pack_with("ja-JP", LocaleFonts{{"ipamj-mincho"}, "ipamj-mincho", {}});
  struct Case {
    std::vector<Path> request_dirs;
    LangPack pack;
    std::string_view step;
    HostFailure failure;
  } cases[] = {
      {{shipped}, absent, kStepRender, {"font pack `absent` not found in any font dir", kStepRender, kKindFontPack}},
      {{request_dir.path(), shipped}, japanese(), kStepPreview,
       {"font `biz-udp-gothic` failed sha256 integrity check", kStepPreview, kKindFont}},
      // The variable's directory comes before the default one.
      {{}, ipamj, kStepRender,
       {"failed to parse font pack manifest " + (variable_dir / "ipamj-mincho" / "manifest.yml").native() +
            ": missing field `license`",
        kStepRender, kKindFontPack}},
      {{shipped}, pack_with("xx-XX", std::nullopt), kStepRender,
       {"locale `xx-XX` declares no fonts; cannot render text", kStepRender, kKindFont}},
  };
  for (const Case& c : cases) {
    auto fonts = load_fonts(c.request_dirs, c.pack, c.step);
    // `fonts` has to be a named variable here, since `f` may refer to the error inside it.
    const HostFailure& f = host_failure_of(fonts);
    EXPECT_EQ(f.message, c.failure.message);
    EXPECT_EQ(f.step, c.failure.step);
    EXPECT_EQ(f.kind, c.failure.kind);
  }
}

}  // namespace
}  // namespace tavorin::pipeline
