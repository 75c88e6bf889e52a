#!/usr/bin/env bash
# Runs a command on its own virtual display with a window manager that has a
# system tray, inside a private D-Bus session, with private data folders.
# Usage: run-in-session.sh COMMAND [ARGS...]
# PANDREL_SESSION_SCREEN sets the screen (WIDTHxHEIGHTxDEPTH), PANDREL_SESSION_WM
# the window manager (icewm, with a tray, or xfwm4, which has none).
# PANDREL_SESSION_HOME sets HOME; with PANDREL_SESSION_DEFAULT_DATA=1 the data
# folders stay where the programs put them by default (under HOME, and the
# machine hive of their installation), for a test that runs an installation
# as its user would.
set -u

work=$(mktemp -d /tmp/pandrel-session.XXXXXX)
export XDG_RUNTIME_DIR="$work/runtime"
export HOME="${PANDREL_SESSION_HOME:-$work/home}"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
if [ -z "${PANDREL_SESSION_DEFAULT_DATA:-}" ]; then
  export PANDREL_USER_DIR="${PANDREL_USER_DIR:-$work/user}"
  export PANDREL_MACHINE_DIR="${PANDREL_MACHINE_DIR:-$work/machine}"
  mkdir -p "$PANDREL_USER_DIR" "$PANDREL_MACHINE_DIR"
else
  unset PANDREL_USER_DIR PANDREL_MACHINE_DIR
fi
chmod 700 "$XDG_RUNTIME_DIR"
# Chromium's sandbox refuses to run as root; a session of an ordinary user may
# keep it with PANDREL_SESSION_SANDBOX=1.
[ -n "${PANDREL_SESSION_SANDBOX:-}" ] || export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu ${QTWEBENGINE_CHROMIUM_FLAGS:-}"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER

exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 "${PANDREL_SESSION_SCREEN:-1280x1024x24}" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$work/displayfd" ] && break
  sleep 0.05
done
if [ ! -s "$work/displayfd" ]; then
  echo "run-in-session: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/displayfd")"

cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  [ -z "${PANDREL_KEEP_SESSION:-}" ] && rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${PANDREL_NO_WM:-}" ]; then
  case "${PANDREL_SESSION_WM:-icewm}" in
    xfwm4) xfwm4 --compositor=off >"$work/wm.log" 2>&1 & ;;
    *)
      # icewm's own fonts have no Chinese glyphs: window titles and task buttons
      # use the CJK font the project installs.
      mkdir -p "$work/icewm"
      cat >"$work/icewm/preferences" <<'PREFS'
TitleFontNameXft="WenQuanYi Micro Hei:size=12"
NormalTaskBarFontNameXft="WenQuanYi Micro Hei:size=12"
ActiveTaskBarFontNameXft="WenQuanYi Micro Hei:size=12:bold"
PREFS
      ICEWM_PRIVCFG="$work/icewm" icewm >"$work/wm.log" 2>&1 &
      ;;
  esac
  wm_pid=$!
  # The tray and the EWMH support are ready once the manager has set its check window.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

# The programs under test find their components through the machine hive.
if [ -n "${PANDREL_APPDIR:-}" ] && [ -x "$PANDREL_APPDIR/pandrel-regsvr" ]; then
  "$(dirname "$0")/../../scripts/register-all.sh" "$PANDREL_APPDIR" || true
fi

dbus-run-session -- "$@"
