#!/usr/bin/env bash
# Runs the corpus benchmark inside a private display session: both
# recognition modes on every page of bench/corpus/pages, scored against
# labels.json, in the bundled browser or, with --browser, in Chromium and
# Firefox ESR through the extension and pandrel-bridge ("all": the three, and
# the boxes they fill differently). Builds nothing: build corpus_bench first
# (into build/, or the folder PANDREL_BENCH_BUILD names); it depends on
# Plenvo, pandrel-browser, pandrel-bridge and the extension.
# Usage: bench/corpus/run.sh [--browser bundled|chromium|firefox|all]... [PAGE...]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${PANDREL_BENCH_BUILD:-$root/build}"
program="$build/bench/corpus_bench"
if [ ! -x "$program" ]; then
  echo "run.sh: $program is not built" >&2
  exit 1
fi
export PANDREL_APPDIR="$build/pandrel"
exec "$root/tests/session/run-in-session.sh" "$program" "$@"
