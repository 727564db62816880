#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers and runs every test.
#
#   ./test.sh [CTEST ARGS…]          AddressSanitizer + UBSan build (build/ci), every test
#   ./test.sh --tsan [CTEST ARGS…]   ThreadSanitizer build (build/tsan), the tests of
#                                    every area with threads (DRAVIK_THREADED_AREAS
#                                    in tests/CMakeLists.txt)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ "${1:-}" = "--tsan" ]; then
  shift
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan
  ctest --preset tsan -j "$jobs" "$@"
  exit
fi
cmake --preset ci >/dev/null
cmake --build --preset ci
# Every test runs once: one that passes only on a second try waits for
# something it does not name (scripts/stress-tests.sh finds those).
ctest --preset ci -j "$jobs" "$@"
