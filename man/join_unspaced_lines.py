#!/usr/bin/env python3
"""Joins the source lines of a manual page written in a language without
spaces between words (Japanese): roff turns every line break inside a
paragraph into a space, which reads as a stray space between two Japanese
characters. Where one text line ends and the next begins with a wide
character, or either side is wide punctuation, the two become one line with
a zero-width break point (\\:) between them. roff breaks lines only at
spaces and such points, so the text also gets one between any two wide
characters where Japanese allows a break (not before 、。）」ー or a small
kana, not after （「). Lines in no-fill mode and the tag line of .TP are kept
as they are.

Usage: join_unspaced_lines.py IN OUT"""
import re
import sys
import unicodedata

# A font change at either end of a line is not text.
FONT_ESCAPE = r"(?:\\f(?:\[[^\]]*\]|\(..|.))"
TRAILING_FONT = re.compile(FONT_ESCAPE + r"+$")
LEADING_FONT = re.compile(r"^" + FONT_ESCAPE + r"+")

# Control lines after which the next text line is theirs (a tag, a heading,
# a font change without arguments).
TAKES_NEXT_LINE = re.compile(r"^[.'](TP|TQ|SH|SS|B|I|BI|BR|IB|IR|RB|RI|SM|SB)\s*$")
NO_FILL = re.compile(r"^[.'](nf|EX)\b")
FILL = re.compile(r"^[.'](fi|EE)\b")


def is_wide(ch):
    return unicodedata.east_asian_width(ch) in ("W", "F", "H")


def is_wide_punctuation(ch):
    return is_wide(ch) and unicodedata.category(ch).startswith("P")


NO_BREAK_BEFORE = set("、。，．・：；？！）」』】〕〉》ー～々ゝゞぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
                      "｡｣､･ｰﾞﾟｧｨｩｪｫｬｭｮｯ")
NO_BREAK_AFTER = set("（「『【〔〈《｢")


def with_break_points(text):
    out = []
    for i, ch in enumerate(text):
        out.append(ch)
        after = text[i + 1] if i + 1 < len(text) else ""
        if after and is_wide(ch) and is_wide(after) and ch not in NO_BREAK_AFTER and after not in NO_BREAK_BEFORE:
            out.append("\\:")
    return "".join(out)


def joins(before, after):
    """Whether the break between the two lines' texts must not be a space."""
    before = TRAILING_FONT.sub("", before.rstrip())
    after = LEADING_FONT.sub("", after.lstrip())
    if not before or not after or before.endswith("\\"):
        return False
    last, first = before[-1], after[0]
    if is_wide_punctuation(last) or is_wide_punctuation(first):
        return True
    return is_wide(last) and is_wide(first)


def is_text(line):
    return line != "" and not line.startswith((".", "'"))


def join(lines):
    out = []
    fill = True
    joinable = False  # whether the last line out is text that may take the next
    taken = False  # whether this text line belongs to the control line before it
    for line in lines:
        if not is_text(line):
            if NO_FILL.match(line):
                fill = False
            elif FILL.match(line):
                fill = True
            out.append(line)
            joinable = False
            taken = bool(TAKES_NEXT_LINE.match(line))
            continue
        if fill:
            line = with_break_points(line)
        if fill and joinable and joins(out[-1], line):
            out[-1] = out[-1].rstrip() + "\\:" + line.lstrip()
        else:
            out.append(line)
        joinable = fill and not taken
        taken = False
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.read().split("\n")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(join(lines)))


if __name__ == "__main__":
    main()
