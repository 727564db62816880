#!/usr/bin/env bash
# Times 10,000 "ping" lines through `dravik mcp` against a python3 loop that
# parses each line and writes it back as JSON, one hyperfine run each, and
# prints the ratio (target: at most 3). Builds the dev preset's dravik first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build build/dev --target dravik -j3 >/dev/null
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/dravik-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
for i in $(seq 1 10000); do printf '{"jsonrpc":"2.0","id":%d,"method":"ping"}\n' "$i"; done > "$work/pings"
cat > "$work/loop.py" <<'PY'
import json, sys
for line in sys.stdin:
    if line.strip():
        message = json.loads(line)
        sys.stdout.write(json.dumps({"jsonrpc": "2.0", "id": message.get("id"), "result": {}},
                                    sort_keys=True, separators=(",", ":")) + "\n")
PY

HOME="$work/home" XDG_DATA_HOME="$work/home/data" hyperfine --runs 1 --style basic --export-json "$work/times.json" \
  "build/dev/src/app/dravik mcp < '$work/pings' > /dev/null" \
  "python3 '$work/loop.py' < '$work/pings' > /dev/null"

python3 - "$work/times.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
dravik, python = runs[0]["mean"], runs[1]["mean"]
print(f"dravik mcp {dravik*1e3:.1f} ms · python3 loop {python*1e3:.1f} ms · ratio {dravik/python:.2f} (target ≤ 3)")
sys.exit(0 if dravik <= 3 * python else 1)
PY
