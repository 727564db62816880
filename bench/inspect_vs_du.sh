#!/usr/bin/env bash
# Times FileInspection.metrics (and the split walk) against `du -s -B1` on
# the same warm, generated 200k-file tree, and prints both totals: they agree
# up to the folders' own blocks, which du counts and the inspection does not.
#
#   bench/inspect_vs_du.sh [TREE_ROOT] [FILES]
# Builds the dev preset when the driver is missing. Needs hyperfine.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
root="${1:-${TMPDIR:-/tmp}/dravik-bench-inspection}"
files="${2:-200000}"
driver="$repo/build/dev/bench/bench_inspect_tree"

if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build --preset dev --target bench_inspect_tree >/dev/null)
fi

tree="$("$driver" make "$root" "$files" 7)"
du -s -B1 "$tree" >/dev/null  # warm the caches
"$driver" metrics "$tree" >/dev/null

json="$(mktemp)"
trap 'rm -f "$json"' EXIT
hyperfine --warmup 3 --runs 15 --style none --export-json "$json" \
  -n metrics "$driver metrics '$tree'" \
  -n split3 "$driver split '$tree' 3" \
  -n du "du -s -B1 '$tree'" >/dev/null

read -r inspectBytes inspectFiles _ < <("$driver" metrics "$tree")
duBytes="$(du -s -B1 "$tree" | cut -f1)"
folderBlocks="$(find "$tree" -type d -printf '%b\n' | awk '{s += $1 * 512} END {print s}')"

python3 - "$json" "$inspectBytes" "$inspectFiles" "$duBytes" "$folderBlocks" "$(nproc)" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
inspect_bytes, files, du_bytes, folder_bytes, cpus = map(int, sys.argv[2:7])
m, s, d = results["metrics"], results["split3"], results["du"]
print(f"tree: {files} file names, {cpus} CPUs")
print(f"FileInspection.metrics      {m*1000:9.1f} ms")
print(f"FileInspection.splitMetrics {s*1000:9.1f} ms   (depth 3; {s/m:.2f}x metrics)")
print(f"du -s -B1                   {d*1000:9.1f} ms")
print(f"metrics / du                {m/d:9.2f}x")
print(f"totals: inspection {inspect_bytes} B, du {du_bytes} B, du less folder blocks {du_bytes - folder_bytes} B "
      f"({'agree' if du_bytes - folder_bytes == inspect_bytes else 'DIFFER'})")
PY
