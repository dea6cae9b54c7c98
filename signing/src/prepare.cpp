#include "tavorin/signing/prepare.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include "tavorin/pdf/writer.h"
#include "tavorin/signing/ossl.h"
#include "tavorin/signing/pdf.h"

namespace tavorin::signing {
namespace {

// Room for "0 b c d" in the /ByteRange array, filled in once the offsets are known.
constexpr std::size_t kByteRangeWidth = 40;

std::string_view raw(ByteView d, std::size_t begin, std::size_t end) {
  return {reinterpret_cast<const char*>(d.data() + begin), end - begin};
}
std::string_view raw(ByteView d, const pdf::Object& o) { return raw(d, o.begin, o.end); }

// The entries of a dictionary as written, except `skip`, separated by spaces.
std::string copy_entries(ByteView d, const pdf::Object& dict, std::string_view skip) {
  std::string out;
  for (const pdf::Entry& e : dict.entries) {
    if (e.key == skip) continue;
    out += raw(d, e.key_begin, e.key_end);
    out += ' ';
    out += raw(d, e.value.front());
    out += ' ';
  }
  return out;
}

}  // namespace

std::uint64_t PreparedSign::capacity() const {
  auto digits = static_cast<std::int64_t>(window_end) - 1 - (static_cast<std::int64_t>(window_start) + 1);
  return digits > 0 ? static_cast<std::uint64_t>(digits / 2) : 0;
}

std::array<std::uint8_t, 32> digest_byte_ranges(ByteView data, const std::array<std::uint64_t, 4>& r) {
  ossl::ClearErrors clear;
  std::array<std::uint8_t, 32> out{};
  ossl::MdCtx ctx(EVP_MD_CTX_new());
  unsigned len = 0;
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1 &&
      EVP_DigestUpdate(ctx.get(), data.data() + r[0], r[1]) == 1 &&
      EVP_DigestUpdate(ctx.get(), data.data() + r[2], r[3]) == 1)
    EVP_DigestFinal_ex(ctx.get(), out.data(), &len);
  return out;
}

std::expected<PreparedSign, SigningError> prepare_sign(ByteView pdf_bytes, const SignOptions& options) {
  if (options.capacity == 0 || options.capacity > kMaxSignatureCapacity)
    return std::unexpected(SigningError::invalid_option(
        fmt::format("the signature capacity is {} bytes; it must lie between 1 and {}", options.capacity, kMaxSignatureCapacity)));
  auto doc = pdf::Document::read(pdf_bytes);
  if (!doc) return std::unexpected(doc.error());
  auto catalog = doc->catalog();
  if (!catalog) return std::unexpected(catalog.error());
  const auto& [catalog_number, cat] = *catalog;
  if (cat.get("AcroForm"))
    return std::unexpected(SigningError::unsupported(
        "the document already has an interactive form (/AcroForm); documents with form fields or signatures are not signed"));
  auto page = doc->first_page(cat);
  if (!page) return std::unexpected(page.error());
  const auto& [page_number, page_dict] = *page;

  ByteView d = pdf_bytes;
  std::string annots;
  if (const pdf::Object* existing = page_dict.get("Annots")) {
    auto list = doc->resolve(*existing);
    if (!list) return std::unexpected(list.error());
    if (!list->is(pdf::Object::Kind::Array))
      return std::unexpected(SigningError::unsupported("the first page's /Annots is not an array"));
    for (const pdf::Object& item : list->items) {
      annots += raw(d, item);
      annots += ' ';
    }
  }

  std::uint32_t sig_number = doc->next_object_number();
  if (sig_number > pdf::kMaxObjectNumber - 2)
    return std::unexpected(SigningError::limit("object numbers", pdf::kMaxObjectNumber));
  std::uint32_t widget_number = sig_number + 1;
  std::uint32_t form_number = sig_number + 2;
  std::uint32_t new_size = sig_number + 3;

  const std::uint64_t base = pdf_bytes.size();
  ::tavorin::pdf::Writer w(base);
  w.reserve(4096 + 2 * options.capacity);
  if (!pdf_bytes.empty() && pdf_bytes.back() != '\n' && pdf_bytes.back() != '\r') w.raw("\n");

  w.begin_object(sig_number);
  w.begin_dict().name("Type").name("Sig").name("Filter").name("Adobe.PPKLite");
  w.name("SubFilter").name("adbe.pkcs7.detached").name("ByteRange").begin_array();
  std::size_t range_at = w.size();
  w.raw(std::string(kByteRangeWidth, ' ')).end_array().name("Contents");
  std::uint64_t window_start = w.offset();
  w.hex(std::string(options.capacity, '\0'));
  std::uint64_t window_end = w.offset();
  w.raw("\n").end_dict();
  w.end_object();

  // The field and its widget in one dictionary: invisible (empty rectangle), printed and
  // locked.
  w.begin_object(widget_number);
  w.begin_dict().name("Type").name("Annot").name("Subtype").name("Widget").name("FT").name("Sig");
  w.name("T").literal("Signature1").name("F").integer(132);
  w.name("Rect").begin_array().integer(0).integer(0).integer(0).integer(0).end_array();
  w.name("V").ref(sig_number).name("P").ref(page_number).end_dict();
  w.end_object();

  w.begin_object(form_number);
  w.begin_dict().name("Fields").begin_array().ref(widget_number).end_array().name("SigFlags").integer(3).end_dict();
  w.end_object();

  w.begin_object(catalog_number);
  w.begin_dict().raw(copy_entries(d, cat, "")).name("AcroForm").ref(form_number).end_dict();
  w.end_object();

  w.begin_object(page_number);
  w.begin_dict().raw(copy_entries(d, page_dict, "Annots"));
  w.name("Annots").begin_array().raw(annots).ref(widget_number).end_array().end_dict();
  w.end_object();

  std::uint64_t xref_at = w.xref(false);
  w.begin_trailer();
  w.name("Size").integer(new_size).name("Root").ref(catalog_number);
  w.name("Prev").integer(static_cast<std::int64_t>(doc->last_xref_offset()));
  for (std::string_view key : {"Info", "ID"}) {
    if (const pdf::Object* v = doc->trailer().get(key)) w.name(key).raw(" ").raw(raw(d, *v));
  }
  w.end_trailer(xref_at);
  const std::string& out = w.bytes();

  PreparedSign prepared;
  prepared.document.reserve(pdf_bytes.size() + out.size());
  prepared.document.assign(pdf_bytes.begin(), pdf_bytes.end());
  prepared.document.insert(prepared.document.end(), out.begin(), out.end());
  std::uint64_t total = prepared.document.size();
  prepared.byte_range = {0, window_start, window_end, total - window_end};
  prepared.window_start = window_start;
  prepared.window_end = window_end;
  std::string range = fmt::format("0 {} {} {}", window_start, window_end, total - window_end);
  if (range.size() > kByteRangeWidth)
    return std::unexpected(SigningError::out_of_range(base + range_at, "the byte range does not fit its reserved room"));
  std::copy(range.begin(), range.end(), prepared.document.begin() + static_cast<std::ptrdiff_t>(base + range_at));
  prepared.digest = digest_byte_ranges(prepared.document, prepared.byte_range);
  return prepared;
}

}  // namespace tavorin::signing
