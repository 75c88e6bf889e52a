#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh tests
build="${PANDREL_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${PANDREL_CMAKE_ARGS:-}
# PANDREL_BUILD_LOCK names a lock file that the build holds, where several
# builds share the machine's cores.
build_cmd=(cmake --build "$build" -j "$(nproc)")
if [ -n "${PANDREL_BUILD_LOCK:-}" ]; then build_cmd=(flock "$PANDREL_BUILD_LOCK" "${build_cmd[@]}"); fi
"${build_cmd[@]}"
cd "$build"
ctest --output-on-failure -j 2 "$@"
