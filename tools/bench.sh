#!/usr/bin/env bash
# Builds an optimised tree (preset bench, build/bench) and runs the
# serial-link benchmarks, that of pelidromectl lcd and the network ports'.
. "$(dirname "$0")/common.sh"
cd "$root"
step "installing the Debian packages"
./tools/install-deps.sh
step "building the benchmarks"
cmake --preset bench >/dev/null
cmake --build --preset bench
step "running the benchmarks"
build/bench/bench/link_bench "$@"
build/bench/bench/cli_bench "$@"
build/bench/bench/holder_bench
build/bench/bench/net_bench "$@"
