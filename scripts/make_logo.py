#!/usr/bin/env python3
"""Draws the product logo (300 x 120, RGBA) and writes it as src/resources/PlakorLogo.png
and as the byte array of src/app/PlakorLogoData.cpp. Run from the repository root."""
import struct
import zlib

W, H = 300, 120


def rounded_rect_alpha(x, y, rx, ry, rw, rh, radius):
    """Coverage (0..1) of pixel (x, y) by a rounded rectangle, 4x4 supersampled."""
    hits = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            if px < rx or px > rx + rw or py < ry or py > ry + rh:
                continue
            cx = min(max(px, rx + radius), rx + rw - radius)
            cy = min(max(py, ry + radius), ry + rh - radius)
            if (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2:
                hits += 1
    return hits / 16


def triangle_alpha(x, y, a, b, c):
    hits = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            def side(p, q):
                return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0])
            s1, s2, s3 = side(a, b), side(b, c), side(c, a)
            if (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0):
                hits += 1
    return hits / 16


def over(dst, colour, alpha):
    r, g, b, a = dst
    if alpha <= 0:
        return dst
    out_a = alpha + a * (1 - alpha)
    mix = lambda s, d: (s * alpha + d * a * (1 - alpha)) / out_a
    return (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out_a)


pixels = [[(0.0, 0.0, 0.0, 0.0) for _ in range(W)] for _ in range(H)]
shapes = []
# Five key caps, the middle one lit, a play symbol on the lit key.
for i in range(5):
    lit = i == 2
    shapes.append(("rect", (14 + i * 56, 22, 48, 76, 9), (0x22, 0x22, 0x22) if not lit else (0xfb, 0xb0, 0x3b)))
    shapes.append(("rect", (18 + i * 56, 26, 40, 60, 6), (0x44, 0x42, 0x40) if not lit else (0xff, 0xd2, 0x8a)))
shapes.append(("tri", ((140, 42), (140, 74), (166, 58)), (0x22, 0x22, 0x22)))

for y in range(H):
    for x in range(W):
        p = pixels[y][x]
        for kind, geometry, colour in shapes:
            alpha = rounded_rect_alpha(x, y, *geometry) if kind == "rect" else triangle_alpha(x, y, *geometry)
            p = over(p, tuple(c / 255 for c in colour), alpha)
        pixels[y][x] = p

raw = bytearray()
for row in pixels:
    raw.append(0)
    for r, g, b, a in row:
        raw += bytes((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")

open("src/resources/PlakorLogo.png", "wb").write(png)

lines = []
for i in range(0, len(png), 16):
    lines.append("    " + ", ".join(str(b) for b in png[i:i + 16]) + ",")
source = ("// Written by scripts/make_logo.py from the drawing in that script; do not edit.\n"
          "#include \"app/PlakorLogoData.h\"\n\n"
          "namespace PlakorisResources\n{\n"
          "const unsigned char plakorLogoPng[] = {\n" + "\n".join(lines) + "\n};\n\n"
          "const int plakorLogoPngSize = (int) sizeof (plakorLogoPng);\n"
          "} // namespace PlakorisResources\n")
open("src/app/PlakorLogoData.cpp", "w").write(source)
print(len(png), "bytes")
