#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pandrel.
# On a desktop (DISPLAY set): the browser on the sample page and the resident
# program, with your own data. Without a display: a scripted demonstration under
# a virtual display, in a temporary data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
build="${PANDREL_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${PANDREL_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
app="$(cd "$build/pandrel" && pwd)"

if [ -n "${DISPLAY:-}" ]; then
  # Chromium's sandbox refuses to run as root.
  [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  ./scripts/register-all.sh "$app" || true
  "$app/pandrel-browser" "$app/online.htt" &
  exec "$app/Kestrup"
fi

export PANDREL_APPDIR="$app"
exec ./tests/session/run-in-session.sh ./scripts/demo.sh "$app"
