/*
 * tavorin: the document engine's C interface.
 *
 * Every operation is one synchronous call. Inputs are byte buffers (pointer and
 * length, no terminating NUL); the library copies what it needs and keeps no pointer
 * to them. The last parameter is the address of the caller's handle variable: unless
 * that address is null (status 1, nothing else happens), the call always stores a new
 * result there, failures included. Read the result through the accessors, then free it
 * exactly once with tavorin_result_free.
 *
 * A status of 0 means the operation ran to its end; whether it produced its normal
 * output is the result's success flag. A failed result holds the error JSON
 * {"kind","message","step"}.
 *
 * Operations keep no state between calls and may run on several threads at once, each
 * with its own handle. A result is never changed after it is returned, so it may be
 * read from several threads; freeing it while another thread reads it is an error.
 *
 * Stack: an operation runs on the calling thread, but its work runs on a stack the
 * library maps for the call (8 MiB reserved, of which only the pages used are
 * committed; unmapped before the call returns). A call itself needs at most 64 KiB of
 * the caller's stack, so a host may call from threads with small stacks. When the
 * library cannot map that stack the call returns status 6.
 *
 * Threads: the one work done off the calling thread is checking font files that the
 * process has not read before (render and preview hash them against their packs'
 * manifests, and parse them, on short-lived threads, one file each, while the calling
 * thread goes on preparing images and laying out; it waits for a face only when it
 * first needs that face, and for every check before it answers). Every such thread has
 * ended before the call returns, on every path, and where none can be started the
 * calling thread checks every file before it goes on.
 */
#ifndef TAVORIN_H
#define TAVORIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TAVORIN_BUILDING_LIBRARY)
#define TAVORIN_API __attribute__((visibility("default")))
#else
#define TAVORIN_API
#endif

/* Status codes returned by the operations and the accessors. */
#define TAVORIN_OK 0
#define TAVORIN_NULL_ARGUMENT 1
#define TAVORIN_INVALID_UTF8 2
#define TAVORIN_INVALID_REQUEST 3
#define TAVORIN_TOO_LARGE 4
#define TAVORIN_OUT_OF_RANGE 5
#define TAVORIN_PANIC 6

/* The record behind a result handle; opaque to the host. */
typedef struct TavorinResult TavorinResult;

/* The interface version: 1. */
TAVORIN_API uint32_t tavorin_abi_version(void);

/* Engine information: {"builtinLocales","capabilities","version"} in the result's JSON. */
TAVORIN_API uint32_t tavorin_engine_info(TavorinResult** out);

/* Document operations on a JSON request (UTF-8, at most 4,194,304 bytes).
 * render: the PDF and {"pageCount":n}; preview: one PNG per page drawn;
 * validate: the diagnostics only. Text is shaped in grapheme clusters of at most 32
 * characters: a longer cluster (a base with more marks than Unicode's stream-safe 30)
 * is cut into clusters of 32 from its start. */
TAVORIN_API uint32_t tavorin_render(const uint8_t* request, uint64_t request_len, TavorinResult** out);
TAVORIN_API uint32_t tavorin_preview(const uint8_t* request, uint64_t request_len, TavorinResult** out);
TAVORIN_API uint32_t tavorin_validate(const uint8_t* request, uint64_t request_len, TavorinResult** out);

/* Signs a PDF with a PEM private key and certificate. A null passphrase pointer means
 * no passphrase. */
TAVORIN_API uint32_t tavorin_sign(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* key, uint64_t key_len,
                                  const uint8_t* certificate, uint64_t certificate_len,
                                  const uint8_t* passphrase, uint64_t passphrase_len, TavorinResult** out);

/* Two-step signing around an external signer. algorithm is "rsa-pkcs1-sha256" or
 * "ecdsa-p256-sha256". sign_prepare returns {"byteRange","capacity","digest","toBeSigned"};
 * sign_complete takes the same PDF, certificate and algorithm and the signature over the
 * "toBeSigned" bytes. */
TAVORIN_API uint32_t tavorin_sign_prepare(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* certificate,
                                          uint64_t certificate_len, const uint8_t* algorithm,
                                          uint64_t algorithm_len, TavorinResult** out);
TAVORIN_API uint32_t tavorin_sign_complete(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* certificate,
                                           uint64_t certificate_len, const uint8_t* algorithm,
                                           uint64_t algorithm_len, const uint8_t* signature,
                                           uint64_t signature_len, TavorinResult** out);

/* Verifies the signature of a PDF against PEM trust anchors; the report is the JSON. */
TAVORIN_API uint32_t tavorin_verify(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* anchors,
                                    uint64_t anchors_len, TavorinResult** out);

/* Accessors: 0, or 1 when the handle or an output pointer is null (nothing written).
 * Lent buffers stay valid until the handle is freed and carry no terminating NUL; an
 * empty field has length 0 and its pointer must not be read. */
TAVORIN_API uint32_t tavorin_result_pdf(const TavorinResult* result, const uint8_t** data, uint64_t* len);
TAVORIN_API uint32_t tavorin_result_json(const TavorinResult* result, const uint8_t** data, uint64_t* len);
TAVORIN_API uint32_t tavorin_result_diagnostics_json(const TavorinResult* result, const uint8_t** data,
                                                     uint64_t* len);
TAVORIN_API uint32_t tavorin_result_error_json(const TavorinResult* result, const uint8_t** data, uint64_t* len);
TAVORIN_API uint32_t tavorin_result_page_count(const TavorinResult* result, uint64_t* count);
/* 5 when index is not below the page count (tested before the output pointers). */
TAVORIN_API uint32_t tavorin_result_page_png(const TavorinResult* result, uint64_t index, const uint8_t** data,
                                             uint64_t* len);
TAVORIN_API uint32_t tavorin_result_success(const TavorinResult* result, uint32_t* success);
/* Releases a result; a null handle is ignored. */
TAVORIN_API void tavorin_result_free(TavorinResult* result);

#ifdef __cplusplus
}
#endif

#endif /* TAVORIN_H */
