#!/usr/bin/env bash
# Runs a command under a headless Wayland compositor with Xwayland, inside the
# private session run-in-session.sh makes (its own D-Bus session, HOME,
# runtime and data folders, the components registered), as a GNOME, KDE
# Plasma or sway desktop has it. The command gets WAYLAND_DISPLAY, DISPLAY
# and XAUTHORITY (Xwayland's), XDG_SESSION_TYPE=wayland, the desktop's
# XDG_CURRENT_DESKTOP, PANDREL_COMPOSITOR and PANDREL_WL_KEYS_SOCKET (which
# tests/session/wl-keys reads: the session's keyboard is there from its
# start) and, under sway, SWAYSOCK. QT_QPA_PLATFORM is unset: Qt programs
# choose as on that desktop. See README.md here.
# Usage: run-in-wayland.sh mutter|kwin|sway COMMAND [ARGS...]
# sway refuses to run as root: a root caller's whole run (session, compositor
# and command) goes to the ordinary user PANDREL_WAYLAND_USER (pandrel-test,
# made by `scripts/setup.sh tests`, or here when missing), who is let read
# the checkout, the build and the command where it may not yet.
# PANDREL_WAYLAND_SCREEN sets the virtual screen (WIDTHxHEIGHT, 1280x800).
set -u
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run-in-wayland.sh mutter|kwin|sway COMMAND [ARGS...]"
compositor="${1:-}"
case "$compositor" in
  mutter | kwin | sway) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
shift
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }

fail() {
  echo "run-in-wayland: $*" >&2
  exit 1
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

# Lets the user walk to a path and read everything under it, where the user
# may not yet: an ACL for that user alone where the file system has them.
grant() {
  local user=$1 path a
  path=$(readlink -f -- "$2") || return 0
  [ -e "$path" ] || return 0
  local as=(setpriv --reuid="$user" --regid="$user" --init-groups)
  local ancestors=() d
  d=$(dirname "$path")
  while :; do
    ancestors=("$d" "${ancestors[@]}")
    [ "$d" = / ] && break
    d=$(dirname "$d")
  done
  for a in "${ancestors[@]}"; do
    "${as[@]}" test -x "$a" && continue
    setfacl -m "u:$user:x" "$a" 2>/dev/null || chmod o+x "$a"
  done
  if [ -n "$("${as[@]}" find "$path" ! -type l \( ! -readable -o -type d ! -executable \) -print -quit 2>/dev/null)" ]; then
    echo "run-in-wayland: letting $user read $path"
    setfacl -R -m "u:$user:rX" "$path" 2>/dev/null || chmod -R o+rX "$path"
  fi
}

if [ "${PANDREL_WAYLAND_STAGE:-}" != inner ]; then
  case "$compositor" in
    mutter) needed=(mutter) ;;
    kwin) needed=(kwin_wayland) ;;
    sway) needed=(sway swaymsg) ;;
  esac
  for tool in "${needed[@]}" Xwayland xwininfo dbus-run-session; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh tests installs it)"
  done
  if [ "$compositor" = sway ] && [ "$(id -u)" -eq 0 ]; then
    user="${PANDREL_WAYLAND_USER:-pandrel-test}"
    if ! id -u "$user" >/dev/null 2>&1; then
      useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin --comment "Pandrel test user" "$user" ||
        fail "could not make the user $user"
    fi
    grant "$user" "$here/../.."
    [ -n "${PANDREL_APPDIR:-}" ] && grant "$user" "$PANDREL_APPDIR"
    case "$1" in */*) grant "$user" "$1" ;; esac
    grant "$user" "$PWD"
    exec setpriv --reuid="$user" --regid="$user" --init-groups \
      env USER="$user" LOGNAME="$user" "$here/run-in-wayland.sh" "$compositor" "$@"
  fi
  PANDREL_NO_WM=1 PANDREL_WAYLAND_STAGE=inner \
    exec "$here/run-in-session.sh" "$here/run-in-wayland.sh" "$compositor" "$@"
fi

# Inside the session: run-in-session.sh's Xvfb is not this session's display.
unset PANDREL_WAYLAND_STAGE PANDREL_NO_WM DISPLAY XAUTHORITY WAYLAND_DISPLAY SWAYSOCK QT_QPA_PLATFORM \
  PANDREL_WL_KEYS_SOCKET
work=$(mktemp -d "$XDG_RUNTIME_DIR/wayland.XXXXXX")
screen="${PANDREL_WAYLAND_SCREEN:-1280x800}"
log="$work/compositor.log"
envfile="$work/env"
hold="$work/hold"
mkfifo "$hold"
# Started by the compositor once it serves clients, with the environment it
# gives them. mutter ends when the program it started ends, so this one
# stays, blocked on a pipe nobody writes, until run-in-wayland.sh ends it.
cat >"$work/report-env" <<'EOF'
#!/bin/sh
{
  echo "WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-}"
  echo "DISPLAY=${DISPLAY:-}"
  echo "XAUTHORITY=${XAUTHORITY:-}"
  echo "SWAYSOCK=${SWAYSOCK:-}"
  echo "REPORTER=$$"
} >"$1.part" && mv "$1.part" "$1"
[ -z "${2:-}" ] || read -r _ <"$2"
EOF
chmod +x "$work/report-env"

case "$compositor" in
  mutter)
    desktop=GNOME
    mutter --headless --wayland --virtual-monitor "$screen" --wayland-display pandrel-wayland \
      -- "$work/report-env" "$envfile" "$hold" >"$log" 2>&1 &
    ;;
  kwin)
    desktop=KDE
    # kwin_wayland carries cap_sys_resource, which a container may refuse to
    # grant at exec ("Operation not permitted"); a copy carries none. Without
    # the permission check KWin gives its fake-input protocol to wl-keys'
    # helper, which no desktop file of the system names.
    cp "$(command -v kwin_wayland)" "$work/kwin_wayland" || fail "could not copy kwin_wayland"
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 "$work/kwin_wayland" --virtual --xwayland \
      --socket pandrel-wayland --width "${screen%x*}" --height "${screen#*x}" \
      "$work/report-env $envfile" >"$log" 2>&1 &
    ;;
  sway)
    desktop=sway
    cat >"$work/sway.conf" <<EOF
output HEADLESS-1 resolution $screen
xwayland force
exec $work/report-env $envfile
EOF
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
      sway --config "$work/sway.conf" >"$log" 2>&1 &
    ;;
esac
compositor_pid=$!

reporter=""
keyboard=""
teardown() {
  if [ -n "$keyboard" ]; then
    kill "$keyboard" 2>/dev/null
    wait "$keyboard" 2>/dev/null
  fi
  [ -n "$reporter" ] && kill "$reporter" 2>/dev/null
  if kill -0 "$compositor_pid" 2>/dev/null; then
    # mutter ends with its program; the others end on TERM.
    [ "$compositor" = mutter ] && poll 5 eval '! kill -0 "$compositor_pid" 2>/dev/null'
    kill -TERM "$compositor_pid" 2>/dev/null
    poll 10 eval '! kill -0 "$compositor_pid" 2>/dev/null' || kill -KILL "$compositor_pid" 2>/dev/null
  fi
  wait "$compositor_pid" 2>/dev/null
}
trap teardown EXIT

started() {
  [ -s "$envfile" ] && return 0
  kill -0 "$compositor_pid" 2>/dev/null || return 0
  return 1
}
poll 60 started
if [ ! -s "$envfile" ]; then
  cat "$log" >&2
  fail "$compositor did not start"
fi
while IFS='=' read -r name value; do
  case "$name" in
    WAYLAND_DISPLAY | DISPLAY | XAUTHORITY | SWAYSOCK) [ -n "$value" ] && export "$name=$value" ;;
    REPORTER) reporter=$value ;;
  esac
done <"$envfile"

socket="${WAYLAND_DISPLAY:-}"
case "$socket" in /*) ;; *) socket="$XDG_RUNTIME_DIR/$socket" ;; esac
[ -n "${WAYLAND_DISPLAY:-}" ] && poll 10 test -S "$socket" ||
  { cat "$log" >&2; fail "$compositor serves no Wayland socket"; }
[ -n "${DISPLAY:-}" ] && poll 30 eval 'xwininfo -root >/dev/null 2>&1' ||
  { cat "$log" >&2; fail "$compositor started no Xwayland"; }
case "$compositor" in
  mutter)
    remote_desktop() {
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.gnome.Mutter.RemoteDesktop 2>/dev/null |
        grep -q 'boolean true'
    }
    poll 30 remote_desktop || { cat "$log" >&2; fail "mutter offers no remote desktop"; }
    ;;
  sway)
    poll 10 eval 'swaymsg -t get_version >/dev/null 2>&1' ||
      { cat "$log" >&2; fail "sway answers no IPC"; }
    ;;
esac

# The seat's keyboard, there before any client comes, for the whole session.
export PANDREL_COMPOSITOR="$compositor" PANDREL_WL_KEYS_SOCKET="$work/keys.sock"
"$here/wl-keys" --hold >"$work/keyboard.log" 2>&1 &
keyboard=$!
has_keyboard() { kill -0 "$keyboard" 2>/dev/null && grep -qx ready "$work/keyboard.log"; }
poll 20 has_keyboard || { cat "$work/keyboard.log" >&2; fail "no keyboard on $compositor's seat"; }

XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP="$desktop" "$@"
status=$?
if [ $status -ne 0 ] || [ -n "${PANDREL_WAYLAND_LOG:-}" ]; then
  echo "run-in-wayland: the command ended with $status; $compositor said:" >&2
  tail -n 40 "$log" >&2
fi
exit $status
