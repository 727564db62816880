#!/usr/bin/env bash
# Runs the ci preset's tests while the machine is loaded, to find the tests
# that wait for something they do not name: ctest at twice the core count
# while stress-ng keeps every core busy, three times in a row. Prints every
# test that failed at least once. For developers; not part of CI.
#
#   scripts/stress-tests.sh [RUNS] [CTEST ARGS…]
#
# Build the ci preset's test targets first (cmake --build --preset ci).
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shift || true
cores=$(nproc 2>/dev/null || echo 2)
if ! command -v stress-ng >/dev/null 2>&1; then
  echo "stress-tests: stress-ng is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
log_dir=build/ci/stress
mkdir -p "$log_dir"

stress-ng --cpu "$cores" --timeout 0 >/dev/null 2>&1 &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null' EXIT

declare -A failures=()
clean=0
for run in $(seq 1 "$runs"); do
  log="$log_dir/run-$run.log"
  start=$(date +%s)
  ctest --preset ci -j "$((cores * 2))" --output-on-failure "$@" >"$log" 2>&1
  status=$?
  failed=$(sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]\+ - \(.*\) (.*$/\1/p')
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary (ctest ended with $status)")
  echo "run $run: $summary, $(( $(date +%s) - start )) s"
  if [ -z "$failed" ] && [ "$status" -eq 0 ]; then
    clean=$((clean + 1))
  fi
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    failures["$name"]=$(( ${failures["$name"]:-0} + 1 ))
  done <<<"$failed"
done

if [ "${#failures[@]}" -eq 0 ]; then
  echo "$clean of $runs runs clean: no test failed under load"
  [ "$clean" -eq "$runs" ]
  exit
fi
echo "tests that failed at least once (failures of $runs runs; logs in $log_dir):"
for name in "${!failures[@]}"; do echo "  ${failures[$name]}  $name"; done | sort -k2
exit 1
