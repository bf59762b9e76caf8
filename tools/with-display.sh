#!/usr/bin/env bash
# Runs a command with an X display: the current one, or a private Xvfb that
# picks a free display number itself, so concurrent runs never share one.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then exec "$@"; fi
command -v Xvfb >/dev/null || { echo "with-display.sh: Xvfb is not installed (package xvfb)" >&2; exit 1; }
fifo_dir=$(mktemp -d "${TMPDIR:-/tmp}/pelidrome-xvfb.XXXXXX")
mkfifo "$fifo_dir/fd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo_dir/fd" >"$fifo_dir/log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
number=""
read -r -t 20 number <"$fifo_dir/fd" || true
if [ -z "$number" ] || ! kill -0 "$xvfb" 2>/dev/null; then
  echo "with-display.sh: Xvfb could not get a free display; its output:" >&2
  cat "$fifo_dir/log" >&2
  exit 1
fi
DISPLAY=:$number "$@"
