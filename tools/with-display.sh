#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private Xvfb that
# picks a free display number itself, so concurrent runs never share one.
. "$(dirname "$0")/common.sh"
[ $# -ge 1 ] || fail "usage: $0 COMMAND [ARGS...]"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then exec "$@"; fi
step_name="starting a private Xvfb"
command -v Xvfb >/dev/null || fail "Xvfb is not installed (package xvfb)"
fifo_dir=$(mktemp -d "${TMPDIR:-/tmp}/pelidrome-xvfb.XXXXXX")
mkfifo "$fifo_dir/fd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/fd" >"$fifo_dir/log" 2>&1 &
xvfb=$!
stop_xvfb() {
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$fifo_dir"
}
at_exit stop_xvfb
number=""
read -r -t 20 number <"$fifo_dir/fd" || true
if [ -z "$number" ] || ! kill -0 "$xvfb" 2>/dev/null; then
  cat "$fifo_dir/log" >&2
  fail "Xvfb could not get a free display (its output is above)"
fi
step_name="running $* on :$number"
DISPLAY=:$number "$@"
