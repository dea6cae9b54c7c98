/*
 * Appends an incremental update to a PDF that makes room for a signature, and computes the digest
 * that signature has to cover. `prepare_sign` reads the catalog and first page, then writes three
 * new objects (signature dictionary, widget, form) and new revisions of the catalog and page that
 * point to them. The offsets noted while writing the signature dictionary drive the rest: they
 * give the byte range, which is written into its reserved room, and only then is the file hashed.
 * The /Contents window stays outside the hash, so it can be filled later without changing the
 * digest.
 */
#include "tavorin/signing/prepare.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include "tavorin/pdf/objects.h"
#include "tavorin/signing/ossl.h"
#include "tavorin/signing/pdf.h"

namespace tavorin::signing {
namespace {

// The object writer; `pdf::` here is the reader of the file signed.
namespace out = ::tavorin::pdf;

// Room for "0 b c d" in the /ByteRange array, filled in once the offsets are known.
constexpr std::size_t kByteRangeWidth = 40;

// A view into `d`, not a copy: `d` must outlive it, and `begin` must not exceed `end`.
std::string_view raw(ByteView d, std::size_t begin, std::size_t end) {
  return {reinterpret_cast<const char*>(d.data() + begin), end - begin};
}
std::string_view raw(ByteView d, const pdf::Object& o) { return raw(d, o.begin, o.end); }

// The entries of a dictionary as written, except `skip`, separated by spaces.
std::string copy_entries(ByteView d, const pdf::Object& dict, std::string_view skip) {
  // Copying the source bytes, rather than writing the parsed values anew, keeps unknown entries
  // exactly as they were. A space follows each part so that neighbouring tokens can't run
  // together.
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

// Where the signature dictionary's placeholders lie in the file, as offsets.
struct SignatureRoom {
  std::uint64_t byte_range = 0;    // the first of the spaces /ByteRange is written over
  std::uint64_t window_start = 0;  // "<" of /Contents
  std::uint64_t window_end = 0;    // after its ">"
};

// The signature dictionary: /ByteRange as room to be filled in once the offsets are
// known, /Contents as a window of 2 * `capacity` "0" digits.
SignatureRoom write_signature(out::File& file, out::Ref self, std::uint64_t capacity) {
  SignatureRoom room;
  file.dict(self, [&](out::Dict& d) {
    d.name("Type", "Sig").name("Filter", "Adobe.PPKLite").name("SubFilter", "adbe.pkcs7.detached");
    d.array("ByteRange", [&](out::Array& a) {
      // Offsets are taken from the writer just before and after the bytes concerned, so nothing
      // may be written between the two steps.
      room.byte_range = a.offset();
      a.raw(std::string(kByteRangeWidth, ' '));
    });
    out::Writer& contents = d.entry("Contents");
    room.window_start = contents.offset();
    contents.hex(std::string(capacity, '\0'));
    room.window_end = contents.offset();
    d.raw("\n");
  });
  return room;
}

// The field and its widget in one dictionary: invisible (empty rectangle), printed and
// locked.
void write_widget(out::File& file, out::Ref self, out::Ref signature, out::Ref page) {
  file.dict(self, [&](out::Dict& d) {
    // 132 is 4 (print) plus 128 (locked).
    d.name("Type", "Annot").name("Subtype", "Widget").name("FT", "Sig").literal("T", "Signature1").integer("F", 132);
    d.array("Rect", [](out::Array& a) { a.integer(0).integer(0).integer(0).integer(0); });
    d.ref("V", signature).ref("P", page);
  });
}

// /SigFlags 3 is 1 (the document holds signatures) plus 2 (change it only by appending).
void write_acroform(out::File& file, out::Ref self, out::Ref field) {
  file.dict(self, [&](out::Dict& d) {
    d.array("Fields", [&](out::Array& a) { a.ref(field); }).integer("SigFlags", 3);
  });
}

// The catalog's new revision: its entries as written, and the form.
void write_catalog(out::File& file, out::Ref self, std::string_view entries, out::Ref form) {
  file.dict(self, [&](out::Dict& d) { d.raw(entries).ref("AcroForm", form); });
}

// The first page's new revision: its entries as written but /Annots, which lists the
// annotations it had (as written) and the widget.
void write_page(out::File& file, out::Ref self, std::string_view entries, std::string_view annots, out::Ref widget) {
  file.dict(self, [&](out::Dict& d) {
    d.raw(entries).array("Annots", [&](out::Array& a) { a.raw(annots).ref(widget); });
  });
}

}  // namespace

// The bytes of DER that fit between the angle brackets, two digits each. With a window from 100 to
// 118 the digits run from 101 to 117, 16 of them, so 8 bytes. The arithmetic is signed so that an
// unset window of 0 to 0 gives -2 and thus 0, not a huge number.
std::uint64_t PreparedSign::capacity() const {
  auto digits = static_cast<std::int64_t>(window_end) - 1 - (static_cast<std::int64_t>(window_start) + 1);
  return digits > 0 ? static_cast<std::uint64_t>(digits / 2) : 0;
}

// Hashes the two ranges as one message, leaving out the gap between them. `r` holds offset,
// length, offset, length; both ranges must lie within `data`, as no bounds are checked here.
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
    // /Annots may be a reference to an array elsewhere. Its items are copied into a direct array
    // in the new page revision, and the array object itself is left alone.
    auto list = doc->resolve(*existing);
    if (!list) return std::unexpected(list.error());
    if (!list->is(pdf::Object::Kind::Array))
      return std::unexpected(SigningError::unsupported("the first page's /Annots is not an array"));
    for (const pdf::Object& item : list->items) {
      annots += raw(d, item);
      annots += ' ';
    }
  }

  // Three numbers are taken below, so the next one may be at most two under the limit: with a
  // limit of 100, 98 still works (98, 99, 100) and 99 is refused.
  if (doc->next_object_number() > pdf::kMaxObjectNumber - 2)
    return std::unexpected(SigningError::limit("object numbers", pdf::kMaxObjectNumber));
  const std::uint64_t base = pdf_bytes.size();
  // Starting at `base` makes the writer's offsets count from the start of the finished file, so
  // they can index `prepared.document` directly.
  out::File file = out::File::update(base, doc->next_object_number());
  // The numbers are taken before anything is written because the objects refer to one another.
  const out::Ref signature = file.take(), widget = file.take(), form = file.take();
  const out::Ref catalog_ref{catalog_number}, page_ref{page_number};
  file.reserve(4096 + 2 * options.capacity);
  // Without a line break the first new object would run on from the file's last line.
  if (!pdf_bytes.empty() && pdf_bytes.back() != '\n' && pdf_bytes.back() != '\r') file.raw("\n");

  const SignatureRoom room = write_signature(file, signature, options.capacity);
  write_widget(file, widget, signature, page_ref);
  write_acroform(file, form, widget);
  // A catalog with /AcroForm was refused above, so adding the entry can't produce a duplicate key.
  write_catalog(file, catalog_ref, copy_entries(d, cat, ""), form);
  write_page(file, page_ref, copy_entries(d, page_dict, "Annots"), annots, widget);
  // /Prev leads readers to the earlier cross-reference data, where the objects not rewritten here
  // are found.
  auto finished = file.finish(catalog_ref, [&](out::Dict& t) {
    t.integer("Prev", static_cast<std::int64_t>(doc->last_xref_offset()));
    for (std::string_view key : {"Info", "ID"})
      if (const pdf::Object* v = doc->trailer().get(key)) t.copied(key, raw(d, *v));
  });
  if (!finished) return std::unexpected(SigningError::out_of_range(base, finished.error().display()));
  const std::string& out = file.bytes();
  const std::uint64_t window_start = room.window_start, window_end = room.window_end;

  PreparedSign prepared;
  prepared.document.reserve(pdf_bytes.size() + out.size());
  prepared.document.assign(pdf_bytes.begin(), pdf_bytes.end());
  prepared.document.insert(prepared.document.end(), out.begin(), out.end());
  std::uint64_t total = prepared.document.size();
  // All of the file but the window: with 1000 bytes and a window from 600 to 700 this is 0, 600,
  // 700, 300.
  prepared.byte_range = {0, window_start, window_end, total - window_end};
  prepared.window_start = window_start;
  prepared.window_end = window_end;
  std::string range = fmt::format("0 {} {} {}", window_start, window_end, total - window_end);
  // The text must fit because moving any byte would invalidate the offsets already written. "0"
  // and three spaces take 4 of the 40 characters, leaving 36 digits for three numbers; unused room
  // stays as spaces.
  if (range.size() > kByteRangeWidth)
    return std::unexpected(SigningError::out_of_range(room.byte_range, "the byte range does not fit its reserved room"));
  std::copy(range.begin(), range.end(), prepared.document.begin() + static_cast<std::ptrdiff_t>(room.byte_range));
  // Must come after the copy above: the /ByteRange text lies in the first hashed range.
  prepared.digest = digest_byte_ranges(prepared.document, prepared.byte_range);
  return prepared;
}

}  // namespace tavorin::signing
