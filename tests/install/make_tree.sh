#!/usr/bin/env bash
# Makes an installed tree from a build, the way a user or a package gets it:
#   make_tree.sh stage BUILD TREE     cmake --install into TREE (DESTDIR)
#   make_tree.sh deb BUILD TREE       cpack's .deb, unpacked into TREE
# CMAKE and CPACK name the build's own tools (default: from PATH).
set -euo pipefail
kind=$1 build=$2 tree=$3
rm -rf "$tree"
case $kind in
stage)
  DESTDIR=$tree "${CMAKE:-cmake}" --install "$build" --prefix /usr
  ;;
deb)
  packages=$tree.packages
  rm -rf "$packages"
  "${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$packages"
  debs=("$packages"/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $packages" >&2; exit 1; }
  dpkg-deb -x "${debs[0]}" "$tree"
  ;;
*)
  echo "make_tree.sh: stage or deb, not $kind" >&2
  exit 2
  ;;
esac
