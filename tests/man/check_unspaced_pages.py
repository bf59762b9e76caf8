#!/usr/bin/env python3
"""Renders manual pages written in Japanese as man shows them and fails on
what a reader trips over: a space between two Japanese characters (a line
break in the source inside a sentence), a button named without its 「」
("接続 を押す" for "「接続」を押す"), and lines roff cannot break.

Usage: check_unspaced_pages.py PAGE..."""
import os
import re
import subprocess
import sys
import unicodedata


def is_japanese(ch):
    # CJK ideographs, kana and full-width punctuation are all wide (half-width
    # katakana is "H").
    return unicodedata.east_asian_width(ch) in ("W", "F", "H")


def render(page, width):
    env = dict(os.environ, LC_ALL="ja_JP.UTF-8", LANG="ja_JP.UTF-8", MANWIDTH=str(width), MAN_KEEP_FORMATTING="")
    result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, env=env)
    text = re.sub(".\b", "", result.stdout)  # overstrikes for bold and underline
    return result.returncode, text, result.stderr.strip()


# "を押す" (press) follows a button in 「」, a key ("Esc キー") or a key's name.
PRESS = re.compile(r"(.)(\s*)を押")
# "ボタン" (button) follows the button's name in 「」.
BUTTON = re.compile(r"(.)(\s*)ボタン")


def problems(page):
    found = []
    status, _, warnings = render(page, 80)
    if status != 0:
        found.append(f"man cannot show it (status {status})")
    if warnings:
        found.append(f"roff warnings at 80 columns: {warnings}")
    # Wide enough that no line is broken: every space in the text shows.
    _, text, _ = render(page, 1000)
    for number, line in enumerate(text.split("\n"), 1):
        body = line.strip()
        for m in re.finditer(r"(\S) +(\S)", body):
            if is_japanese(m.group(1)) and is_japanese(m.group(2)):
                found.append(f"line {number}: a space between two Japanese characters: "
                             f"…{body[max(0, m.start() - 10):m.end() + 10]}…")
        for m in PRESS.finditer(body):
            before = body[:m.start(2)]
            if not (before.endswith("」") or before.endswith("キー") or before[-1].isascii()):
                found.append(f"line {number}: a button pressed without its 「」: …{body[max(0, m.start() - 10):m.end()]}")
        for m in BUTTON.finditer(body):
            if m.group(1) != "」" or m.group(2):
                found.append(f"line {number}: a button named without its 「」: …{body[max(0, m.start() - 10):m.end()]}")
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    failed = False
    for page in sys.argv[1:]:
        for problem in problems(page):
            print(f"{page}: {problem}")
            failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
