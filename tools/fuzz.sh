#!/usr/bin/env bash
# Builds the board-link fuzzer with clang and runs it for the given seconds
# (default 600) on the committed corpus. New inputs go to build/fuzz/corpus,
# so the committed seeds stay small; crashes land in build/fuzz/findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
"$root/tools/install-deps.sh" <(printf '%s\n' cmake ninja-build clang-14 libclang-rt-14-dev)
dir="$root/build/fuzz"
CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELIDROME_FUZZ=ON -DPELIDROME_TESTS=OFF -DPELIDROME_APP=OFF -DPELIDROME_BENCH=OFF >/dev/null
cmake --build "$dir" --target board_link_fuzz
mkdir -p "$dir/corpus" "$dir/findings"
cd "$dir/findings"
exec "$dir/fuzz/board_link_fuzz" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
  -artifact_prefix="$dir/findings/" "$dir/corpus" "$root/tests/reliability/corpus"
