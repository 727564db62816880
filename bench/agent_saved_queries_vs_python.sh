#!/usr/bin/env bash
# Times the agent queries that answer from the saved files of a long-used
# installation (1,000 receipts in about 3.6 MB, 20,000 capacity readings, a
# Story of 10,000 checkpoints, a completed proposal) against python3 loading
# the same files and computing the same answer:
#   per call: eleven calls in one live MCP session against eleven in one
#             python3 process, the median of calls 2-11 each; target <= 1.0
#   first call: the session's first call against its median; target <= 1.3
#   per process: one call per process, hyperfine means; printed beside them
# Under valgrind (--instructions) it prints instruction counts of one call
# per process instead, which stay repeatable on a busy machine.
#   bench/agent_saved_queries_vs_python.sh [--instructions]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset dev >/dev/null
cmake --build build/dev -j3 --target agent_queries_driver >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
driver=build/dev/bench/agent_queries_driver
peer=bench/agent_saved_queries_peer.py
"$driver" --write-saved "$work/support" >/dev/null
echo "receipts file: $(du -h "$work/support/cleanup-history.json" | cut -f1)"

tools="storage_changes cleanup_receipts cleanup_status"
if [[ "${1:-}" == "--instructions" ]]; then
    for tool in $tools; do
        valgrind --tool=callgrind --callgrind-out-file="$work/d.out" "$driver" --session "$work/support" "$tool" 1 \
            >/dev/null 2>"$work/d.log"
        valgrind --tool=callgrind --callgrind-out-file="$work/p.out" python3 "$peer" "$tool" "$work/support" 1 \
            >/dev/null 2>"$work/p.log"
        d=$(grep -o 'Collected : [0-9]*' "$work/d.log" | grep -o '[0-9]*')
        p=$(grep -o 'Collected : [0-9]*' "$work/p.log" | grep -o '[0-9]*')
        python3 -c "import sys; d, p = int(sys.argv[2]), int(sys.argv[3]); print(f'{sys.argv[1]}: dravik {d/1e6:.0f} M instructions, python3 {p/1e6:.0f} M, ratio {d/p:.2f} (per process)')" "$tool" "$d" "$p"
    done
    exit 0
fi

for tool in $tools; do
    "$driver" --session "$work/support" "$tool" 11 >"$work/$tool.dravik" 2>/dev/null
    python3 "$peer" "$tool" "$work/support" 11 >"$work/$tool.python"
    hyperfine --warmup 1 --runs 5 --style none --export-json "$work/$tool.process.json" \
        -n dravik "$driver --session $work/support $tool 1" \
        -n python3 "python3 $peer $tool $work/support 1" >/dev/null
done

python3 - "$work" $tools <<'PY'
import json, statistics, sys
work, tools = sys.argv[1], sys.argv[2:]
failed = False
for tool in tools:
    ours = [float(x) for x in open(f"{work}/{tool}.dravik")]
    peer = [float(x) for x in open(f"{work}/{tool}.python")]
    ours_call, peer_call = statistics.median(ours[1:]), statistics.median(peer[1:])
    per_call, first = ours_call / peer_call, ours[0] / ours_call
    process = {r["command"]: r["mean"] for r in json.load(open(f"{work}/{tool}.process.json"))["results"]}
    failed |= per_call > 1.0 or first > 1.3
    print(f"{tool}: per call dravik {ours_call:.1f} ms, python3 {peer_call:.1f} ms, ratio {per_call:.2f} (target <= 1.0); "
          f"first call {ours[0]:.1f} ms, {first:.2f}x the others (target <= 1.3); "
          f"per process dravik {process['dravik'] * 1000:.0f} ms, python3 {process['python3'] * 1000:.0f} ms, "
          f"ratio {process['dravik'] / process['python3']:.2f}")
sys.exit(1 if failed else 0)
PY
