"""Reads a catalogue (msgattrib --no-wrap output) on stdin and fails on a
translation whose {n} places or line breaks differ from its English text:
Substitute would drop a value, or a help text would lose its layout."""
import ast
import re
import sys


def entries(text):
    for block in text.split("\n\n"):
        fields, current = {}, None
        for line in block.splitlines():
            match = re.match(r'^(msgid|msgstr) (".*")$', line)
            if match:
                current = match.group(1)
                fields[current] = ast.literal_eval(match.group(2))  # a C string literal, read as a literal only
            elif line.startswith('"') and current:
                fields[current] += ast.literal_eval(line)
        if fields.get("msgid"):
            yield fields["msgid"], fields.get("msgstr", "")


def places(text):
    return sorted(set(re.findall(r"\{[0-9]\}", text)))


bad = 0
for msgid, msgstr in entries(sys.stdin.read()):
    if places(msgid) != places(msgstr):
        print(f"FAIL: {sys.argv[1]}: {msgid!r} has places {places(msgid)}, its translation {places(msgstr)}", file=sys.stderr)
        bad = 1
    if msgid.endswith("\n") != msgstr.endswith("\n") or msgid.startswith("\n") != msgstr.startswith("\n"):
        print(f"FAIL: {sys.argv[1]}: {msgid!r}: the translation begins or ends differently", file=sys.stderr)
        bad = 1
sys.exit(bad)
