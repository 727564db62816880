#!/usr/bin/env bash
# Times the nine agent tools on the saved files of a long-used installation
# (1,000 receipts in about 3.6 MB, 20,000 capacity readings, a Story of
# 10,000 checkpoints, a completed proposal, a saved scan of 5,000 candidates,
# a map of 100,000 nodes) against python3 loading the same files and
# computing the same answer; propose_cleanup and restore_cleanup answer
# alone there, with their refusals of a relative path and of a receipt
# deleted for good. In one run:
#   per call: eleven calls in one live MCP session against eleven in one
#             python3 process, fifteen sessions each (a first call is one
#             sample per session: five gave medians that moved by a third
#             from run to run), the median of calls 2-11;
#             target <= 1.0
#   first call: a session's first call against its second (medians over the
#             sessions); target <= 1.3; the difference in milliseconds and
#             the ratio to the median of calls 2-11 beside. A session opens
#             as a client's does: initialize, then tools/list.
#   per process: one call per process, hyperfine means; printed beside them
# Processor-time figures are printed beside the elapsed ones, which a busy
# machine stretches. Under valgrind (--instructions) it prints the
# instruction counts of the first and the second call of a session instead
# (each the difference of sessions of 0, 1 and 2 calls), which stay
# repeatable on a busy machine but do not see page faults, the main cost of
# a first call.
#   bench/agent_saved_queries_vs_python.sh [--instructions]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset dev >/dev/null
cmake --build build/dev -j4 --target agent_queries_driver >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
driver=build/dev/bench/agent_queries_driver
peer=bench/agent_saved_queries_peer.py
# The system's own interpreter, never a shim in front of another one.
python=/usr/bin/python3
"$driver" --write-saved "$work/support"
echo "receipts file: $(du -h "$work/support/cleanup-history.json" | cut -f1); map: $(du -h "$work"/support/disk-map-v7-*.json | cut -f1)"

tools="disk_status largest_items storage_changes measure_paths cleanup_suggestions cleanup_receipts propose_cleanup cleanup_status restore_cleanup"
if [[ "${1:-}" == "--instructions" ]]; then
    count() {  # instructions of a whole process
        valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >/dev/null 2>"$work/cg.log"
        grep -o 'Collected : [0-9]*' "$work/cg.log" | grep -o '[0-9]*'
    }
    for tool in $tools; do
        d0=$(count "$driver" --session "$work/support" "$tool" 0)
        d1=$(count "$driver" --session "$work/support" "$tool" 1)
        d2=$(count "$driver" --session "$work/support" "$tool" 2)
        p0=$(count "$python" "$peer" "$tool" "$work/support" 0)
        p1=$(count "$python" "$peer" "$tool" "$work/support" 1)
        p2=$(count "$python" "$peer" "$tool" "$work/support" 2)
        python3 - "$tool" "$d0" "$d1" "$d2" "$p0" "$p1" "$p2" <<'PY'
import sys
tool = sys.argv[1]
d0, d1, d2, p0, p1, p2 = (int(x) for x in sys.argv[2:])
d_first, d_second, p_first, p_second = d1 - d0, d2 - d1, p1 - p0, p2 - p1
print(f"{tool}: per call dravik {d_second / 1e6:.0f} M instructions, python3 {p_second / 1e6:.0f} M, "
      f"ratio {d_second / p_second:.2f} (target <= 1.0); first call {d_first / 1e6:.0f} M, "
      f"{d_first / d_second:.2f}x the second (target <= 1.3); "
      f"per process dravik {d1 / 1e6:.0f} M, python3 {p1 / 1e6:.0f} M, ratio {d1 / p1:.2f}")
PY
    done
    exit 0
fi

sessions=15
for tool in $tools; do
    for session in $(seq 1 $sessions); do
        "$driver" --session "$work/support" "$tool" 11 >"$work/$tool.dravik.$session" 2>/dev/null
        "$python" "$peer" "$tool" "$work/support" 11 >"$work/$tool.python.$session"
    done
    hyperfine --warmup 1 --runs 5 --style none --export-json "$work/$tool.process.json" \
        -n dravik "$driver --session $work/support $tool 1" \
        -n python3 "$python $peer $tool $work/support 1" >/dev/null
done

python3 - "$work" "$sessions" $tools <<'PY'
import json, statistics, sys
work, count, tools = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
median = statistics.median

def sessions(tool, who):
    # Per session, per call: (elapsed ms, processor ms).
    return [[tuple(float(x) for x in line.split()) for line in open(f"{work}/{tool}.{who}.{s}")] for s in range(1, count + 1)]

def figures(runs, column):
    later = median([call[column] for run in runs for call in run[1:]])
    first = median([run[0][column] for run in runs])
    second = median([run[1][column] for run in runs])
    return later, first, second

failed = False
for tool in tools:
    ours, peer = sessions(tool, "dravik"), sessions(tool, "python")
    process = {r["command"]: r["mean"] for r in json.load(open(f"{work}/{tool}.process.json"))["results"]}
    call, first, second = figures(ours, 0)
    peer_call = figures(peer, 0)[0]
    cpu_call, cpu_first, cpu_second = figures(ours, 1)
    cpu_peer_call = figures(peer, 1)[0]
    failed |= call / peer_call > 1.0 or first / second > 1.3
    print(f"{tool}:\n"
          f"  per call: dravik {call:.2f} ms, python3 {peer_call:.2f} ms, ratio {call / peer_call:.2f} (target <= 1.0); "
          f"processor time {cpu_call:.1f} vs {cpu_peer_call:.1f} ms, ratio {cpu_call / cpu_peer_call:.2f}\n"
          f"  first call: {first:.2f} ms, second {second:.2f} ms, ratio {first / second:.2f} (target <= 1.3), "
          f"{first - second:+.2f} ms, "
          f"{first / call:.2f}x the later calls; processor time {cpu_first:.1f} vs {cpu_second:.1f} ms, "
          f"ratio {cpu_first / cpu_second:.2f}, {cpu_first / cpu_call:.2f}x the later calls\n"
          f"  per process: dravik {process['dravik'] * 1000:.0f} ms, python3 {process['python3'] * 1000:.0f} ms, "
          f"ratio {process['dravik'] / process['python3']:.2f}")
sys.exit(1 if failed else 0)
PY
