/*
 * Finds and caches font files, shapes text into the renderer's glyphs, and runs command-line tools
 * over PDFs written to disk. Shaping reads its font through the cache, whose bytes stay in memory.
 * A test saves its PDF first, then hands the returned path to the checking functions, which quote
 * it for the shell and return the tool's output as text.
 */
#include "support.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>
#include <hb.h>
#include <unistd.h>

#include "support/command.h"

namespace tavorin::render_pdf::testing {

using tavorin::testing::run;
using tavorin::testing::shell_quote;

std::string cff_font_path() {
  std::error_code ec;
  for (const char* root : {"/usr/share/fonts/opentype", "/usr/share/fonts/truetype"}) {
    // A root that cannot be opened sets ec and ends this walk; the next root's iterator starts
    // with ec reset.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().extension() != ".otf") continue;
      // An .otf file may hold TrueType outlines instead; the OTTO tag marks CFF ones.
      std::string head = tavorin::testing::read_file(it->path()).substr(0, 4);
      if (head == "OTTO") return it->path().string();
    }
  }
  return {};
}

// The returned reference outlives the lock because map nodes do not move when other paths are
// added.
const std::string& font_bytes(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::string> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(path);
  if (it == cache.end()) it = cache.emplace(path, tavorin::testing::read_file(path)).first;
  return it->second;
}

std::vector<Glyph> shape(const std::string& face_path, std::string_view text, double size, bool vertical) {
  const std::string& bytes = font_bytes(face_path);
  // The blob borrows the cached bytes without copying them.
  hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  unsigned upem = hb_face_get_upem(face);
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buf);
  // Set after the guess, which would otherwise leave the script's horizontal direction.
  if (vertical) hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  // An unscaled HarfBuzz font reports font units, so at 12 points and 1000 units per em an advance
  // of 500 becomes 6.
  const double k = size / upem;
  std::vector<Glyph> out;
  for (unsigned i = 0; i < n; ++i) {
    Glyph g;
    g.id = info[i].codepoint;
    g.cluster = info[i].cluster;
    // HarfBuzz's y axis points up, so a downward advance is negative: -1000 becomes 12 here.
    g.advance = vertical ? -pos[i].y_advance * k : pos[i].x_advance * k;
    g.x_offset = pos[i].x_offset * k;
    g.y_offset = -pos[i].y_offset * k;
    out.push_back(g);
  }
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

namespace {
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    char tmpl[] = "/tmp/tavorin-render-pdf-XXXXXX";
    char* d = mkdtemp(tmpl);
    dir = d != nullptr ? d : "/tmp";
  }
  ~Scratch() {
    std::error_code ec;
    if (std::getenv("TAVORIN_KEEP_TEST_FILES") == nullptr) std::filesystem::remove_all(dir, ec);
  }
};
}  // namespace

const std::filesystem::path& scratch() {
  static Scratch s;
  return s.dir;
}

std::string save(const std::string& name, std::string_view pdf) {
  auto path = scratch() / name;
  tavorin::testing::write_file(path, pdf);
  return path.string();
}

std::string qpdf_problems(const std::string& path) {
  auto r = run("qpdf --check " + shell_quote(path));
  if (r.status == 0 && r.output.find("No syntax or stream encoding errors") != std::string::npos) return {};
  // Silent failures get a message, since empty means passed.
  return r.output.empty() ? "qpdf failed" : r.output;
}

// Options stay unquoted so that several flags can be passed, as in "-f 1 -l 1".
std::string pdftotext(const std::string& path, const std::string& options) {
  return run("pdftotext -enc UTF-8 " + options + " " + shell_quote(path) + " -").output;
}

std::string pdffonts(const std::string& path) { return run("pdffonts " + shell_quote(path)).output; }

}  // namespace tavorin::render_pdf::testing
