#!/usr/bin/env python3
"""Writes fontbar.bmp, the strip of the font bar's 30 button images of 16 x 15 pixels (run from
this folder). The images stand in the order of the bar's command list; those the shaped-text
page shows are drawn, the others are left as the button face."""
import struct

W, H, COUNT = 16, 15, 30
# The 16-colour palette's black, dark grey, light grey (the face) and white.
K, D, F, Wt = 0, 8, 7, 15

GLYPHS = {
    0: [  # bold B
        "................",
        "...KKKKKKKK.....",
        "....KKK...KKK...",
        "....KKK...KKK...",
        "....KKK...KKK...",
        "....KKKKKKKK....",
        "....KKK....KKK..",
        "....KKK....KKK..",
        "....KKK....KKK..",
        "....KKK....KKK..",
        "...KKKKKKKKKK...",
        "................",
        "................",
        "................",
        "................",
    ],
    1: [  # italic I
        "................",
        ".......KKKKK....",
        "........KK......",
        "........KK......",
        ".......KK.......",
        ".......KK.......",
        "......KK........",
        "......KK........",
        ".....KK.........",
        ".....KK.........",
        "...KKKKK........",
        "................",
        "................",
        "................",
        "................",
    ],
}


def lines(starts):
    rows = ["................"] * H
    rows = [list(r) for r in rows]
    for y, (a, b) in zip(range(2, 13, 2), starts):
        for x in range(a, b):
            rows[y][x] = "K"
    return ["".join(r) for r in rows]


GLYPHS[3] = lines([(2, 14), (2, 10), (2, 14), (2, 10), (2, 14), (2, 10)])    # left
GLYPHS[4] = lines([(2, 14), (4, 12), (2, 14), (4, 12), (2, 14), (4, 12)])    # centre
GLYPHS[5] = lines([(2, 14), (6, 14), (2, 14), (6, 14), (2, 14), (6, 14)])    # right
GLYPHS[20] = [  # undo: an arrow bending back to the left
    "................",
    "................",
    "....K...........",
    "...KK...........",
    "..KKKKKKKKK.....",
    "...KK......K....",
    "....K.......K...",
    "............K...",
    "............K...",
    "...........K....",
    "........KKK.....",
    "................",
    "................",
    "................",
    "................",
]
GLYPHS[21] = [row[::-1] for row in GLYPHS[20]]  # redo
GLYPHS[22] = [  # cut: scissors
    "................",
    "....K.....K.....",
    "....K.....K.....",
    ".....K...K......",
    ".....K...K......",
    "......K.K.......",
    ".......K........",
    "......K.K.......",
    "....KKK.KKK.....",
    "...K..K.K..K....",
    "...K..K.K..K....",
    "...K..K.K..K....",
    "....KK...KK.....",
    "................",
    "................",
]
GLYPHS[23] = [  # copy: two pages
    "................",
    ".KKKKKK.........",
    ".KWWWWK.........",
    ".KWKKWKKKKKK....",
    ".KWWWWKWWWWKK...",
    ".KWKKWKWKKWKWK..",
    ".KWWWWKWWWWKKKK.",
    ".KWKKWKWKKKKWWK.",
    ".KWWWWKWWWWWWWK.",
    ".KKKKKKWKKKKKWK.",
    "......KWWWWWWWK.",
    "......KWKKKKKWK.",
    "......KWWWWWWWK.",
    "......KKKKKKKKK.",
    "................",
]
GLYPHS[24] = [  # paste: a clipboard with a page
    "................",
    ".....KKKK.......",
    "..KKKK..KKKK....",
    ".KDDK.KK.KDDK...",
    ".KDDKKKKKKDDK...",
    ".KDDDDDDDDDDK...",
    ".KDDDDKKKKKKKKK.",
    ".KDDDDKWWWWWWWK.",
    ".KDDDDKWKKKKKWK.",
    ".KDDDDKWWWWWWWK.",
    ".KDDDDKWKKKKKWK.",
    ".KDDDDKWWWWWWWK.",
    ".KKKKKKWKKKKKWK.",
    "......KWWWWWWWK.",
    "......KKKKKKKKK.",
]

CODES = {".": F, "K": K, "D": D, "W": Wt}
width = W * COUNT
pixels = [[F] * width for _ in range(H)]
for index, rows in GLYPHS.items():
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            pixels[y][index * W + x] = CODES[ch]

PAL16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
         (0, 255, 255), (255, 255, 255)]
stride = ((width * 4 + 31) // 32) * 4
data = bytearray()
for y in reversed(range(H)):
    row = bytearray()
    for x in range(0, width, 2):
        row.append(pixels[y][x] << 4 | pixels[y][x + 1])
    row += b"\0" * (stride - len(row))
    data += row
header = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 4, 0, len(data), 0, 0, 16, 0)
table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PAL16)
offset = 14 + len(header) + len(table)
with open("fontbar.bmp", "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset))
    f.write(header + table + data)
