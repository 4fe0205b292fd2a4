#!/usr/bin/env python3
"""Writes the small cursor and icon files of orvres.rc (run from this folder)."""
import struct
import zlib


def rows_bottom_up(rows):
    return list(reversed(rows))


def pack_bits(bits, per_pixel):
    """One row of pixel values packed most significant first, padded to 4 bytes."""
    out, acc, n = bytearray(), 0, 0
    for v in bits:
        acc = (acc << per_pixel) | v
        n += per_pixel
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def dib(width, height, bpp, palette, xor_rows, and_rows):
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bpp, 0, 0, 0, 0, len(palette), 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    xor = b''.join(pack_bits(r, bpp) for r in rows_bottom_up(xor_rows))
    mask = b''.join(pack_bits(r, 1) for r in rows_bottom_up(and_rows))
    return header + table + xor + mask


def write(path, kind, width, height, colours, a, b, image):
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, kind, 1))
        f.write(struct.pack('<BBBBHHII', width, height, colours, 0, a, b, len(image), 22))
        f.write(image)


# The program's icon: a blue disc with a white ring on a transparent ground, 16 colours.
PAL16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
         (0, 255, 255), (255, 255, 255)]
xor_rows, and_rows = [], []
for y in range(32):
    xr, ar = [], []
    for x in range(32):
        d2 = (x - 15.5) ** 2 + (y - 15.5) ** 2
        if d2 > 15 ** 2:
            xr.append(0)
            ar.append(1)  # transparent
        elif d2 > 11 ** 2:
            xr.append(4)  # dark blue rim
            ar.append(0)
        elif d2 > 7 ** 2:
            xr.append(15)  # white ring
            ar.append(0)
        else:
            xr.append(12)  # blue centre
            ar.append(0)
    xor_rows.append(xr)
    and_rows.append(ar)
write('orv.ico', 1, 32, 32, 16, 1, 4, dib(32, 32, 4, PAL16, xor_rows, and_rows))


def write_png(path, width, height, rgba_rows):
    """An RGBA PNG (the icon for the desktop's menus)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    raw = b''.join(b'\0' + bytes(row) for row in rgba_rows)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


png_rows = []
for xr, ar in zip(xor_rows, and_rows):
    row = []
    for v, transparent in zip(xr, ar):
        r, g, b = PAL16[v]
        row += [r, g, b, 0 if transparent else 255]
    png_rows.append(row)
write_png('orv.png', 32, 32, png_rows)

# A cross cursor: black arms with a white edge, hot spot at the centre (15, 15).
xor_rows, and_rows = [], []
for y in range(32):
    xr, ar = [], []
    for x in range(32):
        arm = (abs(x - 15) <= 1 and 3 <= y <= 27) or (abs(y - 15) <= 1 and 3 <= x <= 27)
        edge = (abs(x - 15) <= 2 and 2 <= y <= 28) or (abs(y - 15) <= 2 and 2 <= x <= 28)
        if arm:
            xr.append(0)
            ar.append(0)  # black
        elif edge:
            xr.append(1)
            ar.append(0)  # white
        else:
            xr.append(0)
            ar.append(1)  # transparent
    xor_rows.append(xr)
    and_rows.append(ar)
write('cross.cur', 2, 32, 32, 2, 15, 15, dib(32, 32, 1, [(0, 0, 0), (255, 255, 255)], xor_rows, and_rows))


def shape_masks(shape):
    """The colour and transparency rows of a 32 x 32 cursor drawn as {(x, y): 'black' or 'white'}."""
    xor_rows, and_rows = [], []
    for y in range(32):
        xr, ar = [], []
        for x in range(32):
            c = shape.get((x, y))
            xr.append(1 if c == 'white' else 0)
            ar.append(0 if c else 1)
        xor_rows.append(xr)
        and_rows.append(ar)
    return xor_rows, and_rows


# The help cursor of the framework's help mode (afx.rc): an arrow with a question mark
# beside it, black with a white edge, hot spot at the arrow's tip (0, 0).
ARROW = ["X",
         "XX",
         "X.X",
         "X..X",
         "X...X",
         "X....X",
         "X.....X",
         "X......X",
         "X.......X",
         "X........X",
         "X.....XXXXX",
         "X..X..X",
         "X.X X..X",
         "XX  X..X",
         "X    X..X",
         "     X..X",
         "      XX"]
QUESTION = ["  XXXX  ",
            " XX  XX ",
            " XX  XX ",
            "     XX ",
            "    XX  ",
            "   XX   ",
            "   XX   ",
            "        ",
            "   XX   ",
            "   XX   "]
shape = {}
for y, row in enumerate(ARROW):
    for x, c in enumerate(row):
        if c == 'X':
            shape[(x, y)] = 'black'
        elif c == '.':
            shape[(x, y)] = 'white'
for y, row in enumerate(QUESTION):
    for x, c in enumerate(row):
        if c == 'X':
            shape[(x + 13, y + 2)] = 'black'
# The question mark gets a white edge so it shows on dark ground.
for (x, y), c in list(shape.items()):
    if c == 'black' and x >= 13:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                shape.setdefault((x + dx, y + dy), 'white')
xor_rows, and_rows = shape_masks(shape)
write('help.cur', 2, 32, 32, 2, 0, 0, dib(32, 32, 1, [(0, 0, 0), (255, 255, 255)], xor_rows, and_rows))

# The magnifier of the print preview (afx.rc): a round lens with a handle to the lower
# right, black with a white edge and a clear glass, hot spot at the lens's centre (10, 10).
shape = {}
for y in range(32):
    for x in range(32):
        d2 = (x - 10) ** 2 + (y - 10) ** 2
        if 49 <= d2 <= 81:
            shape[(x, y)] = 'black'
        elif d2 < 49:
            shape[(x, y)] = 'white'
for i in range(8):
    for w in range(3):
        shape[(16 + i + w - 1, 16 + i)] = 'black'
for (x, y), c in list(shape.items()):
    if c == 'black':
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                shape.setdefault((x + dx, y + dy), 'white')
xor_rows, and_rows = shape_masks(shape)
write('magnify.cur', 2, 32, 32, 2, 10, 10, dib(32, 32, 1, [(0, 0, 0), (255, 255, 255)], xor_rows, and_rows))
