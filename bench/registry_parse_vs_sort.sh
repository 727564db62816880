#!/usr/bin/env bash
# Times the registry inventory parser on a 100,000-line storage listing
# against `sort | sha256sum` of the same listing (the fingerprint alone:
# sorting the lines by byte and hashing them). The parser also checks every
# line and builds the repositories. Target: at most 2x.
#
#   bench/registry_parse_vs_sort.sh [LINES]
# Builds the dev preset when the driver is missing. Needs hyperfine.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
lines="${1:-100000}"
driver="$repo/build/dev/bench/registry_parse_driver"

if [ ! -x "$driver" ]; then
  (cd "$repo" && cmake --preset dev >/dev/null && cmake --build --preset dev --target registry_parse_driver >/dev/null)
fi

listing="$(mktemp)"
json="$(mktemp)"
trap 'rm -f "$listing" "$json"' EXIT
"$driver" generate "$listing" "$lines"

hyperfine --warmup 2 --runs 10 --style none --export-json "$json" \
  -n parse "'$driver' parse '$listing'" \
  -n "sort | sha256sum" "LC_ALL=C sort '$listing' | sha256sum" >/dev/null

python3 - "$json" "$lines" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
p, s = results["parse"], results["sort | sha256sum"]
print(f"a listing of {int(sys.argv[2])} lines")
print(f"RegistryInventoryParser::parse {p['mean']*1000:9.1f} ms +- {p['stddev']*1000:.1f}")
print(f"sort | sha256sum               {s['mean']*1000:9.1f} ms +- {s['stddev']*1000:.1f}")
ratio = p["mean"] / s["mean"]
print(f"parse / sort | sha256sum       {ratio:9.2f}x   (target <= 2x: {'met' if ratio <= 2 else 'MISSED'})")
PY
