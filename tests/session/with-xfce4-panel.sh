#!/usr/bin/env bash
# Runs a command with xfce4-panel as the session's tray, as an Xfce desktop
# has it: one panel along the bottom edge holding the status tray plugin,
# which hosts StatusNotifierItem icons (and takes XEmbed ones too). Its
# configuration is private to this session's HOME.
# Run inside tests/session/run-in-session.sh, best with PANDREL_SESSION_WM=xfwm4.
# Usage: with-xfce4-panel.sh COMMAND [ARGS...]
set -u

if ! command -v xfce4-panel >/dev/null; then
  echo "with-xfce4-panel: xfce4-panel is not installed" >&2
  exit 1
fi

conf="${XDG_CONFIG_HOME:-$HOME/.config}/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$conf"
cat >"$conf/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
EOF

log="$HOME/xfce4-panel.log"
xfce4-panel >"$log" 2>&1 &
panel_pid=$!
trap 'xfce4-panel --quit >/dev/null 2>&1; kill "$panel_pid" 2>/dev/null; wait "$panel_pid" 2>/dev/null' EXIT

# Ready once the tray plugin watches for items and hosts them: a program
# started before that would take the panel for a desktop without such a tray.
ready=""
for _ in $(seq 1 200); do
  if gdbus call --session --dest org.kde.StatusNotifierWatcher \
      --object-path /StatusNotifierWatcher \
      --method org.freedesktop.DBus.Properties.Get \
      org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered 2>/dev/null |
      grep -q true; then
    ready=1
    break
  fi
  sleep 0.05
done
if [ -z "$ready" ] || ! kill -0 "$panel_pid" 2>/dev/null; then
  echo "with-xfce4-panel: the panel's tray did not start" >&2
  cat "$log" >&2
  exit 1
fi

export PANDREL_TEST_TRAY=xfce4-panel
"$@"
