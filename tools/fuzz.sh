#!/usr/bin/env bash
# Builds the board-link fuzzer with clang (preset fuzzer, build/fuzzer) and
# runs it for the given seconds (default 600) on the committed corpus. New
# inputs go to build/fuzzer/corpus, so the committed seeds stay small;
# crashes land in build/fuzzer/findings.
. "$(dirname "$0")/common.sh"
cd "$root"
seconds=${1:-600}
step "installing clang"
./tools/install-deps.sh <(printf '%s\n' cmake ninja-build clang-14 libclang-rt-14-dev)
step "building the fuzzer"
dir=$root/build/fuzzer
cmake --preset fuzzer >/dev/null
cmake --build --preset fuzzer
mkdir -p "$dir/corpus" "$dir/findings"
cd "$dir/findings"
step "fuzzing for $seconds s"
exec "$dir/fuzz/board_link_fuzz" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
  -artifact_prefix="$dir/findings/" "$dir/corpus" "$root/tests/reliability/corpus"
