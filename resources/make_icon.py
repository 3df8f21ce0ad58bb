#!/usr/bin/env python3
"""Draws the programs' icon and writes it as a Windows .ico file.

The icon is a chip seen from above, eight pins on its long sides and a
notch at its top, with a green plus on it: parts added to the device file.
It is drawn anew at each size, with each pixel the mean of 8 x 8 samples
(4 x 4 at 256 pixels, where a pixel is small), so the small sizes stay
sharp. The 16, 32 and 48 pixel images are bitmaps,
which every Windows reads; the 256 pixel image is PNG, which Windows Vista
and later read and Windows XP passes over. The same script gives the same
bytes every time.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)

BODY = (38, 41, 46, 255)
PIN = (176, 182, 190, 255)
NOTCH = (70, 74, 80, 255)
PLUS = (46, 160, 67, 255)
PLUS_EDGE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def inside_rounded(x, y, left, top, right, bottom, radius):
    """Whether (x, y) lies in the rectangle with rounded corners."""
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The icon's colour at (x, y), both from 0 to 1, top left first."""
    # The plus lies over everything, in a white ring.
    px, py = x - 0.72, y - 0.72
    if px * px + py * py <= 0.25 ** 2:
        if px * px + py * py >= 0.215 ** 2:
            return PLUS_EDGE
        bar, arm = 0.045, 0.14
        if (abs(px) <= bar and abs(py) <= arm) or (abs(py) <= bar and abs(px) <= arm):
            return PLUS_EDGE
        return PLUS
    # The notch at the top of the body.
    nx, ny = x - 0.5, y - 0.1
    if nx * nx + ny * ny <= 0.08 ** 2 and y >= 0.1:
        return NOTCH
    if inside_rounded(x, y, 0.24, 0.1, 0.76, 0.9, 0.05):
        return BODY
    # Four pins on each long side.
    for row in range(4):
        top = 0.17 + row * 0.19
        if top <= y <= top + 0.09 and (0.1 <= x <= 0.24 or 0.76 <= x <= 0.9):
            return PIN
    return CLEAR


def draw(size):
    """Rows of RGBA pixels, top row first."""
    samples = 4 if size > 48 else 8
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            total = [0, 0, 0, 0]
            for sj in range(samples):
                for si in range(samples):
                    r, g, b, a = colour_at((i + (si + 0.5) / samples) / size,
                                           (j + (sj + 0.5) / samples) / size)
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3]
            if alpha == 0:
                row.append(CLEAR)
            else:
                row.append(tuple(round(total[k] / alpha) for k in range(3)) +
                           (round(alpha / samples ** 2),))
        rows.append(row)
    return rows


def bitmap(rows):
    """A 32-bit icon bitmap: its header, BGRA rows bottom up, an empty mask."""
    size = len(rows)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def png(rows):
    """The rows as a PNG image, RGBA with 8 bits a channel."""
    size = len(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon():
    images = [png(draw(size)) if size == 256 else bitmap(draw(size)) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                               len(image), offset)
        offset += len(image)
    return directory + entries + b"".join(images)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(icon())
