#!/usr/bin/env bash
# Smoke test of the whole Windows program: Pelidrome.exe under Wine on a
# private Xvfb, against the virtual board (the Linux pelidrome-board) as COM1.
#   tools/smoke-windows.sh [CROSS_BUILD_DIR]     (default: build/mingw)
# Needs CROSS_BUILD_DIR/app/Pelidrome.exe, or the program named by
# PELIDROME_SMOKE_EXE, and the release build's pelidrome-board
# (tools/test-windows.sh builds them and runs this script).
# Checks the program's resources, connects with the Connect button, waits
# for the greeting on the board's LCD and for the temperature polls, opens
# the About box from the system menu and the help message with F1, and ends
# the program with Esc. Screenshots: ${PELIDROME_SCREENS:-CROSS_BUILD_DIR/screens}/windows-*.png
. "$(dirname "$0")/common.sh"
if [ "${1:-}" != --under-display ]; then
  # Always a private display: the test clicks and types.
  exec env -u DISPLAY "$root/tools/with-display.sh" "$0" --under-display "$@"
fi
shift
build=$(realpath -m "${1:-$root/build/mingw}")
exe=$(realpath -m "${PELIDROME_SMOKE_EXE:-$build/app/Pelidrome.exe}")
screens=$(realpath -m "${PELIDROME_SCREENS:-$build/screens}")
board=${PELIDROME_BOARD_EXE:-$root/build/release/sim/pelidrome-board}
[ -f "$exe" ] || fail "$exe is missing; build it with tools/test-windows.sh"
[ -x "$board" ] || fail "$board is missing; build it with cmake --build --preset release --target pelidrome-board"
mkdir -p "$screens"

run=$(mktemp -d "${TMPDIR:-/tmp}/pelidrome-smoke.XXXXXX")
board_pid="" program_pid=""
smoke_failed() {
  failure_told=1
  echo "$script_name: FAILED in step \"$step_name\": $*" >&2
  import -window root "$screens/windows-failure.png" 2>/dev/null && echo "$script_name: screen at $screens/windows-failure.png" >&2
  for log in board program; do
    [ -s "$run/$log.log" ] && { echo "--- $log output (last lines):" >&2; tail -n 25 "$run/$log.log" >&2; }
  done
  exit 1
}
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$board_pid" ] || kill "$board_pid" 2>/dev/null || true
  [ -z "${wineserver:-}" ] || "$wineserver" -k 2>/dev/null || true
  rm -rf "$run"
}
at_exit cleanup

step "resources of $exe"
grep -v '^#' "$root/res/windows/expected-resources.txt" >"$run/expected-resources.txt"
python3 "$root/res/windows/read_resources.py" "$exe" >"$run/resources.txt" || smoke_failed "cannot read the resources"
diff -u "$run/expected-resources.txt" "$run/resources.txt" || smoke_failed "resources differ from res/windows/expected-resources.txt"

. "$root/tools/wine-prefix.sh"
wine_prefix_ready "$run"

# The board's own COM1 entry goes into a directory of this run, so it takes
# nothing from boards started elsewhere; Wine's COM1 is pointed at its pty.
mkdir -m 700 "$run/xdg"
# Its announcement is read back below, so it is kept in English.
XDG_RUNTIME_DIR=$run/xdg LC_ALL=C "$board" --headless --trace --port COM1 >"$run/board.log" 2>&1 &
board_pid=$!
for _ in $(seq 100); do grep -q '^Virtual board on' "$run/board.log" && break; sleep 0.05; done
pty=$(sed -n 's/^Virtual board on COM1 (\(.*\))$/\1/p' "$run/board.log")
[ -n "$pty" ] || smoke_failed "pelidrome-board did not start"
ln -sfn "$pty" "$com1"

# waits SECONDS COMMAND...: true once COMMAND succeeds within SECONDS.
waits() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.2; done
}
board_saw() { grep -qF -- "$1" "$run/board.log"; }
windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
# count_is N PATTERN: exactly N visible windows have a name matching PATTERN.
count_is() { [ "$(windows_named "$2" | wc -l)" -eq "$1" ]; }
about='^Pelidromeのﾊﾞｰｼﾞｮﾝ情報$'
shot() { import -window root "$screens/windows-$1.png"; echo "$script_name: screen at $screens/windows-$1.png"; }

step "starting the program"
started=$SECONDS
(cd "$run" && exec "$wine" "$exe" 9>&-) >"$run/program.log" 2>&1 &
program_pid=$!
waits 90 count_is 1 '^Pelidrome$' || smoke_failed "no window named Pelidrome"
main=$(windows_named '^Pelidrome$' | head -n 1)
step "window up after $((SECONDS - started)) s"
sleep 1
shot start

# The dialog is 302 x 201 dialog units and, without a window manager, its
# X window is the client area: Connect's middle is at (209, 187).
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + WIDTH * 209 / 302)) $((Y + HEIGHT * 187 / 201)) click 1
step "clicked Connect"
waits 15 board_saw "LCD: [    Welcome!    ]" || smoke_failed "the board's LCD never showed \"    Welcome!    \""
waits 5 board_saw "     [ Holvarenta Ltd.]" || smoke_failed "the board's LCD never showed \" Holvarenta Ltd.\""
step "the board shows the greeting"
waits 5 board_saw "PC -> board D3" || smoke_failed "the program does not poll the temperature (no D3 on the wire)"
sleep 1.5
shot connected

# The About entry is the system menu's last: Up from the first entry.
# (Its access key A is also Wine's own "About Wine".)
xdotool windowfocus --sync "$main" key alt+space
sleep 1
shot system-menu
xdotool key Up Return
waits 10 count_is 1 "$about" || smoke_failed "the system menu's About entry opened no About box"
sleep 0.5
shot about
xdotool key Escape
waits 10 count_is 0 "$about" || smoke_failed "Esc did not close the About box"
step "About box opened from the system menu and closed"

# The history window: the entry just above the About entry's separator.
history='^(Temperature history|温度の履歴)$'
xdotool windowfocus --sync "$main" key alt+space
sleep 1
xdotool key Up Up Return
waits 10 count_is 1 "$history" || smoke_failed "the system menu's history entry opened no history window"
sleep 2.5
shot history
xdotool windowfocus --sync "$(windows_named "$history" | head -n 1)" key Escape
waits 10 count_is 0 "$history" || smoke_failed "Esc did not close the history window"
step "history window opened from the system menu, drawn and closed"

xdotool windowfocus --sync "$main" key F1
waits 10 count_is 2 '^Pelidrome$' || smoke_failed "F1 showed no message"
sleep 0.5
shot help
xdotool key Return
waits 10 count_is 1 '^Pelidrome$' || smoke_failed "Enter did not close the help message"
step "F1 showed the help message"

xdotool windowfocus --sync "$main" key Escape
waits 20 sh -c "! kill -0 $program_pid 2>/dev/null" || smoke_failed "Esc did not end the program"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || smoke_failed "the program exited with status $status"
step "passed in $((SECONDS - started)) s after the program's start"
