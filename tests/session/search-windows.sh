# Sourced by the session scripts: `search_windows ARGS...` prints the windows
# `xdotool search ARGS...` finds, one a line. A window that goes away while
# xdotool walks the tree ends the search with an X error and no output, and a
# menu opening or closing is just such a moment: that search does not count,
# it runs again.
search_windows() {
  local out _
  for _ in $(seq 1 20); do
    out=$(xdotool search "$@" 2>&1)
    case $out in *"X Error"*) continue ;; esac
    printf '%s\n' "$out" | grep -E '^[0-9]+$'
    return
  done
  return 1
}
