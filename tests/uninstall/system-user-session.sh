#!/usr/bin/env bash
# The user's half of system-user-test.sh, run as an ordinary user inside
# tests/session/run-in-session.sh with the data folders at their defaults:
# the first start of the installed resident program from the autostart entry,
# twice at once as a login and the user may start it, the sample page in the
# installed browser, a whole-form fill from the toolbar button "填表" with the
# filled boxes read back from the page, an edit of the user's own site list
# through "编辑_添加" and the saved site opened from the menu, Chromium and
# Firefox ESR started as the user starts them with Pandrel's extension on and
# its bridge started, then Rombect, which also removes the user's own copy of
# the autostart entry.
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

echo "== $(id -un): login, Kestrup from the autostart entry"
entry=/etc/xdg/autostart/pandrel-kestrup.desktop
[ -f "$entry" ] || fail "no autostart entry $entry"
login=$(sed -n 's/^Exec=//p' "$entry")
[ "$login" = "$prefix/bin/Kestrup --autostart" ] || fail "the autostart entry runs \"$login\""
# The desktop starts the entry while the user starts the program too: one
# process stays, and the first start's hint shows once.
# shellcheck disable=SC2086 # the entry's command line, as the desktop splits it
$login >"$HOME/kestrup.log" 2>&1 &
first=$!
# shellcheck disable=SC2086
$login >"$HOME/kestrup-second.log" 2>&1 &
second=$!
# The one that finds the other running ends at once. Only the one that stays
# is stopped at the end: a process id that has ended may be another's soon.
gone() { ! kill -0 "$1" 2>/dev/null; }
wait_for 60 eval 'gone $first || gone $second' || fail "both Kestrup processes still run"
if gone "$first"; then pids+=("$second"); wait "$first"; else pids+=("$first"); wait "$second"; fi ||
  fail "the Kestrup that found another running ended with $?"
# With a browser of version 5 a first start tells about the toolbar buttons.
wait_for 60 hint_window || { cat "$HOME/kestrup.log"; fail "the first start's hint did not show"; }
[ "$(hint_window | wc -l)" -eq 1 ] || fail "$(hint_window | wc -l) first-run hints show"
xdotool windowactivate --sync "$(hint_window | head -n1)" key Return 2>/dev/null || xdotool key Return
wait_for 60 resident_window || { cat "$HOME/kestrup.log"; fail "the resident window did not appear"; }
[ -z "$(hint_window)" ] || fail "a second first-run hint shows"
[ "$(pgrep -u "$(id -un)" -x Kestrup | wc -l)" -eq 1 ] || fail "not one Kestrup runs: $(pgrep -u "$(id -un)" -a -x Kestrup)"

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

echo "== Chromium takes the extension from the installation"
# The file that names the packed extension: its name is the extension's ID.
ext_json=$(grep -l "\"$app/extension/pandrel.crx\"" /usr/lib/chromium/extensions/*.json 2>/dev/null | head -n1)
[ -n "$ext_json" ] || fail "no file in /usr/lib/chromium/extensions names $app/extension/pandrel.crx"
ext_id=$(basename "$ext_json" .json)
bridges() { pgrep -u "$(id -un)" -x pandrel-bridge | wc -l; }
chromium_flags=(--no-first-run --no-default-browser-check --disable-background-networking
  --disable-component-update --disable-sync --password-store=basic)
[ -n "${PANDREL_SESSION_SANDBOX:-}" ] || chromium_flags+=(--no-sandbox)
# As a user starts it: no --load-extension, the user's own profile.
chromium "${chromium_flags[@]}" about:blank >"$HOME/chromium.log" 2>&1 &
chromium_pid=$!
extension_on() {
  python3 - "$HOME/.config/chromium/Default/Preferences" "$ext_id" <<'PY'
import json, sys
settings = json.load(open(sys.argv[1])).get("extensions", {}).get("settings", {})
entry = settings.get(sys.argv[2])
sys.exit(0 if entry is not None and not entry.get("disable_reasons") else 1)
PY
}
wait_for 90 extension_on || { tail -n 20 "$HOME/chromium.log"; fail "Chromium's profile holds no enabled extension $ext_id"; }
# The extension, on at the browser's start, has started its bridge.
wait_for 60 eval '[ "$(bridges)" -gt 0 ]' || fail "Chromium's extension started no pandrel-bridge"
kill "$chromium_pid" 2>/dev/null
wait "$chromium_pid" 2>/dev/null
wait_for 30 eval '[ "$(bridges)" -eq 0 ]' || fail "pandrel-bridge outlived Chromium"
echo "   extension $ext_id on in Chromium, its bridge started"

echo "== Firefox ESR takes the add-on from its system folder"
profile="$HOME/firefox-profile"
mkdir -p "$profile"
# Only the first run's welcome pages are turned off; signatures stay required.
printf '%s\n' 'user_pref("browser.aboutwelcome.enabled", false);' \
  'user_pref("datareporting.policy.dataSubmissionEnabled", false);' \
  'user_pref("browser.shell.checkDefaultBrowser", false);' >"$profile/user.js"
firefox-esr -no-remote -profile "$profile" about:blank >"$HOME/firefox.log" 2>&1 &
firefox_pid=$!
addon_on() {
  python3 - "$profile/extensions.json" <<'PY'
import json, sys
for addon in json.load(open(sys.argv[1])).get("addons", []):
    if addon.get("id") == "pandrel@pandrel.org":
        sys.exit(0 if addon.get("active") and addon.get("location") == "app-system-share" else 1)
sys.exit(1)
PY
}
wait_for 90 addon_on || { tail -n 20 "$HOME/firefox.log"; fail "Firefox runs no add-on pandrel@pandrel.org from its system folder"; }
wait_for 60 eval '[ "$(bridges)" -gt 0 ]' || fail "Firefox's add-on started no pandrel-bridge"
kill "$firefox_pid" 2>/dev/null
wait "$firefox_pid" 2>/dev/null
wait_for 30 eval '[ "$(bridges)" -eq 0 ]' || fail "pandrel-bridge outlived Firefox"
! grep -q 'xpinstall.signatures.required' "$profile/prefs.js" 2>/dev/null ||
  fail "the profile turned signatures off"
echo "   add-on on in Firefox ESR, unsigned from the system folder, its bridge started"

echo "== Rombect takes out the user's own part"
stop_programs
pids=()
# The user turned the start at login off in the desktop's session settings,
# which keep a copy of the entry in the user's own autostart folder.
user_entry="$HOME/.config/autostart/pandrel-kestrup.desktop"
mkdir -p "$(dirname "$user_entry")"
{ cat "$entry"; echo "Hidden=true"; } >"$user_entry"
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
[ ! -e "$user_entry" ] || fail "Rombect left the user's autostart entry $user_entry"
echo "   the buttons, the context-menu entries, the store and the user's autostart entry are gone"
