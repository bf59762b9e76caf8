#!/usr/bin/env bash
# Installs the Debian packages listed in the given files (default: packages.txt).
. "$(dirname "$0")/common.sh"
lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=("$root/tools/packages.txt")
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | awk 'NF')
[ ${#wanted[@]} -gt 0 ] || fail "no package names in ${lists[*]}"
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The tests run the programs in Japanese and English as well as in C.
if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
  wanted_locales=()
  for l in ja_JP.UTF-8 en_US.UTF-8; do
    locale -a 2>/dev/null | grep -qix "${l%.UTF-8}.utf8" || wanted_locales+=("$l")
  done
  if [ ${#wanted_locales[@]} -gt 0 ]; then
    step "generating the locales ${wanted_locales[*]}"
    for l in "${wanted_locales[@]}"; do
      grep -q "^$l UTF-8" /etc/locale.gen || echo "$l UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    done
    $sudo locale-gen >/dev/null
  fi
fi
