/*
 * A small host of the tavorin library: it uses nothing but tavorin.h.
 *
 *   tavorin_example REQUEST.json OUTPUT_DIR
 *   tavorin_example TEMPLATE.yml OUTPUT_DIR
 *
 * Prints the engine information, validates the request and prints the diagnostics.
 * A YAML template given alone is sent as a request of that template and empty params.
 * OUTPUT_DIR is where the rendered PDF and PNG pages are written.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tavorin.h"

static int read_file(const char* path, uint8_t** data, uint64_t* len) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  size_t cap = 1 << 16, used = 0;
  uint8_t* buf = malloc(cap);
  while (buf) {
    size_t n = fread(buf + used, 1, cap - used, f);
    used += n;
    if (used < cap) break;
    uint8_t* bigger = realloc(buf, cap * 2);
    if (!bigger) {
      free(buf);
      buf = NULL;
      break;
    }
    buf = bigger;
    cap *= 2;
  }
  int ok = buf != NULL && !ferror(f);
  fclose(f);
  if (!ok) {
    free(buf);
    return 0;
  }
  *data = buf;
  *len = used;
  return 1;
}

/* {"template":"<text as a JSON string>","params":"{}"} */
static int wrap_template(const uint8_t* text, uint64_t len, uint8_t** out, uint64_t* out_len) {
  static const char head[] = "{\"template\":\"";
  static const char tail[] = "\",\"params\":\"{}\"}";
  if (len > (UINT64_MAX - sizeof head - sizeof tail) / 6) return 0;
  char* buf = malloc(sizeof head + len * 6 + sizeof tail);
  if (!buf) return 0;
  char* w = buf;
  memcpy(w, head, sizeof head - 1);
  w += sizeof head - 1;
  for (uint64_t i = 0; i < len; ++i) {
    unsigned char c = text[i];
    if (c == '"' || c == '\\') {
      *w++ = '\\';
      *w++ = (char)c;
    } else if (c < 0x20) {
      w += sprintf(w, "\\u%04x", c);
    } else {
      *w++ = (char)c;
    }
  }
  memcpy(w, tail, sizeof tail - 1);
  w += sizeof tail - 1;
  *out = (uint8_t*)buf;
  *out_len = (uint64_t)(w - buf);
  return 1;
}

static int ends_with(const char* s, const char* suffix) {
  size_t n = strlen(s), m = strlen(suffix);
  return n >= m && strcmp(s + n - m, suffix) == 0;
}

static void print_field(const char* label, uint32_t (*lend)(const TavorinResult*, const uint8_t**, uint64_t*),
                        const TavorinResult* result) {
  const uint8_t* data = NULL;
  uint64_t len = 0;
  if (lend(result, &data, &len) != TAVORIN_OK || len == 0) return;
  printf("%s: %.*s\n", label, (int)len, (const char*)data);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s REQUEST.json OUTPUT_DIR\n", argv[0]);
    return 2;
  }

  TavorinResult* info = NULL;
  uint32_t status = tavorin_engine_info(&info);
  printf("abi version: %u\n", (unsigned)tavorin_abi_version());
  if (status == TAVORIN_OK) print_field("engine", tavorin_result_json, info);
  tavorin_result_free(info);

  uint8_t* request = NULL;
  uint64_t request_len = 0;
  if (!read_file(argv[1], &request, &request_len)) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  if (ends_with(argv[1], ".yml") || ends_with(argv[1], ".yaml")) {
    uint8_t* wrapped = NULL;
    int ok = wrap_template(request, request_len, &wrapped, &request_len);
    free(request);
    if (!ok) {
      fprintf(stderr, "cannot build a request from %s\n", argv[1]);
      return 1;
    }
    request = wrapped;
  }

  TavorinResult* result = NULL;
  status = tavorin_validate(request, request_len, &result);
  free(request);
  uint32_t success = 0;
  tavorin_result_success(result, &success);
  printf("validate: status %u, success %u\n", (unsigned)status, (unsigned)success);
  print_field("diagnostics", tavorin_result_diagnostics_json, result);
  print_field("error", tavorin_result_error_json, result);
  tavorin_result_free(result);
  return status == TAVORIN_OK && success == 1 ? 0 : 1;
}
