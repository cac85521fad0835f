#!/usr/bin/env python3
"""Writes the progress dialog's 32 x 32 test picture SL_SEND.bmp (24-bit) into OUTDIR: an envelope
on a key colour (top-left pixel) of its own."""
import struct
import sys
from pathlib import Path

KEY, PAPER, EDGE = (0, 128, 128), (250, 250, 235), (40, 60, 140)


def pixel(x, y):
    if not (3 <= x <= 28 and 8 <= y <= 23):
        return KEY
    if x in (3, 28) or y in (8, 23):
        return EDGE
    fold = (y - 8) * 13 // 8  # the flap's edges, from the top corners to the middle
    if x - 3 == fold or 28 - x == fold:
        return EDGE
    return PAPER


stride = (32 * 3 + 3) & ~3
rows = bytearray()
for y in reversed(range(32)):
    row = bytearray()
    for x in range(32):
        r, g, b = pixel(x, y)
        row += bytes((b, g, r))
    rows += row + bytes(stride - len(row))
header = struct.pack('<IiiHHIIiiII', 40, 32, 32, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
(out / 'SL_SEND.bmp').write_bytes(b'BM' + struct.pack('<IHHI', 14 + len(header) + len(rows), 0, 0, 54) + header + rows)
