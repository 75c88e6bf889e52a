#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into their own folder and runs them; a fault either finds fails the test
# that met it. The integration tests stay with the ordinary build: under the
# sanitizers the real browsers and programs they drive take too long for
# their timed waits, and for CI.
# PANDREL_SANITIZER_BUILD_DIR moves the build folder (build-sanitizers).
# Usage: sanitizer-test.sh [CTEST_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${PANDREL_SANITIZER_BUILD_DIR:-build-sanitizers}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPANDREL_ASAN=ON -DPANDREL_UBSAN=ON \
  -DPANDREL_WERROR=ON -DPANDREL_BUILD_BENCH=OFF ${PANDREL_CMAKE_ARGS:-} >/dev/null

# The unit tests that are programs of the build, and the targets that make them.
mapfile -t units < <(ctest --test-dir "$build" --show-only=json-v1 -L unit |
  python3 -c '
import json, os, sys
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    if command and command[0].startswith(sys.argv[1]):
        print(test["name"], os.path.basename(command[0]))
' "$(cd "$build" && pwd)/tests/")
[ ${#units[@]} -gt 0 ] || { echo "no unit tests found in $build"; exit 1; }
names=() targets=()
for unit in "${units[@]}"; do
  names+=("${unit% *}")
  targets+=("${unit#* }")
done

build_cmd=(cmake --build "$build" -j "$(nproc)" --target "${targets[@]}")
if [ -n "${PANDREL_BUILD_LOCK:-}" ]; then build_cmd=(flock "$PANDREL_BUILD_LOCK" "${build_cmd[@]}"); fi
"${build_cmd[@]}"

regex="^($(IFS='|'; echo "${names[*]}"))\$"
cd "$build"
ctest --output-on-failure -j 2 -R "$regex" "$@"
