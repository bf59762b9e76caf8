#!/usr/bin/env bash
# Sets everything up and runs every test: the release build and one under
# AddressSanitizer and UndefinedBehaviorSanitizer, each as a CMake workflow
# (configure, build, test: the presets ci and ci-asan in CMakePresets.json),
# into build/release and build/asan. The GUI tests start their own Xvfb.
. "$(dirname "$0")/common.sh"
cd "$root"
step "installing the Debian packages"
./tools/install-deps.sh
# Many cases mostly wait (pseudo-terminals, time-outs): run more than the cores.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(($(nproc) * 2))}
failed=()
for workflow in ci ci-asan; do
  step "cmake --workflow --preset $workflow"
  cmake --workflow --preset "$workflow" || failed+=("$workflow")
done
[ ${#failed[@]} -eq 0 ] || fail "cmake --workflow --preset: ${failed[*]} (see above)"
