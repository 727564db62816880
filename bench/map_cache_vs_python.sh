#!/usr/bin/env bash
# Times reading and decoding a storage-map cache file of a 100k-node map (the
# driver's --decode-cache, a whole process) against the command
#   python3 -c 'import json,sys;json.load(open(sys.argv[1]))' FILE
# on the same file with hyperfine, and prints the ratio. The target is at
# most 1.5x; the exit status is 1 above it.
#   bench/map_cache_vs_python.sh
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target bench_map_persistence >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/disk-map-v7-bench.json"
driver=build/dev/bench/bench_map_persistence

"$driver" --write-cache "$file"
echo "cache file: $(du -h "$file" | cut -f1)"
hyperfine --warmup 2 --runs 10 --export-json "$work/times.json" \
    -n dravik "$driver --decode-cache $file" \
    -n python3 "python3 -c 'import json,sys;json.load(open(sys.argv[1]))' $file"
python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ratio = results["dravik"] / results["python3"]
print(f"dravik {results['dravik']:.3f} s, python3 {results['python3']:.3f} s, ratio {ratio:.2f} (target <= 1.5)")
sys.exit(0 if ratio <= 1.5 else 1)
PY
