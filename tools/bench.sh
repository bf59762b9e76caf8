#!/usr/bin/env bash
# Builds an optimised tree (preset bench, build/bench) and runs the
# serial-link benchmarks, that of pelidromectl lcd, the network ports' and
# the program's start-up against a minimal wxWidgets dialog's (in C and in
# Japanese, where the dialog's face and the input method differ).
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
for lang in C.UTF-8 ja_JP.UTF-8; do
  echo "LANG=$lang"
  LANG=$lang LC_ALL= build/bench/bench/startup_bench
done
