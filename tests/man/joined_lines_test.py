#!/usr/bin/env python3
"""The filter that joins a Japanese page's lines, on a small page: the page
as written fails the check (stray spaces, an unbreakable line), joined it
passes, and what roff must keep apart stays apart: a .TP tag and its text,
the lines of a no-fill block.

Usage: joined_lines_test.py FILTER CHECK SAMPLE"""
import os
import re
import subprocess
import sys
import tempfile

filter_script, check, sample = sys.argv[1:4]
failures = []


def run_check(page):
    return subprocess.run([sys.executable, check, page], capture_output=True, text=True)


raw = run_check(sample)
if raw.returncode == 0 or "a space between two Japanese characters" not in raw.stdout or \
        "roff warnings" not in raw.stdout:
    failures.append("the check does not see the page's faults as written:\n" + raw.stdout)

with tempfile.TemporaryDirectory() as work:
    joined = os.path.join(work, "sample.1")
    subprocess.run([sys.executable, filter_script, sample, joined], check=True)
    result = run_check(joined)
    if result.returncode != 0:
        failures.append("the joined page fails the check:\n" + result.stdout)
    env = dict(os.environ, LC_ALL="ja_JP.UTF-8", MANWIDTH="1000")
    text = re.sub(".\b", "", subprocess.run(["man", "-l", joined], capture_output=True, text=True, env=env).stdout)
    lines = [line.strip() for line in text.split("\n")]
    for wanted in ["ポートと通信速度を選んで「接続」を押すと、ボードの LCD に書き込みます。この文は行の途中で折り返されています。",
                   "--port 登録する名前を指定します。", "タグの行", "本文の行です。", "一行目", "二行目"]:
        if wanted not in lines:
            failures.append(f"no line that reads {wanted!r} in:\n{text}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
