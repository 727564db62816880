#!/usr/bin/env bash
# Times the Cargo build-folder analysis (measuring on) of a warm synthetic
# target folder of about 50,000 entries against `find T -printf '%b\n'`, and
# TreeSize::measure against `du -sxB1` on the same tree (bench_treesize).
# Prints both ratios. Builds the dev preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target bench_cargo_analyze bench_treesize >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/dravik-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
target="$work/target"
build/dev/bench/bench_cargo_analyze make "$target" 1300
echo "entries: $(find "$target" | wc -l)"
build/dev/bench/bench_cargo_analyze analyze "$target"

hyperfine --warmup 3 --runs 20 --style basic --export-json "$work/analyze.json" \
  "build/dev/bench/bench_cargo_analyze analyze '$target'" \
  "find '$target' -printf '%b\n' > /dev/null"

DRAVIK_BENCH_TREE="$target" build/dev/bench/bench_treesize --benchmark_min_time=1 \
  --benchmark_format=json --benchmark_out="$work/treesize.json" --benchmark_out_format=json >/dev/null

python3 - "$work/analyze.json" "$work/treesize.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
analyze, find = runs[0]["median"], runs[1]["median"]
print(f"analyze (measuring) {analyze*1e3:.1f} ms · find -printf {find*1e3:.1f} ms · ratio {analyze/find:.2f} (target ≤ 1.5)")
marks = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[2]))["benchmarks"]}
measure, du = marks["BM_TreeSizeMeasure"], marks["BM_DuSx"]
print(f"TreeSize::measure {measure:.1f} ms · du -sxB1 {du:.1f} ms · ratio {measure/du:.2f} (target ≤ 1.2)")
PY
