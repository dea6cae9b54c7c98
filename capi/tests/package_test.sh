#!/usr/bin/env bash
# The installed package as hosts use it: the build is installed into a fresh prefix
# under the build directory, then a small host is built against it twice, once with
# CMake's find_package and once with pkg-config alone, and each renders a page that qpdf
# must accept. The engine version the host prints is the version the project declares.
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION C_COMPILER [C_FLAGS]
# Run from the repository root, where the font packs are found.
set -euo pipefail
build=$1 source=$2 version=$3 cc=$4 cflags=${5:-}
work=$build/package-test
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >/dev/null

check_output() {  # HOST_OUTPUT PDF
  grep -q "\"version\":\"$version\"" <<<"$1" || { echo "the host saw an engine other than $version: $1"; exit 1; }
  qpdf --check "$2" >/dev/null || { echo "$2 is not a sound PDF"; qpdf --check "$2"; exit 1; }
}

# find_package(tavorin VERSION CONFIG REQUIRED) and tavorin::tavorin.
cmake -S "$source/capi/tests/package" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DTAVORIN_VERSION="$version" >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
check_output "$("$work/cmake/consumer" "$work/cmake.pdf")" "$work/cmake.pdf"

# pkg-config --cflags --libs tavorin, with nothing but the prefix's pkgconfig directory.
pc=$(find "$prefix" -name tavorin.pc)
[ -n "$pc" ] || { echo "no tavorin.pc under $prefix"; exit 1; }
libdir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir tavorin)
# shellcheck disable=SC2046,SC2086  # the flags are words
"$cc" $cflags -o "$work/pkg-config-consumer" "$source/capi/tests/package/consumer.c" \
      $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs tavorin) -Wl,-rpath,"$libdir"
check_output "$("$work/pkg-config-consumer" "$work/pkg-config.pdf")" "$work/pkg-config.pdf"
echo "both hosts rendered a sound PDF with tavorin $version"
