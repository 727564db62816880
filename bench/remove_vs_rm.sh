#!/usr/bin/env bash
# Times the cleanup executor deleting a 100k-file item of a receipt from the
# Trash for good against `rm -rf` of an equal copy. Before every run a fresh
# item goes to the Trash through the executor and a fresh copy is made (not
# timed). The executor measures the copy, walks it for other mounted volumes
# and validates it twice before it deletes it; rm only deletes. Target: at
# most 1.5x.
#
#   bench/remove_vs_rm.sh [ROOT] [FILES]
# Builds the dev preset when the driver is missing. Needs hyperfine.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
root="${1:-${TMPDIR:-/tmp}/dravik-bench-remove}"
files="${2:-100000}"
driver="$repo/build/dev/bench/bench_remove"

if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build --preset dev --target bench_remove >/dev/null)
fi

json="$(mktemp)"
trap 'rm -f "$json"; rm -rf "$root"' EXIT
prepare="rm -rf '$root' && '$driver' stage '$root' $files && sync"
hyperfine --warmup 1 --runs 5 --style none --export-json "$json" --prepare "$prepare" \
  -n permanentlyRemove "'$driver' remove '$root'" \
  -n "rm -rf" "rm -rf '$root/copy'" >/dev/null

python3 - "$json" "$files" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
files = int(sys.argv[2])
e, b = results["permanentlyRemove"]["mean"], results["rm -rf"]["mean"]
es, bs = results["permanentlyRemove"]["stddev"], results["rm -rf"]["stddev"]
print(f"one item of {files} files")
print(f"FileSystemCleanupExecutor.permanentlyRemove {e*1000:9.1f} ms +- {es*1000:.1f}")
print(f"rm -rf                                      {b*1000:9.1f} ms +- {bs*1000:.1f}")
ratio = e / b
print(f"permanentlyRemove / rm -rf                  {ratio:9.2f}x   (target <= 1.5x: {'met' if ratio <= 1.5 else 'MISSED'})")
PY
