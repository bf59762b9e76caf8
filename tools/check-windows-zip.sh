#!/usr/bin/env bash
# Checks the Windows ZIP and unpacks it into DIR: one folder holding
# Pelidrome.exe, README.txt and LICENSE.txt; the program stripped and
# self-contained (it imports no DLL of the compiler's runtime or of
# wxWidgets, only the system's).
#   tools/check-windows-zip.sh ZIP DIR
set -euo pipefail
zip=$1 dir=$2
status=0
fail() { echo "zip: FAILED: $*" >&2; status=1; }
rm -rf "$dir"
mkdir -p "$dir"
unzip -q "$zip" -d "$dir"
top=$(basename "$zip" .zip)
diff -u <(printf '%s\n' "$top/LICENSE.txt" "$top/Pelidrome.exe" "$top/README.txt") \
  <(cd "$dir" && find . -type f | sed 's|^\./||' | sort) || fail "$zip holds other files than expected"
exe=$dir/$top/Pelidrome.exe
[ -f "$exe" ] || { echo "zip: FAILED: no $top/Pelidrome.exe" >&2; exit 1; }
objdump=x86_64-w64-mingw32-objdump
! "$objdump" -h "$exe" | grep -q ' \.debug_' || fail "Pelidrome.exe still has debug sections"
"$objdump" -t "$exe" 2>&1 | grep -q 'no symbols' || fail "Pelidrome.exe still has its symbol table"
imports=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
[ -n "$imports" ] || fail "Pelidrome.exe imports nothing?"
if grep -iE '^(lib|wx)' <<<"$imports"; then fail "Pelidrome.exe needs the DLLs above"; fi
grep -q 'COM1' "$dir/$top/README.txt" && grep -q 'COM9' "$dir/$top/README.txt" || fail "README.txt does not name COM1 to COM9"
grep -q $'\r$' "$dir/$top/README.txt" || fail "README.txt has no Windows line ends"
[ $status -eq 0 ] && echo "zip: $zip: $(stat -c %s "$zip") bytes; Pelidrome.exe $(stat -c %s "$exe") bytes, imports $(tr '\n' ' ' <<<"$imports")"
exit $status
