#!/usr/bin/env bash
# Times the whole storage scan (plan, parallel branch scan, composed map)
# against du, gdu, ncdu and the floor walker (the least getdents64 + statx
# walk of the same tree on as many threads) on the bench trees with
# hyperfine, warm, checks
# its total against the unique-inode sum of the files, prints the peak
# memory per entry, and exits non-zero when a target is missed.
#
#   bench/scan_vs_peers.sh [--cold] [TREES_FOLDER]
#     TREES_FOLDER  where the trees are made (default /tmp/dravik-bench-trees)
#     --cold        also time a cold cache (root only: drops the page cache
#                   before every run; run it on a machine of its own)
# Needs the dev build: cmake --preset dev && cmake --build --preset dev
# Environment: RUNS (default 10), BUILD_DIR.
#
# Targets (tree a unless said; "du" is du -sx, "gdu" is gdu -npcsx,
# "floor" the floor walker on 8 threads):
#   1 worker                              <= 1.1 x du
#   2 cores, background pace, 2 workers   <= 0.6 x du, <= 0.5 x gdu (all pinned to 2 cores)
#   foreground pinned to 2 cores          <= 1.1 x the 2-worker time
#   all cores, foreground                 <= 1.2 x floor, <= 0.25 x du, <= 0.5 x gdu,
#                                         speed-up over 1 worker >= 0.6 x min(8, cores)
#   tree d (every file 2-3 links)         per entry <= 1.3 x tree a's
#   tree e (1,000,000 entries)            peak memory <= 48 bytes per entry
#   cold cache, foreground                <= 0.35 x du
set -euo pipefail

cold=0
if [ "${1:-}" = "--cold" ]; then
  cold=1
  shift
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build/dev}"
trees_folder="${1:-/tmp/dravik-bench-trees}"
runs="${RUNS:-10}"
bench="$build/bench/diskmap_bench"
maker="$build/bench/make_test_tree"
floor="$build/bench/bench_floor_walker"

for tool in "$bench" "$maker" "$floor"; do
  [ -x "$tool" ] || { echo "missing $tool: build the dev preset first" >&2; exit 1; }
done
for tool in hyperfine du gdu ncdu find taskset python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
if [ "$cold" = 1 ] && [ "$(id -u)" != 0 ]; then
  echo "--cold drops the page cache and needs root" >&2
  exit 1
fi

"$maker" --seed 7 --trees a,d,e "$trees_folder" >/dev/null
a="$trees_folder/a"
d="$trees_folder/d"
e="$trees_folder/e"
cores="$(nproc)"
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
missed=0

echo "machine: $cores cores; load average $(cut -d' ' -f1-3 /proc/loadavg) (other work shares it)"

# hyper NAME [hyperfine options and named commands]: warm runs, JSON kept.
hyper() {
  local name="$1"
  shift
  hyperfine -N --style none --warmup 3 --runs "$runs" --export-json "$results/$name.json" "$@" >/dev/null
}

# mean NAME COMMAND_NAME: the mean in seconds.
mean() {
  python3 - "$results/$1.json" "$2" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    if r["command"] == sys.argv[2]:
        print(r["mean"])
PY
}

# show NAME: every command's mean and deviation.
show() {
  python3 - "$results/$1.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"  {r['command']:<28} {r['mean']*1000:9.1f} ms ±{r['stddev']*1000:6.1f}")
PY
}

# check LABEL VALUE OP LIMIT: prints the figure and counts a miss.
check() {
  if python3 -c "import sys; v, l = float(sys.argv[1]), float(sys.argv[3]); sys.exit(0 if (v <= l if sys.argv[2] == '<=' else v >= l) else 1)" "$2" "$3" "$4"; then
    printf '  %-52s %8.3f %s %-6s ok\n' "$1" "$2" "$3" "$4"
  else
    printf '  %-52s %8.3f %s %-6s MISSED\n' "$1" "$2" "$3" "$4"
    missed=$((missed + 1))
  fi
}

ratio() { python3 -c "import sys; print(float(sys.argv[1]) / float(sys.argv[2]))" "$1" "$2"; }

entries() { echo $(( $(find "$1" -xdev | wc -l) - 1 )); }

echo
echo "tree a ($(entries "$a") entries), all cores:"
hyper all \
  -n "ours, 1 worker" "$bench --scan --workers 1 $a" \
  -n "ours, foreground" "$bench --scan $a" \
  -n "floor walker, 8 threads" "$floor --threads 8 $a" \
  -n "du -sx" "du -sx $a" \
  -n "gdu -npcsx" "gdu -npcsx $a" \
  -n "ncdu -0 -x -o /dev/null" "ncdu -0 -x -o /dev/null $a"
show all
one="$(mean all "ours, 1 worker")"
fg="$(mean all "ours, foreground")"
floor_all="$(mean all "floor walker, 8 threads")"
du_all="$(mean all "du -sx")"
gdu_all="$(mean all "gdu -npcsx")"
workers=8
check "foreground / floor walker" "$(ratio "$fg" "$floor_all")" "<=" 1.2
check "1 worker / du" "$(ratio "$one" "$du_all")" "<=" 1.1
check "foreground / du" "$(ratio "$fg" "$du_all")" "<=" 0.25
check "foreground / gdu" "$(ratio "$fg" "$gdu_all")" "<=" 0.5
check "speed-up over 1 worker" "$(ratio "$one" "$fg")" ">=" \
  "$(python3 -c "print(0.6 * min($workers, $cores))")"

echo
echo "tree a, pinned to 2 cores (taskset -c 0,1):"
hyper two \
  -n "ours, background, 2 workers" "taskset -c 0,1 $bench --scan --pace background --workers 2 $a" \
  -n "ours, foreground" "taskset -c 0,1 $bench --scan $a" \
  -n "du -sx" "taskset -c 0,1 du -sx $a" \
  -n "gdu -npcsx" "taskset -c 0,1 gdu -npcsx $a"
show two
bg2="$(mean two "ours, background, 2 workers")"
fg2="$(mean two "ours, foreground")"
check "background 2 workers / du" "$(ratio "$bg2" "$(mean two "du -sx")")" "<=" 0.6
check "background 2 workers / gdu" "$(ratio "$bg2" "$(mean two "gdu -npcsx")")" "<=" 0.5
check "foreground on 2 cores / background 2 workers" "$(ratio "$fg2" "$bg2")" "<=" 1.1

echo
entries_a="$(entries "$a")"
entries_d="$(entries "$d")"
echo "hard links: tree d ($entries_d entries, every file 2-3 links) against tree a, foreground:"
hyper links -n "ours, tree a" "$bench --scan $a" -n "ours, tree d" "$bench --scan $d"
show links
per_a="$(python3 -c "print($(mean links "ours, tree a") / $entries_a)")"
per_d="$(python3 -c "print($(mean links "ours, tree d") / $entries_d)")"
check "per-entry time, tree d / tree a" "$(ratio "$per_d" "$per_a")" "<=" 1.3

echo
echo "totals against the unique-inode sums (find -xdev -type f):"
for tree in "$a" "$d"; do
  ours="$("$bench" --scan "$tree" | sed -n 's/^total \([0-9]*\) .*/\1/p')"
  # Each entry of a file with n links is charged floor(bytes / n): the
  # expected total charges every file once, less that truncation.
  read -r unique expected < <(find "$tree" -xdev -type f -printf '%D %i %b %n\n' | python3 -c '
import sys
files = {}
for line in sys.stdin:
    dev, ino, blocks, links = line.split()
    key = (dev, ino)
    seen = files.get(key, (int(blocks) * 512, int(links), 0))
    files[key] = (seen[0], seen[1], seen[2] + 1)
unique = sum(b for b, n, k in files.values())
expected = sum(b // n * k for b, n, k in files.values())
print(unique, expected)')
  if [ "$ours" = "$expected" ]; then verdict=ok; else verdict=MISSED; missed=$((missed + 1)); fi
  printf '  %-8s ours %14s  unique inodes %14s  less link truncation %14s  %s\n' \
    "$(basename "$tree")" "$ours" "$unique" "$expected" "$verdict"
done

echo
echo "peak memory (foreground):"
for tree in "$a" "$d" "$e"; do
  n="$(entries "$tree")"
  kib="$("$bench" --scan "$tree" | sed -n 's/.* peakKiB \([0-9]*\) .*/\1/p')"
  printf '  %-8s %9s entries  peak %8.1f MiB  %6.1f bytes per entry\n' "$(basename "$tree")" "$n" \
    "$(python3 -c "print($kib / 1024)")" "$(python3 -c "print($kib * 1024 / $n)")"
  if [ "$tree" = "$e" ]; then check "tree e peak bytes per entry" "$(python3 -c "print($kib * 1024 / $n)")" "<=" 48; fi
done

if [ "$cold" = 1 ]; then
  echo
  echo "tree a, cold cache (page cache dropped before every run):"
  hyperfine -N --style none --runs "$runs" --export-json "$results/cold.json" \
    --prepare "sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'" \
    -n "ours, foreground" "$bench --scan $a" -n "du -sx" "du -sx $a" >/dev/null
  show cold
  check "cold: foreground / du" "$(ratio "$(mean cold "ours, foreground")" "$(mean cold "du -sx")")" "<=" 0.35
fi

echo
if [ "$missed" -gt 0 ]; then
  echo "$missed target(s) missed"
  exit 1
fi
echo "every target met"
