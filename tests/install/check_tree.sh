#!/usr/bin/env bash
# Checks an installed tree (TREE/usr/...): the programs with their manual
# pages, the desktop entry and AppStream metadata (validated, and naming what
# the tree holds), the theme icons and the documents.
#   check_tree.sh TREE APP_ID VERSION [OTHER_TREE]
# With OTHER_TREE, both trees must hold the same files.
set -euo pipefail
tree=$1 id=$2 version=$3 other=${4:-}
usr=$tree/usr
status=0
fail() { echo "FAILED: $*" >&2; status=1; }
need() { for f; do [ -f "$usr/$f" ] || fail "missing /usr/$f"; done; }

desktop=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
need bin/Pelidrome bin/pelidrome-board "$desktop" "$metainfo" \
  share/doc/pelidrome/copyright share/doc/pelidrome/changelog.gz "share/icons/hicolor/scalable/apps/$id.svg"
for size in 16 24 32 48 64 128 256; do
  icon=share/icons/hicolor/${size}x$size/apps/$id.png
  need "$icon"
  [ ! -f "$usr/$icon" ] || [ "$(identify -format %wx%h "$usr/$icon")" = "${size}x$size" ] ||
    fail "/usr/$icon is not $size x $size"
done

# The large sizes are drawn from the scalable icon, smoothed: far more
# colours than the ten of the pixel drawing scaled up block by block.
for size in 128 256; do
  icon=$usr/share/icons/hicolor/${size}x$size/apps/$id.png
  [ ! -f "$icon" ] || [ "$(identify -format %k "$icon")" -gt 24 ] ||
    fail "/usr/share/icons/hicolor/${size}x$size/apps/$id.png is blocky (not drawn from the scalable icon)"
done

svg=$usr/share/icons/hicolor/scalable/apps/$id.svg
[ ! -f "$svg" ] || python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$svg" ||
  fail "$svg is not well-formed XML"

for program in "$usr"/bin/*; do
  name=${program##*/}
  [ -x "$program" ] || fail "/usr/bin/$name is not executable"
  page=$usr/share/man/man1/$name.1.gz
  if [ ! -f "$page" ]; then
    fail "/usr/bin/$name has no manual page"
    continue
  fi
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot show $name.1"
  [ -z "$warnings" ] || fail "$name.1: $warnings"
  # Each page points at the other programs' pages.
  see_also=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | sed -n '/^SEE ALSO/,/^[A-Z]/p')
  for sibling in "$usr"/bin/*; do
    [ "$sibling" = "$program" ] || case $see_also in
      *"${sibling##*/}(1)"*) ;;
      *) fail "$name.1 has no SEE ALSO for ${sibling##*/}(1)" ;;
    esac
  done
  page=$usr/share/man/ja/man1/$name.1.gz
  if [ ! -f "$page" ]; then
    fail "/usr/bin/$name has no Japanese manual page"
    continue
  fi
  warnings=$(LC_ALL=ja_JP.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man cannot show ja/$name.1"
  [ -z "$warnings" ] || fail "ja/$name.1: $warnings"
done

# The catalogue, and the programs speaking Japanese with it.
[ -f "$usr/share/locale/ja/LC_MESSAGES/pelidrome.mo" ] || fail "no Japanese catalogue in share/locale"
help=$(LC_ALL=ja_JP.UTF-8 "$usr/bin/pelidromectl" --help) || fail "pelidromectl --help failed"
case $help in 使い方:*) ;; *) fail "pelidromectl --help is not Japanese under ja_JP.UTF-8: ${help%%$'\n'*}" ;; esac
grep -q '^Comment\[ja\]=' "$usr/$desktop" || fail "$desktop has no Japanese comment"
grep -q 'xml:lang="ja"' "$usr/$metainfo" || fail "$metainfo has no Japanese texts"

# The command-line programs run from the tree and carry the version.
for program in "$usr"/bin/*; do
  name=${program##*/}
  [ "$name" != Pelidrome ] || continue
  got=$("$program" --version) || fail "$name --version failed"
  got=${got%%$'\n'*}
  [ "$got" = "$name $version" ] || fail "$name --version says \"$got\", not \"$name $version\""
done

if [ -f "$usr/$desktop" ]; then
  desktop-file-validate "$usr/$desktop" || fail "desktop-file-validate rejects $desktop"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$usr/$desktop")
  [ -x "$usr/bin/$exec_name" ] || fail "the desktop entry starts \"$exec_name\", which is not in /usr/bin"
  icon_name=$(sed -n 's/^Icon=//p' "$usr/$desktop")
  [ -f "$usr/share/icons/hicolor/48x48/apps/$icon_name.png" ] || fail "the desktop entry's icon \"$icon_name\" is not installed"
fi
if [ -f "$usr/$metainfo" ]; then
  appstreamcli validate --no-net "$usr/$metainfo" || fail "appstreamcli rejects $metainfo"
  grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$usr/$metainfo" ||
    fail "$metainfo does not launch $id.desktop"
  for program in "$usr"/bin/*; do
    grep -qF "<binary>${program##*/}</binary>" "$usr/$metainfo" || fail "$metainfo does not provide ${program##*/}"
  done
fi

if [ -n "$other" ]; then
  diff -u <(cd "$other" && find . -type f | sort) <(cd "$tree" && find . -type f | sort) ||
    fail "$tree and $other hold different files"
fi
[ $status -eq 0 ] && echo "$tree: all present and valid"
exit $status
