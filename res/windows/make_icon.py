#!/usr/bin/env python3
"""Writes a Windows .ico from XPM pictures: one 16-colour (4-bit) image per
XPM, on the standard VGA palette, with "None" pixels transparent.

    make_icon.py OUT.ico IN_32.xpm IN_16.xpm
"""
import re
import struct
import sys

# The 16 colours every 4-bit Windows icon is drawn with, in palette order.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]
TRANSPARENT = None


def read_xpm(path):
    with open(path, encoding="ascii") as f:
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', f.read())
    width, height, ncolors, cpp = (int(v) for v in strings[0].split()[:4])
    colours = {}
    for line in strings[1:1 + ncolors]:
        key, fields = line[:cpp], line[cpp:].split()
        value = fields[fields.index("c") + 1]
        if value.lower() == "none":
            colours[key] = TRANSPARENT
        elif re.fullmatch(r"#[0-9A-Fa-f]{6}", value):
            rgb = int(value[1:], 16)
            if rgb not in PALETTE:
                sys.exit(f"{path}: colour {value} is not one of the 16 icon colours")
            colours[key] = PALETTE.index(rgb)
        else:
            sys.exit(f"{path}: colour {value!r} is not #RRGGBB or None")
    rows = strings[1 + ncolors:1 + ncolors + height]
    if len(rows) != height or any(len(r) != width * cpp for r in rows):
        sys.exit(f"{path}: pixel rows do not match {width} x {height}")
    pixels = [[colours[r[x * cpp:(x + 1) * cpp]] for x in range(width)] for r in rows]
    return width, height, pixels


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def icon_image(width, height, pixels):
    """BITMAPINFOHEADER, palette, XOR bitmap and AND mask, rows bottom-up."""
    xor = b""
    mask = b""
    for row in reversed(pixels):
        indices = [0 if p is TRANSPARENT else p for p in row]
        xor += padded(bytes((indices[x] << 4) | indices[x + 1] for x in range(0, width, 2)))
        bits = 0
        line = bytearray()
        for x, p in enumerate(row):
            bits = (bits << 1) | (p is TRANSPARENT)
            if x % 8 == 7:
                line.append(bits)
                bits = 0
        mask += padded(bytes(line))
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in PALETTE)
    return header + palette + xor + mask


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    images = []
    for path in sys.argv[2:]:
        width, height, pixels = read_xpm(path)
        if width % 8 or width > 255 or height > 255:
            sys.exit(f"{path}: width must be a multiple of 8, sizes below 256")
        images.append((width, height, icon_image(width, height, pixels)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for width, height, data in images:
        out += struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, data in images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
