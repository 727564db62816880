#!/usr/bin/env bash
# Times reading and decoding a receipts file of about 20 MB ("cleanup-history.json"
# as a long-used installation would have it) with Dravik's decoder against
# python3's json.load of the same file, best of five runs each, and prints both
# times and their ratio. The target is at most 2x; the exit status is 1 above it.
#   bench/receipts_vs_python.sh [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-20}

./scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target dravik_receipts_driver >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/cleanup-history.json"
driver=build/dev/bench/dravik_receipts_driver

"$driver" generate "$file" "$megabytes"
read -r ours receipts < <("$driver" decode "$file" 5)
python=$(python3 - "$file" <<'PY'
import json, sys, time
best = float("inf")
for _ in range(5):
    start = time.perf_counter()
    with open(sys.argv[1], "rb") as f:
        json.load(f)
    best = min(best, time.perf_counter() - start)
print(f"{best:.4f}")
PY
)

size=$(stat -c %s "$file")
ratio=$(python3 -c "print(f'{$ours / $python:.2f}')")
echo "receipts file: $size bytes, $receipts receipts"
echo "dravik decode:     ${ours} s"
echo "python json.load:  ${python} s"
echo "ratio:             ${ratio}x (target <= 2x)"
python3 -c "import sys; sys.exit(0 if $ours <= 2 * $python else 1)"
