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
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
step "installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
