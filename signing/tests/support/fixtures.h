// Test fixtures for signing and verification: keys and certificates made once per test
// binary with the openssl command, small classic-xref PDFs, and helpers to run the
// command-line tools that check real output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/command.h"
#include "tavorin/signing/bytes.h"

namespace tavorin::testing {

inline void write_file(const std::filesystem::path& path, signing::ByteView bytes) {
  write_file(path, signing::as_text(bytes));
}

inline constexpr const char* kPassphrase = "correct horse battery";

// Made once, on first use, in a temporary directory removed at exit. Every key file is
// PKCS#8 unless its name says otherwise.
struct Fixtures {
  std::filesystem::path dir;
  std::filesystem::path path(const std::string& name) const { return dir / name; }
  std::string text(const std::string& name) const { return read_file(dir / name); }
};
const Fixtures& fixtures();

struct PdfSpec {
  bool annots_inline = false;    // the page already has an /Annots array
  bool annots_indirect = false;  // ... held in an object of its own
  bool acroform = false;         // the catalog already has an /AcroForm
  bool nested_pages = false;     // the page sits under an intermediate /Pages node
  std::size_t padding = 0;       // bytes of content stream filler (for large files)
  bool crlf = false;             // CRLF line ends
};
// A one-page PDF with a classic cross-reference table, /Info and /ID.
std::string make_pdf(const PdfSpec& spec = {});
// `pdf` with one incremental update that gives object `number` the new text `body`.
std::string append_update(const std::string& pdf, int number, const std::string& body);

// The bytes a /ByteRange covers, for checks with the openssl command.
std::string signed_bytes(const std::string& pdf, const std::vector<std::uint64_t>& range);
// The /ByteRange of the last signature dictionary in a file, and its container DER.
std::vector<std::uint64_t> byte_range_of(const std::string& pdf);
std::string container_of(const std::string& pdf);

signing::ByteView bytes(const std::string& s);

}  // namespace tavorin::testing
