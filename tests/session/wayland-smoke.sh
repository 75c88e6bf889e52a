#!/usr/bin/env bash
# The Wayland session of run-in-wayland.sh works as the Wayland tests need
# it: an X11 program (xterm) runs on Xwayland and takes the keys wl-keys
# sends; firefox-esr and chromium, started as Wayland clients on a fresh
# profile, show a page served from 127.0.0.1 with no window of theirs on the
# X display, and the page gets the keys wl-keys sends.
# Usage (inside run-in-wayland.sh): wayland-smoke.sh [x11] [firefox] [chromium]
# With PANDREL_SMOKE_PLAIN=1 the browsers start with no Wayland switch, as
# a desktop's launcher starts them.
set -u
here=$(cd "$(dirname "$0")" && pwd)
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(x11 firefox chromium)
work=$(mktemp -d "$HOME/wayland-smoke.XXXXXX")
passed=0
failed=0
pids=()

ok() {
  echo "ok - $*"
  passed=$((passed + 1))
}
not_ok() {
  echo "not ok - $*"
  failed=$((failed + 1))
}
# Polls a condition every 0.1 s for at most $1 seconds.
poll() {
  local tenths=$(($1 * 10)) i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
stop() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  poll 15 eval "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  local pid
  for pid in "${pids[@]}"; do stop "$pid"; done
}
trap cleanup EXIT

# What the compositor's own window list says of an app (sway alone has one a
# client can read): "xdg_shell" for a native window, "xwayland" for an X11 one.
sway_shell() {
  swaymsg -t get_tree | python3 -c '
import json, sys
want = sys.argv[1].lower()
def walk(n):
    ident = " ".join(str(n.get(k) or "") for k in ("app_id", "name")).lower()
    if n.get("shell") and want in ident:
        print(n["shell"])
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))' "$1" | head -n1
}

# The X display's windows of a program, by WM_CLASS or name.
x11_windows_of() {
  xwininfo -root -children -tree 2>/dev/null | grep -iE "$1"
}

check_x11() {
  local title=pandrel-x11-smoke out="$work/xterm.out"
  xterm -title "$title" -e sh -c 'IFS= read -r line && printf "%s" "$line" >"$1"' sh "$out" \
    >"$work/xterm.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window=""
  find_window() { window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n1); [ -n "$window" ]; }
  focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
  if ! poll 20 find_window; then
    not_ok "x11: xterm shows no window on Xwayland ($DISPLAY)"
    return
  fi
  ok "x11: xterm's window is on Xwayland ($DISPLAY)"
  if [ "$PANDREL_COMPOSITOR" = sway ]; then
    local shell=""
    # sway lists the window once it has mapped it, a moment after X made it.
    poll 10 eval 'shell=$(sway_shell "$title"); [ -n "$shell" ]'
    [ "$shell" = xwayland ] && ok "x11: sway shows xterm as an xwayland window" ||
      not_ok "x11: sway shows xterm as \"$shell\", not xwayland"
  fi
  if ! poll 20 focused; then
    not_ok "x11: xterm never got the keyboard focus (focus: $(xdotool getwindowfocus 2>&1))"
    return
  fi
  "$here/wl-keys" o k Return
  if poll 10 eval '[ -s "$out" ]' && [ "$(cat "$out")" = ok ]; then
    ok "x11: xterm got the keys \"o k Return\""
  else
    not_ok "x11: xterm got \"$(cat "$out" 2>/dev/null)\" for the keys \"o k Return\""
  fi
  stop "$pid"
}

server_log="$work/server.log"
port=""
start_server() {
  python3 -u "$here/keylog-server.py" >"$server_log" 2>"$work/server.err" &
  pids+=("$!")
  server_port() {
    port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$server_log" | head -n1)
    [ -n "$port" ]
  }
  poll 15 server_port
}

# The page's reports since line $1 of the server's log.
reports_since() { tail -n +"$(($1 + 1))" "$server_log"; }
# The keys the page got since line $1, one a line as "MODS KEY", modifier
# keys of their own left out (mutter and kwin press them as keys, wtype
# only holds them).
keys_since() {
  reports_since "$1" | sed -n 's/^event=keydown key=\([^ ]*\) code=[^ ]* mods=\([^ ]*\)$/\2 \1/p' |
    grep -vE ' (Alt|Shift|Control|Meta)$'
}

check_browser() {
  local name=$1 program args=() env=()
  local url="http://127.0.0.1:$port/" profile="$work/$name-profile" from
  mkdir -p "$profile"
  case "$name" in
    firefox)
      program=firefox-esr
      cat >"$profile/user.js" <<'EOF'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.normandy.enabled", false);
user_pref("app.update.auto", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("network.captive-portal-service.enabled", false);
EOF
      args=(--no-remote --profile "$profile")
      [ -n "${PANDREL_SMOKE_PLAIN:-}" ] || env=(MOZ_ENABLE_WAYLAND=1)
      ;;
    chromium)
      program=chromium
      # A root session needs no sandbox, and the machine has no network.
      args=(--no-sandbox --disable-gpu --no-first-run --disable-quic
        --disable-background-networking --disable-component-update --disable-sync
        --password-store=basic --user-data-dir="$profile")
      [ -n "${PANDREL_SMOKE_PLAIN:-}" ] || args+=(--ozone-platform=wayland)
      ;;
  esac
  from=$(wc -l <"$server_log")
  env "${env[@]}" "$program" "${args[@]}" "$url" >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  if ! poll 90 eval 'reports_since $from | grep -q "^event=focus"'; then
    if reports_since "$from" | grep -q '^event=load'; then
      not_ok "$name: the page loaded but never got the focus"
    else
      not_ok "$name: the page never loaded"
      tail -n 20 "$work/$name.log"
    fi
    stop "$pid"
    return
  fi
  ok "$name: the page from 127.0.0.1 loaded and has the focus"

  local windows
  windows=$(x11_windows_of "$program|$name|navigator")
  [ -z "$windows" ] && ok "$name: no window of its own on the X display" ||
    not_ok "$name: windows on the X display: $windows"
  if [ "$PANDREL_COMPOSITOR" = sway ]; then
    local shell=""
    poll 10 eval 'shell=$(sway_shell "$name"); [ -n "$shell" ]'
    [ "$shell" = xdg_shell ] && ok "$name: sway shows it as an xdg_shell window" ||
      not_ok "$name: sway shows it as \"$shell\", not xdg_shell"
  fi

  # The page's focus event can come before the compositor gives the window
  # the keyboard: a Shift tapped until the page hears one tells when it has.
  from=$(wc -l <"$server_log")
  heard_key() { reports_since "$from" | grep -q '^event=keydown'; }
  local tries
  for ((tries = 0; tries < 20; tries++)); do
    "$here/wl-keys" Shift_L
    poll 1 heard_key && break
  done
  if ! heard_key; then
    not_ok "$name: no key reached the page"
    stop "$pid"
    return
  fi

  local expected got
  expected=$'alt+shift y\n- ArrowDown\n- ArrowDown\n- Enter'
  from=$(wc -l <"$server_log")
  "$here/wl-keys" alt+shift+y
  "$here/wl-keys" Down Down Return
  got_keys() { got=$(keys_since "$from" | sed 's/ Y$/ y/'); [ "$got" = "$expected" ]; }
  if poll 10 got_keys; then
    ok "$name: the page got alt+shift+y, Down, Down, Return"
  else
    not_ok "$name: the page got \"$(echo $got)\" for alt+shift+y Down Down Return"
    reports_since "$from" | sed 's/^/#   /'
  fi
  stop "$pid"
}

echo "# under $PANDREL_COMPOSITOR (WAYLAND_DISPLAY=$WAYLAND_DISPLAY, DISPLAY=$DISPLAY)"
if ! start_server; then
  not_ok "the page server did not start: $(cat "$work/server.err")"
else
  for part in "${parts[@]}"; do
    case "$part" in
      x11) check_x11 ;;
      firefox | chromium) check_browser "$part" ;;
      *) not_ok "unknown part $part" ;;
    esac
  done
fi
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
