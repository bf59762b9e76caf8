#!/usr/bin/env bash
# Runs a Windows test program under Wine against the virtual board:
#   tools/test-wine.sh build-win/tests/win32/win32_board_link_tests.exe [ARGS...]
# Wine's COM1 is a symlink that wine_board_peer (the Linux side of the tests)
# points at a fresh board pty whenever a test asks (tools/wine-prefix.sh has
# the prefix, kept in the cache between runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 TEST.exe [ARGS...]" >&2; exit 2; }
exe=$(realpath "$1")
shift

. "$root/tools/wine-prefix.sh"

run=$(mktemp -d "${TMPDIR:-/tmp}/pelidrome-wine.XXXXXX")
peer_pid=""
cleanup() {
  [ -z "$peer_pid" ] || kill "$peer_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

wine_prefix_ready "$run"

# The Linux side of the tests, built from this tree for the host.
host=$root/build-win/host
cmake -S "$root/tests/win32/peer" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >"$run/host-configure.log" 2>&1 ||
  { cat "$run/host-configure.log" >&2; exit 1; }
cmake --build "$host" --target wine_board_peer >"$run/host-build.log" 2>&1 ||
  { cat "$run/host-build.log" >&2; exit 1; }

"$host/wine_board_peer" "$com1" "$run/peer-port" 2>"$run/peer.log" &
peer_pid=$!
for _ in $(seq 100); do [ -f "$run/peer-port" ] && break; sleep 0.05; done
[ -f "$run/peer-port" ] || { echo "wine_board_peer did not start" >&2; cat "$run/peer.log" >&2; exit 1; }

status=0
PELIDROME_WINE_PEER=$(cat "$run/peer-port") "$wine" "$exe" "$@" || status=$?
if [ "$status" -ne 0 ] && [ -s "$run/peer.log" ]; then
  echo "--- wine_board_peer stderr:" >&2
  cat "$run/peer.log" >&2
fi
exit "$status"
