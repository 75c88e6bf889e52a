#!/usr/bin/env bash
# Kestrup as the autostart entry starts it at login, on a desktop whose tray
# comes after the programs it starts (xfwm4 alone, then xfce4-panel's tray):
# the entry and the user start it at the same moment and the first-run hint
# shows once; no box about the missing tray stands in the login's way; the
# icon comes when the tray does. The next login shows no hint.
# Runs inside tests/session/run-in-session.sh with PANDREL_SESSION_WM=xfwm4;
# PANDREL_APPDIR is the app folder.
# Usage: login-start-test.sh
set -u
app="${PANDREL_APPDIR:?PANDREL_APPDIR names the app folder}"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../session/search-windows.sh
. "$here/../session/search-windows.sh"

fail() {
  echo "FAIL: $*" >&2
  for f in "$HOME"/kestrup-*.log; do
    [ -s "$f" ] && { echo "   -- $(basename "$f"):"; tail -n 15 "$f"; } >&2
  done
  exit 1
}
wait_for() { # SECONDS COMMAND...: polls COMMAND until it succeeds
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
hint_windows() { search_windows --onlyvisible --name '^\[Pandrel\]提示$'; }
tray_box() { search_windows --onlyvisible --name '^Tolvane$'; }
resident_window() { search_windows --name '^         10$'; }
running() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }
# The icon: a small window of the process, docked in the tray.
tray_icon() {
  local w width height
  for w in $(search_windows --onlyvisible --pid "$1"); do
    read -r width height < <(xdotool getwindowgeometry "$w" 2>/dev/null |
      sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    [ -n "$width" ] && [ "$width" -gt 4 ] && [ "$width" -le 64 ] &&
      [ "$height" -gt 4 ] && [ "$height" -le 64 ] && return 0
  done
  return 1
}
# Watches for the tray box while the login goes on.
watch_box() {
  while :; do
    [ -n "$(tray_box)" ] && { echo box >"$HOME/box-seen"; return; }
    sleep 0.1
  done
}

if [ "${1:-}" = tray-phase ]; then
  # With the panel's tray up: the waiting program's icon arrives.
  pid=$2
  wait_for 20 tray_icon "$pid" || fail "no tray icon of Kestrup after the tray came"
  echo "== the icon came with the tray"
  exit 0
fi

echo "== login without a tray: the autostart entry and the user start Kestrup at once"
watch_box &
watcher=$!
"$app/Kestrup" --autostart >"$HOME/kestrup-1.log" 2>&1 &
first=$!
"$app/Kestrup" --autostart >"$HOME/kestrup-2.log" 2>&1 &
second=$!
# One of them holds the instance lock; the other ends at once.
wait_for 30 eval 'gone $first || gone $second' || fail "both Kestrup processes still run"
if gone "$first"; then resident=$second; else resident=$first; fi
wait_for 60 hint_windows || fail "the first-run hint did not show"
[ "$(hint_windows | wc -l)" -eq 1 ] || fail "$(hint_windows | wc -l) first-run hints show"
xdotool windowactivate --sync "$(hint_windows | head -n1)" key Return 2>/dev/null || xdotool key Return
wait_for 30 resident_window || fail "the resident window did not appear"
running "$resident" || fail "Kestrup ended"
# Set-up is over and the program runs on; no second hint came meanwhile.
[ -z "$(hint_windows)" ] || fail "a second first-run hint shows"
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
[ ! -e "$HOME/box-seen" ] || fail "a box about the missing tray showed at login"
tray_icon "$resident" && fail "a tray icon without a tray"
echo "== one hint, no box, Kestrup runs without an icon"

echo "== the panel's tray comes"
"$here/../session/with-xfce4-panel.sh" "$0" tray-phase "$resident" || exit 1

echo "== the next login: no hint"
kill "$resident"
wait_for 30 gone "$resident" || fail "Kestrup did not end"
"$app/Kestrup" --autostart >"$HOME/kestrup-3.log" 2>&1 &
again=$!
wait_for 30 resident_window || fail "the resident window did not appear at the next login"
[ -z "$(hint_windows)" ] || fail "the first-run hint showed again at the next login"
kill "$again"
wait "$again" 2>/dev/null
echo "== started at login twice: one hint in all"
