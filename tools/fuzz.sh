#!/usr/bin/env bash
# Usage: fuzz.sh [SECONDS] [TARGET]
# Builds the fuzzers with clang (preset fuzzer, build/fuzzer) and runs one
# for the given seconds (default 600) on its committed corpus: TARGET is
# board_link_fuzz (the default) or telnet_fuzz (the network ports' codec).
# New inputs go to build/fuzzer/corpus-TARGET, so the committed seeds stay
# small; crashes land in build/fuzzer/findings.
. "$(dirname "$0")/common.sh"
cd "$root"
seconds=${1:-600}
target=${2:-board_link_fuzz}
corpus=$root/tests/reliability/corpus
[ "$target" = telnet_fuzz ] && corpus=$root/tests/reliability/telnet_corpus
step "installing clang"
./tools/install-deps.sh <(printf '%s\n' cmake ninja-build clang-14 libclang-rt-14-dev)
step "building the fuzzer"
dir=$root/build/fuzzer
cmake --preset fuzzer >/dev/null
cmake --build --preset fuzzer
mkdir -p "$dir/corpus-$target" "$dir/findings"
cd "$dir/findings"
step "fuzzing for $seconds s"
exec "$dir/fuzz/$target" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
  -artifact_prefix="$dir/findings/" "$dir/corpus-$target" "$corpus"
