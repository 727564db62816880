#!/usr/bin/env bash
# Times one scan for deleted files held open (HeldFileScan::files over every
# process and every mounted file system, no minimum size) against
# `lsof -nPw +L1`, which lists the same: open files with no link left.
# Target: no slower than lsof. Best of five runs each. Run as root to see
# every process (both tools then read the same /proc entries).
#
#   bench/held_files_vs_lsof.sh
# Builds the dev preset when the driver is missing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
driver="$repo/build/dev/bench/bench_held_files"

if ! command -v lsof >/dev/null; then
  echo "held_files_vs_lsof: lsof is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build build/dev -j3 --target bench_held_files >/dev/null)
fi

read -r _ found _ scan < <("$driver")

best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  lsof -nPw +L1 >/dev/null || true   # exits 1 when it lists nothing
  took=$(( $(date +%s%N) - start ))
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
done

python3 - "$found" "$scan" "$best" "$(ls -d /proc/[0-9]* | wc -l)" <<'PY'
import sys
found, scan, lsof, processes = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]) / 1e9, int(sys.argv[4])
print(f"processes                                  {processes:9d}")
print(f"held files found                           {found:9d}")
print(f"HeldFileScan::files()                      {scan*1000:9.1f} ms")
print(f"lsof -nPw +L1                              {lsof*1000:9.1f} ms")
ratio = scan / lsof
print(f"files() / lsof                             {ratio:9.2f}x   (target <= 1x: {'met' if ratio <= 1 else 'MISSED'})")
PY
