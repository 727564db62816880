#!/bin/sh
# Runs the MCP client tests with node. Without node they skip visibly (the
# CTest entry reads "# skipped" as a skip, as in node's own summary),
# unless DRAVIK_REQUIRE_TOOLS=1 says the tools must be there.
cd "$(dirname "$0")" || exit 1
if command -v node >/dev/null 2>&1; then exec node --test mcp.test.mjs; fi
if [ "${DRAVIK_REQUIRE_TOOLS:-}" = 1 ]; then
  echo "node is not installed, and DRAVIK_REQUIRE_TOOLS=1 requires it" >&2
  exit 1
fi
echo "node is not installed (scripts/setup.sh installs it)"
echo "# skipped 1"
