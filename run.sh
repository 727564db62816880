#!/usr/bin/env bash
# Installs what is missing, builds Dravik and starts it with the given arguments
# (no argument: the application; "mcp": the MCP server). Set-up and build
# output go to standard error: in the "mcp" mode standard output is the
# protocol's alone.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh >&2
cmake --preset dev >&2
cmake --build --preset dev >&2
exec build/dev/src/app/dravik "$@"
