#!/usr/bin/env bash
# Times a conversion's file steps over make_test_tree's tree "a" (10,100
# folders of 20 files) with hyperfine, one run each, against the tools that
# do the same work, and prints the five ratios:
#   check        the pre-flight scan          vs du -s        target 2.0
#   copy         a copier pass to ext4        vs cp -a        target 1.3
#   second pass  a copier pass over the copy  vs du -s        target 3.0
#   compare      a cold byte comparison       vs diff -rq     target 1.2
#   walk         the steps' shared walk       vs the fastest of their own walks before they
#                                                shared one (the driver's stack-walk)  target 1.05
# The cold comparison drops the page cache before each side (needs root;
# warm otherwise, and says so). Exits 1 when a ratio misses its target.
#
#   bench/conversion_files_vs_peers.sh [WORK_FOLDER]
# Builds the dev preset's driver and tree maker when they are missing.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build/dev}"
driver="$build/bench/conversion_files_driver"
maker="$build/bench/make_test_tree"
if [ ! -x "$driver" ] || [ ! -x "$maker" ]; then
  (cd "$here" && cmake --preset dev >/dev/null &&
    cmake --build "$build" -j2 --target conversion_files_driver make_test_tree >/dev/null)
fi
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }

work="${1:-$(mktemp -d /var/tmp/dravik-conversion-files.XXXXXX)}"
trap 'rm -rf "$work"/copy "$work"/cp "$work"/*.json' EXIT
mkdir -p "$work"
"$maker" --seed 7 --trees a "$work/tree" >/dev/null
tree="$work/tree/a"
du -s "$tree" >/dev/null  # warms the tree's metadata

drop=":"
if [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
  drop="sync; echo 3 > /proc/sys/vm/drop_caches"
else
  echo "not root: the comparison runs warm" >&2
fi

time_pair() {  # <json> <prepare> <peer command> <our command>
  hyperfine --runs 1 --style none --export-json "$1" --prepare "$2" "$3" "$4" >/dev/null
}

time_pair "$work/check.json" ":" "du -s '$tree'" "'$driver' check '$tree'"
time_pair "$work/copy.json" "rm -rf '$work/cp' '$work/copy'; mkdir '$work/copy'" \
  "cp -a '$tree' '$work/cp'" "'$driver' copy '$tree' '$work/copy'"
time_pair "$work/again.json" ":" "du -s '$tree'" "'$driver' copy '$tree' '$work/copy'"
time_pair "$work/compare.json" "$drop" "diff -rq '$tree' '$work/copy'" "'$driver' compare '$tree' '$work/copy'"
time_pair "$work/walk.json" ":" "'$driver' stack-walk '$tree'" "'$driver' walk '$tree'"

python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
ok = True
for name, label, target in (("check", "check vs du -s", 2.0), ("copy", "copy vs cp -a", 1.3),
                            ("again", "second pass vs du -s", 3.0), ("compare", "cold compare vs diff -rq", 1.2),
                            ("walk", "shared walk vs stack walk", 1.05)):
    peer, ours = (r["mean"] for r in json.load(open(f"{work}/{name}.json"))["results"])
    ratio = ours / peer
    ok &= ratio <= target
    print(f"{label:26} ours {ours*1000:8.0f} ms   peer {peer*1000:8.0f} ms   ratio {ratio:5.2f} (target {target:.1f})")
sys.exit(0 if ok else 1)
PY
