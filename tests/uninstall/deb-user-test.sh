#!/usr/bin/env bash
# The Debian package as its users have it: installed by root with apt, used by
# an ordinary user (a throwaway account made here) on a display and session bus
# of that user's own, then purged. Checks that the user's first start, the
# browser's toolbar button and a whole-form fill work against the root-owned
# installation, that the user leaves the machine hive alone, and that the
# purge leaves no file behind: the file lists of the system folders before the
# installation and after the purge are the same.
# Installing needs root (or sudo without a password); without it the test says
# so and is skipped. A machine that already has Pandrel installed is left alone.
# Usage: deb-user-test.sh BUILD_DIR DEMO_DRIVER
set -u
build="${1:?usage: deb-user-test.sh BUILD_DIR DEMO_DRIVER}"
demo="${2:?usage: deb-user-test.sh BUILD_DIR DEMO_DRIVER}"
here=$(cd "$(dirname "$0")" && pwd)
skipped=77

skip() { echo "SKIPPED: $*"; exit $skipped; }
fail() { echo "FAIL: $*" >&2; exit 1; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root() { sudo -n "$@"; }
else
  skip "installing the package and making a user need root or sudo without a password; run the tests as root (as CI does)"
fi
for tool in apt-get dpkg useradd userdel runuser pgrep cpack Xvfb icewm xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if dpkg-query -W pandrel >/dev/null 2>&1 || [ -e /usr/lib/pandrel ] || [ -e /var/lib/pandrel ]; then
  skip "Pandrel is already installed on this machine (package, /usr/lib/pandrel or /var/lib/pandrel); this test installs and purges its own"
fi

started=$(now)
work=$(mktemp -d /tmp/pandrel-deb-user.XXXXXX)
chmod 755 "$work"
user="pandrel-test-$$"
home="$work/home"
kit="$work/kit"

cleanup() {
  # A run that stopped half-way still takes its package and its user away.
  if dpkg-query -W pandrel >/dev/null 2>&1; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q pandrel >/dev/null 2>&1
  fi
  # It was not there before (or the test would have been skipped).
  as_root rm -rf /var/lib/pandrel
  if id "$user" >/dev/null 2>&1; then
    for pid in $(pgrep -u "$user"); do as_root kill -KILL "$pid" 2>/dev/null; done
    as_root userdel "$user" >/dev/null 2>&1
  fi
  as_root rm -rf "$work"
}
trap cleanup EXIT

# The system folders a package or its maintainer scripts can write; logs and
# the package manager's download caches are not the package's.
snapshot() {
  as_root find /usr /etc /opt /srv /var \
    \( -path /var/log -o -path /var/tmp -o -path /var/cache/apt -o -path /var/lib/apt/lists \) \
    -prune -o -print 2>/dev/null | LC_ALL=C sort
}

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

# Everything the user runs that is not part of the installation, where the
# user may read it.
mkdir -p "$kit"
cp "$here/../session/run-in-session.sh" "$here/deb-user-session.sh" "$demo" "$kit/"
chmod -R a+rX "$kit"

as_root useradd --no-create-home --home-dir "$home" --shell /bin/sh --user-group \
  --comment "Pandrel test user" "$user" || fail "could not make the user $user"
mkdir -m 700 "$home"
as_root chown "$user:" "$home"
# What the package depends on comes first, so the purge is measured against a
# system that already had it; on a machine set up by scripts/setup.sh this
# installs nothing.
if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "$(dpkg-deb -f "$deb" Depends)" >"$work/depends.log" 2>&1; then
  cat "$work/depends.log"
  fail "what the package depends on cannot be installed"
fi
snapshot >"$work/before"

echo "== apt-get install $(basename "$deb") (as root)"
t=$(now)
if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "$deb" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "the package did not install"
fi
echo "   installed in $(since "$t") s"
# The maintainer scripts report a registration that failed and go on.
if grep '^pandrel: ' "$work/install.log"; then
  fail "the installation's registration failed"
fi
dpkg-query -L pandrel >"$work/package-files"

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
  PATH=/usr/bin:/bin LANG=C.UTF-8 PANDREL_SESSION_HOME="$home" PANDREL_SESSION_DEFAULT_DATA=1 \
  PANDREL_SESSION_SANDBOX="$sandbox" bash "$kit/run-in-session.sh" bash "$kit/deb-user-session.sh" "$kit/$(basename "$demo")"
status=$?
echo "   the user's session took $(since "$t") s"
[ $status -eq 0 ] || fail "the ordinary user's session failed"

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

echo "== apt-get purge pandrel (as root)"
t=$(now)
if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q \
  -o DPkg::Lock::Timeout=300 pandrel >"$work/purge.log" 2>&1; then
  cat "$work/purge.log"
  fail "the package did not purge"
fi
echo "   purged in $(since "$t") s"
snapshot >"$work/after"

status=0
if dpkg-query -W pandrel >/dev/null 2>&1; then
  echo "the package manager still knows pandrel: $(dpkg-query -W -f='${Status}' pandrel)"
  status=1
fi
while IFS= read -r f; do
  if [ ! -d "$f" ] && { [ -e "$f" ] || [ -L "$f" ]; }; then
    echo "left behind: $f"
    status=1
  fi
done <"$work/package-files"
[ ! -e /var/lib/pandrel ] || { echo "left behind: /var/lib/pandrel"; status=1; }
if ! cmp -s "$work/before" "$work/after"; then
  echo "the system folders differ before the installation and after the purge:"
  diff "$work/before" "$work/after" | grep '^[<>]'
  status=1
fi
[ $status -eq 0 ] || fail "the purge left things behind"
echo "== Installed, used by $user, purged; nothing left ($(since "$started") s in all)"
