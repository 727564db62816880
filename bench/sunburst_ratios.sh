#!/usr/bin/env bash
# Runs the ring chart's benchmarks on the seeded million-node map and prints
# the three ratios they are held to (hover and sweep frames against one ring
# render, a ring render against painting only the kept sectors, a hit test
# against a ring render). Exits 1 when one misses its target.
#
#   bench/sunburst_ratios.sh [extra benchmark flags]
# Builds the dev preset's bench_sunburst when it is missing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
bench="$repo/build/dev/bench/bench_sunburst"

if [ ! -x "$bench" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build --preset dev -j2 --target bench_sunburst >/dev/null)
fi

QT_QPA_PLATFORM=offscreen "$bench" --benchmark_min_time=0.5 "$@"
