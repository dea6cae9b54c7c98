// Font packs that cost more than their bytes: a manifest that names one large face file
// (IPAmj Mincho, 46 MB) under many face ids. The call reads, hashes and maps the file
// once, whatever the number of names, so its time and "peak_MiB" should not grow with
// them; 200 names must answer as 10 do. The pack lies in a temporary font directory, with
// a locale pack that uses it; every call meets the file cold (the harness's child has
// read no face before).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "harness.h"
#include "support/template_request.h"

namespace {

namespace fs = std::filesystem;
namespace hostile = tavorin::bench::hostile;
using hostile::Op;
using tavorin::test::json_string;

const fs::path kMincho = fs::path(TAVORIN_FONT_PACKS) / "ipamj-mincho";

// The declared digest of the shipped Mincho file, from its manifest.
std::string mincho_digest() {
  std::ifstream in(kMincho / "manifest.yml");
  for (std::string line; std::getline(in, line);) {
    if (auto at = line.find("sha256: "); at != std::string::npos) return line.substr(at + 8);
  }
  return "";
}

// A temporary directory holding, for each number of names, a font directory whose pack
// "mincho" names its copy of the Mincho file that many times; and the locale pack
// "xx-XX" using it. Removed at exit.
class Packs {
 public:
  Packs() {
    char tmpl[] = "/tmp/tavorin-hostile-fonts-XXXXXX";
    if (const char* made = mkdtemp(tmpl)) root_ = made;
    std::ofstream(root_ / "xx-xx.yml") << "id: xx-XX\nfonts: {uses: [mincho], default: f0, fallback: []}\n";
  }
  Packs(const Packs&) = delete;
  Packs& operator=(const Packs&) = delete;
  ~Packs() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  // The font directory for `names` names of the one file.
  fs::path font_dir(int names) {
    const fs::path dir = root_ / std::to_string(names);
    if (fs::exists(dir)) return dir;
    fs::create_directories(dir / "mincho");
    fs::copy_file(kMincho / "ipamjm.ttf", dir / "mincho" / "ipamjm.ttf");
    std::ostringstream manifest;
    manifest << "version: 1\nlicense: \"IPA Font License Agreement v1.0\"\nfaces:\n";
    const std::string digest = mincho_digest();
    for (int i = 0; i < names; ++i) {
      manifest << "  - {id: f" << i << ", file: ipamjm.ttf, sha256: " << digest << ", family: \"IPAmj Mincho " << i
               << "\"}\n";
    }
    std::ofstream(dir / "mincho" / "manifest.yml") << manifest.str();
    return dir;
  }
  const fs::path& locale_dir() const { return root_; }

 private:
  fs::path root_;
};

Packs& packs() {
  static Packs p;
  return p;
}

// A page of Japanese text in the pack's first face.
void BM_OneFileManyNames(benchmark::State& state) {
  const int names = static_cast<int>(state.range(0));
  const std::string yaml =
      "page: {size: A4}\nsections:\n  body:\n    type: flow\n    items:\n"
      "      - {type: text, text: \"明朝の本文。一つのファイルを多くの名前で読む。\"}\n";
  const std::string req = R"({"template":)" + json_string(yaml) + R"(,"params":"{}","lang":"xx-XX","fontDirs":[)" +
                          json_string(packs().font_dir(names).string()) + R"(],"localeDirs":[)" +
                          json_string(packs().locale_dir().string()) + "]}";
  hostile::run(state, Op::Render, req);
}
BENCHMARK(BM_OneFileManyNames)
    ->Arg(10)
    ->Arg(40)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
