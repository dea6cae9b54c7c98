// The exported C functions: each builds its work item and hands it to the dispatcher,
// or reads a field of a result. Nothing here keeps state or throws.
#include "tavorin.h"

#include "tavorin/capi/dispatch.h"
#include "tavorin/capi/result.h"

using tavorin::capi::Buffer;
using tavorin::capi::deliver;
using tavorin::capi::DocumentOp;

namespace {

// Status codes held once in the 32-bit type the accessors return.
constexpr std::uint32_t kOk = TAVORIN_OK;
constexpr std::uint32_t kNull = TAVORIN_NULL_ARGUMENT;
constexpr std::uint32_t kOutOfRange = TAVORIN_OUT_OF_RANGE;

// Points the caller into the record instead of copying, so the lent bytes last only until
// tavorin_result_free deletes that record. The member pointer selects the field and `Container` is
// deduced from it, which lets one body serve the byte vector and the strings alike.
template <class Container>
std::uint32_t lend(const TavorinResult* result, const Container TavorinResult::*field, const uint8_t** data,
                   uint64_t* len) {
  // Every pointer is tested before either output is written, so a refused call leaves both outputs
  // as they were.
  if (!result || !data || !len) return kNull;
  // Must stay a reference: the pointer taken from a local copy would dangle once this returns.
  const Container& c = result->*field;
  *data = reinterpret_cast<const uint8_t*>(c.data());
  *len = c.size();
  // An empty field is still a success with length 0. Its data pointer may be null, so a host has
  // to go by the length.
  return kOk;
}

}  // namespace

extern "C" {

uint32_t tavorin_abi_version(void) { return TAVORIN_ABI_VERSION; }

uint32_t tavorin_engine_info(TavorinResult** out) { return deliver(out, tavorin::capi::EngineInfoWork{}); }

// The buffer is borrowed, not copied, so the host's bytes must stay unchanged until the call
// returns. A null `request` gives TAVORIN_NULL_ARGUMENT together with a record holding the error
// JSON; a null `out` gives the same status and no record.
uint32_t tavorin_render(const uint8_t* request, uint64_t request_len, TavorinResult** out) {
  return deliver(out, tavorin::capi::RequestWork{{request, request_len}, DocumentOp::Render});
}

// A successful preview leaves the PDF field empty; its output is read with
// tavorin_result_page_count and tavorin_result_page_png.
uint32_t tavorin_preview(const uint8_t* request, uint64_t request_len, TavorinResult** out) {
  return deliver(out, tavorin::capi::RequestWork{{request, request_len}, DocumentOp::Preview});
}

// A refused document comes back with status TAVORIN_OK and success 0, so the status alone does not
// tell a host whether the document passed.
uint32_t tavorin_validate(const uint8_t* request, uint64_t request_len, TavorinResult** out) {
  return deliver(out, tavorin::capi::RequestWork{{request, request_len}, DocumentOp::Validate});
}

// A null `passphrase` counts as absent, while a non-null pointer with length 0 is passed on as a
// present, empty passphrase.
uint32_t tavorin_sign(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* key, uint64_t key_len,
                      const uint8_t* certificate, uint64_t certificate_len, const uint8_t* passphrase,
                      uint64_t passphrase_len, TavorinResult** out) {
  return deliver(out, tavorin::capi::SignWork{{pdf, pdf_len},
                                              {key, key_len},
                                              {certificate, certificate_len},
                                              {passphrase, passphrase_len}});
}

uint32_t tavorin_sign_prepare(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* certificate,
                              uint64_t certificate_len, const uint8_t* algorithm, uint64_t algorithm_len,
                              TavorinResult** out) {
  return deliver(out, tavorin::capi::SignPrepareWork{
                          {pdf, pdf_len}, {certificate, certificate_len}, {algorithm, algorithm_len}});
}

// Nothing is remembered from tavorin_sign_prepare, so the host passes the same PDF, certificate
// and algorithm again. A null `signature` is a null argument; a non-null one of length 0 is an
// invalid request.
uint32_t tavorin_sign_complete(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* certificate,
                               uint64_t certificate_len, const uint8_t* algorithm, uint64_t algorithm_len,
                               const uint8_t* signature, uint64_t signature_len, TavorinResult** out) {
  return deliver(out, tavorin::capi::SignCompleteWork{{pdf, pdf_len},
                                                      {certificate, certificate_len},
                                                      {algorithm, algorithm_len},
                                                      {signature, signature_len}});
}

uint32_t tavorin_verify(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* anchors, uint64_t anchors_len,
                        TavorinResult** out) {
  return deliver(out, tavorin::capi::VerifyWork{{pdf, pdf_len}, {anchors, anchors_len}});
}

uint32_t tavorin_result_pdf(const TavorinResult* result, const uint8_t** data, uint64_t* len) {
  return lend(result, &TavorinResult::pdf, data, len);
}

uint32_t tavorin_result_json(const TavorinResult* result, const uint8_t** data, uint64_t* len) {
  return lend(result, &TavorinResult::json, data, len);
}

uint32_t tavorin_result_diagnostics_json(const TavorinResult* result, const uint8_t** data, uint64_t* len) {
  return lend(result, &TavorinResult::diagnostics_json, data, len);
}

uint32_t tavorin_result_error_json(const TavorinResult* result, const uint8_t** data, uint64_t* len) {
  // Null arguments fail this test and fall through to `lend`, which reports them.
  if (result && data && len && result == tavorin::capi::exhausted_result()) {
    *data = reinterpret_cast<const uint8_t*>(tavorin::capi::kExhaustedErrorJson.data());
    *len = tavorin::capi::kExhaustedErrorJson.size();
    return kOk;
  }
  return lend(result, &TavorinResult::error_json, data, len);
}

uint32_t tavorin_result_page_count(const TavorinResult* result, uint64_t* count) {
  if (!result || !count) return kNull;
  *count = result->pages.size();
  return kOk;
}

uint32_t tavorin_result_page_png(const TavorinResult* result, uint64_t index, const uint8_t** data,
                                 uint64_t* len) {
  // With three pages, indexes 0 to 2 pass and 3 is out of range. A result without pages refuses
  // every index, even when the output pointers are null too.
  if (!result) return kNull;
  // The index is tested before the output pointers.
  if (index >= result->pages.size()) return kOutOfRange;
  if (!data || !len) return kNull;
  const auto& page = result->pages[index];
  *data = page.data();
  *len = page.size();
  return kOk;
}

uint32_t tavorin_result_success(const TavorinResult* result, uint32_t* success) {
  if (!result || !success) return kNull;
  *success = result->success;
  return kOk;
}

// Null is accepted, since deleting a null pointer does nothing. Any other record may be freed
// once, and every pointer lent from it ends here.
void tavorin_result_free(TavorinResult* result) {
  // The exhausted record is built into the library and shared.
  if (result != tavorin::capi::exhausted_result()) delete result;
}

}  // extern "C"
