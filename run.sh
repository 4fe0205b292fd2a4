#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts orv.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
BUILD=${ORV_RUN_BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${ORV_JOBS:-$(nproc)}" --target orv
exec "$BUILD/app/orv" "$@"
