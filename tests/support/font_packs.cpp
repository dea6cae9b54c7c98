/*
 * Writes font packs to disk for tests: face files, plus a manifest that pins each one by its
 * SHA-256. Font bytes can come from the installed Noto files and be patched in memory first, so
 * that make_pack hashes what it actually writes. A TempDir usually holds the packs and must
 * outlive their use.
 */
#include "support/font_packs.h"

#include <openssl/evp.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavorin::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  char tmpl[] = "/tmp/tavorin-fonts-XXXXXX";
  char* d = mkdtemp(tmpl);
  if (d == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolving symbolic links here keeps this path consistent with the canonical one that make_pack
  // returns.
  path_ = fs::canonical(d);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  std::string out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string noto(std::string_view file) {
  return read_file(fs::path("/usr/share/fonts/truetype/noto") / file);
}

std::string with_fs_type(std::string font, std::uint16_t fs_type) {
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(font[at]) << 8) | static_cast<unsigned char>(font[at + 1]));
  };
  auto u32 = [&](std::size_t at) { return (static_cast<std::uint32_t>(u16(at)) << 16) | u16(at + 2); };
  std::size_t tables = u16(4);
  for (std::size_t i = 0; i < tables; ++i) {
    // The sfnt header takes 12 bytes and each table record 16, with the table's offset 8 bytes
    // into the record. For table 3 the record is at 60 and its offset at 68, all big-endian.
    std::size_t record = 12 + 16 * i;
    if (font.compare(record, 4, "OS/2") == 0) {
      std::size_t at = u32(record + 8) + 8;
      font[at] = static_cast<char>(fs_type >> 8);
      font[at + 1] = static_cast<char>(fs_type & 0xff);
      return font;
    }
  }
  throw std::runtime_error("the font has no OS/2 table");
}

fs::path make_pack(const fs::path& fonts_dir, std::string_view id, const std::vector<TestFace>& faces,
                   std::string_view manifest_extra) {
  fs::path dir = fonts_dir / id;
  fs::create_directories(dir);
  std::string manifest = "version: 1\nlicense: OFL-1.1\n";
  manifest += manifest_extra;
  // Without this line end, "faces:" would run on from the caller's last line.
  if (!manifest_extra.empty() && manifest_extra.back() != '\n') manifest += '\n';
  manifest += "faces:\n";
  for (const TestFace& f : faces) {
    write_file(dir / f.file, f.bytes);
    // A supplied hash is written unchecked, so a test can declare one that does not match the
    // file.
    manifest += "  - id: " + f.id + "\n    file: " + f.file + "\n    sha256: " + f.sha256.value_or(sha256_hex(f.bytes)) + "\n";
    std::istringstream extra(f.extra);
    // Four spaces place each extra line among the fields of the current face.
    for (std::string line; std::getline(extra, line);) manifest += "    " + line + "\n";
  }
  write_file(dir / "manifest.yml", manifest);
  return fs::canonical(dir);
}

}  // namespace tavorin::testing
