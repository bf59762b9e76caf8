#!/usr/bin/env bash
# Soak of the main dialog: its own handlers (Connect, Apply, the check boxes,
# the tick) called directly on the shown window, against the virtual board
# with random seeded faults and now and then a pulled adapter, checking every
# exchange and that memory and descriptors stay flat.
#
#   tools/soak.sh [exchanges] [--seed N] [--rss-growth-mb N]
#
# 20000 exchanges (the default) put about 300 000 acknowledged bytes on the
# line in well under a minute. BUILD_DIR picks the build (default
# build/release; an ASan build wants a larger --rss-growth-mb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
build=${BUILD_DIR:-$root/build/release}
flags=()
[ -f "$build/CMakeCache.txt" ] || flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
cmake -S "$root" -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" --target dialog_soak -j "$(nproc)" >/dev/null
export NO_AT_BRIDGE=1
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/app/lsan.supp:print_suppressions=0}
exec "$root/tools/with-display.sh" "$build/tests/reliability/dialog_soak" "$@"
