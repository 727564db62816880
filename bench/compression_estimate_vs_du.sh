#!/usr/bin/env bash
# Measures compression savings on generated trees and prints three ratios
# (see bench/compression_estimate_bench.cpp): 100,000 small files against a
# warm `du -s`, one 1 GiB file against one 1 MiB file, and every worker
# against one on 2,000 text files of 256 KiB. Exits 1 when a target is
# missed. The trees (about 1.9 GiB) are kept for the next run unless
# KEEP_TREES=0.
#
#   bench/compression_estimate_vs_du.sh [TREES_FOLDER]
# Builds the dev preset's driver when it is missing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
trees="${1:-${TMPDIR:-/tmp}/dravik-compression-bench}"
driver="$repo/build/dev/bench/compression_estimate_bench"

if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build build/dev --target compression_estimate_bench -j3 >/dev/null)
fi
command -v du >/dev/null || { echo "du is missing" >&2; exit 1; }

status=0
"$driver" "$trees" || status=$?
[ "${KEEP_TREES:-1}" = 1 ] || rm -rf "$trees"
exit "$status"
