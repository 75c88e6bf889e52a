#!/usr/bin/env bash
# A system installation as its users have it: installed by root, used by an
# ordinary user (a throwaway account made here) on a display and session bus
# of that user's own, then removed by root. MODE "deb" installs the Debian
# package with apt and purges it; MODE "local" runs `cmake --install` into
# /usr/local and the removal script it leaves. Checks that the installation
# adds the autostart entry; that the user's first start from that entry (one
# first-run hint though the program is started twice at once), the browser's
# toolbar button, a whole-form fill, the user's own site list, the extension
# that Chromium and Firefox ESR take from the installation without a
# developer's switch, and Rombect work against the root-owned installation;
# that the user leaves the machine hive alone; and that the removal leaves
# nothing behind, the autostart entry neither: the file lists of the system
# folders before the installation and after the removal are the same.
# Installing needs root (or sudo without a password); without it the test says
# so and is skipped. A machine that already has Pandrel installed is left alone.
# Usage: system-user-test.sh deb|local BUILD_DIR DEMO_DRIVER
set -u
usage="usage: system-user-test.sh deb|local BUILD_DIR DEMO_DRIVER"
mode="${1:?$usage}"
build="${2:?$usage}"
demo="${3:?$usage}"
here=$(cd "$(dirname "$0")" && pwd)
skipped=77
case "$mode" in
  deb) prefix=/usr ;;
  local) prefix=/usr/local ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
app="$prefix/lib/pandrel"

skip() { echo "SKIPPED: $*"; exit $skipped; }
fail() { echo "FAIL: $*" >&2; exit 1; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
# Installing and removing run with a home of their own, which must stay
# empty: neither makes a data folder of the administrator's.
admin() { as_root env -u PANDREL_USER_DIR -u PANDREL_MACHINE_DIR -u XDG_DATA_HOME HOME="$work/admin-home" "$@"; }
apt_get() { admin env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"; }

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root() { sudo -n "$@"; }
else
  skip "installing Pandrel for the system and making a user need root or sudo without a password; run the tests as root (as CI does)"
fi
for tool in apt-get dpkg useradd userdel runuser pgrep cmake cpack Xvfb icewm xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# Both kinds keep the machine hive in /var/lib/pandrel.
for path in /usr/lib/pandrel /usr/local/lib/pandrel /var/lib/pandrel; do
  [ ! -e "$path" ] || skip "Pandrel is already installed on this machine ($path); this test installs and removes its own"
done
dpkg-query -W pandrel >/dev/null 2>&1 && skip "the package pandrel is known to dpkg on this machine; this test installs and removes its own"

started=$(now)
work=$(mktemp -d /tmp/pandrel-system-user.XXXXXX)
chmod 755 "$work"
mkdir -m 700 "$work/admin-home"
user="pandrel-test-$$"
home="$work/home"
kit="$work/kit"

cleanup() {
  # A run that stopped half-way still takes its installation and its user away.
  if dpkg-query -W pandrel >/dev/null 2>&1; then apt_get purge pandrel >/dev/null 2>&1; fi
  [ -x "$app/pandrel-uninstall.sh" ] && as_root "$app/pandrel-uninstall.sh" -y >/dev/null 2>&1
  # It was not there before (or the test would have been skipped).
  as_root rm -rf /var/lib/pandrel
  if id "$user" >/dev/null 2>&1; then
    for pid in $(pgrep -u "$user"); do as_root kill -KILL "$pid" 2>/dev/null; done
    as_root userdel "$user" >/dev/null 2>&1
  fi
  as_root rm -rf "$work"
}
trap cleanup EXIT

# The system folders an installation or its scripts can write; logs and the
# package manager's download caches are not the installation's.
# Chromium run by root makes its extensions folder at its start; the
# installation puts a file in it, and dpkg takes the folder away with the
# package when it is empty, as with any folder a package ships.
snapshot() {
  as_root find /usr /etc /opt /srv /var \
    \( -path /var/log -o -path /var/tmp -o -path /var/cache/apt -o -path /var/lib/apt/lists \) \
    -prune -o -print 2>/dev/null | grep -vx /usr/lib/chromium/extensions | LC_ALL=C sort
}

if [ "$mode" = deb ]; then
  echo "== The package"
  t=$(now)
  if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack could not make the package"
  fi
  deb=$(find "$work/package" -maxdepth 1 -name "pandrel_*.deb" | head -n1)
  [ -n "$deb" ] || { cat "$work/cpack.log"; fail "no pandrel_*.deb was made"; }
  chmod -R a+rX "$work/package"
  echo "   $(basename "$deb") made in $(since "$t") s"
fi

# Everything the user runs that is not part of the installation, where the
# user may read it.
mkdir -p "$kit"
cp "$here/../session/run-in-session.sh" "$here/../session/search-windows.sh" \
  "$here/system-user-session.sh" "$demo" "$kit/"
chmod -R a+rX "$kit"

as_root useradd --no-create-home --home-dir "$home" --shell /bin/sh --user-group \
  --comment "Pandrel test user" "$user" || fail "could not make the user $user"
mkdir -m 700 "$home"
as_root chown "$user:" "$home"
if [ "$mode" = deb ]; then
  # What the package depends on comes first, so the purge is measured against
  # a system that already had it; on a machine set up by scripts/setup.sh
  # this installs nothing.
  if ! apt_get satisfy --no-install-recommends "$(dpkg-deb -f "$deb" Depends)" >"$work/depends.log" 2>&1; then
    cat "$work/depends.log"
    fail "what the package depends on cannot be installed"
  fi
fi
snapshot >"$work/before"

t=$(now)
if [ "$mode" = deb ]; then
  echo "== apt-get install $(basename "$deb") (as root)"
  apt_get install --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "the package did not install"; }
  # The maintainer scripts report a registration that failed and go on.
  ! grep '^pandrel: ' "$work/install.log" || fail "the installation's registration failed"
  dpkg-query -L pandrel >"$work/installed-files"
else
  echo "== cmake --install --prefix $prefix (as root)"
  admin cmake --install "$build" --prefix "$prefix" \
    >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "the installation failed"; }
  ! grep -A3 'CMake Warning' "$work/install.log" || fail "the installation's registration failed"
  sed -n 's/^-- \(Installing\|Up-to-date\): \([^ ]*\).*/\2/p' "$work/install.log" >"$work/installed-files"
fi
echo "   installed in $(since "$t") s"

# A system installation starts Kestrup at login, for every user.
autostart=/etc/xdg/autostart/pandrel-kestrup.desktop
[ -f "$autostart" ] || fail "the installation made no autostart entry $autostart"
grep -qx "Exec=$prefix/bin/Kestrup --autostart" "$autostart" ||
  fail "the autostart entry does not start $prefix/bin/Kestrup --autostart: $(grep '^Exec=' "$autostart")"

# The machine hive is root's: the user may read it and nothing more.
hive=/var/lib/pandrel/machine-hive.db
[ -f "$hive" ] || fail "the installation made no machine hive at $hive"
[ "$(stat -c '%U %a' /var/lib/pandrel)" = "root 755" ] ||
  fail "/var/lib/pandrel is $(stat -c '%U %a' /var/lib/pandrel), not root 755"
[ "$(stat -c '%U %a' "$hive")" = "root 644" ] || fail "$hive is $(stat -c '%U %a' "$hive"), not root 644"
as_root runuser -u "$user" -- test -r "$hive" || fail "$user cannot read $hive"
! as_root runuser -u "$user" -- test -w "$hive" || fail "$user may write $hive"
hive_state() { as_root sh -c 'ls -la /var/lib/pandrel; sha256sum /var/lib/pandrel/*'; }
hive_state >"$work/hive-before"

echo "== As the ordinary user $user"
# The browser keeps Chromium's sandbox, as for any user, where the kernel
# lets an ordinary user make the namespaces it needs.
sandbox=1
if ! as_root runuser -u "$user" -- unshare --user --pid --net --fork true >/dev/null 2>&1; then
  sandbox=
  echo "   (user namespaces are not available here: the browser runs without Chromium's sandbox)"
fi
t=$(now)
as_root runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/sh \
  PATH="$prefix/bin:/usr/bin:/bin" LANG=C.UTF-8 PANDREL_SESSION_HOME="$home" \
  PANDREL_SESSION_DEFAULT_DATA=1 PANDREL_SESSION_SANDBOX="$sandbox" \
  bash "$kit/run-in-session.sh" bash "$kit/system-user-session.sh" "$prefix" "$kit/$(basename "$demo")"
status=$?
echo "   the user's session took $(since "$t") s"
if [ $status -ne 0 ]; then
  if as_root test -f "$home/failure.png"; then
    as_root cp "$home/failure.png" "$PWD/system-user-$mode-failure.png" &&
      echo "   the screen at the failure: $PWD/system-user-$mode-failure.png"
  fi
  fail "the ordinary user's session failed"
fi

# The session ended with its programs; nothing of the user may run on.
for _ in $(seq 1 100); do
  pgrep -u "$user" >/dev/null || break
  sleep 0.1
done
if pgrep -u "$user" >/dev/null; then
  ps -o pid,args -u "$user"
  fail "processes of $user outlived the session"
fi
hive_state >"$work/hive-after"
diff -u "$work/hive-before" "$work/hive-after" || fail "the ordinary user changed the machine hive"

t=$(now)
if [ "$mode" = deb ]; then
  echo "== apt-get purge pandrel (as root)"
  apt_get purge pandrel >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "the package did not purge"; }
  if dpkg-query -W pandrel >/dev/null 2>&1; then
    fail "the package manager still knows pandrel: $(dpkg-query -W -f='${Status}' pandrel)"
  fi
else
  echo "== $app/pandrel-uninstall.sh (as root)"
  admin "$app/pandrel-uninstall.sh" -y >"$work/remove.log" 2>&1 ||
    { cat "$work/remove.log"; fail "the removal script failed"; }
fi
echo "   removed in $(since "$t") s"
snapshot >"$work/after"

status=0
[ -s "$work/installed-files" ] || { echo "no list of the installed files"; status=1; }
while IFS= read -r f; do
  if [ ! -d "$f" ] && { [ -e "$f" ] || [ -L "$f" ]; }; then
    echo "left behind: $f"
    status=1
  fi
done <"$work/installed-files"
[ ! -e /var/lib/pandrel ] || { echo "left behind: /var/lib/pandrel"; status=1; }
[ ! -e "$autostart" ] || { echo "left behind: the autostart entry $autostart"; status=1; }
if [ -n "$(as_root find "$work/admin-home" -mindepth 1)" ]; then
  echo "installing and removing left files in the administrator's home:"
  as_root find "$work/admin-home" -mindepth 1
  status=1
fi
if ! cmp -s "$work/before" "$work/after"; then
  echo "the system folders differ before the installation and after the removal:"
  diff "$work/before" "$work/after" | grep '^[<>]'
  status=1
fi
[ $status -eq 0 ] || fail "the removal left things behind"
echo "== Installed, used by $user, removed; nothing left ($(since "$started") s in all)"
