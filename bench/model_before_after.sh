#!/usr/bin/env bash
# The central model's benchmarks (bench_model, bench_model_startup) of two
# builds side by side, for a change that must not slow them:
#
#   bench/model_before_after.sh [options] <old build folder> <new build folder>
#     --rounds N        rounds of both builds, alternating which goes first (2)
#     --repetitions N   --benchmark_repetitions of each run (5)
#     --instructions    also count instructions under callgrind, the steadier
#                       reading on a shared machine
#
# Prints each figure's median over every run of each build, the ratio
# new / old and whether it is within the target of 1.10. Under callgrind
# each figure is the instructions of one timed operation: the inclusive
# count per call of the function the benchmark times (for the exclusion
# test, the benchmark's loop per test built), and for start-up the timed
# part only, on every thread, over a few iterations.
set -euo pipefail

rounds=2
repetitions=5
instructions=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --rounds) rounds=$2; shift 2 ;;
        --repetitions) repetitions=$2; shift 2 ;;
        --instructions) instructions=1; shift ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
if [[ $# -ne 2 ]]; then
    sed -n '2,10p' "$0" >&2
    exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
benches=(bench_model bench_model_startup)
for build in "$old" "$new"; do
    for b in "${benches[@]}"; do
        [[ -x "$build/bench/$b" ]] || { echo "missing $build/bench/$b (build it with the dev preset)" >&2; exit 1; }
    done
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The start-up fixture's stores go to memory, so that a shared disk's
# flushes do not decide the figure (both builds alike).
if [[ -d /dev/shm && -w /dev/shm ]]; then
    export DRAVIK_TEST_TMP
    DRAVIK_TEST_TMP=$(mktemp -d /dev/shm/model-before-after-XXXXXX)
    trap 'rm -rf "$work" "$DRAVIK_TEST_TMP"' EXIT
fi

run() {  # side build round
    local side=$1 build=$2 round=$3 b
    for b in "${benches[@]}"; do
        "$build/bench/$b" --benchmark_repetitions="$repetitions" \
            --benchmark_out="$work/time-$side-$b-$round.json" --benchmark_out_format=json \
            >>"$work/$side.log" 2>&1 || { cat "$work/$side.log" >&2; exit 1; }
    done
}

for ((round = 1; round <= rounds; round++)); do
    echo "round $round of $rounds" >&2
    if ((round % 2)); then run old "$old" "$round"; run new "$new" "$round"
    else run new "$new" "$round"; run old "$old" "$round"; fi
done

if ((instructions)); then
    iterations=3
    for side in old new; do
        build=$old; [[ $side == new ]] && build=$new
        echo "callgrind: $side" >&2
        valgrind --tool=callgrind --compress-strings=no --compress-pos=no \
            --callgrind-out-file="$work/cg-$side-model.out" "$build/bench/bench_model" \
            --benchmark_filter='^BM_(Resolve|ExcludedSinceScanTest|RemainingAfterReceipt|RetiringItemsMovedAgain)/' \
            >/dev/null 2>"$work/cg-$side-model.log"
        for f in BM_StartupFirstPublishedState BM_StartupStoredStateLoaded; do
            DRAVIK_BENCH_ITERATIONS=$iterations valgrind --tool=callgrind --instr-atstart=no \
                --callgrind-out-file="$work/cg-$side-$f.out" "$build/bench/bench_model_startup" \
                --benchmark_filter="^$f/" >/dev/null 2>"$work/cg-$side-$f.log"
            grep -E '^totals:' "$work/cg-$side-$f.out" | awk -v f="$f" -v n="$iterations" '{print f, $2 / n}' \
                >>"$work/cg-$side-startup.txt"
        done
    done
fi

python3 - "$work" "$instructions" <<'EOF'
import glob, json, os, re, statistics, sys

work, instructions = sys.argv[1], sys.argv[2] == "1"
TARGET = 1.10
UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

def medians(side):
    """Each benchmark's median per run, in ms."""
    out = {}
    for path in sorted(glob.glob(os.path.join(work, f"time-{side}-*.json"))):
        for b in json.load(open(path))["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
                name = re.sub(r"/(iterations|min_time):[\d.]+", "", b["run_name"])
                out.setdefault(name, []).append(b["real_time"] * UNIT[b["time_unit"]])
    return out

def table(title, unit, old, new):
    print(title)
    print(f"{'figure':<36} {'old':>14} {'new':>14} {'new/old':>8} {'target':>7}  met")
    for name in old:
        if name not in new:
            continue
        o, n = old[name], new[name]
        r = n / o if o else float("inf")
        print(f"{name:<36} {o:>14.{unit}f} {new[name]:>14.{unit}f} {r:>8.3f} {'<= 1.10':>7}  "
              f"{'yes' if r <= TARGET else 'NO'}")
    print()

old, new = medians("old"), medians("new")
runs = len(next(iter(old.values()), []))
table(f"Time, ms: median of {runs} runs' medians", 4,
      {k: statistics.median(v) for k, v in old.items()}, {k: statistics.median(v) for k, v in new.items()})

if instructions:
    # What each benchmark times: (figure, the functions whose inclusive
    # counts are summed, the function it calls once per iteration when that
    # is not the first of them). The exclusion test is built once per
    # iteration and called for each of its candidates.
    MEASURED = [
        ("BM_Resolve", r"^dravik::ScanSelectionPolicy::resolve\(", None),
        ("BM_ExcludedSinceScanTest",
         r"^dravik::ScanExclusions::sinceScanTest\(|^std::_Function_handler<bool \(dravik::ScanCandidate const&\), "
         r"dravik::ScanExclusions::sinceScanTest\(.*_M_invoke\(",
         r"^dravik::ScanExclusions::sinceScanTest\("),
        ("BM_RemainingAfterReceipt", r"^dravik::(Receipts|TessikModel)::candidates\(", None),
        ("BM_RetiringItemsMovedAgain", r"^dravik::(Receipts|TessikModel)::retiringItemsMovedAgain\(", None),
    ]

    def calls(path):
        """Per callee: (calls, inclusive instructions), summed over every caller."""
        out, callee, pending = {}, None, None
        for line in open(path, errors="replace"):
            if line.startswith("cfn="):
                callee = line[4:].strip()
            elif line.startswith("calls="):
                pending = int(line[6:].split()[0])
            elif pending is not None and line[:1].isdigit():
                c, i = out.get(callee, (0, 0))
                out[callee] = (c + pending, i + int(line.split()[1]))
                pending = None
        return out

    def counts(side):
        found = calls(os.path.join(work, f"cg-{side}-model.out"))
        def total(pattern):
            hits = [v for k, v in found.items() if re.search(pattern, k)]
            return sum(v[0] for v in hits), sum(v[1] for v in hits)
        out = {}
        for name, summed, per in MEASURED:
            n, ir = total(summed)
            if per:
                n = total(per)[0]
            if n:
                out[name] = ir / n
        for line in open(os.path.join(work, f"cg-{side}-startup.txt")):
            name, value = line.split()
            out[name] = float(value)
        return out

    table("Instructions per timed operation (callgrind)", 0, counts("old"), counts("new"))
EOF
