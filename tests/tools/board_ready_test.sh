#!/usr/bin/env bash
# tools/board-ready.sh: a virtual board is seen registered in every locale
# its announcement may be written in, and a board that was refused its name
# is not taken for one that has it.
set -euo pipefail
board=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/board-ready.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/board-ready-test.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# waits_registered LOG NAME: true once board_registered holds, within 5 s.
waits_registered() {
  for _ in $(seq 100); do board_registered "$1" "$2" && return 0; sleep 0.05; done
  return 1
}

for locale in C ja_JP.UTF-8; do
  export XDG_RUNTIME_DIR=$work/$locale
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  log=$work/$locale.log
  : >"$log"
  if board_registered "$log" COM1; then echo "$locale: registered before any board started" >&2; exit 1; fi
  LC_ALL=$locale "$board" --headless --port COM1 >"$log" 2>&1 &
  pids+=($!)
  waits_registered "$log" COM1 || { echo "$locale: board not seen registered: $(cat "$log")" >&2; exit 1; }

  # A second board on the same name is refused; its error names the first's pty.
  second=$work/$locale.second.log
  LC_ALL=$locale "$board" --headless --port COM1 >"$second" 2>&1 || true
  grep -q '/dev/pts/' "$second" || { echo "$locale: the refusal no longer names the pty: $(cat "$second")" >&2; exit 1; }
  if board_registered "$second" COM1; then
    echo "$locale: a refused board was taken for a registered one: $(cat "$second")" >&2
    exit 1
  fi
done
