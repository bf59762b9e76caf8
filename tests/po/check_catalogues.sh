#!/bin/sh
# Every catalogue against the texts the sources mark today: none missing,
# untranslated or fuzzy, the same {n} places and line breaks as the
# English, and msgfmt compiles it without a word of warning.
# Usage: check_catalogues.sh SOURCE_DIR METAINFO_ITS LANG... (sources on stdin, one a line)
set -eu
src=$1 its=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

cd "$src"
xargs xgettext --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=TrMark --keyword=TrFormat:1 \
  --keyword=TrUi --keyword=TrUiFormat:1 -o "$work/fresh.pot"
xgettext --join-existing --language=Desktop -o "$work/fresh.pot" packaging/linux/org.example.Pelidrome.desktop.in
xgettext --join-existing --its="$its" -o "$work/fresh.pot" packaging/linux/org.example.Pelidrome.metainfo.xml.in

for lang in "$@"; do
  po=po/$lang.po
  # msgcmp counts a fuzzy or an untranslated entry as missing.
  msgcmp "$po" "$work/fresh.pot" 2>"$work/msgcmp" || fail "$po does not translate every text: $(cat "$work/msgcmp")"
  msgfmt --check --verbose -o "$work/$lang.mo" "$po" 2>"$work/msgfmt" || fail "msgfmt rejects $po"
  # --verbose adds the statistics line; anything more is a warning.
  grep -v ' translated messages\.$' "$work/msgfmt" >"$work/warnings" || true
  [ ! -s "$work/warnings" ] || fail "msgfmt warns about $po: $(cat "$work/warnings")"
  if grep -q '^#, fuzzy' "$po" || grep -q '^#, .*fuzzy' "$po"; then fail "$po has fuzzy entries"; fi
  msgattrib --no-obsolete --no-wrap "$po" | python3 "$(dirname "$0")/same_places.py" "$po" || status=1
done
exit $status
