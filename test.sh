#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers and runs every test.
#
#   ./test.sh [CTEST ARGS…]          AddressSanitizer + UBSan build (build/ci), every test
#   ./test.sh --tsan [CTEST ARGS…]   ThreadSanitizer build (build/tsan), the threaded
#                                    areas: diskmap, cleanup and platform
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ "${1:-}" = "--tsan" ]; then
  shift
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan --target dravik_platform_tests dravik_cleanup_tests dravik_diskmap_tests
  ctest --preset tsan -j "$jobs" -L '^(platform|cleanup|diskmap)$' "$@"
  exit
fi
cmake --preset ci >/dev/null
cmake --build --preset ci
# A test that fails is run once more before the run counts as failed: a few
# fault-injection tests count file calls and can miscount when the machine is
# loaded. A test that fails twice fails the run.
ctest --preset ci -j "$jobs" --repeat until-pass:2 "$@"
