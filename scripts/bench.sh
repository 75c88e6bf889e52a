#!/usr/bin/env bash
# Builds the programs and benchmarks, runs every benchmark inside a private
# display session (tests/session/run-in-session.sh) and writes the figures as
# markdown tables to bench/results.md (PANDREL_BENCH_OUT moves it; "-" prints).
#
# The whole-form fill runs in both recognition modes: classic (the name and
# caption rules) and enhanced (those, then the page script's recognizer).
#
# Usage: scripts/bench.sh
# Environment:
#   PANDREL_BENCH_BUILD    build folder (default build-benchrun/, Release, no tests);
#                          another build folder works too, e.g. the tests' build/
#   PANDREL_BUILD_LOCK     a lock file the build step holds (flock), for a build
#                          folder others build in as well
#   BENCH_SIZES            page sizes of the fill floor (default "100 1000 10000 100000")
#   BENCH_ELEMENT_SIZES    page sizes of the element walk (default "100 1000")
#   BENCH_FILLS            fills for the memory figure (default 1000)
#   BENCH_REPEAT           repeats of each trigger measurement (default 5)
#   BENCH_BRIDGE_SIZES     page sizes of the fill through Chromium and Firefox
#                          (default "1000 10000 100000")
#   PANDREL_BENCH_NO_BUILD set: run what is built, build nothing
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build="${PANDREL_BENCH_BUILD:-$root/build-benchrun}"
out="${PANDREL_BENCH_OUT:-$root/bench/results.md}"

if [ "${1:-}" != "--inner" ]; then
  [ -f "$build/build.ninja" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DPANDREL_BUILD_TESTS=OFF -DPANDREL_BUILD_BENCH=ON >/dev/null || exit 1
  if [ -z "${PANDREL_BENCH_NO_BUILD:-}" ]; then
    lock=()
    [ -n "${PANDREL_BUILD_LOCK:-}" ] && lock=(flock "$PANDREL_BUILD_LOCK")
    "${lock[@]}" cmake --build "$build" -j "${PANDREL_BENCH_JOBS:-2}" >/dev/null || exit 1
  fi
  export PANDREL_APPDIR="$build/pandrel"
  if [ "$out" = "-" ]; then
    exec "$root/tests/session/run-in-session.sh" "$0" --inner "$build"
  fi
  tmp=$(mktemp)
  "$root/tests/session/run-in-session.sh" "$0" --inner "$build" >"$tmp"
  status=$?
  mv "$tmp" "$out"
  echo "bench: results in $out" >&2
  exit $status
fi

# ---- inside the session ----
build="$2"
app="$build/pandrel"
bench="$build/bench"
status=0
work_err=$(mktemp)
say() { printf '%s\n' "$*"; }
wait_for() { # SECONDS COMMAND...: polls COMMAND until it succeeds
  local limit=$(( $1 * 20 )); shift
  for _ in $(seq 1 "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}
median() { sort -n | awk '{v[NR]=$1} END {if (NR) print v[int((NR+1)/2)]; else print "-"}'; }
# shellcheck source=../tests/session/search-windows.sh
. "$root/tests/session/search-windows.sh"
kestrup_visible() { search_windows --onlyvisible --class Kestrup | wc -l; }
resident_window() { search_windows --name '^         10$' | head -n1; }
resident_gone() { [ -z "$(resident_window)" ]; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
menu_closed() { [ "$(kestrup_visible)" -le "$base_visible" ]; }
# A menu takes the keyboard a moment after it is mapped, and an Escape sent
# before is lost: the menu would stay open and the next trigger find no new one.
close_menu() {
  local _
  for _ in 1 2 3 4 5; do
    wait_for 2 "$app/pandrel-demo" keyboard-held
    xdotool key Escape
    wait_for 2 menu_closed && return 0
  done
  return 1
}

say "# Pandrel benchmarks"
say ""
say "Run on $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null)
say "Build: $build (${build_type:-default}). Every figure comes from this one run; ratios are within the run."
say ""

say "## Whole-form fill, classic recognition: batch path against the page's own script (floor)"
say ""
say "The floor runs the same recognition inside the page, with no process crossing; the store's recognition is classic."
say "Medians of 3 runs, after one warm-up of each; each run of either starts from a form with empty boxes. The last column counts the boxes the floor wrote and those the fill before it left filled."
say ""
"$bench/floor_bench" --mode classic ${BENCH_SIZES:-100 1000 10000 100000} 2>&2 || status=1
say ""

say "## Whole-form fill, enhanced recognition: batch path against the page's own script (floor)"
say ""
say "Each row of the page also ends in a box with no name, known by its placeholder or its label, which only the enhanced recognizer fills. The floor runs in the page: ClearFilled, the classic rules, then the page script's Recognize and SetBoxValues (the script the browsers run, included in the page); the fill runs with the store's recognition enhanced."
say ""
"$bench/floor_bench" --mode enhanced ${BENCH_SIZES:-100 1000 10000 100000} 2>&2 || status=1
say ""

for mode in classic enhanced; do
  say "## Where a batch fill's time goes ($mode page)"
  say ""
  say "Each batch call alone on the same page, with the values a fill writes; best of three (the first allInfo also shown: it pays for the page's first reads)."
  [ $mode = enhanced ] && say "Then the enhanced mode's calls: Recognize, SetBoxValues, and ClearFilled emptying all that was written."
  say ""
  "$bench/fill_phases" --mode $mode ${BENCH_SIZES:-100 1000 10000 100000} 2>/dev/null || status=1
  say ""
done

say "## Whole-form fill: batch path against the element-by-element path"
say ""
say "Classic recognition."
say ""
say "| elements | batch ms | element walk ms | element / batch |"
say "|---:|---:|---:|---:|"
sizes=${BENCH_ELEMENT_SIZES:-100 1000}
max=0; for s in $sizes; do [ "$s" -gt "$max" ] && max=$s; done
"$bench/fill_bench" --mode classic --element-max "$max" $sizes |
  awk '/ratio/ {t=1; next} t && NF==4 {printf "| %s | %s | %s | %s |\n", $1, $2, $3, $4}' || status=1
say ""

say "## Store: LearnTag and an editor save"
say ""
say "| operation | time per operation µs | iterations |"
say "|---|---:|---:|"
"$bench/store_bench" --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"BM_/ {gsub(/"/, "", $1); printf "| %s | %.1f | %s |\n", $1, $3, $2}' || status=1
say ""

# The page benchmarks leave their windows open (large pages share one page
# process); the resident part starts from a browser holding only the sample
# page, as a user has it, so its fills go to that page.
browser_pid() { # the browser answering on this session's bus
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.pandrel.Browser 2>/dev/null |
    awk '/uint32/ {print $2}'
}
pid=$(browser_pid)
if [ -n "$pid" ]; then
  kill "$pid"
  # A browser holding pages of 100,000 elements takes a while to end; one
  # started before it has gone hands its page to it and ends.
  wait_for 60 sh -c "! kill -0 $pid"
fi

# The resident program, the browser on the sample page, as a user has them.
"$app/Kestrup" >/dev/null 2>&1 &
kestrup=$!
if wait_for 30 search_windows --name '^\[Pandrel\]提示$'; then
  hint=$(search_windows --name '^\[Pandrel\]提示$' | head -n1)
  xdotool windowactivate --sync "$hint" key Return 2>/dev/null || xdotool key Return
fi
if ! wait_for 30 resident_window; then
  say "The resident program did not start; no trigger or memory figures."
  exit 1
fi
sleep 1 # let start-up settle before the first memory reading
rss_start=$(rss_kb "$kestrup")
# The window shows "about:blank" until the sample page has loaded; a browser
# that ended at its start (a loaded machine) is started once more.
sample_shown() { "$app/pandrel-demo" wait-window "填表样板 - Microsoft Internet Explorer" 60 >/dev/null 2>&1; }
"$app/pandrel-browser" "$app/online.htt" >/dev/null 2>&1 &
if ! sample_shown; then
  "$app/pandrel-browser" "$app/online.htt" >/dev/null 2>&1 &
  sample_shown || status=1
fi
wait_for 30 "$app/pandrel-demo" toolbar-button "填表" || status=1
read -r bx by < <("$app/pandrel-demo" toolbar-button "填表")
base_visible=$(kestrup_visible)
win=$(resident_window)
repeat=${BENCH_REPEAT:-5}

typed=(); warm=(); cold=()
for _ in $(seq 1 "$repeat"); do
  t=$("$bench/popup_latency" type "$win" '|[]|') && typed+=("$t")
  close_menu
  t=$("$bench/popup_latency" click "$bx" "$by") && warm+=("$t")
  close_menu
done

# Cold: the toolbar button with the resident program ended, start-up included.
for _ in $(seq 1 "$repeat"); do
  kill "$kestrup" 2>/dev/null
  wait "$kestrup" 2>/dev/null
  wait_for 10 resident_gone
  t=$("$bench/popup_latency" click "$bx" "$by") && cold+=("$t")
  close_menu
  wait_for 10 resident_window
  kestrup=$(xdotool getwindowpid "$(resident_window)" 2>/dev/null)
  [ -n "$kestrup" ] || { say "The toolbar button did not start the resident program."; break; }
done

if [ -n "$kestrup" ]; then
  say "## Resident memory of Kestrup"
say ""
fills=${BENCH_FILLS:-1000}
say "Fills through the profile menu (token \"|[]|\" typed into the resident window, first profile chosen) on the sample page, by the instance the last toolbar click started; row 0 is that instance after its first menu."
say ""
say "| fills | VmRSS kB |"
say "|---:|---:|"
say "| after start (first start) | $rss_start |"
win=$(resident_window)
browser_win=$(search_windows --name 'Microsoft Internet Explorer$' | head -n1)
"$bench/popup_latency" fills "$win" "$kestrup" "$fills" "$browser_win" 2>"$work_err" |
  awk '{printf "| %s | %s |\n", $1, $2}' || status=1
close_menu
say ""
say "$(cat "$work_err"); boxes of the page filled afterwards: $("$app/pandrel-demo" dump 2>/dev/null | grep -c ' = ')."
say ""

fi

say "## Trigger latency to the popup menu"
say ""
say "Time from the last key or the click (sent with XTest) to the mapping of the menu window; median of the runs."
say ""
say "| trigger | runs | median ms | all runs ms |"
say "|---|---:|---:|---|"
say '| token `\|[]\|` typed, Kestrup running | '"${#typed[@]} | $(printf '%s\n' "${typed[@]}" | median) | ${typed[*]} |"
say "| toolbar button, Kestrup running | ${#warm[@]} | $(printf '%s\n' "${warm[@]}" | median) | ${warm[*]} |"
say "| toolbar button, Kestrup not running | ${#cold[@]} | $(printf '%s\n' "${cold[@]}" | median) | ${cold[*]} |"
say ""

# Chromium and Firefox, through the extension and pandrel-bridge; the resident
# program runs, so each run ends with the shortcut-to-menu times.
if [ -n "${kestrup:-}" ] && [ -x "$bench/bridge_bench" ]; then
  for b in chromium firefox; do
    command -v "$([ $b = firefox ] && echo firefox-esr || echo chromium)" >/dev/null || continue
    for mode in classic enhanced; do
      say "## Whole-form fill through the bridge in $b, $mode recognition, against the page's own script in $b"
      say ""
      say "The floor runs the same recognition inside the page in that browser (enhanced: with the page script, as on the bundled browser's enhanced page). Medians of 3 runs, after one warm-up of each."
      say ""
      popups=()
      [ $mode = enhanced ] && popups=(--popups "${BENCH_REPEAT:-5}")
      "$bench/bridge_bench" "$b" --mode $mode "${popups[@]}" ${BENCH_BRIDGE_SIZES:-1000 10000 100000} || status=1
      say ""
    done
  done
fi

say "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."

[ -n "${kestrup:-}" ] && kill "$kestrup" 2>/dev/null
exit $status
