#!/usr/bin/env bash
# Times the read-only agent queries, one per process, against their peers
# with hyperfine (the mean of three runs each, after a warm-up run):
#   measure_paths over a 200,000-file tree with hard links  vs  du -sx
#   disk_status with a ~100 MB map cache                     vs  python3 json.load of it
#   largest_items with the same map cache                    vs  python3 json.load of it
# and prints the ratios, with processor time beside. The target is at most
# 0.6x each (it was 1.5x before they were made faster; both are printed);
# the exit status is 1 above 0.6x.
#   bench/agent_queries_vs_peers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build build/dev -j4 --target agent_queries_driver make_test_tree >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
driver=build/dev/bench/agent_queries_driver

build/dev/bench/make_test_tree --seed 7 --trees a "$work/tree" >/dev/null
mkdir -p "$work/support"
"$driver" --write-map "$work/support" 700000
cache=$(ls "$work"/support/disk-map-v7-*.json)
echo "tree: $(find "$work/tree" -type f | wc -l) files; map cache: $(du -h "$cache" | cut -f1)"

# The system's own interpreter, never a shim in front of another one.
python="/usr/bin/python3 -c 'import json,sys;json.load(open(sys.argv[1]))' $cache"
hyperfine --warmup 1 --runs 3 --export-json "$work/measure.json" \
    -n dravik "$driver --measure $work/tree" -n du "du -sx $work/tree"
hyperfine --warmup 1 --runs 3 --export-json "$work/status.json" \
    -n dravik "$driver --disk-status $work/support" -n python3 "$python"
hyperfine --warmup 1 --runs 3 --export-json "$work/largest.json" \
    -n dravik "$driver --largest $work/support /bench/folder3" -n python3 "$python"

python3 - "$work" <<'PY'
import json, sys
failed = False
for name, peer in (("measure", "du"), ("status", "python3"), ("largest", "python3")):
    runs = {r["command"]: r for r in json.load(open(f"{sys.argv[1]}/{name}.json"))["results"]}
    results = {command: r["mean"] for command, r in runs.items()}
    # Processor time (user and system, every thread) beside: the measuring
    # walk spreads over several threads and so takes more of it than it
    # takes time.
    processor = {command: r["user"] + r["system"] for command, r in runs.items()}
    ratio = results["dravik"] / results[peer]
    failed |= ratio > 0.6
    print(f"{name}: dravik {results['dravik']:.3f} s, {peer} {results[peer]:.3f} s, ratio {ratio:.2f} "
          f"(target <= 0.6; earlier target <= 1.5); processor time {processor['dravik']:.3f} s vs "
          f"{processor[peer]:.3f} s, ratio {processor['dravik'] / processor[peer]:.2f}")
sys.exit(1 if failed else 0)
PY
