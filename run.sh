#!/usr/bin/env bash
# Installs what is missing, builds Dravik and starts it with the given arguments
# (no argument: the application; "mcp": the MCP server).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
if [ ! -x build/dev/src/app/dravik ]; then
  echo "Dravik has no entry point yet: the libraries built, but there is nothing to run." >&2
  exit 0
fi
exec build/dev/src/app/dravik "$@"
