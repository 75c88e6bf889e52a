#!/usr/bin/env bash
# The headless demonstration, run inside tests/session/run-in-session.sh:
# first start of the resident program, the sample page in the browser, a
# whole-form fill through the toolbar button and the profile menu, then every
# filled box of the page and a screenshot.
# Usage: demo.sh APPDIR
set -u
app="${1:?usage: demo.sh APPDIR}"
out="${PANDREL_DEMO_OUT:-/tmp/pandrel-demo}"
mkdir -p "$out"
demo="$app/pandrel-demo"

wait_for() { # SECONDS COMMAND...: polls COMMAND until it succeeds
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq 1 "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
# shellcheck source=../tests/session/search-windows.sh
. "$(dirname "$0")/../tests/session/search-windows.sh"
resident_window() { search_windows --name '^         10$'; }
kestrup_windows() { search_windows --onlyvisible --class Kestrup | wc -l; }
menu_shown() { [ "$(kestrup_windows)" -gt "$before" ]; }
page_filled() { "$demo" dump 2>/dev/null | grep -q ' = '; }

echo "== First start of the resident program (sample profiles, browser buttons)"
"$app/Kestrup" >"$out/kestrup.log" 2>&1 &
# A first start with a browser of version 5 shows a hint about the toolbar buttons.
if wait_for 30 search_windows --name '^\[Pandrel\]提示$'; then
  hint=$(search_windows --name '^\[Pandrel\]提示$' | head -n1)
  echo "   (hint shown: \"$(xdotool getwindowname "$hint")\", closed with OK)"
  xdotool windowactivate --sync "$hint" key Return 2>/dev/null || xdotool key Return
fi
wait_for 30 resident_window || { echo "the resident window did not appear" >&2; exit 1; }

echo "== The sample page in the browser"
"$app/pandrel-browser" "$app/online.htt" >"$out/browser.log" 2>&1 &
# The window shows "about:blank" until the sample page has loaded; a fill
# before then would find no boxes.
wait_for 60 "$demo" wait-window "填表样板 - Microsoft Internet Explorer" 1 ||
  { echo "the browser window did not appear" >&2; exit 1; }
wait_for 30 "$demo" toolbar-button "填表" || { echo "no toolbar button 填表" >&2; exit 1; }
read -r x y < <("$demo" toolbar-button "填表")

echo "== Toolbar button 填表, then the first profile of the menu (网站登录资料示例)"
before=$(kestrup_windows)
xdotool mousemove "$x" "$y" click 1
if ! wait_for 20 menu_shown; then
  echo "the profile menu did not appear" >&2; exit 1
fi
"$demo" screenshot "$out/menu.png"
# The first entry opens the editor and the two sample profiles stand last:
# walking up from the bottom can never reach the editor entry by a missed key.
# The menu takes the keyboard a moment after it shows; keys sent before would
# land in the page.
wait_for 5 "$demo" keyboard-held
xdotool key Up Up Return
wait_for 20 page_filled || { echo "the page was not filled" >&2; exit 1; }

echo "== Filled boxes"
"$demo" dump
"$demo" screenshot "$out/screenshot.png" && echo "Screenshot: $out/screenshot.png"
