#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Draws vt_conv.exe's icon and writes it as a Windows .ico: a race track seen
# from above, an off-white oval road on the near-black ground of a rounded
# tile, with a chequered start line across the road and the car in vermilion
# (the colours vt_conv's window and vt_inspect's pictures use). Each size is
# drawn on its own, four by four samples a pixel, so the same script gives
# the same bytes every time.
#   make_icon.py OUT.ico
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
SAMPLES = 4  # a side: 16 samples a pixel

GROUND = (0x20, 0x20, 0x20)
ROAD = (0xFA, 0xFA, 0xF5)
CAR = (0xD5, 0x5E, 0x00)


def inside_tile(x, y):
    """The rounded square the picture lies on, corners of radius 0.2."""
    r = 0.2
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_ellipse(x, y, a, b):
    return ((x - 0.5) / a) ** 2 + ((y - 0.5) / b) ** 2 <= 1


def colour_at(x, y):
    """The colour at (x, y) of the unit square, or None outside the tile."""
    if not inside_tile(x, y):
        return None
    on_road = in_ellipse(x, y, 0.41, 0.31) and not in_ellipse(x, y, 0.25, 0.15)
    if not on_road:
        return GROUND
    # The start line: across the road at the bottom, two squares wide and
    # three deep, from the road's inner edge (0.65) to its outer one (0.81).
    if 0.48 <= x < 0.58 and y > 0.5:
        column = int((x - 0.48) / 0.05)
        row = int((y - 0.65) / 0.0534)
        return GROUND if (column + row) % 2 else ROAD
    # The car on the road, just before the line.
    if 0.33 <= x < 0.43 and 0.70 <= y < 0.78:
        return CAR
    return ROAD


def draw(size):
    """Rows of (r, g, b, a), top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                  (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += c[i]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(t / covered) for t in total) +
                           (round(255 * covered / SAMPLES ** 2),))
        rows.append(row)
    return rows


def bmp_image(size, rows):
    """A 32-bit DIB with its AND mask, as an icon holds the smaller sizes."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def png_image(size, rows):
    """A PNG, as an icon holds its 256-pixel size."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = []
    for size in SIZES:
        rows = draw(size)
        images.append((size, png_image(size, rows) if size >= 256 else bmp_image(size, rows)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + entries + b"".join(data for _, data in images))


main()
