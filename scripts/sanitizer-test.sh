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

# The unit tests that are programs of the build: those whose program is in
# the build's tests/ folder, or, before it is built, whose name is a target
# (a test of pandrel_test is named after its program).
unit_tests() { # ALLOW_UNBUILT
  ctest --test-dir "$build" --show-only=json-v1 -L unit |
    python3 -c '
import json, sys
tests_dir, allow_unbuilt = sys.argv[1], sys.argv[2] == "1"
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command")
    if (command and command[0].startswith(tests_dir)) or (command is None and allow_unbuilt):
        print(test["name"])
' "$(cd "$build" && pwd)/tests/" "$1"
}
targets=()
for name in $(unit_tests 1); do
  if ninja -C "$build" -t query "$name" >/dev/null 2>&1; then targets+=("$name"); fi
done
[ ${#targets[@]} -gt 0 ] || { echo "no unit tests found in $build"; exit 1; }

build_cmd=(cmake --build "$build" -j "$(nproc)" --target "${targets[@]}")
if [ -n "${PANDREL_BUILD_LOCK:-}" ]; then build_cmd=(flock "$PANDREL_BUILD_LOCK" "${build_cmd[@]}"); fi
"${build_cmd[@]}"

mapfile -t names < <(unit_tests 0)
[ ${#names[@]} -gt 0 ] || { echo "no unit test was built in $build"; exit 1; }
regex="^($(IFS='|'; echo "${names[*]}"))\$"
cd "$build"
ctest --output-on-failure -j 2 -R "$regex" "$@"
