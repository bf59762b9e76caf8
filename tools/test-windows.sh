#!/usr/bin/env bash
# The Windows side in one command: installs the cross compilers and Wine,
# builds static wxWidgets for MSW and GoogleTest for mingw into the cache
# (once), builds the Linux side of the tests (wine_board_peer and
# pelidrome-board, preset release), runs the CMake workflow windows (the
# cross build, preset mingw in build/mingw, of the program and the
# board-link tests, and those tests case by case under Wine), packs the
# Windows ZIP (cpack) and checks it, then runs the whole program's smoke test
# on the program from the ZIP (tools/smoke-windows.sh).
# Cache: ${PELIDROME_CACHE:-$HOME/.cache/pelidrome}
. "$(dirname "$0")/common.sh"
cd "$root"
cache=${PELIDROME_CACHE:-$HOME/.cache/pelidrome}
toolchain=$root/cmake/mingw-w64-x86_64.cmake

step "installing the Debian packages"
./tools/install-deps.sh tools/packages.txt tools/packages-windows.txt
step "wxWidgets for MSW"
./tools/build-wx-msw.sh

# GoogleTest from Debian's source package, rebuilt when that package changes.
step "GoogleTest for mingw"
gtest=$cache/gtest-mingw
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
exec 8>"$cache/gtest-mingw.lock"
flock 8
if [ "$(cat "$gtest/.pelidrome-built" 2>/dev/null)" != "$gtest_version" ]; then
  step "building GoogleTest $gtest_version for mingw into $gtest"
  rm -rf "$cache/gtest-mingw-build" "$gtest"
  cmake -S /usr/src/googletest -B "$cache/gtest-mingw-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$cache/gtest-mingw-build"
  cmake --install "$cache/gtest-mingw-build" >/dev/null
  echo "$gtest_version" >"$gtest/.pelidrome-built"
fi
exec 8>&-

step "the Linux side of the Windows tests (preset release)"
cmake --preset release >/dev/null
cmake --build --preset release --target wine_board_peer wine_line_recorder pelidrome-board

export PELIDROME_CACHE=$cache
step "the cross build (preset mingw)"
cmake --preset mingw >/dev/null
cmake --build --preset mingw
# The Wine prefix for all the Windows tests at once, after the build.
step "the Wine prefix"
. "$root/tools/wine-prefix.sh"
wine_prefix_lock
# This shell holds the lock; nothing it starts gets fd 9, so no Wine
# process left behind can keep the lock after it.
step "cmake --workflow --preset windows"
cmake --workflow --preset windows 9>&-

# The Windows package, checked, and the smoke test on the program it holds.
build=$root/build/mingw
step "packing and checking the Windows ZIP"
cpack --preset windows-zip
./tools/check-windows-zip.sh "$build"/packages/Pelidrome-*-win64.zip "$build/zip-test"
step "smoke test of the program from the ZIP"
PELIDROME_SMOKE_EXE=$(ls "$build"/zip-test/*/Pelidrome.exe) ./tools/smoke-windows.sh "$build" 9>&-
