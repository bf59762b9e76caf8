#!/usr/bin/env python3
"""Writes the program's hicolor theme icons: the scalable SVG, a vector
drawing of the board on the 32 x 32 grid of the XPM drawing, and PNGs at the
usual sizes: the XPM drawings at 16, 24 and 32 (crisp where pixels show),
and from 48 up the vector drawing, smoothed (anti-aliased).

    make_theme_icons.py OUT_DIR ICON_NAME IN_32.xpm IN_16.xpm
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "windows"))
from make_icon import PALETTE, TRANSPARENT, read_xpm  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 128, 256)
FROM_VECTOR = 48  # this size and above are drawn from the scalable icon

# The board of the 32 x 32 drawing as shapes on its grid, painted in order:
# ("rect", x, y, w, h, corner radius, colour) or ("circle", cx, cy, r, colour).
BOARD = [
    ("rect", 1, 3, 30, 26, 2.0, 0x000000),    # edge of the board
    ("rect", 2, 4, 28, 24, 1.2, 0x008000),    # the board
    ("circle", 2.5, 5.5, 0.7, 0xFFFF00),      # mounting holes
    ("circle", 28.5, 5.5, 0.7, 0xFFFF00),
    ("circle", 2.5, 26.5, 0.7, 0xFFFF00),
    ("rect", 4, 6, 24, 9, 0.8, 0x000000),     # LCD bezel
    ("rect", 5, 7, 22, 7, 0.4, 0x00FF00),     # LCD glass
] + [
    ("rect", 6 + 3 * i, 8 + 3 * row, 2, 2, 0.3, 0x000080) for row in range(2) for i in range(7)  # characters
] + [
    ("rect", 4, 19 + 2 * i, 1, 1, 0.2, 0xC0C0C0) for i in range(3)  # chip pins, left
] + [
    ("rect", 15, 19 + 2 * i, 1, 1, 0.2, 0xC0C0C0) for i in range(3)  # and right
] + [
    ("rect", 5, 18, 10, 8, 0.5, 0x000000),    # the chip
    ("circle", 6.5, 19.5, 0.5, 0x808080),     # its pin-1 mark
    ("circle", 20, 19, 1, 0xFF0000),          # LEDs
    ("circle", 23, 19, 1, 0x800000),
    ("circle", 26, 19, 1, 0xFF0000),
    ("circle", 29, 19, 1, 0x800000),
    ("rect", 18, 22, 11, 1, 0.3, 0xFFFF00),   # a trace
    ("rect", 18, 24, 11, 3, 0.6, 0x808080),   # connector
    ("rect", 19, 25, 9, 1, 0.3, 0xC0C0C0),
]
GRID = 32


def inside(shape, x, y):
    if shape[0] == "circle":
        _, cx, cy, r, _ = shape
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    _, left, top, w, h, r, _ = shape
    if not (left <= x <= left + w and top <= y <= top + h):
        return False
    nx = min(max(x, left + r), left + w - r)
    ny = min(max(y, top + r), top + h - r)
    return (x - nx) ** 2 + (y - ny) ** 2 <= r * r


def bounds(shape):
    if shape[0] == "circle":
        _, cx, cy, r, _ = shape
        return cx - r, cy - r, cx + r, cy + r
    _, left, top, w, h, _, _ = shape
    return left, top, left + w, top + h


def coverage(shape, x0, y0, step, samples=4):
    """How much of the pixel [x0, x0+step)^2 (grid units) the shape covers."""
    corners = [(x0, y0), (x0 + step, y0), (x0, y0 + step), (x0 + step, y0 + step)]
    if all(inside(shape, x, y) for x, y in corners):
        return 1.0  # convex shapes: all four corners in, the whole pixel in
    hits = 0
    for j in range(samples):
        for i in range(samples):
            hits += inside(shape, x0 + (i + 0.5) * step / samples, y0 + (j + 0.5) * step / samples)
    return hits / (samples * samples)


def rendered(size):
    """The vector drawing at size x size, as rows of RGBA tuples."""
    step = GRID / size
    image = [[(0.0, 0.0, 0.0, 0.0) for _ in range(size)] for _ in range(size)]
    for shape in BOARD:
        colour = shape[-1]
        rgb = ((colour >> 16) / 255, ((colour >> 8) & 0xFF) / 255, (colour & 0xFF) / 255)
        left, top, right, bottom = bounds(shape)
        for py in range(max(0, int(top / step)), min(size, int(bottom / step) + 1)):
            for px in range(max(0, int(left / step)), min(size, int(right / step) + 1)):
                a = coverage(shape, px * step, py * step, step)
                if a == 0:
                    continue
                r0, g0, b0, a0 = image[py][px]
                out = a + a0 * (1 - a)  # "over", straight alpha
                image[py][px] = tuple((c * a + c0 * a0 * (1 - a)) / out for c, c0 in zip(rgb, (r0, g0, b0))) + (out,)
    return image


def vector_svg():
    shapes = []
    for shape in BOARD:
        if shape[0] == "circle":
            _, cx, cy, r, colour = shape
            shapes.append(f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="#{colour:06X}"/>')
        else:
            _, x, y, w, h, r, colour = shape
            shapes.append(f'<rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}" rx="{r:g}" fill="#{colour:06X}"/>')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" viewBox="0 0 {GRID} {GRID}">\n'
            + "\n".join(shapes) + "\n</svg>\n")


def rgba(pixel):
    if pixel is TRANSPARENT:
        return b"\0\0\0\0"
    c = PALETTE[pixel]
    return bytes((c >> 16, (c >> 8) & 0xFF, c & 0xFF, 0xFF))


def scaled(pixels, size):
    height, width = len(pixels), len(pixels[0])
    return [[pixels[y * height // size][x * width // size] for x in range(size)] for y in range(size)]


def png(rows):
    """A PNG of rows of RGBA bytes, one bytes object a row."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    height, width = len(rows), len(rows[0]) // 4
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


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
        if size >= FROM_VECTOR:
            rows = [bytes(round(v * 255) for p in row for v in p) for row in rendered(size)]
        else:
            rows = [b"".join(rgba(p) for p in row) for row in scaled(small if size == len(small) else big, size)]
        data = png(rows)
        write(os.path.join(out, f"{size}x{size}", "apps", name + ".png"), data)
    write(os.path.join(out, "scalable", "apps", name + ".svg"), vector_svg().encode("ascii"))


if __name__ == "__main__":
    main()
