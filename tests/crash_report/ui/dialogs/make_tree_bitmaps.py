#!/usr/bin/env python3
"""Writes the tree list's test bitmaps (24-bit BMP files) and a resource script naming them.

make_tree_bitmaps.py OUTDIR: each picture has its own key colour in the top-left pixel, which
DrawTransparentBitmap leaves transparent; nothing else in a picture uses its key colour.
"""
import struct
import sys
from pathlib import Path


def bmp(width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in reversed(range(height)):  # bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows += row + bytes(stride - len(row))
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + rows


def icon(key, fill):
    return lambda x, y: fill if 3 <= x <= 12 and 3 <= y <= 12 else key


def sign(key, plus):
    def pixel(x, y):
        if not (1 <= x <= 11 and 1 <= y <= 11):
            return key
        if x in (1, 11) or y in (1, 11):
            return (128, 128, 128)
        if y == 6 and 3 <= x <= 9 or plus and x == 6 and 3 <= y <= 9:
            return (0, 0, 0)
        return (255, 255, 255)
    return pixel


PICTURES = {
    'SL_DLL': (16, icon((255, 0, 255), (0, 0, 200))),
    'SL_BPL': (16, icon((0, 255, 255), (0, 128, 0))),
    'SL_VCL': (16, icon((255, 255, 0), (200, 100, 0))),
    'SL_PAS': (16, icon((192, 192, 192), (128, 0, 128))),
    'SL_PLUS': (13, sign((255, 0, 255), True)),
    'SL_MINUS': (13, sign((0, 255, 255), False)),
}

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
lines = []
for name, (size, pixel) in PICTURES.items():
    (out / f'{name}.bmp').write_bytes(bmp(size, size, pixel))
    lines.append(f'{name} BITMAP "{name}.bmp"\n')
(out / 'tree_bitmaps.rc').write_text(''.join(lines))
