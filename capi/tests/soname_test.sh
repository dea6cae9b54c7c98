#!/usr/bin/env bash
# The shared library is named by the rule the README states: its SONAME is
# libtavorin.so.ABI, ABI being the TAVORIN_ABI_VERSION that tavorin.h declares, and its
# file libtavorin.so.ABI.VERSION, VERSION being the project's version.
#   soname_test.sh LIBRARY HEADER VERSION
set -euo pipefail
lib=$1 header=$2 version=$3

abi=$(sed -nE 's/^#define TAVORIN_ABI_VERSION ([0-9]+).*/\1/p' "$header")
[ -n "$abi" ] || { echo "$header declares no TAVORIN_ABI_VERSION"; exit 1; }
soname=$(readelf -d "$lib" | sed -nE 's/.*\(SONAME\).*\[(.*)\]/\1/p')
file=$(basename "$(readlink -f "$lib")")
dir=$(dirname "$lib")

status=0
[ "$soname" = "libtavorin.so.$abi" ] || { echo "SONAME is $soname, the rule gives libtavorin.so.$abi"; status=1; }
[ "$file" = "libtavorin.so.$abi.$version" ] ||
  { echo "the library file is $file, the rule gives libtavorin.so.$abi.$version"; status=1; }
[ "$(readlink "$dir/libtavorin.so.$abi")" = "$file" ] || { echo "libtavorin.so.$abi does not name $file"; status=1; }
exit $status
