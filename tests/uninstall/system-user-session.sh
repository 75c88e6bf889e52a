#!/usr/bin/env bash
# The user's half of system-user-test.sh, run as an ordinary user inside
# tests/session/run-in-session.sh with the data folders at their defaults:
# the first start of the installed resident program, the sample page in the
# installed browser, a whole-form fill from the toolbar button "填表" with the
# filled boxes read back from the page, an edit of the user's own site list
# through "编辑_添加" and the saved site opened from the menu, then Rombect.
# Usage: system-user-session.sh PREFIX DEMO_DRIVER
set -u
prefix="${1:?usage: system-user-session.sh PREFIX DEMO_DRIVER}"
demo="${2:?usage: system-user-session.sh PREFIX DEMO_DRIVER}"
app="$prefix/lib/pandrel"
data="$HOME/.local/share/pandrel"
# The driver is the build's; it runs on the installed libraries.
export LD_LIBRARY_PATH="$app"

# A failure shows what was on the screen: the windows, the programs' last
# words, and a screenshot the caller keeps.
fail() {
  echo "FAIL: $*" >&2
  {
    for w in $(xdotool search --onlyvisible --class 'Kestrup|pandrel-browser|Rombect' 2>/dev/null); do
      echo "   window $w: $(xdotool getwindowname "$w" 2>/dev/null)"
    done
    for f in "$HOME"/*.log; do
      [ -s "$f" ] && { echo "   -- $(basename "$f"):"; tail -n 15 "$f"; }
    done
  } >&2
  "$demo" screenshot "$HOME/failure.png" 2>/dev/null
  exit 1
}
wait_for() { # SECONDS COMMAND...: polls COMMAND until it succeeds, however long one try takes
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
reg() { "$app/pandrel-reg" "$@"; }
mode() { stat -c %a "$1"; }
# shellcheck source=../session/search-windows.sh
. "$(dirname "$0")/search-windows.sh"
resident_window() { search_windows --name '^         10$'; }
hint_window() { search_windows --name '^\[Pandrel\]提示$'; }
kestrup_windows() { search_windows --onlyvisible --class Kestrup | wc -l; }
menu_shown() { [ "$(kestrup_windows)" -gt "$before" ]; }
menu_closed() { [ "$(kestrup_windows)" -le "$before" ]; }
# A menu takes the keyboard a moment after it shows; keys sent before would
# land in the window below.
menu_keys() {
  wait_for 5 "$demo" keyboard-held
  xdotool key "$@"
}
profile_email() { reg settings get "WebInfo$(reg settings get WebInfo Flag)" 11; }
page_filled() { "$demo" dump 2>/dev/null | grep -qxF "  email = $(profile_email)"; }

pids=()
stop_programs() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop_programs EXIT

[ "$(id -u)" -ne 0 ] || fail "runs as root, not as an ordinary user"
[ ! -w "$app" ] || fail "the app folder $app is writable by $(id -un)"
[ ! -e "$data" ] || fail "$data exists before the first start"
[ "$(command -v Kestrup)" = "$prefix/bin/Kestrup" ] ||
  fail "Kestrup is not $prefix/bin/Kestrup: $(command -v Kestrup)"

echo "== $(id -un): first start of Kestrup"
Kestrup >"$HOME/kestrup.log" 2>&1 &
pids+=($!)
# With a browser of version 5 a first start tells about the toolbar buttons.
if wait_for 60 hint_window; then
  xdotool windowactivate --sync "$(hint_window | head -n1)" key Return 2>/dev/null || xdotool key Return
fi
wait_for 60 resident_window || { cat "$HOME/kestrup.log"; fail "the resident window did not appear"; }

# The first start set up this user's own store, owner-only.
[ "$(reg settings get WebInfo1 1)" = "网站登录资料示例" ] || fail "no sample profile in the store"
[ "$(mode "$data")" = 700 ] || fail "$data has mode $(mode "$data")"
for f in settings.db user-hive.db protection.key; do
  [ -f "$data/$f" ] || fail "no $data/$f"
  [ "$(mode "$data/$f")" = 600 ] || fail "$data/$f has mode $(mode "$data/$f")"
done
# The installation recorded the browser's version; this user reads it.
case "$(reg query HKLM 'Software\Microsoft\Internet Explorer\ActiveX Compatibility' Version)" in
  5.*) ;;
  *) fail "the machine hive holds no browser version 5 for $(id -un)" ;;
esac
# The machine hive is root's: the buttons went into the user's own hive.
key1=$(reg settings get Uninstall Key1)
[ -n "$key1" ] || fail "no toolbar button recorded under Uninstall/Key1"
reg query HKU ".DEFAULT\\Software\\Microsoft\\Internet Explorer\\Extensions\\$key1" ButtonText >/dev/null ||
  fail "the fill button $key1 is not in the user's hive"
if reg query HKLM "Software\\Microsoft\\Internet Explorer\\Extensions\\$key1" >/dev/null 2>&1; then
  fail "the fill button $key1 was written into the machine hive"
fi

echo "== The sample page in pandrel-browser"
pandrel-browser "$app/online.htt" >"$HOME/browser.log" 2>&1 &
pids+=($!)
# The window shows "about:blank" until the sample page has loaded; a fill
# before then would find no boxes.
wait_for 60 "$demo" wait-window "填表样板 - Microsoft Internet Explorer" 1 ||
  { cat "$HOME/browser.log"; fail "the browser window did not appear"; }
wait_for 30 "$demo" toolbar-button "填表" || fail "no toolbar button 填表 in the browser"
read -r x y < <("$demo" toolbar-button "填表")

echo "== Toolbar button 填表, then the first sample profile"
before=$(kestrup_windows)
xdotool mousemove "$x" "$y" click 1
wait_for 20 menu_shown || fail "the profile menu did not appear"
# The first entry opens the editor and the two sample profiles stand last:
# walking up from the bottom can only ever pick a profile. Keys that find the
# menu still open go again.
for _ in 1 2 3; do
  menu_keys Up Up Return
  wait_for 3 menu_closed && break
done
if ! wait_for 30 page_filled; then
  "$demo" dump
  fail "the page's e-mail box does not hold the profile's \"$(profile_email)\""
fi
"$demo" dump
echo "== Filled as $(id -un)"

# Presses a toolbar button and sends keys to the resident menu that opens,
# until DONE holds. A menu takes the keyboard a moment after it shows; a try
# whose keys went astray closes what is still open and starts again.
through_menu() { # BUTTON KEYS DONE...
  local button=$1 keys=$2 x y
  shift 2
  for _ in 1 2 3; do
    before=$(kestrup_windows)
    read -r x y < <("$demo" toolbar-button "$button")
    xdotool mousemove "$x" "$y" click 1
    wait_for 20 menu_shown || continue
    # shellcheck disable=SC2086 # one key name a word
    menu_keys $keys
    wait_for 10 "$@" && return 0
    menu_shown && xdotool key Escape Escape Escape
  done
  return 1
}

echo "== 选项 ▸ 选择登录网站 ▸ 编辑_添加: a site list of the user's own"
# The user's editor for plain text puts a site of theirs at the top, with the
# LF line end editors here write, and saves in place.
mkdir -p "$HOME/.local/share/applications" "$HOME/.config" "$HOME/bin"
cat >"$HOME/site.html" <<'HTML'
<html><head><meta charset="utf-8"><title>我的网站页</title></head><body>mine</body></html>
HTML
cat >"$HOME/bin/site-editor" <<'EDITOR'
#!/bin/sh
{ printf '我的网站|file://%s/site.html|\n' "$HOME"; cat "$1"; } >"$HOME/site-list.new" &&
  cat "$HOME/site-list.new" >"$1" && rm -f "$HOME/site-list.new"
echo "$1" >"$HOME/edited"
EDITOR
chmod +x "$HOME/bin/site-editor"
printf '[Desktop Entry]\nType=Application\nName=Site editor\nExec=%s/bin/site-editor %%f\nMimeType=text/plain;\nNoDisplay=true\n' \
  "$HOME" >"$HOME/.local/share/applications/site-editor.desktop"
printf '[Default Applications]\ntext/plain=site-editor.desktop\n' >"$HOME/.config/mimeapps.list"
list="$data/page.txt"
[ ! -e "$list" ] || fail "$list exists before the first edit"
through_menu 选项 "Down Right Return" test -s "$HOME/edited" ||
  fail "编辑_添加 did not open the site list in the user's editor"
[ "$(cat "$HOME/edited")" = "$list" ] ||
  fail "编辑_添加 opened $(cat "$HOME/edited"), not the user's own $list"
# The copy is the shipped list with the user's line on top.
tail -n +2 "$list" | cmp -s - "$app/page.txt" || fail "$list is not the shipped list and the user's line"

echo "== 选项 ▸ 选择登录网站 ▸ 我的网站: the saved site is on the menu"
through_menu 选项 "Down Right Down Return" "$demo" wait-window "我的网站页" 1 ||
  fail "the site the user saved did not open from the menu"

echo "== Rombect takes out the user's own part"
stop_programs
pids=()
menu_ext='.DEFAULT\Software\Microsoft\Internet Explorer\MenuExt\[Pandrel]填表'
reg query HKU "$menu_ext" >/dev/null || fail "no context-menu entry in the user's hive"
Rombect >"$HOME/rombect.log" 2>&1 &
rombect=$!
pids+=("$rombect")
form_window() { search_windows --name '^  Pandrel卸载$'; }
wait_for 30 form_window || fail "the uninstaller's form did not appear"
# The form's first button has the focus; Space presses it. Each message box
# that follows comes up active and is answered with Enter.
xdotool windowactivate --sync "$(form_window | head -n1)" key space
boxes=0
last=
for _ in $(seq 1 600); do
  kill -0 "$rombect" 2>/dev/null || break
  active=$(xdotool getactivewindow 2>/dev/null)
  if [ -n "$active" ] && [ "$active" != "$last" ] &&
     [ "$(xdotool getwindowname "$active" 2>/dev/null)" = Rombect ]; then
    xdotool key Return && { boxes=$((boxes + 1)); last=$active; }
  fi
  sleep 0.1
done
kill -0 "$rombect" 2>/dev/null && fail "Rombect did not end"
wait "$rombect" || fail "Rombect ended with $?"
# The confirmation, the closing message, and how to remove the files.
[ "$boxes" -eq 3 ] || { cat "$HOME/rombect.log"; fail "Rombect showed $boxes message boxes, not 3"; }
[ -z "$(reg settings get Uninstall Key1 2>/dev/null)" ] || fail "the store still holds the buttons"
[ -z "$(reg settings get WebInfo1 1 2>/dev/null)" ] || fail "the store still holds the profiles"
if reg query HKU ".DEFAULT\\Software\\Microsoft\\Internet Explorer\\Extensions\\$key1" >/dev/null 2>&1 ||
   reg query HKU "$menu_ext" >/dev/null 2>&1; then
  fail "the browser integration is still in the user's hive"
fi
echo "   the buttons, the context-menu entries and the store are gone"
