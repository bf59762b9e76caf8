# Sourced by scripts that start a virtual board and wait for it.
# board_registered LOG NAME: true once the board whose output goes to LOG has
# registered as NAME. Told by the port directory's entry leading to the pty
# the board announced, not by the announcement's words, which are in the
# user's language; the board's own error lines (which may name another
# board's pty) do not count.
board_port_directory() {
  if [[ "${XDG_RUNTIME_DIR:-}" == /* ]]; then
    echo "$XDG_RUNTIME_DIR/pelidrome"
  else
    echo "/tmp/pelidrome-$(id -u)"
  fi
}

board_registered() {
  local log=$1 name=$2 pty
  pty=$(grep -v '^pelidrome-board:' "$log" 2>/dev/null | grep -o -m 1 '/dev/pts/[0-9]*' | head -n 1) || return 1
  [ -n "$pty" ] && [ "$(readlink "$(board_port_directory)/$name" 2>/dev/null)" = "$pty" ]
}
