#!/usr/bin/env python3
"""Draws the window icon (a page being written with a brush) as PNG files.

Usage: tools/make_icon.py OUTDIR   -> OUTDIR/icon-{16,32,48,64,256}.png, and
OUTDIR/nuberan-writer.ico (the same pictures, for the Windows executable).
Plain Python: shapes are sampled 4x4 per pixel for smooth edges.
"""
import math
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 256)
BG = (38, 52, 110)        # indigo
PAGE = (250, 246, 232)    # washi paper
LINE = (60, 60, 70)       # ink
BRUSH = (212, 60, 40)     # vermilion
FOLD = (214, 206, 184)


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def dist_to_segment(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return math.hypot(x - px, y - py)


def colour_at(u, v):
    """Colour (r, g, b, a) of the point (u, v) in the unit square, or None."""
    if not inside_round_rect(u, v, 0.02, 0.02, 0.98, 0.98, 0.18):
        return None
    # Brush: a slanted stroke over the page's lower right.
    if dist_to_segment(u, v, 0.88, 0.12, 0.52, 0.70) < 0.055:
        return BRUSH
    if dist_to_segment(u, v, 0.52, 0.70, 0.46, 0.80) < 0.03:
        return LINE
    # Page with its top-right corner folded down.
    if 0.18 <= u <= 0.72 and 0.14 <= v <= 0.88:
        if u >= 0.58 and v <= 0.28:
            return BG if (u - 0.58) > (v - 0.14) else FOLD
        for row, end in ((0.36, 0.64), (0.50, 0.64), (0.64, 0.56), (0.78, 0.44)):
            if abs(v - row) < 0.025 and 0.26 <= u <= end:
                return LINE
        return PAGE
    return BG


def render(size):
    n = 4
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            a = acc[3]
            if a:
                row += bytes((acc[0] // a, acc[1] // a, acc[2] // a, a * 255 // (n * n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(pngs):
    """An icon file whose entries are PNG pictures, as Windows Vista and later read them."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, data = b"", b""
    for size, png in pngs:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    pngs = []
    for size in SIZES:
        png = render(size)
        pngs.append((size, png))
        with open(f"{out}/icon-{size}.png", "wb") as f:
            f.write(png)
    with open(f"{out}/nuberan-writer.ico", "wb") as f:
        f.write(ico(pngs))


if __name__ == "__main__":
    main()
