#!/usr/bin/env bash
# Runs a command with fcitx5 switched on and pinyin active, as a Chinese
# desktop has it: a private configuration in this session's HOME, the daemon
# on this session's bus and display, and the Qt programs using its frontend.
# Run inside tests/session/run-in-session.sh.
# Usage: with-fcitx5.sh COMMAND [ARGS...]
set -u

if ! command -v fcitx5 >/dev/null; then
  echo "with-fcitx5: fcitx5 is not installed" >&2
  exit 1
fi

conf="${XDG_CONFIG_HOME:-$HOME/.config}/fcitx5"
mkdir -p "$conf"
cat >"$conf/profile" <<'EOF'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
EOF
cat >"$conf/config" <<'EOF'
[Behavior]
ActiveByDefault=True
EOF

log="$HOME/fcitx5.log"
fcitx5 --replace >"$log" 2>&1 &
fcitx_pid=$!
trap 'kill "$fcitx_pid" 2>/dev/null; wait "$fcitx_pid" 2>/dev/null' EXIT

# Ready once it owns its bus name and has loaded pinyin.
ready=""
for _ in $(seq 1 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null |
      grep -q 'boolean true'; then
    ready=1
    break
  fi
  sleep 0.05
done
if [ -z "$ready" ] || ! kill -0 "$fcitx_pid" 2>/dev/null; then
  echo "with-fcitx5: fcitx5 did not start" >&2
  cat "$log" >&2
  exit 1
fi

export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx GTK_IM_MODULE=fcitx
export PANDREL_TEST_INPUT_METHOD=fcitx5
"$@"
