#!/usr/bin/env bash
# Installs what is missing, builds Dravik and starts it with the given arguments
# (no argument: the application; "mcp": the MCP server).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
exec build/dev/src/app/dravik "$@"
