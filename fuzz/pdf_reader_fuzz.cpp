// Feeds arbitrary bytes to the PDF reader the way signing and verification use it.
#include <cstddef>
#include <cstdint>

#include "tavorin/signing/pdf.h"
#include "tavorin/signing/prepare.h"

// Walks a readable document from catalog to first page, objects and signing preparation, then
// parses the raw bytes as one value; every result is discarded, so refusing an input is fine.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavorin::signing::ByteView bytes(data, size);
  auto doc = tavorin::signing::pdf::Document::read(bytes);
  if (doc) {
    auto catalog = doc->catalog();
    if (catalog) (void)doc->first_page(catalog->second);
    for (const auto& [number, entry] : doc->xref()) {
      if (entry.in_use) (void)doc->object(number);
      // Tested after the lookup, so an in-use object 65 is still read before the loop stops.
      if (number > 64) break;
    }
    (void)tavorin::signing::prepare_sign(bytes, {.capacity = 64});
  }
  // Reached even when the document was refused, so the value parser also meets bytes that form no
  // PDF.
  std::size_t end = 0;
  (void)tavorin::signing::pdf::parse_value_at(bytes, 0, &end);
  return 0;
}
