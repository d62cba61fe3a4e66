#!/usr/bin/env python3
"""Draws the three fader thumb images (40 x 53 RGBA, drawn for a vertical fader) into
src/resources/faders: a light-grey cap with darker horizontal grooves and a dark centre
line on a transparent background. Run again after changing the drawing."""
import os, struct, zlib

W, H = 40, 53

def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))

def cap(left, top, right, bottom, radius, shadow):
    img = [[(0, 0, 0, 0) for _ in range(W)] for _ in range(H)]
    def inside(x, y, l, t, r, b, rad):
        if x < l or x >= r or y < t or y >= b:
            return False
        cx = min(max(x, l + rad), r - 1 - rad)
        cy = min(max(y, t + rad), b - 1 - rad)
        return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad
    if shadow:
        for y in range(H):
            for x in range(W):
                if inside(x, y, left + 3, top + 3, right + 3, bottom + 3, radius):
                    img[y][x] = (0, 0, 0, 70)
    centre = (top + bottom) // 2
    for y in range(H):
        for x in range(W):
            if not inside(x, y, left, top, right, bottom, radius):
                continue
            shade = 215 - int(30 * (y - top) / max(1, bottom - top))
            if (y - top) % 5 == 2 and abs(y - centre) > 2:
                shade -= 45
            if x == left or y == top:
                shade = 240
            if x == right - 1 or y == bottom - 1:
                shade = 120
            img[y][x] = (shade, shade, shade, 255)
    for x in range(left + 1, right - 1):
        img[centre][x] = (30, 30, 30, 255)
    return img

out = os.path.join(os.path.dirname(__file__), "..", "src", "resources", "faders")
os.makedirs(out, exist_ok=True)
png(os.path.join(out, "thumbWide.png"), cap(2, 2, 36, 48, 1, True))
png(os.path.join(out, "thumbRounded.png"), cap(3, 4, 37, 49, 6, False))
png(os.path.join(out, "thumbNarrow.png"), cap(11, 0, 29, 53, 2, False))
