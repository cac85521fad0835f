#!/usr/bin/env python3
"""Draws the exception dialogs' pictures as 24-bit BMP files.

make_dialog_bitmaps.py OUTDIR: SL_ERROR (a red disc with a white cross) and SL_SEND (a letter),
32 x 32 each. The top-left pixel holds the picture's key colour, which the dialogs draw
transparent; nothing else in a picture uses it, and each picture has its own.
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


def error_picture(key):
    def pixel(x, y):
        dx, dy = x - 15.5, y - 15.5
        d2 = dx * dx + dy * dy
        if d2 > 15.2 ** 2:
            return key
        if d2 > 14 ** 2:
            return (128, 0, 0)  # rim
        if abs(abs(dx) - abs(dy)) < 2.2 and abs(dx) < 8.5:
            return (255, 255, 255)  # the cross
        shade = int(40 * (dy + 15) / 30)
        return (230 - shade, 30, 30)
    return pixel


def send_picture(key):
    def pixel(x, y):
        if not (2 <= x <= 29 and 7 <= y <= 25):
            return key
        if x in (2, 29) or y in (7, 25):
            return (64, 64, 96)  # edge
        # The flap: two lines from the top corners to the middle.
        if abs((y - 7) - abs(x - 15.5) * -1 - 13.5) < 0.9 or abs((y - 7) - (13.5 - abs(x - 15.5))) < 0.9:
            return (64, 64, 96)
        return (255, 250, 220)
    return pixel


PICTURES = {
    'SL_ERROR': error_picture((0, 255, 0)),
    'SL_SEND': send_picture((255, 128, 255)),
}

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
for name, pixel in PICTURES.items():
    (out / f'{name}.bmp').write_bytes(bmp(32, 32, pixel))
