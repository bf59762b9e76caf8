#!/usr/bin/env bash
# Builds the program and runs it against the virtual board, registered as
# COM1 so that the program's defaults connect to it. The board stops when the
# program ends.
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/board-ready.sh"
cd "$root"
step "installing the Debian packages"
./tools/install-deps.sh
step "building the program, the virtual board and pelidromectl (preset release)"
dir="$root/build/release"
cmake --preset release >/dev/null
cmake --build --preset release --target pelidrome pelidrome-board pelidromectl

[ -n "${DISPLAY:-}" ] || fail "no display (DISPLAY is not set): start the program from a desktop session."
step "starting the virtual board as COM1"

# The board's window takes the right half of the screen (more on a narrow
# one: it needs about 600 pixels), the program's dialog is moved to the
# middle of what is left, so both are seen side by side. The geometry is the
# window's outer one, so a window manager's frame fits in it too.
screen=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ && !n++ {print $2}') || true
width=${screen%x*}
height=${screen#*x}
placement=()
if [[ "$width" =~ ^[0-9]+$ && "$height" =~ ^[0-9]+$ ]]; then
  board_width=$(( width / 2 > 600 ? width / 2 : 600 ))
  board_x=$(( width > board_width ? width - board_width : 0 ))
  placement=(--geometry "${board_width}x$((height - 80))+${board_x}+0")
fi

log=$(mktemp)
"$dir/sim/pelidrome-board" --port COM1 "${placement[@]}" > >(tee "$log") 2>&1 &
board=$!
stop_board() {
  kill "$board" 2>/dev/null || true
  wait "$board" 2>/dev/null || true
  rm -f "$log"
}
at_exit stop_board

for _ in $(seq 100); do
  board_registered "$log" COM1 && break
  if ! kill -0 "$board" 2>/dev/null; then
    echo >&2
    fail "the virtual board could not be registered as COM1 (is COM1 taken by another board
or program?). Stop that one, or remove the stale entry it names, and try again."
  fi
  sleep 0.1
done
board_registered "$log" COM1 || fail "the virtual board did not start."

# Moves the program's dialog once it is shown, from the side: the program
# stays in the foreground, where Ctrl+C reaches it.
place_program() {
  local window x y
  window=$(timeout 10 xdotool search --sync --onlyvisible --classname '^Pelidrome$' 2>/dev/null | head -n 1) || return 0
  [ -n "$window" ] || return 0
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$(( (board_x - WIDTH) / 2 )); y=$(( (height - HEIGHT) / 2 ))
  xdotool windowmove "$window" "$(( x > 0 ? x : 0 ))" "$(( y > 0 ? y : 0 ))" 2>/dev/null || true
}
[ ${#placement[@]} -gt 0 ] && place_program &

step "running the program"
status=0
"$dir/app/Pelidrome" || status=$?
exit $status
