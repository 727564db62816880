#!/usr/bin/env bash
# Times copying a tree of FILES files of FILE_BYTES (200,000 of 10 KiB by
# default) over a simulated disk in rounds (a target room of a tenth of
# the tree, so about ten rounds: copy, flush, check, record, delete) against
# one pass of the same tree into a large target; prints the ratio. Exits 1
# above 3.
#
#   bench/conversion_rounds.sh [FILES] [FILE_BYTES] [WORK_FOLDER]
# Builds the dev preset's driver when it is missing.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build/dev}"
driver="$build/bench/conversion_rounds_driver"
if [ ! -x "$driver" ]; then
  (cd "$here" && cmake --preset dev >/dev/null && cmake --build build/dev -j2 --target conversion_rounds_driver >/dev/null)
fi

work="${3:-$(mktemp -d /var/tmp/dravik-conversion-rounds.XXXXXX)}"
trap 'rm -rf "$work"' EXIT
"$driver" "$work" "${1:-200000}" "${2:-10240}" >"$work/driver.txt"
python3 - "$work/driver.txt" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
values = dict(line.split() for line in lines[1:])
once, rounds = float(values["once_ms"]), float(values["rounds_ms"])
ratio = rounds / max(once, 1.0)
print(lines[0])
print(f"rounds {rounds:.0f} ms   one pass {once:.0f} ms   ratio {ratio:.2f} (target 3.00)")
sys.exit(0 if ratio <= 3.0 else 1)
PY
