#!/usr/bin/env bash
# tools/with-display.sh: runs started together each get a display of their
# own, and a display that cannot be had is an error with a message.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/with-display-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each run holds its display until all three have one.
for i in 1 2 3; do
  env -u DISPLAY "$root/tools/with-display.sh" sh -c \
    'echo "$DISPLAY" >"$1/display.$2"; xdpyinfo >/dev/null && touch "$1/up.$2";
     for _ in $(seq 200); do [ "$(ls "$1" | grep -c "^up\.")" -ge 3 ] && exit 0; sleep 0.05; done; exit 1' \
    sh "$work" "$i" &
done
status=0
for job in $(jobs -p); do wait "$job" || status=1; done
[ "$status" -eq 0 ] || { echo "a run had no working display of its own" >&2; exit 1; }
if [ "$(sort -u "$work"/display.* | wc -l)" -ne 3 ]; then
  echo "runs shared a display: $(cat "$work"/display.*)" >&2
  exit 1
fi

# An Xvfb that cannot start.
mkdir "$work/bin"
printf '#!/bin/sh\necho "no free display here" >&2\nexit 1\n' >"$work/bin/Xvfb"
chmod +x "$work/bin/Xvfb"
if env -u DISPLAY PATH="$work/bin:$PATH" "$root/tools/with-display.sh" true 2>"$work/err"; then
  echo "with-display.sh succeeded without a display" >&2
  exit 1
fi
grep -q "could not get a free display" "$work/err" || { cat "$work/err" >&2; exit 1; }
grep -q "no free display here" "$work/err" || { echo "Xvfb's own output is missing" >&2; exit 1; }
echo "with-display.sh: three displays ($(sort -u "$work"/display.* | tr '\n' ' ')), refusal reported"
