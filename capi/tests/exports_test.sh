#!/usr/bin/env bash
# The shared library exports exactly the functions its header declares, and those are
# the seventeen of the interface.
set -euo pipefail
lib=$1
header=$2

expected="tavorin_abi_version
tavorin_engine_info
tavorin_preview
tavorin_render
tavorin_result_diagnostics_json
tavorin_result_error_json
tavorin_result_free
tavorin_result_json
tavorin_result_page_count
tavorin_result_page_png
tavorin_result_pdf
tavorin_result_success
tavorin_sign
tavorin_sign_complete
tavorin_sign_prepare
tavorin_validate
tavorin_verify"

exported=$(nm -D --defined-only "$lib" | awk '{ print $NF }' | sed 's/@.*//' | sort -u)
declared=$(grep -oE '\btavorin_[a-z_]+\(' "$header" | tr -d '(' | sort -u)

status=0
if [ "$exported" != "$expected" ]; then
  echo "exported symbols differ from the interface:"
  diff <(echo "$expected") <(echo "$exported") || true
  status=1
fi
if [ "$declared" != "$expected" ]; then
  echo "declared functions differ from the interface:"
  diff <(echo "$expected") <(echo "$declared") || true
  status=1
fi
[ "$(echo "$expected" | wc -l)" -eq 17 ] || { echo "the interface has 17 functions"; status=1; }
exit $status
