#!/usr/bin/env bash
# Times the virtual-machine measuring of a warm folder of 100,000 entries
# (its cap) against `du -s -B1` of the same folder, checks that both give
# the same bytes, and prints both times and the ratio (target ≤ 1.3). One
# run of each after warming. Builds the dev preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target bench_vm_measure >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/dravik-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/vm"
build/dev/bench/bench_vm_measure make "$tree"
echo "entries: $(($(find "$tree" | wc -l) - 1))"
ours="$(build/dev/bench/bench_vm_measure measure "$tree")"
theirs="$(du -s -B1 "$tree" | cut -f1)"
dirs="$(find "$tree" -type d -printf '%b\n' | awk '{s += $1 * 512} END {print s}')"
# du counts the folders' own blocks; measuring counts files only.
if [ "$ours" -ne "$((theirs - dirs))" ]; then
  echo "sizes differ: measure $ours, du $theirs (folders $dirs)" >&2
  exit 1
fi

hyperfine --warmup 3 --runs 1 --style basic --export-json "$work/measure.json" \
  "build/dev/bench/bench_vm_measure measure '$tree'" \
  "du -s -B1 '$tree' > /dev/null"

python3 - "$work/measure.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
measure, du = runs[0]["median"], runs[1]["median"]
print(f"measure {measure*1e3:.1f} ms · du -s -B1 {du*1e3:.1f} ms · ratio {measure/du:.2f} (target ≤ 1.3)")
PY
