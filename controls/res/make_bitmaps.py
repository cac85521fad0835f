#!/usr/bin/env python3
"""Draws the image control's two status bitmaps (16x16, 24-bit BMP). Magenta is the
transparent colour: the control keys on the bottom-left pixel."""
import struct
import sys

W = H = 16
KEY = (255, 0, 255)


def write_bmp(path, pixels):
    row = W * 3 + (-W * 3) % 4
    data = bytearray()
    for y in reversed(range(H)):
        line = bytearray()
        for x in range(W):
            r, g, b = pixels[y][x]
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


def canvas():
    return [[KEY] * W for _ in range(H)]


def hourglass():
    """A blue hourglass with sand in the lower half: loading."""
    p = canvas()
    frame, sand, glass = (0, 0, 128), (230, 170, 40), (235, 240, 255)
    for x in range(3, 13):
        p[1][x] = p[14][x] = frame
    for y in range(2, 14):
        half = y - 2 if y < 8 else 13 - y
        left, right = 3 + half, 12 - half
        p[y][left] = p[y][right] = frame
        for x in range(left + 1, right):
            p[y][x] = sand if y >= 10 or (y < 8 and y >= 6) else glass
    return p


def cross():
    """A white cross on a red disc: load error."""
    p = canvas()
    red, white, edge = (200, 30, 30), (255, 255, 255), (120, 0, 0)
    for y in range(H):
        for x in range(W):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if d <= 7.5 ** 2:
                p[y][x] = edge if d > 6.5 ** 2 else red
    for i in range(4, 12):
        for j in (i, 15 - i):
            p[i][j] = white
            p[i][min(j + 1, 15)] = white
    return p


if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    write_bmp(f'{out}/dmimage_loading.bmp', hourglass())
    write_bmp(f'{out}/dmimage_loaderror.bmp', cross())
