#!/usr/bin/env bash
# Checks the Windows ZIP and unpacks it into DIR: one folder holding
# Pelidrome.exe, pelidromectl.exe, README.txt and LICENSE.txt; the programs
# stripped and self-contained (they import no DLL of the compiler's runtime
# or of wxWidgets, only the system's).
#   tools/check-windows-zip.sh ZIP DIR
. "$(dirname "$0")/common.sh"
[ $# -eq 2 ] || problem "usage: $0 ZIP DIR"
zip=$1 dir=$2
status=0
# Every check runs; the script fails at the end if any did.
problem() { echo "$script_name: FAILED: $*" >&2; status=1; }
rm -rf "$dir"
mkdir -p "$dir"
unzip -q "$zip" -d "$dir"
top=$(basename "$zip" .zip)
diff -u <(printf '%s\n' "$top/LICENSE.txt" "$top/Pelidrome.exe" "$top/README.txt" "$top/pelidromectl.exe" | sort) \
  <(cd "$dir" && find . -type f | sed 's|^\./||' | sort) || problem "$zip holds other files than expected"
objdump=x86_64-w64-mingw32-objdump
for name in Pelidrome.exe pelidromectl.exe; do
  program=$dir/$top/$name
  [ -f "$program" ] || fail "no $top/$name in $zip"
  ! "$objdump" -h "$program" | grep -q ' \.debug_' || problem "$name still has debug sections"
  "$objdump" -t "$program" 2>&1 | grep -q 'no symbols' || problem "$name still has its symbol table"
  needs=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$needs" ] || problem "$name imports nothing?"
  if grep -iE '^(lib|wx)' <<<"$needs"; then problem "$name needs the DLLs above"; fi
done
exe=$dir/$top/Pelidrome.exe
imports=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
grep -q 'COM1' "$dir/$top/README.txt" && grep -q 'COM9' "$dir/$top/README.txt" || problem "README.txt does not name COM1 to COM9"
grep -q $'\r$' "$dir/$top/README.txt" || problem "README.txt has no Windows line ends"
[ $status -eq 0 ] && echo "$script_name: $zip: $(stat -c %s "$zip") bytes; Pelidrome.exe $(stat -c %s "$exe") bytes, imports $(tr '\n' ' ' <<<"$imports")"
[ $status -eq 0 ] || fail "$zip: see the problems above"
