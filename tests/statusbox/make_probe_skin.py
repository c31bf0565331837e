#!/usr/bin/env python3
"""Writes the probe skin for the popup tests: 150 x 100 unless WIDTH and HEIGHT are given,
24 bpp, where the pixel at (x, y) is RGB(x, y, 0x40), so a drawn pixel tells where in the
skin it came from. A few pixels of the frame's corner pieces carry the key colour magenta
(KEY_PIXELS).

    make_probe_skin.py PATH [WIDTH HEIGHT]"""
import struct
import sys

WIDTH, HEIGHT = 150, 100
KEY_PIXELS = [(0, 0), (79, 0), (0, 59), (79, 59), (10, 10), (50, 20), (20, 40), (60, 45)]


def pixel(x, y):
    if (x, y) in KEY_PIXELS:
        return (255, 0, 255)
    return (x, y, 0x40)


def main(path, width=WIDTH, height=HEIGHT):
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) for a in sys.argv[2:4]))
