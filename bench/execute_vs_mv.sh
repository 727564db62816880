#!/usr/bin/env bash
# Times the cleanup executor moving 200 cache folders (100k files together)
# to the Trash against `du -s` plus `mv` of the same folders; before every
# run the folders are put back and the plan is measured again (not timed).
# The executor re-checks and re-measures every item before it moves it, so
# du stands for its measuring and mv for its moves. Target: at most 2.5x.
# "execute+journal" also keeps the journal as the model does (each item
# named before it moves, then marked moved), flushed like the model's;
# "execute+checkpoints" keeps it as it was kept before items were named
# (one write after each move). Naming items ahead adds no write of its own:
# target at most 1.1x the checkpoints' time, so the same ratio to du + mv.
#
#   bench/execute_vs_mv.sh [ROOT] [FOLDERS] [FILES_PER_FOLDER]
# Builds the dev preset when the driver is missing. Needs hyperfine.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
root="${1:-${TMPDIR:-/tmp}/dravik-bench-execute}"
folders="${2:-200}"
files="${3:-500}"
driver="$repo/build/dev/bench/bench_execute"

if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build --preset dev --target bench_execute >/dev/null)
fi

rm -rf "$root"
"$driver" make "$root" "$folders" "$files"
"$driver" plan "$root"
items="$root/home/Library/Caches/cache-*"

json="$(mktemp)"
trap 'rm -f "$json"; rm -rf "$root"' EXIT
hyperfine --warmup 2 --runs 10 --style none --export-json "$json" \
  --prepare "'$driver' plan '$root' && sync" \
  -n execute "'$driver' execute '$root'" \
  -n execute+checkpoints "'$driver' execute '$root' checkpoints" \
  -n execute+journal "'$driver' execute '$root' journal" \
  -n du+mv "du -s $items >/dev/null && mv $items '$root/moved/'" >/dev/null

python3 - "$json" "$folders" "$files" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
folders, files = int(sys.argv[2]), int(sys.argv[3])
e, c, j, b = (results[n]["mean"] for n in ("execute", "execute+checkpoints", "execute+journal", "du+mv"))
print(f"{folders} folders, {folders * files} files")
print(f"FileSystemCleanupExecutor.execute {e*1000:9.1f} ms")
print(f"  with checkpoints only           {c*1000:9.1f} ms")
print(f"  with the journal                {j*1000:9.1f} ms")
print(f"du -s + mv                        {b*1000:9.1f} ms")
ratio = e / b
print(f"execute / (du + mv)               {ratio:9.2f}x   (target <= 2.5x: {'met' if ratio <= 2.5 else 'MISSED'})")
print(f"checkpoints only / (du + mv)      {c / b:9.2f}x")
print(f"with the journal / (du + mv)      {j / b:9.2f}x")
def judged(label, r):
    print(f"{label:34}{r:9.2f}x   (target <= 1.1x: {'met' if r <= 1.1 else 'MISSED'})")
judged("journal / checkpoints only", j / c)
# What a journal's flush per item costs at all, paid before items were named too.
print(f"journal / no journal              {j / e:9.2f}x")
PY
