#!/usr/bin/env bash
# Installs the Debian packages listed in the given files (default: packages.txt)
# and, when they include `locales`, generates the locales of tools/locales.txt.
# Safe to run again: it changes only what is missing. As root or through sudo.
. "$(dirname "$0")/common.sh"
lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=("$root/tools/packages.txt")
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | awk 'NF')
[ ${#wanted[@]} -gt 0 ] || fail "no package names in ${lists[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

printf '%s\n' "${wanted[@]}" | grep -qx locales || exit 0
# "ja_JP.UTF-8 UTF-8" in locale.gen is "ja_JP.utf8" in locale -a.
locale_missing() { ! locale -a 2>/dev/null | grep -qix "$(sed -E 's/\.UTF-?8$/.utf8/I' <<<"$1")"; }
mapfile -t locales < <(sed 's/#.*//' "$root/tools/locales.txt" | awk 'NF')
absent=()
for entry in "${locales[@]}"; do
  locale_missing "${entry%% *}" && absent+=("$entry")
done
[ ${#absent[@]} -eq 0 ] && exit 0
step "generating the locales ${absent[*]%% *}"
# Through locale.gen, so a later locale-gen (which rebuilds every locale from
# that file) keeps them.
for entry in "${absent[@]}"; do
  pattern=$(sed 's/[.]/[.]/g' <<<"$entry")
  if grep -Eq "^#? *$pattern *$" /etc/locale.gen; then
    $sudo sed -i -E "s/^# *($pattern) *$/\1/" /etc/locale.gen
  else
    echo "$entry" | $sudo tee -a /etc/locale.gen >/dev/null
  fi
done
$sudo locale-gen
for entry in "${absent[@]}"; do
  ! locale_missing "${entry%% *}" || fail "locale ${entry%% *} still missing after locale-gen"
done
