#!/usr/bin/env python3
"""Writes the program's hicolor theme icons from its XPM drawings: PNGs at the
usual sizes (the 16 x 16 drawing for 16, the 32 x 32 one scaled up by nearest
neighbour for the rest) and a scalable SVG of the 32 x 32 drawing.

    make_theme_icons.py OUT_DIR ICON_NAME IN_32.xpm IN_16.xpm
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "windows"))
from make_icon import PALETTE, TRANSPARENT, read_xpm  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 128, 256)


def rgba(pixel):
    if pixel is TRANSPARENT:
        return b"\0\0\0\0"
    c = PALETTE[pixel]
    return bytes((c >> 16, (c >> 8) & 0xFF, c & 0xFF, 0xFF))


def scaled(pixels, size):
    height, width = len(pixels), len(pixels[0])
    return [[pixels[y * height // size][x * width // size] for x in range(size)] for y in range(size)]


def png(pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    size = len(pixels)
    raw = b"".join(b"\0" + b"".join(rgba(p) for p in row) for row in pixels)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def svg(pixels):
    """One rectangle per horizontal run of a colour."""
    size = len(pixels)
    rects = []
    for y, row in enumerate(pixels):
        x = 0
        while x < size:
            end = x
            while end < size and row[end] == row[x]:
                end += 1
            if row[x] is not TRANSPARENT:
                rects.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" fill="#{PALETTE[row[x]]:06X}"/>')
            x = end
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}"'
            ' shape-rendering="crispEdges">\n' + "\n".join(rects) + "\n</svg>\n")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    out, name = sys.argv[1], sys.argv[2]
    big = read_xpm(sys.argv[3])[2]
    small = read_xpm(sys.argv[4])[2]
    for size in SIZES:
        drawing = small if size == len(small) else big
        write(os.path.join(out, f"{size}x{size}", "apps", name + ".png"), png(scaled(drawing, size)))
    write(os.path.join(out, "scalable", "apps", name + ".svg"), svg(big).encode("ascii"))


if __name__ == "__main__":
    main()
