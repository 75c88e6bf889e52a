#!/usr/bin/env bash
# Installs the Debian packages Pandrel needs to build, test and run, skipping
# whatever is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6svg6
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  qt6-qpa-plugins qt6-wayland
  qt6-translations-l10n
  libsqlite3-dev sqlite3 libsodium-dev
  libx11-dev libxtst-dev libxext-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils x11-xserver-utils icewm xdotool
  dbus dbus-x11 xdg-utils
  fonts-wqy-microhei
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6
  xfwm4 xfce4-panel
  dpkg-dev fakeroot file procps
  python3 openssl lintian desktop-file-utils appstream clang-format
  chromium firefox-esr nodejs
)

# The Wayland sessions of the tests (tests/session/run-in-wayland.sh): the
# three compositors with Xwayland, an X11 client to try Xwayland with, what
# wl-keys' keyboard is built from. sway refuses
# to run as root, so a root run starts it as the ordinary user pandrel-test.
if [ "${1:-}" = tests ]; then
  packages+=(
    mutter kwin-wayland sway xwayland xterm acl
    libwayland-dev libwayland-bin libxkbcommon-dev libglib2.0-dev plasma-wayland-protocols
  )
  if [ "$(id -u)" -eq 0 ] && ! id -u pandrel-test >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin --comment "Pandrel test user" pandrel-test
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Debian's nodejs comes without npm; a nodejs that ships its own has it.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# What the tests fetch from npm at the versions their locks pin, for the tests
# only (`setup.sh tests`): the UI kits that the pages of tests/uikits load,
# and ESLint for the extension's JavaScript (tools/lint). Each is installed
# again only when its lock is newer than the installation.
[ "${1:-}" = tests ] || exit 0
root="$(cd "$(dirname "$0")/.." && pwd)"
for dir in "$root/tests/uikits" "$root/tools/lint"; do
  if [ ! -e "$dir/node_modules/.package-lock.json" ] ||
     [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "Installing the npm packages of ${dir#"$root"/}"
    npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error
  fi
done
