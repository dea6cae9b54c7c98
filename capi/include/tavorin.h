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
 * Operations keep no state between calls but the face cache (see Threads) and may run
 * on several threads at once, each with its own handle. A result is never changed after
 * it is returned, so it may be read from several threads; freeing it while another
 * thread reads it is an error.
 *
 * Stack: an operation runs on the calling thread, but its work runs on a stack the
 * library maps for the call (8 MiB reserved, of which only the pages used are
 * committed; unmapped before the call returns). A call itself needs at most 64 KiB of
 * the caller's stack, so a host may call from threads with small stacks. When the
 * library cannot map that stack the call returns status 6.
 *
 * Memory: a call that runs out of memory (under an address-space limit, or where the
 * system refuses to commit more) returns status 6, its result the error JSON
 * {"kind":"panic",...}; whatever it had built is released. When not even that result
 * can be allocated, the handle stored is one read-only record built into the library,
 * shared by every such call: its error JSON says "the engine ran out of memory", and
 * freeing it does nothing. Either way the handle is freed as any other. A long
 * document's few largest arrays (its template items, its glyphs) are mapped as blocks of
 * their own, rounded up to 2 MiB and offered to the system for transparent huge pages;
 * each is unmapped when the call is done with it.
 *
 * Directories: `fontDirs`, `localeDirs` and `assetsDir` of a request are the host's
 * trusted configuration, never to be taken from a caller. The engine reads locale pack
 * files and font pack manifests found in them with symbolic links followed, and quotes
 * what it read in its error messages; image files are read only from inside the assets
 * directory. A directory name that holds a NUL byte names no directory.
 *
 * Threads: no operation starts a thread; each runs wholly on the calling thread. Calls
 * share two things only: the currency fraction-digit table (built once, on first use,
 * and only read after) and the face cache. The face cache holds the font files render
 * and preview have checked (hashed against their packs' manifests, and parsed), so that
 * a later call need not read them again; a file is taken from it only while its device,
 * inode, size, modification and change times are those it was read with, so a call's
 * result is that of a fresh load. It keeps at most 64 files and 256 MiB of them mapped
 * (read-only mappings of the files, of which the process holds resident only the pages
 * shaping and subsetting have read: hashing lets go of the pages it reads), letting go of
 * those used longest ago; a file larger than that is not kept. A call reads, hashes and maps each distinct font file once,
 * however many faces, of one pack or several, name it. Beside these two the process keeps
 * only what its loader keeps: the first preview maps libcairo, which the library does not
 * load before (a process that only renders PDF never maps it); it stays mapped and is
 * the same for every call. When it cannot be mapped (no address space left, or no
 * libcairo installed) that preview returns status 6, and a later one tries again.
 *
 * Caps and budgets. What the library applies to a request and to the signing inputs,
 * with what answers when one is passed ("diagnostic" names the diagnostic's code; an
 * error diagnostic refuses the document: status 0, success 0, kind "document"):
 *
 *   Arguments (checked first, in parameter order; status 4 too_large; the TAVORIN_*_CAP
 *   constants below): request 4,194,304 bytes; PDF 67,108,864; key, certificate and
 *   trust anchors 65,536 each; passphrase 1,024; algorithm 64; signature 8,192.
 *   Request document (status 3): JSON nesting 128 levels ("recursion limit exceeded");
 *   allowDynamicImage and denyDynamicImage 256 entries each; 0 < scale <= 10.
 *   Template, definitions and params texts (kind "parse" for render and preview, a
 *   single diagnostic for validate; params written as JSON are held to the same):
 *   collections nested 256 deep; aliases expand to at most 1,000,000 nodes and
 *   67,108,864 bytes; values of flow collections nested deep, 32,000,000 in all;
 *   template items 100,000, nested at most 32 deep; each text at most 16,777,216 bytes.
 *   Definitions (parse failure): schema 16 levels deep, 4,096 nodes, 256 enum values.
 *   Template (warning diagnostics; the first ones apply): 256 styles, 16 styleNames an
 *   item, 256 named formats, 256 bindings an item, 256 spans and 256 ruby entries an
 *   item (64 characters a reading), 16 row conditionalStyles a table, 64 entries a
 *   document metadata list; link URLs 2,048 bytes (link_url_too_long, link dropped).
 *   Values clamped to a default or to their cap (warning diagnostics): lengths within
 *   +-1,000,000 pt; page sides 14,400 pt; font size and line height 1,000; letter
 *   spacing, line and border widths 1,000 pt.
 *   Layout: 500 pages (page_overflow, an error); containers nested 32 deep
 *   (container_depth_exceeded, an error); list entries 1,000 shown (the rest counted
 *   by the overflow line); QR content 1,024 bytes (qr_content_too_long, item skipped);
 *   grid tracks 64 a container (grid_tracks_clamped); repeat imposition 64 cells a page
 *   (imposition_grid_clamped); character grids 10,000 cells a sheet
 *   (char_grid_clamped) and 501 sheets in a flow body; re-flowing boxes and text
 *   shrunk to fit 10,000 trial layouts a call (reflow_budget_exhausted: the rest keep
 *   their content size).
 *   Expanded text (render and preview): at most 1,048,576 bytes of text made by
 *   expansion while a document is laid out: the values put in for placeholders and
 *   data bindings (list entries and table cells among them), the texts of page-number
 *   and list overflow formats, and template text laid out again on every page of a
 *   header or footer or for every element of a repeat, repeat flow, table or list.
 *   Each making counts (a text measured before it is laid out counts twice). Past it
 *   the text that met it is left out and the document is refused
 *   (expanded_text_budget_exhausted, whose path names the item that met it).
 *   Drawing placed (render and preview): at most 8,388,608 path commands of SVG images,
 *   each placement counting all of its image's commands (four placements of the largest
 *   image an SVG may be), and at most 5,000,000 QR modules (a symbol's side squared),
 *   each placement counting its symbol and each symbol made in a trial layout counting
 *   again; the same content at the same level is encoded once. Placements in trial
 *   layouts that are never drawn count no commands. Past either the placement that met
 *   it and every later one of its kind are left out and the document is refused
 *   (svg_command_budget_exhausted, qr_module_budget_exhausted, each naming the item).
 *   Images: 8,388,608 bytes an asset; 40,000,000 pixels a raster image, and
 *   40,000,000 pixels for the distinct raster images of a request together (counted
 *   from their headers in the order the template and its rows first name them; a
 *   source named again counts once); JPEG sides 16,384 pixels and 100 scans; the PNG
 *   decoder 67,108,864 bytes of its own memory; a GIF frame 50,000,000 bytes; SVG
 *   10,000 elements nested 32 deep, 2,097,152 path commands (its elements together),
 *   256 stops a gradient. A refused image is
 *   invalid_image_asset, an error, for a source in the template, and
 *   invalid_image_data, a warning that skips the image, for one from the params.
 *   1,000 images from table cells and lists (cell_image_assets_capped, the rest
 *   skipped). Images are decoded only when drawn; a preview keeps at most
 *   160,000,000 bytes of decoded images between draws.
 *   Packs (kind "locale_pack" or "font_pack"): pack files and manifests 16,777,216
 *   bytes; locale and pack ids 64 characters.
 *   Preview (kind "raster"): a page canvas of 64,000,000 pixels; a scale below
 *   1.4916681462400413e-154 gives no pixels. Checked before any page is drawn: the pages
 *   of a preview without pageIndex 64,000,000 pixels together (31 A4 pages at scale 2,
 *   one at scale 10); the paths of the SVG images on the pages drawn 200,000,000 units
 *   of work, a unit being a pixel an edge runs across (along x plus along y at the
 *   scale, a curve by its control points) or a command, counted 48 times for a stroke,
 *   16 for a fill of at most 16,384 commands and once for a longer one. Past either the
 *   message says to preview fewer pages with pageIndex or at a smaller scale.
 *   Signing keys (kind "key"): RSA at most 16,384 bits; PBKDF2 10,000,000 iterations;
 *   scrypt N*r 1,048,576 (128 MiB). Signing writes a container of at most 8,192 bytes
 *   (kind "signing"); a certificate chain is read to 16 certificates.
 *   PDF input of signing and verification ("limit exceeded while reading the
 *   document", kind "signing" or "document"): 256 revisions, 2,000,000 cross-reference
 *   entries, object numbers to 8,388,607, objects nested 32 deep with 100,000 values
 *   each, page trees of 100,000 nodes and 64 levels.
 *   Verification: 64 trust anchors (kind "anchors"); a signature container of 524,288
 *   bytes with 32 certificates and 64 signed attributes, and 10,000 form fields nested
 *   32 deep (kind "document").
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

/* The interface version, what tavorin_abi_version() returns. It changes only when the C
 * interface breaks (a function removed, a parameter or a meaning changed), never when
 * functions are added, and the shared library's SONAME carries it: libtavorin.so.1. */
#define TAVORIN_ABI_VERSION 1

/* Status codes returned by the operations and the accessors. Each word in quotes is the
 * "kind" of the error JSON the failed result holds. */
#define TAVORIN_OK 0              /* the operation ran to its end: read the success flag */
#define TAVORIN_NULL_ARGUMENT 1   /* "null_argument": the handle address, an input that may
                                   * not be null, or an accessor's handle or output is null */
#define TAVORIN_INVALID_UTF8 2    /* "invalid_utf8": the request or algorithm is not UTF-8 */
#define TAVORIN_INVALID_REQUEST 3 /* "invalid_request": the request document, an algorithm
                                   * word or an empty signature is refused */
#define TAVORIN_TOO_LARGE 4       /* "too_large": an input is longer than its cap */
#define TAVORIN_OUT_OF_RANGE 5    /* "out_of_range": a page index is not below the page count */
/* "panic": the call could not finish, and says so in its result instead of taking the host
 * down. It covers an internal fault (an error no check foresaw) caught at the library
 * boundary, memory running out (see Memory) and the call's stack that could not be mapped
 * (see Stack). The call still returns normally and stores a handle; whatever it had built
 * is released. */
#define TAVORIN_PANIC 6

/* Input caps in bytes. A length equal to its cap is accepted; one byte more is status 4,
 * the message naming the argument, its length and the cap. Every input is a pointer and
 * a length: a pointer that may not be null is refused when null even with length 0
 * (status 1), and a non-null pointer with length 0 is an empty input, which passes the
 * null and cap tests (its bytes are never read). Each operation tests its arguments in
 * parameter order, each for null and then against its cap, and the UTF-8 tests after all
 * of those; the first test that fails is the status. The library applies these same
 * numbers. */
#define TAVORIN_REQUEST_CAP UINT64_C(4194304)  /* request of render, preview, validate */
#define TAVORIN_PDF_CAP UINT64_C(67108864)     /* pdf of sign, sign_prepare, sign_complete, verify */
#define TAVORIN_KEY_CAP UINT64_C(65536)        /* key of sign */
#define TAVORIN_CERTIFICATE_CAP UINT64_C(65536) /* certificate of the three signing calls */
#define TAVORIN_ANCHORS_CAP UINT64_C(65536)    /* anchors of verify */
#define TAVORIN_PASSPHRASE_CAP UINT64_C(1024)  /* passphrase of sign, when not null */
#define TAVORIN_ALGORITHM_CAP UINT64_C(64)     /* algorithm of sign_prepare, sign_complete */
#define TAVORIN_SIGNATURE_CAP UINT64_C(8192)   /* signature of sign_complete */

/* The record behind a result handle; opaque to the host. */
typedef struct TavorinResult TavorinResult;

/* Returns TAVORIN_ABI_VERSION of the library loaded (1), for a host to compare with the
 * header it was built with. Never fails. */
TAVORIN_API uint32_t tavorin_abi_version(void);

/* Engine information in the result's JSON: {"builtinLocales":[...],"capabilities":[...],
 * "version":"0.3.0"}, with an empty diagnostics JSON and success 1. Returns 1 when out is
 * null (nothing stored), 6 when the call cannot run (see TAVORIN_PANIC), else 0. */
TAVORIN_API uint32_t tavorin_engine_info(TavorinResult** out);

/* The document operations take a request: a JSON object with "template" (required),
 * "definitions", "params", "lang", "fontDirs", "localeDirs", "assetsDir", "assetMode",
 * "allowDynamicImage", "denyDynamicImage", "scale" and "pageIndex", or a JSON array of
 * their values in that order; UTF-8, at most TAVORIN_REQUEST_CAP bytes. The request
 * pointer may not be null; a non-null one of length 0 is an empty text, refused as JSON.
 * All three return, the first that applies: 1 when out is null (nothing stored) or request
 * is null; 4 over the cap; 2 not UTF-8; 3 when the document is refused (not JSON, an
 * unknown, repeated or missing key, a value of the wrong type, more than 256 entries in an
 * image list, a scale outside 0 < scale <= 10); 6 (see TAVORIN_PANIC); else 0, where the
 * success flag says whether the operation produced its output.
 * Text is shaped in grapheme clusters of at most 32 characters: a longer cluster (a base
 * with more marks than Unicode's stream-safe 30) is cut into clusters of 32 from its
 * start. */

/* render: the PDF and the JSON {"pageCount":n}, with the run's warnings as diagnostics.
 * Status 3 also for a request without "params" and, once the locale pack and the fonts are
 * loaded, for an "assetMode" other than "open" and "bundled-only". Status 0 with success 0
 * says why in the error JSON's kind: "document" (an error diagnostic refused the document;
 * the diagnostics JSON holds them all), or "parse" (a source did not parse),
 * "locale_pack", "font_pack", "font" or "pdf", with an empty diagnostics JSON. */
TAVORIN_API uint32_t tavorin_render(const uint8_t* request, uint64_t request_len, TavorinResult** out);

/* preview: one PNG per page drawn, every page or only "pageIndex", at "scale" pixels per
 * point (2 when absent), with the run's warnings as diagnostics; the JSON is empty. Status
 * 3 as for render; 5 when "pageIndex" is not below the page count (known only once the
 * document is laid out); status 0 with success 0 as for render, with "raster" in place of
 * "pdf". */
TAVORIN_API uint32_t tavorin_preview(const uint8_t* request, uint64_t request_len, TavorinResult** out);

/* validate: the diagnostics only. It reads "template", "definitions" and "params" (and
 * needs no "params"), checks every key, and loads no pack, font or image. Status 0 with
 * success 1 when no diagnostic is an error, else success 0 with kind "document" and the
 * diagnostics; a source that does not parse is one error diagnostic, not a failure of its
 * own. */
TAVORIN_API uint32_t tavorin_validate(const uint8_t* request, uint64_t request_len, TavorinResult** out);

/* Signs a PDF with a PEM private key (PKCS#8, RSA or ECDSA on P-256, encrypted or not)
 * and the signer's PEM certificate: the result's PDF is the input followed by one
 * incremental update holding the signature. pdf (at most TAVORIN_PDF_CAP bytes), key
 * (TAVORIN_KEY_CAP) and certificate (TAVORIN_CERTIFICATE_CAP) may not be null. A null
 * passphrase pointer means no passphrase whatever its length; a non-null one is tested
 * against TAVORIN_PASSPHRASE_CAP, and with length 0 it is the empty passphrase. The
 * passphrase is used only when the key is encrypted.
 * Returns 1 (out, pdf, key or certificate null), 4 (an input over its cap), 6, else 0:
 * success 1 with the signed PDF and diagnostics {"items":[]}, or success 0 with kind
 * "passphrase_required" (an encrypted key and no passphrase), "key" (the key does not
 * read, or the passphrase is wrong; the key is read before the document) or "signing"
 * (the PDF cannot be signed, or the certificate is not usable). */
TAVORIN_API uint32_t tavorin_sign(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* key, uint64_t key_len,
                                  const uint8_t* certificate, uint64_t certificate_len,
                                  const uint8_t* passphrase, uint64_t passphrase_len, TavorinResult** out);

/* Two-step signing around a signer outside the library. algorithm (at most
 * TAVORIN_ALGORITHM_CAP bytes) is "rsa-pkcs1-sha256" or "ecdsa-p256-sha256", compared
 * byte for byte and tested before the document is read. Nothing is kept between the two
 * calls: sign_complete must be given the PDF, certificate and algorithm that sign_prepare
 * was given.
 * sign_prepare: the JSON {"byteRange":[four integers],"capacity":8192,"digest":Base64,
 * "toBeSigned":Base64}; the signer signs the "toBeSigned" bytes (an RSA PKCS#1 v1.5
 * signature, or a DER-encoded ECDSA signature). pdf, certificate and algorithm may not be
 * null. Returns 1 (out or one of them null), 4 (one over its cap), 2 (algorithm not
 * UTF-8), 3 (algorithm not one of the two words), 6, else 0: success 1 with diagnostics
 * {"items":[]}, or success 0 with kind "signing" (the PDF cannot be signed) or
 * "certificate" (the certificate is not a PEM X.509 certificate). */
TAVORIN_API uint32_t tavorin_sign_prepare(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* certificate,
                                          uint64_t certificate_len, const uint8_t* algorithm,
                                          uint64_t algorithm_len, TavorinResult** out);

/* sign_complete: writes signature (at most TAVORIN_SIGNATURE_CAP bytes; not checked
 * against the certificate or the digest) into the document prepared again, and returns the
 * signed PDF. pdf, certificate, algorithm and signature may not be null. Returns 1 (out or
 * one of them null), 4 (one over its cap, tested before UTF-8), 2 (algorithm not UTF-8),
 * 3 (algorithm not one of the two words, then a signature of length 0), 6, else 0:
 * success 1 with the signed PDF and diagnostics {"items":[]}, or success 0 with kind
 * "signing" (the PDF cannot be signed, the certificate is not usable, or the signature
 * does not fit). */
TAVORIN_API uint32_t tavorin_sign_complete(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* certificate,
                                           uint64_t certificate_len, const uint8_t* algorithm,
                                           uint64_t algorithm_len, const uint8_t* signature,
                                           uint64_t signature_len, TavorinResult** out);

/* Verifies the signature of a PDF (at most TAVORIN_PDF_CAP bytes) against PEM trust
 * anchors (TAVORIN_ANCHORS_CAP bytes of certificates; not tested for UTF-8 here), at the
 * current time; neither may be null. Returns 1 (out, pdf or anchors null), 4 (one over its
 * cap), 6, else 0: success 1 when every check passed, the report in the JSON and
 * diagnostics {"items":[]}; success 0 with an empty JSON and kind "anchors" (text that is
 * not PEM, no CERTIFICATE block, or more than 64) or "document" (the signature could not
 * be examined: the file has none, or it does not read); or success 0 with the report still
 * in the JSON and the kind of the first check that failed: "signature", "coverage",
 * "certificate_validity" or "trust_chain". */
TAVORIN_API uint32_t tavorin_verify(const uint8_t* pdf, uint64_t pdf_len, const uint8_t* anchors,
                                    uint64_t anchors_len, TavorinResult** out);

/* Accessors. Each returns 1 and writes nothing when the handle or an output pointer is
 * null, else writes its outputs and returns 0; tavorin_result_page_png may also return 5.
 * They allocate nothing and fail in no other way. Lent buffers point into the result:
 * they stay valid and unchanged until the handle is freed, carry no terminating NUL and
 * count bytes; an empty field has length 0 and a pointer that must not be read (it need
 * not be null). */

/* The PDF of render, sign and sign_complete; empty for every other result. */
TAVORIN_API uint32_t tavorin_result_pdf(const TavorinResult* result, const uint8_t** data, uint64_t* len);
/* The operation JSON: engine info, render's {"pageCount":n}, sign_prepare's object or
 * verify's report (kept when a check failed); empty otherwise. */
TAVORIN_API uint32_t tavorin_result_json(const TavorinResult* result, const uint8_t** data, uint64_t* len);
/* The diagnostics JSON {"items":[...]}: the run's diagnostics of render, preview and
 * validate (of a refused document too), {"items":[]} after signing or verifying; empty
 * for engine info and every other failure. */
TAVORIN_API uint32_t tavorin_result_diagnostics_json(const TavorinResult* result, const uint8_t** data,
                                                     uint64_t* len);
/* The error JSON {"kind","message","step"} of a failed result, its message at most 400
 * characters with control and bidirectional formatting characters dropped; empty on
 * success. */
TAVORIN_API uint32_t tavorin_result_error_json(const TavorinResult* result, const uint8_t** data, uint64_t* len);
/* The number of PNG pages: those preview drew, 0 for every other result. */
TAVORIN_API uint32_t tavorin_result_page_count(const TavorinResult* result, uint64_t* count);
/* The PNG of page index: 1 when the handle is null; then 5 when index is not below the
 * page count, tested before the output pointers are looked at; then 1 when one of them is
 * null; else 0. */
TAVORIN_API uint32_t tavorin_result_page_png(const TavorinResult* result, uint64_t index, const uint8_t** data,
                                             uint64_t* len);
/* The success flag: 1 when the operation produced its normal result, else 0. A status of 0
 * with a flag of 0 is a failure. */
TAVORIN_API uint32_t tavorin_result_success(const TavorinResult* result, uint32_t* success);
/* Releases a result and everything it lent; a null handle is ignored. Free each handle
 * exactly once, the shared out-of-memory result (see Memory) included. */
TAVORIN_API void tavorin_result_free(TavorinResult* result);

#ifdef __cplusplus
}
#endif

#endif /* TAVORIN_H */
