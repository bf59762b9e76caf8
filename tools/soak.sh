#!/usr/bin/env bash
# Soak of the main dialog: its own handlers (Connect, Apply, the check boxes,
# the tick) called directly on the shown window, against the virtual board
# with random seeded faults and now and then a pulled adapter, checking every
# exchange and that memory and descriptors stay flat.
#
#   tools/soak.sh [--preset release|asan] [exchanges] [--seed N] [--rss-growth-mb N]
#
# 20000 exchanges (the default) put about 300 000 acknowledged bytes on the
# line in well under a minute. The build is build/<preset> (default release;
# the asan build wants a larger --rss-growth-mb).
. "$(dirname "$0")/common.sh"
cd "$root"
preset=release
if [ "${1:-}" = --preset ]; then
  [ $# -ge 2 ] || fail "--preset needs a name (release or asan)"
  preset=$2
  shift 2
fi
step "installing the Debian packages"
./tools/install-deps.sh
step "building dialog_soak (preset $preset)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target dialog_soak >/dev/null
export NO_AT_BRIDGE=1
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/app/lsan.supp:print_suppressions=0}
step "soak"
exec ./tools/with-display.sh "build/$preset/tests/reliability/dialog_soak" "$@"
