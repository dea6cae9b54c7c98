/*
 * A host built against an installed tavorin: renders a one-page document and writes its
 * PDF to the path given, then prints the engine version.
 *
 *   consumer OUT.pdf
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tavorin.h"

/* Both values are JSON strings: the template is YAML text, and the params are a JSON object
   written out as text, here with no entries. */
static const char kRequest[] =
    "{\"template\":\"sections: {body: {type: flow, items: [{type: text, text: Installed}]}}\",\"params\":\"{}\"}";

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  /* Compares the version compiled in from the header with the one the linked library reports,
     before any call that depends on the two agreeing. */
  if (tavorin_abi_version() != TAVORIN_ABI_VERSION) {
    fprintf(stderr, "the library's interface is %u, the header's %u\n", tavorin_abi_version(), TAVORIN_ABI_VERSION);
    return 1;
  }
  TavorinResult* result = NULL;
  /* The length is passed explicitly, so the array's terminating NUL is left out of the count. */
  uint32_t status = tavorin_render((const uint8_t*)kRequest, sizeof kRequest - 1, &result);
  uint32_t success = 0;
  const uint8_t* pdf = NULL;
  uint64_t pdf_len = 0;
  tavorin_result_success(result, &success);
  tavorin_result_pdf(result, &pdf, &pdf_len);
  int ok = status == TAVORIN_OK && success == 1 && pdf_len > 0;
  if (ok) {
    FILE* f = fopen(argv[1], "wb");
    ok = f && fwrite(pdf, 1, pdf_len, f) == pdf_len;
    /* Closing flushes buffered bytes, so a full disk may show only here; fclose stands first so
       that it runs even after a short write. */
    if (f) ok = fclose(f) == 0 && ok;
  } else {
    const uint8_t* error = NULL;
    uint64_t error_len = 0;
    tavorin_result_error_json(result, &error, &error_len);
    fprintf(stderr, "render: status %u: %.*s\n", status, (int)error_len, (const char*)error);
  }
  /* The PDF and error pointers are lent by the result, so it is freed only after their last use. */
  tavorin_result_free(result);
  if (!ok) return 1;

  TavorinResult* info = NULL;
  const uint8_t* json = NULL;
  uint64_t json_len = 0;
  if (tavorin_engine_info(&info) != TAVORIN_OK || tavorin_result_json(info, &json, &json_len) != TAVORIN_OK) {
    tavorin_result_free(info);
    return 1;
  }
  printf("%.*s\n", (int)json_len, (const char*)json);
  tavorin_result_free(info);
  return 0;
}
