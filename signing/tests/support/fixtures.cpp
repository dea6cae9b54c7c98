/*
 * Builds signing fixtures by running the openssl command in a fresh temporary directory, assembles
 * small PDFs as plain text, and reads signature data back out of such text. The first call to
 * fixtures() runs the whole list of openssl steps, and later calls share the same directory and
 * files. The PDF builders note byte offsets while they append, so text must go in strictly in file
 * order. On the reading side, container_of finds the gap that byte_range_of describes, decodes its
 * hex and uses the outer DER length to cut off the padding.
 */
#include "fixtures.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <unistd.h>

namespace tavorin::testing {

signing::ByteView bytes(const std::string& s) { return signing::as_bytes(s); }

namespace {

// The file names in the ca section are relative, so these settings work only from inside the
// fixture directory. With unique_subject = no, the CA can issue several certificates for one
// subject, which the leaf, expired and not-yet-valid certificates need since they all come from
// leaf.csr.
constexpr const char* kCaConfig = R"([ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ca ]
default_ca = testca
[ testca ]
dir = .
database = index.txt
new_certs_dir = newcerts
serial = serial
default_md = sha256
policy = any
unique_subject = no
email_in_dn = no
[ any ]
commonName = supplied
[ leaf_ext ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
)";

struct Maker {
  Fixtures f;
  Maker() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tavorin-signing-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (d == nullptr) throw std::runtime_error("mkdtemp failed");
    f.dir = d;
    write_file(f.dir / "ca.cnf", std::string_view(kCaConfig));
    std::filesystem::create_directories(f.dir / "newcerts");
    // openssl ca needs its database and serial files to exist before the first issue. The serial
    // is hexadecimal and goes up with each certificate: 1000 for inter.crt, then 1001 for
    // leaf.crt.
    write_file(f.dir / "index.txt", std::string_view(""));
    write_file(f.dir / "serial", std::string_view("1000\n"));
    // The passphrase contains spaces, and the single quotes keep it one shell argument.
    const std::string pass = fmt::format("pass:'{}'", kPassphrase);
    const char* self_signed = "openssl req -x509 -new -config ca.cnf -extensions leaf_ext -days 3650 -sha256";
    // Order matters: keys come before what is derived from them, root.crt before inter.crt, and
    // inter.crt before leaf.crt. The expired and not-yet-valid certificates are issued directly by
    // the root, with fixed dates in place of a day count.
    const std::vector<std::string> steps = {
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa2048.key",
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:4096 -out rsa4096.key",
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa1024.key",
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec256.key",
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out ec384.key",
        "openssl genpkey -algorithm ED25519 -out ed25519.key",
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out other256.key",
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out root.key",
        "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out inter.key",
        "openssl pkcs8 -topk8 -in rsa2048.key -v2 aes-256-cbc -v2prf hmacWithSHA256 -passout " + pass +
            " -out rsa2048_pbkdf2.key",
        "openssl pkcs8 -topk8 -in ec256.key -scrypt -passout " + pass + " -out ec256_scrypt.key",
        "openssl pkcs8 -topk8 -in rsa2048.key -v1 PBE-SHA1-3DES -passout " + pass + " -out rsa2048_pbes1.key",
        "openssl rsa -in rsa2048.key -traditional -out rsa2048_legacy.key",
        "openssl ec -in ec256.key -out ec256_legacy.key",
        std::string(self_signed) + " -key rsa2048.key -subj '/CN=RSA 2048 Signer' -out rsa2048.crt",
        std::string(self_signed) + " -key rsa4096.key -subj '/CN=RSA 4096 Signer' -out rsa4096.crt",
        std::string(self_signed) + " -key ec256.key -subj '/CN=EC P-256 Signer' -out ec256.crt",
        std::string(self_signed) + " -key ec384.key -subj '/CN=EC P-384 Signer' -out ec384.crt",
        "openssl req -x509 -new -config ca.cnf -extensions ca_ext -days 3650 -sha256 -key root.key "
        "-subj '/CN=Test Root CA' -out root.crt",
        "openssl req -new -config ca.cnf -key inter.key -subj '/CN=Test Intermediate CA' -out inter.csr",
        "openssl ca -batch -notext -config ca.cnf -cert root.crt -keyfile root.key -extensions ca_ext -days 3650 "
        "-in inter.csr -out inter.crt",
        "openssl req -new -config ca.cnf -key rsa2048.key -subj '/CN=Chained Signer' -out leaf.csr",
        "openssl ca -batch -notext -config ca.cnf -cert inter.crt -keyfile inter.key -extensions leaf_ext -days 3650 "
        "-in leaf.csr -out leaf.crt",
        "openssl ca -batch -notext -config ca.cnf -cert root.crt -keyfile root.key -extensions leaf_ext "
        "-startdate 20200101000000Z -enddate 20210101000000Z -in leaf.csr -out expired.crt",
        "openssl ca -batch -notext -config ca.cnf -cert root.crt -keyfile root.key -extensions leaf_ext "
        "-startdate 20900101000000Z -enddate 20910101000000Z -in leaf.csr -out notyet.crt",
        "cat leaf.crt inter.crt > leaf_chain.crt",
    };
    // Each step gets a shell of its own, so the change of directory has to be repeated. The first
    // failure stops the list, because later steps read files made by earlier ones.
    for (const std::string& step : steps) {
      CommandResult r = run(fmt::format("cd '{}' && {}", f.dir.string(), step));
      if (r.status != 0) throw std::runtime_error("fixture step failed: " + step + "\n" + r.output);
    }
  }
  ~Maker() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(f.dir, ec);
  }
};

}  // namespace

const Fixtures& fixtures() {
  // If the constructor throws, the static stays uninitialised and the next call starts again in a
  // new directory.
  static Maker maker;
  return maker.f;
}

std::string make_pdf(const PdfSpec& spec) {
  const std::string nl = spec.crlf ? "\r\n" : "\n";
  std::string out = "%PDF-1.7" + nl + "%\xE2\xE3\xCF\xD3" + nl;
  std::vector<std::size_t> offsets;
  // The offset is recorded before the text is appended, and the new count becomes the object
  // number. The order of the calls below therefore fixes the numbers that the references rely on.
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj{}{}{}endobj{}", offsets.size(), nl, body, nl, nl);
  };
  std::string content = "BT /F1 24 Tf 72 720 Td (Hello, signer) Tj ET" + nl;
  // Whole lines are added, so the content may pass the requested size by less than one line.
  if (spec.padding > 0) {
    std::string line = "% filler line to make the content stream large enough for timing" + nl;
    while (content.size() < spec.padding) content += line;
  }
  std::string annots;
  if (spec.annots_inline) annots = "/Annots [<</Type/Annot/Subtype/Text/Rect[10 10 30 30]/Contents(note)>>]";
  // When both annotation flags are set, the indirect form replaces the inline one.
  if (spec.annots_indirect) annots = "/Annots 8 0 R";
  std::string acroform = spec.acroform ? "/AcroForm <</Fields []>>" : "";
  // 1 catalog, 2 pages, 3 page, 4 content, 5 font, 6 info, 7 intermediate pages, 8 annots
  object("<< /Type /Catalog /Pages 2 0 R " + acroform + ">>");
  if (spec.nested_pages)
    object("<< /Type /Pages /Kids [7 0 R] /Count 1 >>");
  else
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // /Parent has to name the node whose /Kids lists this page: object 7 when nested, otherwise
  // object 2.
  object(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                     "/Resources << /Font << /F1 5 0 R >> >> {}>>",
                     spec.nested_pages ? 7 : 2, annots));
  object(fmt::format("<< /Length {} >>{}stream{}{}endstream", content.size(), nl, nl, content));
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  object("<< /Title (Test document) /Producer (tavorin tests) >>");
  // Objects 7 and 8 are written even when nothing refers to them, so the numbering and /Size stay
  // the same for every spec.
  object("<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>");
  object("[<</Type/Annot/Subtype/Text/Rect[40 40 60 60]/Contents(other)>>]");
  std::size_t xref = out.size();
  // A classic xref entry is exactly 20 bytes, so an LF file needs a space before the line end to
  // match the two bytes of CRLF. Eight objects plus free entry 0 give a count of 9.
  out += fmt::format("xref{}0 {}{}0000000000 65535 f{}", nl, offsets.size() + 1, nl, spec.crlf ? "\r\n" : " \n");
  for (std::size_t o : offsets) out += fmt::format("{:010} 00000 n{}", o, spec.crlf ? "\r\n" : " \n");
  out += fmt::format("trailer{}<< /Size {} /Root 1 0 R /Info 6 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
                     "<0123456789ABCDEF0123456789ABCDEF>] >>{}startxref{}{}{}%%EOF{}",
                     nl, offsets.size() + 1, nl, nl, xref, nl, nl);
  return out;
}

std::string append_update(const std::string& pdf, int number, const std::string& body) {
  // Searching from the end finds the newest revision, so updates can be stacked. The input must
  // already contain a startxref and a /Size.
  std::size_t sx = pdf.rfind("startxref");
  std::uint64_t prev = std::stoull(pdf.substr(sx + 9));
  std::size_t size_at = pdf.rfind("/Size ");
  int size = std::stoi(pdf.substr(size_at + 6));
  std::string out = pdf;
  std::size_t at = out.size();
  out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
  std::size_t xref = out.size();
  // /Size must exceed the highest object number: from 9, replacing object 3 keeps 9, while adding
  // object 12 gives 13. /Prev links to the earlier table, which still locates the untouched
  // objects.
  out += fmt::format("xref\n{} 1\n{:010} 00000 n \ntrailer\n<< /Size {} /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n",
                     number, at, std::max(size, number + 1), prev, xref);
  return out;
}

std::vector<std::uint64_t> byte_range_of(const std::string& pdf) {
  std::size_t at = pdf.rfind("/ByteRange[");
  // The 11 skips the search text itself, which must appear without a space before the bracket.
  std::istringstream in(pdf.substr(at + 11, 64));
  std::vector<std::uint64_t> r(4);
  in >> r[0] >> r[1] >> r[2] >> r[3];
  return r;
}

std::string signed_bytes(const std::string& pdf, const std::vector<std::uint64_t>& r) {
  // The range holds two offset and length pairs: {0, 840, 960, 240} joins bytes 0 to 839 with
  // bytes 960 to 1199.
  return pdf.substr(r[0], r[1]) + pdf.substr(r[2], r[3]);
}

std::string container_of(const std::string& pdf) {
  auto r = byte_range_of(pdf);
  // The gap holds the hex string with its angle brackets, which are left out here. This relies on
  // the first range starting at 0: with {0, 840, 960, 240}, the digits start at 841 and number
  // 118, giving 59 bytes.
  std::string hex = pdf.substr(r[1] + 1, r[2] - r[1] - 2);
  std::string der;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) der += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  // Strip the zero padding after the container (its outer length tells where it ends).
  // Window digits too few to hold a length are returned as they are, for the caller's
  // checks to refuse.
  if (der.size() < 2) return der;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(der[i]); };
  // A length byte below 0x80 is the content length itself, and the 2 adds the tag and length
  // bytes.
  std::size_t len = b(1) < 0x80 ? b(1) + 2 : 0;
  if (b(1) >= 0x80) {
    // In the long form the low seven bits count the length bytes that follow. For 30 82 05 DC, n
    // is 2, the content is 1500 bytes and the total is 1504.
    const std::size_t n = b(1) & 0x7F;
    // Capping n one byte below the width of size_t keeps the shifts and the final addition from
    // overflowing.
    if (n > sizeof(std::size_t) - 1 || der.size() < 2 + n) return der;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | b(2 + i);
    len += 2 + n;
  }
  // substr stops at the end of the data, so a container cut short comes back whole instead of
  // throwing.
  return der.substr(0, len);
}

}  // namespace tavorin::testing
