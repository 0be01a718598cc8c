#!/usr/bin/env python3
"""Writes the window icon's pictures as raw pixels for the program's resources.

Usage: src/window/icons/rgba.py   (after tools/make_icon.py has drawn the PNG files)
reads icon-{16,32,48,64,256}.png beside it and writes icon-N.rgba: the N x N pixels,
row by row, four bytes each (red, green, blue, alpha, not premultiplied). The window
takes these as they are: decoding the PNG files cost its start more than any control.
"""
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 256)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(png):
    """The pixels of an 8-bit RGBA PNG without interlacing, the only kind drawn here."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        sys.exit("only 8-bit RGBA PNG files without interlacing are read")
    raw = zlib.decompress(idat)
    stride = width * 4
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                row[i] = (row[i] + paeth(left, up, corner)) & 255
        out += row
        previous = row
    return width, height, bytes(out)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        with open(os.path.join(folder, f"icon-{size}.png"), "rb") as f:
            width, height, pixels = decode(f.read())
        if (width, height) != (size, size):
            sys.exit(f"icon-{size}.png is {width} x {height}")
        with open(os.path.join(folder, f"icon-{size}.rgba"), "wb") as f:
            f.write(pixels)


if __name__ == "__main__":
    main()
