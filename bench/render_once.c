/*
 * The least a host does: reads one request file, renders it once through tavorin.h and
 * exits 0 when the render succeeded. The cold benchmarks time its whole process.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "tavorin.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 2;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  uint8_t* data = malloc(size > 0 ? (size_t)size : 1);
  if (!data || fread(data, 1, (size_t)size, f) != (size_t)size) return 2;
  fclose(f);
  TavorinResult* r = NULL;
  uint32_t status = tavorin_render(data, (uint64_t)size, &r);
  uint32_t ok = 0;
  tavorin_result_success(r, &ok);
  tavorin_result_free(r);
  free(data);
  return status == 0 && ok == 1 ? 0 : 1;
}
