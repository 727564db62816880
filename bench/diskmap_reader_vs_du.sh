#!/usr/bin/env bash
# Times the storage scan's folder reader (one thread, depth first) against
# du -sx and find on the bench trees, warm, with hyperfine, and prints the
# ratios (reader time / peer time; below 1.0 the reader is faster).
#
#   bench/diskmap_reader_vs_du.sh [TREES_FOLDER] [TREES]
#     TREES_FOLDER  where the trees are made (default /tmp/dravik-bench-trees)
#     TREES         which trees (default a,b,c,e)
# Needs the dev build: cmake --preset dev && cmake --build --preset dev
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build/dev}"
trees_folder="${1:-/tmp/dravik-bench-trees}"
trees="${2:-a,b,c,e}"
bench="$build/bench/diskmap_bench"
maker="$build/bench/make_test_tree"
runs="${RUNS:-10}"

for tool in "$bench" "$maker"; do
  [ -x "$tool" ] || { echo "missing $tool: build the dev preset first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/setup.sh installs it)" >&2; exit 1; }

"$maker" --seed 7 --trees "$trees" "$trees_folder"
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

# compare NAME READER_COMMAND PEER_COMMAND: prints both means and the ratio.
compare() {
  local name="$1" reader="$2" peer="$3"
  hyperfine --style none --warmup 3 --runs "$runs" --shell=none \
    --export-json "$results/$name.json" -n reader "$reader" -n peer "$peer" >/dev/null
  python3 - "$results/$name.json" "$name" "$peer" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
mean = {r["command"]: r["mean"] for r in data["results"]}
sd = {r["command"]: r["stddev"] for r in data["results"]}
print(f"{sys.argv[2]:<3} reader {mean['reader']*1000:8.1f} ms ±{sd['reader']*1000:5.1f}   "
      f"{sys.argv[3]:<40} {mean['peer']*1000:8.1f} ms ±{sd['peer']*1000:5.1f}   "
      f"ratio {mean['reader']/mean['peer']:.2f}")
PY
}

for tree in ${trees//,/ }; do
  dir="$trees_folder/$tree"
  [ -d "$dir" ] || continue
  echo "$tree: $("$bench" --reader-only "$dir")"
  case "$tree" in
    a) echo "   du -sx: $(du -sxB1 "$dir" | cut -f1) bytes"
       compare a "$bench --reader-only $dir" "du -sx $dir" ;;
    b|e) compare "$tree" "$bench --reader-only $dir" "find $dir -maxdepth 1 -printf %b\\n"
         [ "$tree" = e ] && compare e-du "$bench --reader-only $dir" "du -sx $dir" ;;
    c) compare c "$bench --reader-only $dir" "du -sx $dir" ;;
  esac
done
