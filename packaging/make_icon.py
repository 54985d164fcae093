#!/usr/bin/env python3
"""Draws the cuewise icon (a countdown ring on a dark tile) as PNG files and a Windows .ico.
Plain Python, no imaging library: run it again after changing the drawing."""
import math
import struct
import sys
import zlib

GREEN = (52, 199, 89)
TILE = (31, 42, 36)
TRACK = (58, 74, 65)
WHITE = (255, 255, 255)


def colour_at(x, y):
    """Colour and coverage of the 256-unit design at point (x, y), or None outside the tile."""
    # Rounded tile 8..248 with corner radius 44.
    r = 44
    cx = min(max(x, 8 + r), 248 - r)
    cy = min(max(y, 8 + r), 248 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r or not (8 <= x <= 248 and 8 <= y <= 248):
        return None
    dx, dy = x - 128, y - 136
    dist = math.hypot(dx, dy)
    # Hand and hub.
    if dist <= 12 or (abs(dx) <= 7 and 84 <= y <= 136):
        return WHITE
    # Crown of the stopwatch.
    if 116 <= x <= 140 and 22 <= y <= 44:
        return GREEN
    if abs(dist - 84) <= 11:
        angle = (math.degrees(math.atan2(dx, -dy)) + 360) % 360  # 0 at the top, clockwise
        return GREEN if angle <= 240 else TRACK
    return TILE


def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 256 / size
                    y = (py + (sy + 0.5) / samples) * 256 / size
                    c = colour_at(x, y)
                    if c:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            if n:
                row += bytes((acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // samples ** 2))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    here = sys.argv[1] if len(sys.argv) > 1 else "."
    open(f"{here}/cuewise.png", "wb").write(png(256))
    open(f"{here}/cuewise.ico", "wb").write(ico([16, 32, 48, 256]))
