#!/usr/bin/env python3
"""Writes the envelope feed pictures of types.rc (run from this folder): for each way a printer
takes an envelope in, the printer's slot at the top, the paper path below it (with the sprocket
holes of a tractor feed for the second set) and the envelope where it goes in: long side or
short side first, at the left, in the middle or at the right, face up (the address and the
stamp show) or face down (the flap shows), and either end first."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'images'))

# The 16 colours of the program's icons.
PAL16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
         (0, 255, 255), (255, 255, 255)]
BLACK, DARK_GREY, LIGHT_GREY, RED, WHITE = 0, 8, 7, 9, 15
SIZE = 32

# The picture of each feed by its index (12 turned, + 1 centre, + 2 right, + 6 face up, + 3 the
# other end first), for ordinary printers and for tractor-feed printers.
NORMAL = [180, 179, 181, 183, 184, 182, 188, 190, 186, 187, 189, 185,
          194, 192, 193, 196, 195, 197, 199, 198, 200, 201, 203, 202]
TRACTOR = [204, 205, 206, 208, 209, 207, 211, 210, 212, 214, 215, 213,
           216, 217, 218, 220, 221, 219, 223, 222, 224, 226, 227, 225]


def pack(values, bpp):
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << bpp) | v
        n += bpp
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def write_icon(path, pixels):
    """pixels: rows top-down of palette indices, None where transparent."""
    xor = b''.join(pack([0 if v is None else v for v in row], 4) for row in reversed(pixels))
    mask = b''.join(pack([1 if v is None else 0 for v in row], 1) for row in reversed(pixels))
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PAL16)
    image = header + table + xor + mask
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 1, 1))
        f.write(struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(image), 22))
        f.write(image)


def envelope(face_up):
    """The envelope lying long side across, top edge up: 18 by 10."""
    w, h = 18, 10
    e = [[WHITE if face_up else LIGHT_GREY for _ in range(w)] for _ in range(h)]
    for x in range(w):
        e[0][x] = e[h - 1][x] = BLACK
    for y in range(h):
        e[y][0] = e[y][w - 1] = BLACK
    if face_up:
        for y in range(1, 4):
            for x in range(w - 5, w - 2):
                e[y][x] = RED  # the stamp
        for y, (a, b) in ((5, (6, 13)), (7, (6, 11))):
            for x in range(a, b):
                e[y][x] = BLACK  # the address
    else:
        # The flap: from the top corners down to the middle.
        for x in range(1, w - 1):
            y = min(x, w - 1 - x) * (h // 2) // (w // 2)
            if 0 < y < h - 1:
                e[y][x] = BLACK
    return e


def turn(e):
    """A quarter turn clockwise."""
    h, w = len(e), len(e[0])
    return [[e[h - 1 - x][y] for x in range(h)] for y in range(w)]


def picture(turned, across, face_up, other_end, tractor):
    p = [[None] * SIZE for _ in range(SIZE)]
    # The printer: its body and the slot the paper goes into.
    for y in range(0, 6):
        for x in range(2, 30):
            p[y][x] = BLACK if y in (0, 5) or x in (2, 29) else DARK_GREY
    # The paper path.
    left, right = 4, 27
    for y in range(6, 31):
        for x in range(left, right + 1):
            p[y][x] = WHITE
        if tractor or y % 2 == 0:
            p[y][left] = p[y][right] = DARK_GREY
        if tractor and y % 3 == 0:
            p[y][left + 1] = p[y][right - 1] = BLACK
    inner_left, inner_right = (left + 3, right - 3) if tractor else (left + 1, right - 1)
    e = envelope(face_up)
    # The ordinary feed takes the envelope standing, narrow edge first (its width across the
    # path); the turned feed takes it lying, long side first.
    if not turned:
        e = turn(e)
    if other_end:
        e = turn(turn(e))
    h, w = len(e), len(e[0])
    x0 = inner_left if across == 0 else (inner_left + inner_right + 1 - w) // 2 if across == 1 else inner_right + 1 - w
    for y in range(h):
        for x in range(w):
            p[7 + y][x0 + x] = e[y][x]
    return p


def main():
    os.makedirs('feed', exist_ok=True)
    for index in range(24):
        turned = index >= 12
        across = index % 3
        face_up = (index % 12) >= 6
        other_end = (index % 6) >= 3
        for table, tractor in ((NORMAL, False), (TRACTOR, True)):
            write_icon('feed/%d.ico' % table[index], picture(turned, across, face_up, other_end, tractor))


main()
