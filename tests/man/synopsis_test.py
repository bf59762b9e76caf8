#!/usr/bin/env python3
"""Every command and its options in the overview that pelidromectl --help
prints (in English and in Japanese) and in the SYNOPSIS of both manual
pages: a user who reads only those must still find them all.

Usage: synopsis_test.py PELIDROMECTL PAGE_EN PAGE_JA"""
import os
import re
import subprocess
import sys

# The command words, then the options that must be on the same line.
COMMANDS = [
    ("lcd", []),
    ("outputs", []),
    ("temp", ["--raw"]),
    ("watch", ["--interval", "--count", "--csv", "--no-header", "--reconnect"]),
    ("ports", []),
    ("ports map", []),
    ("ports unmap", []),
]

program, page_en, page_ja = sys.argv[1:4]
failures = []


def missing(lines, where):
    for words, options in COMMANDS:
        pattern = re.compile(r"(^|pelidromectl )" + re.escape(words) + r"\b")
        candidates = [line for line in lines if pattern.search(line.strip())]
        if not any(all(o in line for o in options) for line in candidates):
            failures.append(f"{where}: no line with {words!r} and {options}; lines: {candidates}")


for lang in ("C.UTF-8", "ja_JP.UTF-8"):
    env = dict(os.environ, LC_ALL=lang, LANG=lang)
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, env=env).stdout
    overview = help_text.split("\n\n")[0:2]  # the usage lines and the commands
    missing("\n".join(overview).split("\n"), f"--help under {lang}")

for page, lang, heading in ((page_en, "C.UTF-8", "SYNOPSIS"), (page_ja, "ja_JP.UTF-8", "書式")):
    env = dict(os.environ, LC_ALL=lang, LANG=lang, MANWIDTH="1000")
    text = re.sub(".\b", "", subprocess.run(["man", "-l", page], capture_output=True, text=True, env=env).stdout)
    section = re.search(r"^" + heading + r"\n(.*?)\n(?=\S)", text, re.S | re.M)
    if not section:
        failures.append(f"{page}: no {heading} section")
        continue
    missing(section.group(1).split("\n"), f"{page} {heading}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
