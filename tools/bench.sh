#!/usr/bin/env bash
# Builds an optimised tree and runs the serial-link benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELIDROME_APP=OFF -DPELIDROME_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" --target link_bench
"$root/build/bench/bench/link_bench" "$@"
