#!/usr/bin/env bash
# Times the start-up leftover cleanup (the one after an interrupted
# compression run) over tree "a" of make_test_tree (10,100 folders, about
# 200,000 files, no leftovers) against `find <tree> -name '.dravik-compress-*'`,
# warm, one run each, and prints the ratio. Exits 1 above 1.5.
#
#   bench/leftovers_vs_find.sh [TREES_FOLDER]
# Builds the dev preset's programs when they are missing.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build/dev}"
trees_folder="${1:-/tmp/dravik-bench-trees}"
driver="$build/bench/leftovers_driver"
maker="$build/bench/make_test_tree"

if [ ! -x "$driver" ] || [ ! -x "$maker" ]; then
  (cd "$here" && cmake --preset dev >/dev/null && cmake --build build/dev -j3 --target leftovers_driver make_test_tree >/dev/null)
fi
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/setup.sh installs it)" >&2; exit 1; }

"$maker" --seed 7 --trees a "$trees_folder"
tree="$trees_folder/a"
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

hyperfine --style none --warmup 1 --runs 1 --shell=none --export-json "$results/times.json" \
  -n cleanup "$driver $tree" -n find "find $tree -name .dravik-compress-*" >/dev/null
python3 - "$results/times.json" <<'PY'
import json, sys
mean = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ratio = mean["cleanup"] / mean["find"]
print(f"cleanup {mean['cleanup']*1000:.1f} ms   find {mean['find']*1000:.1f} ms   ratio {ratio:.2f} (target 1.50)")
sys.exit(0 if ratio <= 1.5 else 1)
PY
