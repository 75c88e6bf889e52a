#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer) and runs
# each for a bounded time from the seeds in corpus/<target>/.
#   run-fuzzers.sh BUILD_DIR [SECONDS_PER_TARGET]
# Exit 77 when clang is not there (the test is then skipped); a crash input
# is kept in BUILD_DIR/artifacts/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$1
seconds=${2:-${PANDREL_FUZZ_SECONDS:-15}}

clang=$(command -v clang++ || true)
if [ -z "$clang" ]; then
    echo "clang++ not found; fuzz targets not built" >&2
    exit 77
fi

cmake -S "$here/project" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$clang" -DPANDREL_SOURCE_DIR="$source_dir" >/dev/null
cmake --build "$build" -j2

mkdir -p "$build/artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LSAN_OPTIONS="suppressions=$source_dir/tests/lsan.supp"
status=0
for target in fuzz_site_list fuzz_strip_word fuzz_tag_lists fuzz_recognition; do
    mkdir -p "$work/$target"
    echo "== $target for ${seconds}s"
    # New inputs go to the scratch folder; the seeds in the tree stay as they are.
    if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$work/$target" "$here/corpus/$target" 2>"$work/$target.log"; then
        status=1
        tail -n 60 "$work/$target.log"
    else
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log" || true
    fi
done
exit $status
