#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
# Nothing includes a header of a layer above its own (the table is in the script).
python3 scripts/check_layers.py
BUILD=${ORV_TEST_BUILD:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "${ORV_JOBS:-$(nproc)}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ORV_DISPLAY=headless
# Every test makes a directory of its own under TMPDIR and removes it: in a fresh TMPDIR for
# the run, whatever is left afterwards is a test's fault.
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/orv-tests-XXXXXX")
# Tests that drop to an ordinary user must still reach their own directories below it.
chmod 755 "$TMPDIR"
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
ctest --test-dir "$BUILD" --output-on-failure -j "${ORV_JOBS:-$(nproc)}" "$@"
left=$(ls -A "$TMPDIR")
if [ -n "$left" ]; then
    echo "Tests left these in the temporary directory: $left" >&2
    exit 1
fi
