/*
 * A small host of the tavorin library: it uses nothing but tavorin.h.
 *
 *   tavorin_example REQUEST.json OUTPUT_DIR
 *   tavorin_example TEMPLATE.yml OUTPUT_DIR [DEFINITIONS PARAMS]
 *
 * Prints the engine information, validates the request and prints the diagnostics. A
 * YAML template is sent as a request of that template, with the definitions and params
 * documents when they are given (validation needs neither) and the template's directory
 * as the assets directory.
 *
 * A request that carries params (a JSON request, or a template given with its
 * definitions and params) and validates is then rendered and previewed: the PDF goes to
 * OUTPUT_DIR/NAME.pdf and each page to OUTPUT_DIR/NAME-N.png, NAME being the input's file
 * name without its extension (the directory's name for a file called template.yml).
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

/* A growing byte buffer; `ok` turns 0 for good when memory runs out. */
typedef struct {
  char* data;
  size_t len, cap;
  int ok;
} Buffer;

static void append(Buffer* b, const char* s, size_t n) {
  if (!b->ok) return;
  if (n > SIZE_MAX - b->len - 1) {
    b->ok = 0;
    return;
  }
  if (b->len + n + 1 > b->cap) {
    size_t cap = b->cap ? b->cap : 256;
    while (cap < b->len + n + 1) cap = cap > SIZE_MAX / 2 ? SIZE_MAX : cap * 2;
    char* bigger = realloc(b->data, cap);
    if (!bigger) {
      b->ok = 0;
      return;
    }
    b->data = bigger;
    b->cap = cap;
  }
  memcpy(b->data + b->len, s, n);
  b->len += n;
}

static void append_str(Buffer* b, const char* s) { append(b, s, strlen(s)); }

/* "name":"<text as a JSON string>" */
static void append_member(Buffer* b, const char* name, const uint8_t* text, uint64_t len) {
  char escape[8];
  append_str(b, "\"");
  append_str(b, name);
  append_str(b, "\":\"");
  for (uint64_t i = 0; i < len; ++i) {
    unsigned char c = text[i];
    if (c == '"' || c == '\\') {
      escape[0] = '\\';
      escape[1] = (char)c;
      append(b, escape, 2);
    } else if (c < 0x20) {
      snprintf(escape, sizeof escape, "\\u%04x", c);
      append(b, escape, 6);
    } else {
      append(b, (const char*)&c, 1);
    }
  }
  append_str(b, "\"");
}

/* {"template":"...","definitions":"...","params":"...","assetsDir":"..."}: each file's
 * text as a JSON string, definitions and params only when given; the assets directory is
 * the template's. */
static int build_request(char** paths, int count, uint8_t** out, uint64_t* out_len) {
  static const char* names[] = {"template", "definitions", "params"};
  Buffer b = {NULL, 0, 0, 1};
  append_str(&b, "{");
  for (int i = 0; i < count; ++i) {
    uint8_t* text = NULL;
    uint64_t len = 0;
    if (!read_file(paths[i], &text, &len)) {
      fprintf(stderr, "cannot read %s\n", paths[i]);
      free(b.data);
      return 0;
    }
    if (i) append_str(&b, ",");
    append_member(&b, names[i], text, len);
    free(text);
  }
  const char* slash = strrchr(paths[0], '/');
  append_str(&b, ",");
  if (slash)
    append_member(&b, "assetsDir", (const uint8_t*)paths[0], (uint64_t)(slash - paths[0]));
  else
    append_member(&b, "assetsDir", (const uint8_t*)".", 1);
  append_str(&b, "}");
  if (!b.ok) {
    free(b.data);
    return 0;
  }
  *out = (uint8_t*)b.data;
  *out_len = b.len;
  return 1;
}

/* The input's name for its outputs: the file name without its extension, or the
 * directory's name for template.yml. */
static void output_name(const char* path, char* out, size_t cap) {
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  size_t n = strcspn(base, ".");
  if (strncmp(base, "template", n) == 0 && n == strlen("template") && base != path) {
    const char* end = base - 1; /* the slash before the file name */
    const char* start = end;
    while (start > path && start[-1] != '/') --start;
    if (end > start) {
      base = start;
      n = (size_t)(end - start);
    }
  }
  snprintf(out, cap, "%.*s", (int)n, base);
}

static int write_output(const char* dir, const char* name, const uint8_t* data, uint64_t len) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  FILE* f = fopen(path, "wb");
  int ok = f != NULL && fwrite(data, 1, (size_t)len, f) == len;
  if (f && fclose(f) != 0) ok = 0;
  if (ok)
    printf("wrote %s\n", path);
  else
    fprintf(stderr, "cannot write %s\n", path);
  return ok;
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
  int yaml = argc >= 3 && (ends_with(argv[1], ".yml") || ends_with(argv[1], ".yaml"));
  if (!(argc == 3 || (yaml && argc == 5))) {
    fprintf(stderr, "usage: %s REQUEST.json OUTPUT_DIR\n       %s TEMPLATE.yml OUTPUT_DIR [DEFINITIONS PARAMS]\n",
            argv[0], argv[0]);
    return 2;
  }

  TavorinResult* info = NULL;
  uint32_t status = tavorin_engine_info(&info);
  printf("abi version: %u\n", (unsigned)tavorin_abi_version());
  if (status == TAVORIN_OK) print_field("engine", tavorin_result_json, info);
  tavorin_result_free(info);

  uint8_t* request = NULL;
  uint64_t request_len = 0;
  if (yaml) {
    char* paths[3] = {argv[1], argc == 5 ? argv[3] : NULL, argc == 5 ? argv[4] : NULL};
    if (!build_request(paths, argc == 5 ? 3 : 1, &request, &request_len)) {
      fprintf(stderr, "cannot build a request from %s\n", argv[1]);
      return 1;
    }
  } else if (!read_file(argv[1], &request, &request_len)) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }

  TavorinResult* result = NULL;
  status = tavorin_validate(request, request_len, &result);
  uint32_t success = 0;
  tavorin_result_success(result, &success);
  printf("validate: status %u, success %u\n", (unsigned)status, (unsigned)success);
  print_field("diagnostics", tavorin_result_diagnostics_json, result);
  print_field("error", tavorin_result_error_json, result);
  tavorin_result_free(result);
  int ok = status == TAVORIN_OK && success == 1;
  if (!ok || (yaml && argc != 5)) {
    free(request);
    return ok ? 0 : 1;
  }

  char name[256], file[300];
  output_name(argv[1], name, sizeof name);
  const uint8_t* data = NULL;
  uint64_t len = 0;

  status = tavorin_render(request, request_len, &result);
  tavorin_result_success(result, &success);
  printf("render: status %u, success %u\n", (unsigned)status, (unsigned)success);
  print_field("operation", tavorin_result_json, result);
  print_field("error", tavorin_result_error_json, result);
  if (status == TAVORIN_OK && success == 1 && tavorin_result_pdf(result, &data, &len) == TAVORIN_OK) {
    snprintf(file, sizeof file, "%s.pdf", name);
    ok = write_output(argv[2], file, data, len) && ok;
  } else {
    ok = 0;
  }
  tavorin_result_free(result);

  status = tavorin_preview(request, request_len, &result);
  free(request);
  tavorin_result_success(result, &success);
  printf("preview: status %u, success %u\n", (unsigned)status, (unsigned)success);
  print_field("error", tavorin_result_error_json, result);
  uint64_t pages = 0;
  if (status == TAVORIN_OK && success == 1 && tavorin_result_page_count(result, &pages) == TAVORIN_OK) {
    for (uint64_t i = 0; i < pages; ++i) {
      if (tavorin_result_page_png(result, i, &data, &len) != TAVORIN_OK) {
        ok = 0;
        break;
      }
      snprintf(file, sizeof file, "%s-%llu.png", name, (unsigned long long)(i + 1));
      ok = write_output(argv[2], file, data, len) && ok;
    }
  } else {
    ok = 0;
  }
  tavorin_result_free(result);
  return ok ? 0 : 1;
}
