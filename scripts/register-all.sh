#!/usr/bin/env bash
# Registers every component library of an app folder into the machine hive
# (PANDREL_MACHINE_DIR, or the hive's default place) and records the browser's
# version, as an installation does.
# Usage: register-all.sh APPDIR
set -u
app="${1:?usage: register-all.sh APPDIR}"
status=0
for lib in "$app"/lib*.so; do
  [ -e "$lib" ] || continue
  # Support libraries have no registration entry; only components register.
  if nm -D --defined-only "$lib" 2>/dev/null | grep -q ' PandrelRegisterServer$'; then
    "$app/pandrel-regsvr" "$lib" >/dev/null || status=1
  fi
done
if [ -x "$app/pandrel-browser" ]; then
  "$app/pandrel-browser" --register >/dev/null 2>&1 || status=1
fi
exit $status
