#!/usr/bin/env bash
# Sets everything up and runs every test: a normal build and one under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
jobs=$(nproc)
for kind in release asan; do
  dir="$root/build/$kind"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$kind" = asan ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DPELIDROME_SANITIZE=ON)
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for kind in release asan; do
  echo "== tests ($kind build)"
  "$root/tools/with-display.sh" ctest --test-dir "$root/build/$kind" --output-on-failure -j "$((jobs * 2))" --timeout 300 || status=1
done
exit $status
