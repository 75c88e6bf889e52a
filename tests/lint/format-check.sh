#!/bin/sh
# Fails on a C++ source that clang-format, with the root's .clang-format,
# would change, and names each with the change it wants.
# Usage: format-check.sh SOURCE_DIR
set -u
src="${1:?usage: format-check.sh SOURCE_DIR}"
cd "$src" || exit 2
format=$(command -v clang-format-14 || command -v clang-format) || {
  echo "clang-format is not installed (scripts/setup.sh installs it)"
  exit 1
}
# The sources git knows; outside a checkout, every source but the builds'.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -- '*.cpp' '*.h' '*.c')
else
  files=$(find . \( -name 'build*' -o -name node_modules -o -name .git \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | sed 's|^\./||')
fi
# One run over all of them finds the files; a diff shows what each one lacks.
bad=$(printf '%s\n' $files | xargs "$format" --style=file --dry-run 2>&1 |
  sed -n 's/^\([^: ]*\):[0-9]*:[0-9]*: \(warning\|error\): code should be clang-formatted.*/\1/p' |
  sort -u)
for f in $bad; do
  "$format" --style=file "$f" | diff -u --label "$f" --label "$f (clang-format)" "$f" -
done
if [ -n "$bad" ]; then
  echo "clang-format would change: $(echo $bad)"
  exit 1
fi
echo "every C++ source is as clang-format lays it out"
