#!/usr/bin/env bash
# The Windows side in one command: installs the cross compilers and Wine,
# builds static wxWidgets for MSW and GoogleTest for mingw into the cache
# (once), cross-builds the program and the board-link tests, runs those tests
# under Wine, packs the Windows ZIP (cpack) and checks it, then runs the whole
# program's smoke test on the program from the ZIP (tools/smoke-windows.sh).
#   tools/test-windows.sh [BUILD_DIR]      (default: build-win)
# Cache: ${PELIDROME_CACHE:-$HOME/.cache/pelidrome}
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-win}")
cd "$root"
cache=${PELIDROME_CACHE:-$HOME/.cache/pelidrome}
toolchain=$root/cmake/mingw-w64-x86_64.cmake

./tools/install-deps.sh tools/packages-windows.txt
./tools/build-wx-msw.sh

# GoogleTest from Debian's source package, rebuilt when that package changes.
gtest=$cache/gtest-mingw
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
exec 8>"$cache/gtest-mingw.lock"
flock 8
if [ "$(cat "$gtest/.pelidrome-built" 2>/dev/null)" != "$gtest_version" ]; then
  echo "Building GoogleTest $gtest_version for mingw into $gtest"
  rm -rf "$cache/gtest-mingw-build" "$gtest"
  cmake -S /usr/src/googletest -B "$cache/gtest-mingw-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$cache/gtest-mingw-build"
  cmake --install "$cache/gtest-mingw-build" >/dev/null
  echo "$gtest_version" >"$gtest/.pelidrome-built"
fi
exec 8>&-

# The wx-msw prefix is a find root too, so that its headers are found while
# the Linux host's stay out.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DPELIDROME_MINGW_ROOTS=$gtest;$cache/wx-msw" -DwxWidgets_CONFIG_EXECUTABLE="$cache/wx-msw/bin/wx-config" \
  -DPELIDROME_BENCH=OFF -DPELIDROME_APP=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure

# The Windows package, checked, and the smoke test on the program it holds.
cpack --config "$build/CPackConfig.cmake" -B "$build/packages"
./tools/check-windows-zip.sh "$build"/packages/Pelidrome-*-win64.zip "$build/zip-test"
PELIDROME_SMOKE_EXE=$(ls "$build"/zip-test/*/Pelidrome.exe) ./tools/smoke-windows.sh "$build"
