#!/usr/bin/env bash
# Builds the program and runs it against the virtual board, registered as
# COM1 so that the program's defaults connect to it. The board stops when the
# program ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
dir="$root/build/release"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target pelidrome pelidrome-board

if [ -z "${DISPLAY:-}" ]; then
  echo "No display (DISPLAY is not set): start the program from a desktop session." >&2
  exit 1
fi

log=$(mktemp)
# The board's report of what the program does goes to this terminal too.
"$dir/sim/pelidrome-board" --port COM1 --headless > >(tee "$log") 2>&1 &
board=$!
trap 'kill "$board" 2>/dev/null || true; wait "$board" 2>/dev/null || true; rm -f "$log"' EXIT

for _ in $(seq 100); do
  grep -q "on COM1" "$log" && break
  if ! kill -0 "$board" 2>/dev/null; then
    echo >&2
    echo "The virtual board could not be registered as COM1 (is COM1 taken by another board" >&2
    echo "or program?). Stop that one, or remove the stale entry it names, and try again." >&2
    exit 1
  fi
  sleep 0.1
done
grep -q "on COM1" "$log" || { echo "The virtual board did not start." >&2; exit 1; }

status=0
"$dir/app/Pelidrome" || status=$?
exit $status
