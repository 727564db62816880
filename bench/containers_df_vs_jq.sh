#!/usr/bin/env bash
# Times decoding an engine's /system/df answer of 20,000 images and 20,000
# volumes as the container service does, against `jq -c .` on the same
# answer. Target: at most 2x.
#
#   bench/containers_df_vs_jq.sh [IMAGES] [VOLUMES]
# Builds the dev preset when the driver is missing. Needs hyperfine and jq.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
images="${1:-20000}"
volumes="${2:-20000}"
driver="$repo/build/dev/bench/containers_df_driver"

if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build --preset dev -j2 --target containers_df_driver >/dev/null)
fi

answer="$(mktemp)"
json="$(mktemp)"
trap 'rm -f "$answer" "$json"' EXIT
"$driver" generate "$answer" "$images" "$volumes"

hyperfine --warmup 2 --runs 10 --style none --export-json "$json" \
  -n decode "'$driver' decode '$answer'" \
  -n "jq -c ." "jq -c . '$answer' > /dev/null" >/dev/null

python3 - "$json" "$images" "$volumes" "$(stat -c %s "$answer")" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
d, j = results["decode"], results["jq -c ."]
print(f"a /system/df answer of {int(sys.argv[2])} images and {int(sys.argv[3])} volumes ({int(sys.argv[4])} bytes)")
print(f"DiskUsage decode {d['mean']*1000:9.1f} ms +- {d['stddev']*1000:.1f}")
print(f"jq -c .          {j['mean']*1000:9.1f} ms +- {j['stddev']*1000:.1f}")
ratio = d["mean"] / j["mean"]
print(f"decode / jq      {ratio:9.2f}x   (target <= 2x: {'met' if ratio <= 2 else 'MISSED'})")
PY
