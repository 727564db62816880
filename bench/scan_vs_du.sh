#!/usr/bin/env bash
# Times a standard category scan of a generated 200k-file home against
# `du -s` of the same warm home, a rescan within five minutes against the
# first scan, and the walk for build folders over 400k entries against
# `find` with the same prunes.
#
#   bench/scan_vs_du.sh [WORK_ROOT] [FILES] [ENTRIES]
# Builds the dev preset's driver when it is missing. Needs hyperfine.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
work="${1:-${TMPDIR:-/tmp}/dravik-bench-scan}"
files="${2:-200000}"
entries="${3:-400000}"
driver="$repo/build/dev/bench/bench_scan_home"

(cd "$repo" && cmake --preset dev >/dev/null && cmake --build --preset dev --target bench_scan_home >/dev/null)

home="$("$driver" make "$work/scan" "$files")"
projects="$("$driver" make-projects "$work/walk" "$entries")"
du -s "$home" >/dev/null  # warm the caches
"$driver" scan-once "$home" >/dev/null
find "$projects" >/dev/null

json="$(mktemp)"
trap 'rm -f "$json"' EXIT
prunes=(\( -name '.*' -o -name node_modules -o -name site-packages -o -name target \) -prune -o -print)
hyperfine --warmup 2 --runs 10 --style none --export-json "$json" \
  -n scan "$driver scan-once '$home'" \
  -n du "du -s '$home'" \
  -n walk "$driver walk '$projects'" \
  -n find "find '$projects/code' ${prunes[*]@Q} > /dev/null" >/dev/null

read -r first rescan candidates hits < <("$driver" scan "$home" 7)
homeFiles="$(find "$home" "$work/scan/xdg-data" -type f | wc -l)"
walked="$(find "$projects/code" "${prunes[@]}" | wc -l)"

python3 - "$json" "$first" "$rescan" "$candidates" "$hits" "$homeFiles" "$walked" "$(nproc)" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
first, rescan = float(sys.argv[2]), float(sys.argv[3])
candidates, hits, files, walked, cpus = map(int, sys.argv[4:9])
scan, du, walk, find = results["scan"], results["du"], results["walk"], results["find"]
print(f"home: {files} files, {cpus} CPUs; {candidates} candidates")
print(f"standard scan (own process) {scan*1000:9.1f} ms")
print(f"du -s                       {du*1000:9.1f} ms")
print(f"scan / du                   {scan/du:9.2f}x   (target <= 1.5)")
print(f"first scan in process       {first*1000:9.1f} ms")
print(f"rescan within 300 s         {rescan*1000:9.1f} ms   ({hits} cache hits)")
print(f"rescan / first              {rescan/first:9.2f}x   (target <= 0.2)")
print(f"walk for build folders      {walk*1000:9.1f} ms   ({walked} entries find prints)")
print(f"find with the same prunes   {find*1000:9.1f} ms")
print(f"walk / find                 {walk/find:9.2f}x   (target <= 1.5)")
PY
