#!/bin/sh
# Builds the Debian package from a built tree and checks that it holds the
# programs, libraries, pages and desktop entries, and declares what it needs;
# that lintian finds no error and no warning in it, that its desktop entries
# pass desktop-file-validate and its AppStream entry appstreamcli.
# Usage: deb-package-test.sh BUILD_DIR EXPECTED_PATH...
set -u
build="$1"
shift
out=$(mktemp -d /tmp/pandrel-deb.XXXXXX)
trap 'rm -rf "$out"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
deb=$(ls "$out"/*.deb 2>/dev/null | head -n1)
if [ -z "$deb" ]; then
  echo "no package was made"
  cat "$out/cpack.log"
  exit 1
fi

dpkg-deb --contents "$deb" >"$out/contents"
status=0
for path in "$@"; do
  # A line ends with the path, or with the path and the target of a link.
  if ! grep -q -e " \\.$path\$" -e " \\.$path -> " "$out/contents"; then
    echo "missing from the package: $path"
    status=1
  fi
done

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6webenginewidgets6 libqt6widgets6 libsqlite3-0 libsodium23 libxtst6; do
  case "$depends" in
    *"$dep"*) ;;
    *) echo "Depends lacks $dep: $depends"; status=1 ;;
  esac
done
dpkg-deb -I "$deb" >"$out/info"
for script in postinst prerm postrm; do
  grep -q " $script\$" "$out/info" || grep -q " $script " "$out/info" || {
    echo "no $script in the package"
    status=1
  }
done
# Nothing of the build machine's paths may end up in what the package installs.
dpkg-deb -x "$deb" "$out/root"
if grep -rl "$build" "$out/root/usr/share" >/dev/null 2>&1; then
  echo "the package refers to the build folder:"
  grep -rl "$build" "$out/root/usr/share"
  status=1
fi
if [ -e "$out/root/usr/lib/pandrel/pandrel-uninstall.sh" ] || [ -d "$out/root/usr/lib/pandrel/machine" ]; then
  echo "the package holds files of a local installation"
  status=1
fi
# What dpkg-shlibdeps computes carries versions; a list written by hand did not.
case "$depends" in
  *"libc6 (>="*) ;;
  *) echo "Depends was not computed from the binaries: $depends"; status=1 ;;
esac

# Each warning left would have to be explained in the README; there are none.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$out/lintian" 2>&1; then
  echo "lintian:"
  grep -v '^running with root' "$out/lintian"
  status=1
fi
for entry in "$out"/root/usr/share/applications/*.desktop "$out"/root/etc/xdg/autostart/*.desktop; do
  # Hints count too: each is something a desktop does differently than meant.
  report=$(desktop-file-validate "$entry" 2>&1)
  if [ $? -ne 0 ] || [ -n "$report" ]; then
    echo "desktop-file-validate: $report"
    status=1
  fi
done
for metainfo in "$out"/root/usr/share/metainfo/*.xml; do
  appstreamcli validate --pedantic --no-net "$metainfo" >"$out/appstream" 2>&1 || {
    cat "$out/appstream"
    status=1
  }
done

[ $status -eq 0 ] && echo "package $(basename "$deb") holds everything checked; lintian, desktop-file-validate and appstreamcli find nothing"
exit $status
