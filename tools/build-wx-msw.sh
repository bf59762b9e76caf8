#!/usr/bin/env bash
# Builds static wxWidgets 3.2 for Windows (mingw-w64) from Debian's source
# package and installs it into a cache outside the source tree:
#   ${PELIDROME_CACHE:-$HOME/.cache/pelidrome}/wx-msw
# Does nothing when that build is already there with the same options.
# wx-config for the Windows build: <cache>/wx-msw/bin/wx-config --static
. "$(dirname "$0")/common.sh"

cache=${PELIDROME_CACHE:-$HOME/.cache/pelidrome}
prefix=$cache/wx-msw
srcroot=$cache/wx-msw-src
builddir=$cache/wx-msw-build
stamp=$prefix/.pelidrome-built
host=x86_64-w64-mingw32
# The posix thread model gives the program std::thread and std::mutex; it must
# match the compiler in cmake/mingw-w64-x86_64.cmake.
cc=$host-gcc-posix
cxx=$host-g++-posix

# Debian removed the bundled image, zlib, expat and regex libraries from its
# source, so the Windows build goes without them; the dialog needs none.
options=(
  --host=$host --with-msw --disable-shared
  --without-libpng --without-libjpeg --without-libtiff --without-zlib
  --without-expat --without-regex --without-liblzma --disable-svg
  --disable-xrc --disable-html --disable-webview --disable-stc
  --disable-richtext --disable-aui --disable-propgrid --disable-ribbon
  --disable-mediactrl --disable-sound
)
signature="${options[*]} CC=$cc CXX=$cxx"

# Concurrent runs would build into the same folders: one at a time.
step_name="waiting for other builds of wxWidgets for MSW"
mkdir -p "$cache"
exec 8>"$cache/wx-msw.lock"
flock 8

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$signature" ]; then
  echo "wxWidgets for MSW already built in $prefix"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get source needs deb-src entries: mirror the machine's own deb entries.
if ! apt-cache showsrc wxwidgets3.2 2>/dev/null | grep -q '^Package:'; then
  step "adding deb-src entries beside the machine's deb entries"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$(basename "$f")" != pelidrome-deb-src.sources ] || continue
    sed -n 's/^Types:.*\bdeb\b.*/Types: deb-src/; p' "$f"
    echo
  done | $sudo tee /etc/apt/sources.list.d/pelidrome-deb-src.sources >/dev/null
  # One-line sources are optional: a deb822-only machine has no sources.list.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && [ "$(basename "$f")" != pelidrome-deb-src.list ] || continue
    sed -n 's/^deb \(.*\)/deb-src \1/p' "$f"
  done | $sudo tee /etc/apt/sources.list.d/pelidrome-deb-src.list >/dev/null
  $sudo apt-get update -qq
fi

step "fetching the wxwidgets3.2 source package"
mkdir -p "$srcroot"
src=$(find "$srcroot" -maxdepth 2 -name configure -path '*wxwidgets3.2-*' -printf '%h\n' | head -n1)
if [ -z "$src" ]; then
  (cd "$srcroot" && apt-get source -qq wxwidgets3.2)
  src=$(find "$srcroot" -maxdepth 2 -name configure -path '*wxwidgets3.2-*' -printf '%h\n' | head -n1)
fi
[ -n "$src" ] || fail "wxwidgets3.2 source not found in $srcroot"
step "building $(basename "$src") for $host into $prefix"

rm -rf "$builddir" "$prefix"
mkdir -p "$builddir"
cd "$builddir"
"$src/configure" --prefix="$prefix" --build="$(gcc -dumpmachine)" \
  "${options[@]}" CC="$cc" CXX="$cxx"
make -j"$(nproc)"
make install
echo "$signature" >"$stamp"
echo "wxWidgets for MSW installed in $prefix"
