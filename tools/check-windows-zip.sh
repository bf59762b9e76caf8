#!/usr/bin/env bash
# Checks the Windows ZIP and unpacks it into DIR: one folder holding
# Pelidrome.exe, pelidromectl.exe, README.txt and LICENSE.txt; the programs
# stripped and self-contained (they import no DLL of the compiler's runtime
# or of wxWidgets, only the system's) with the Japanese catalogue built in;
# README.txt UTF-8 with a BOM and CRLF, covering what a user of the ZIP alone
# needs (ports, network ports and their map, latency, languages).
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
readme=$dir/$top/README.txt
# Older Notepad takes a file without a BOM for the ANSI code page.
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || problem "README.txt does not start with the UTF-8 BOM"
iconv -f UTF-8 -t UTF-16LE "$readme" >/dev/null 2>&1 || problem "README.txt is not UTF-8"
! grep -q $'[^\r]$\|^$' "$readme" || problem "README.txt has lines without Windows line ends"
# What a user of the ZIP alone must find in it.
for topic in COM1 COM9 COM10 'rfc2217://' 'socket://' 'ports map' '%APPDATA%\Pelidrome\ports.txt' \
  'Latency' 'latency timer' 'chcp 65001' 'Languages' '接続' '終了'; do
  grep -qF -- "$topic" "$readme" || problem "README.txt does not mention $topic"
done
if grep -nE 'SIGTERM|SIGHUP|XDG_RUNTIME_DIR|/dev/tty' "$readme"; then problem "README.txt speaks of Linux above"; fi
# Both programs carry the Japanese catalogue (po/ja.po): a text only it has.
for name in Pelidrome.exe pelidromectl.exe; do
  grep -qaF 'は存在しません。アダプターを接続し' "$dir/$top/$name" || problem "$name has no Japanese catalogue built in"
done
[ $status -eq 0 ] && echo "$script_name: $zip: $(stat -c %s "$zip") bytes; Pelidrome.exe $(stat -c %s "$exe") bytes, imports $(tr '\n' ' ' <<<"$imports")"
[ $status -eq 0 ] || fail "$zip: see the problems above"
