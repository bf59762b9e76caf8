# Sourced by the Wine scripts (after tools/common.sh): the private prefix in
# the cache, its lock and its one-time set-up. After wine_prefix_ready, $wine,
# $wineserver, $com1 and WINEPREFIX are set and this shell holds the prefix's
# lock (fd 9).
#
# COM1 and COM10 are $com1, a symlink the caller points at a board pty; COM8 is
# /dev/null (no serial device) and COM9 a path that does not exist, like an
# unplugged USB adapter. The dialog's Japanese face is replaced by the IPA
# font, which has the same metrics, and Wine's own UI font falls back to it.
cache=${PELIDROME_CACHE:-$HOME/.cache/pelidrome}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$cache/wine-prefix
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
com1=$WINEPREFIX/pelidrome-com1

# wine_prefix_lock: one run at a time per prefix (the runs would share
# COM1). The lock (fd 9) is held until this shell ends, for the Wine scripts
# it starts as well: tools/test-windows.sh takes it once for all its cases,
# so other runs wait outside the cases' time-outs and do not interleave.
wine_prefix_lock() {
  [ "${PELIDROME_WINE_PREFIX_HELD:-}" != "$WINEPREFIX" ] || return 0
  mkdir -p "$cache"
  exec 9>"$cache/wine-prefix.lock"
  if ! flock -n 9; then
    echo "Waiting for the Wine prefix $WINEPREFIX (another run has it)" >&2
    flock 9
  fi
  export PELIDROME_WINE_PREFIX_HELD=$WINEPREFIX
}

# wine_prefix_ready LOGDIR
wine_prefix_ready() {
  local log=$1 ready=$WINEPREFIX/.pelidrome-ready-5
  wine_prefix_lock
  if [ ! -f "$ready" ]; then
    # stderr: ctest reads the test list from stdout.
    echo "Creating the Wine prefix $WINEPREFIX" >&2
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    if ! "$wine" wineboot --init >"$log/wineboot.log" 2>&1; then
      cat "$log/wineboot.log" >&2
      fail "wineboot could not create the Wine prefix $WINEPREFIX (its output is above)"
    fi
    local ports='HKLM\Software\Wine\Ports'
    "$wine" reg add "$ports" /v COM1 /d "$com1" /f >/dev/null
    "$wine" reg add "$ports" /v COM8 /d /dev/null /f >/dev/null
    "$wine" reg add "$ports" /v COM9 /d "$WINEPREFIX/unplugged-adapter" /f >/dev/null
    # regedit reads UTF-16 files whatever the locale, so the Japanese name
    # arrives intact.
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
      '"ＭＳ Ｐゴシック"="IPAPGothic"' '"ＭＳ ゴシック"="IPAGothic"' '' |
      iconv -f UTF-8 -t UTF-16 >"$log/fonts.reg"
    "$wine" regedit /S "Z:${log//\//\\}\\fonts.reg" >/dev/null 2>&1
    # Wine's menus and message boxes use Tahoma, which has no Japanese
    # glyphs: link it to the IPA font for the ones it lacks.
    local links='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' face
    for face in Tahoma "Microsoft Sans Serif"; do
      "$wine" reg add "$links" /v "$face" /t REG_MULTI_SZ /d "ipagp.ttf,IPAPGothic" /f >/dev/null
    done
    "$wineserver" -w
    touch "$ready"
  fi
  # COM10 reaches the same board as COM1: ports above COM9 exist only in the
  # device namespace. Added apart from the set-up, so an existing prefix gets it.
  if [ ! -f "$WINEPREFIX/.pelidrome-com10" ]; then
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM10 /d "$com1" /f >/dev/null
    "$wineserver" -w
    touch "$WINEPREFIX/.pelidrome-com10"
  fi
  # The server floods stderr when a pty peer goes away; keep that in a file.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -p 2>"$log/wineserver.log"
}
