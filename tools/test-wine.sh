#!/usr/bin/env bash
# Runs a Windows test program under Wine against the virtual board; the
# cross build's CMAKE_CROSSCOMPILING_EMULATOR (preset mingw), so ctest lists
# and runs each case through it:
#   tools/test-wine.sh [--own-display] build/mingw/tests/win32/win32_board_link_tests.exe [ARGS...]
# Wine's COM1 is a symlink that wine_board_peer (the Linux side of the tests,
# from the release build) points at a fresh board pty whenever a test asks
# (tools/wine-prefix.sh has the prefix, kept in the cache between runs).
# --own-display first: the case runs on a private Xvfb of its own (a window
# program's tests); listing the cases needs none.
. "$(dirname "$0")/common.sh"
if [ "${1:-}" = --own-display ]; then
  shift
  case " $* " in
    *" --gtest_list_tests "*) ;;
    *) exec env -u DISPLAY "$root/tools/with-display.sh" "$0" "$@" ;;
  esac
fi
[ $# -ge 1 ] || fail "usage: $0 [--own-display] TEST.exe [ARGS...]"
exe=$(realpath "$1")
shift
peer=${PELIDROME_WINE_PEER_EXE:-$root/build/release/tests/win32/wine_board_peer}
[ -x "$peer" ] || fail "$peer is missing: build it with cmake --build --preset release --target wine_board_peer (tools/test-windows.sh does)"
recorder=${PELIDROME_WINE_RECORDER:-$(dirname "$peer")/libwine_line_recorder.so}
[ -f "$recorder" ] || fail "$recorder is missing: build it with cmake --build --preset release --target wine_line_recorder (tools/test-windows.sh does)"

. "$root/tools/wine-prefix.sh"

run=$(mktemp -d "${TMPDIR:-/tmp}/pelidrome-wine.XXXXXX")
peer_pid=""
cleanup() {
  [ -z "$peer_pid" ] || kill "$peer_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$run"
}
at_exit cleanup

step_name="waiting for the Wine prefix"
wine_prefix_ready "$run"

step_name="starting wine_board_peer"
# What Wine hands to tcsetattr for COM1's pty, recorded inside Wine and read
# back by the peer.
export PELIDROME_HANDED_SETTINGS=$run/handed-settings
"$peer" "$com1" "$run/peer-port" 2>"$run/peer.log" &
peer_pid=$!
for _ in $(seq 100); do [ -f "$run/peer-port" ] && break; sleep 0.05; done
if [ ! -f "$run/peer-port" ]; then
  cat "$run/peer.log" >&2
  fail "wine_board_peer did not start"
fi

step_name="running $(basename "$exe") under Wine"
status=0
# Not fd 9, the prefix lock: a Wine service left behind by a run (seen:
# rpcss.exe after a hang-up case) would hold it and stall every later run.
PELIDROME_WINE_PEER=$(cat "$run/peer-port") LD_PRELOAD=$recorder "$wine" "$exe" "$@" 9>&- || status=$?
if [ "$status" -ne 0 ] && [ -s "$run/peer.log" ]; then
  echo "--- wine_board_peer stderr:" >&2
  cat "$run/peer.log" >&2
fi
exit "$status"
