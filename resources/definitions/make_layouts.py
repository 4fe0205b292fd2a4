#!/usr/bin/env python3
"""Writes the program's label sheets (LABELS.DAT) and envelope sizes (ENVELOPE.DAT).

Run from this folder: the files go to ../program, beside the program's other files. Both
files have one format: the tag "LBLS", a header block (u16 length 4, u16 0, u16 count), then
per record three length-prefixed items: the 114-byte layout block, the name and the
description (each text stored with its terminating zero). Lengths in the block are 16.16
inches, little-endian. Every sheet here is our own: plain grids of common label sizes.
"""
import os
import struct
from fractions import Fraction as F

ONE = 0x10000


def fx(inches):
    return int(round(F(inches) * ONE))


def text(s):
    data = s.encode("cp1252") + b"\0"
    return struct.pack("<H", len(data)) + data


def block(sheet, cell, grid, origin, pitch, kind=0, shape=0, radius=0, gap=(0, 0), margins=(0, 0, 0, 0)):
    """sheet (w, h), cell (w, h), grid (columns, rows), origin (x, y), pitch (x, y); gap is
    (extra height, rows before it); margins are the text margins inside each cell."""
    b = struct.pack("<HHHHH", 0, kind, 0, 1, 1)
    b += struct.pack("<iiii", fx(sheet[0]), fx(sheet[1]), 0, 0)
    b += struct.pack("<HHH", shape, grid[0], grid[1])
    b += struct.pack("<iiiiiiii", fx(origin[0]), fx(origin[1]), fx(cell[0]), fx(cell[1]), fx(pitch[0]),
                     fx(pitch[1]), fx(radius), fx(gap[0]))
    b += struct.pack("<H", gap[1])
    b += struct.pack("<iiii", *(fx(m) for m in margins))
    b += struct.pack("<iiii", 0, 0, 0, 0)
    b += struct.pack("<iiii", *(fx(m) for m in margins))
    assert len(b) == 114, len(b)
    return b


def record(name, description, layout):
    return struct.pack("<H", len(layout)) + layout + text(name) + text(description)


def write(path, records):
    with open(path, "wb") as out:
        out.write(b"LBLS" + struct.pack("<HHH", 4, 0, len(records)))
        for r in records:
            out.write(r)


LETTER = (F(17, 2), 11)
EIGHTH = F(1, 8)
SIXTEENTH = F(1, 16)


def sheet_labels():
    m = (SIXTEENTH,) * 4
    r = []

    def add(name, description, **kw):
        r.append(record(name, description, block(**kw)))

    add("Address labels, 30 a sheet", "2 5/8 x 1 in", sheet=LETTER, cell=(F(21, 8), 1), grid=(3, 10),
        origin=(F(3, 16), F(1, 2)), pitch=(F(11, 4), 1), shape=1, radius=SIXTEENTH, margins=m)
    add("Address labels, 20 a sheet", "4 x 1 in", sheet=LETTER, cell=(4, 1), grid=(2, 10),
        origin=(F(5, 32), F(1, 2)), pitch=(F(67, 16), 1), shape=1, radius=SIXTEENTH, margins=m)
    add("Address labels, 14 a sheet", "4 x 1 1/3 in", sheet=LETTER, cell=(4, F(4, 3)), grid=(2, 7),
        origin=(F(5, 32), F(5, 6)), pitch=(F(67, 16), F(4, 3)), shape=1, radius=SIXTEENTH, margins=m)
    add("Return address labels, 80 a sheet", "1 3/4 x 1/2 in", sheet=LETTER, cell=(F(7, 4), F(1, 2)), grid=(4, 20),
        origin=(F(3, 10), F(1, 2)), pitch=(F(41, 20), F(1, 2)), shape=1, radius=F(1, 32),
        margins=(F(1, 32),) * 4)
    add("Shipping labels, 10 a sheet", "4 x 2 in", sheet=LETTER, cell=(4, 2), grid=(2, 5),
        origin=(F(5, 32), F(1, 2)), pitch=(F(67, 16), 2), shape=1, radius=EIGHTH, margins=(EIGHTH,) * 4)
    add("Shipping labels, 6 a sheet", "4 x 3 1/3 in", sheet=LETTER, cell=(4, F(10, 3)), grid=(2, 3),
        origin=(F(5, 32), F(1, 2)), pitch=(F(67, 16), F(10, 3)), shape=1, radius=EIGHTH, margins=(EIGHTH,) * 4)
    add("Shipping labels, 2 a sheet", "8 1/2 x 5 1/2 in", sheet=LETTER, cell=(F(17, 2), F(11, 2)), grid=(1, 2),
        origin=(0, 0), pitch=(0, F(11, 2)), margins=(F(1, 4),) * 4)
    add("Full sheet label", "8 1/2 x 11 in", sheet=LETTER, cell=LETTER, grid=(1, 1), origin=(0, 0),
        pitch=(0, 0), margins=(F(1, 4),) * 4)
    add("Round labels, 12 a sheet", "2 1/2 in across", sheet=LETTER, cell=(F(5, 2), F(5, 2)), grid=(3, 4),
        origin=(F(3, 8), F(1, 2)), pitch=(F(21, 8), F(5, 2)), shape=2, margins=(F(3, 8),) * 4)
    add("Round seals, 20 a sheet", "2 in across", sheet=LETTER, cell=(2, 2), grid=(4, 5),
        origin=(F(1, 4), F(1, 2)), pitch=(F(33, 16), 2), shape=2, margins=(F(5, 16),) * 4)
    add("Square labels, 9 a sheet", "2 3/4 x 2 3/4 in", sheet=LETTER, cell=(F(11, 4), F(11, 4)), grid=(3, 3),
        origin=(EIGHTH, F(13, 8)), pitch=(F(11, 4), F(11, 4)), shape=1, radius=EIGHTH, margins=(EIGHTH,) * 4)
    add("File folder labels, 30 a sheet", "3 7/16 x 2/3 in", sheet=LETTER, cell=(F(55, 16), F(2, 3)),
        grid=(2, 15), origin=(F(9, 16), F(1, 2)), pitch=(F(59, 16), F(2, 3)), margins=(F(1, 32),) * 4)
    add("Name badges, 8 a sheet", "3 3/8 x 2 1/3 in", sheet=LETTER, cell=(F(27, 8), F(7, 3)), grid=(2, 4),
        origin=(F(11, 16), F(1, 2)), pitch=(F(31, 8), F(7, 3)), shape=1, radius=F(3, 16), margins=(EIGHTH,) * 4)
    add("Video cassette labels, 10 a sheet", "5 3/4 x 3/4 in, a gap in the middle", sheet=LETTER,
        cell=(F(23, 4), F(3, 4)), grid=(1, 10), origin=(F(11, 8), F(3, 4)), pitch=(0, F(7, 8)),
        gap=(F(1, 2), 5), margins=(F(1, 32),) * 4)
    # Business cards: the program's own sheet of ten, and one with room to cut around each card.
    add("Business cards, 10 a sheet", "3 1/2 x 2 in", sheet=LETTER, cell=(F(7, 2), 2), grid=(2, 5),
        origin=(F(3, 4), F(1, 2)), pitch=(F(7, 2), 2), margins=(EIGHTH,) * 4)
    add("Business cards, 8 a sheet, cut apart", "3 1/2 x 2 in with a border", sheet=LETTER, cell=(F(7, 2), 2),
        grid=(2, 4), origin=(F(1, 2), 1), pitch=(F(15, 4), F(9, 4)), margins=(EIGHTH,) * 4)
    # Continuous (tractor-feed) labels: one strip of labels across a narrow form.
    add("Continuous address labels, one across", "3 1/2 x 15/16 in", kind=1, sheet=(4, 11),
        cell=(F(7, 2), F(15, 16)), grid=(1, 11), origin=(F(1, 4), F(1, 32)), pitch=(0, 1), shape=1,
        radius=SIXTEENTH, margins=m)
    add("Continuous address labels, two across", "3 1/2 x 15/16 in", kind=1, sheet=(F(15, 2), 11),
        cell=(F(7, 2), F(15, 16)), grid=(2, 11), origin=(F(1, 8), F(1, 32)), pitch=(F(15, 4), 1), shape=1,
        radius=SIXTEENTH, margins=m)
    add("Continuous shipping labels", "4 x 1 7/16 in", kind=1, sheet=(F(9, 2), 11), cell=(4, F(23, 16)),
        grid=(1, 7), origin=(F(1, 4), F(1, 32)), pitch=(0, F(3, 2)), shape=1, radius=EIGHTH,
        margins=(EIGHTH,) * 4)
    return r


def envelopes():
    r = []

    def add(name, description, long_side, short_side):
        # An envelope is a sheet of one cell as it goes into the printer, narrow edge first:
        # its width (the short side) lies across the paper path, its length along it.
        layout = block(sheet=(short_side, long_side), cell=(short_side, long_side), grid=(1, 1), origin=(0, 0),
                       pitch=(0, 0), margins=(F(3, 8),) * 4)
        r.append(record(name, description, layout))

    add("Business envelope (#10)", "9 1/2 x 4 1/8 in", F(19, 2), F(33, 8))
    add("Envelope #9", "8 7/8 x 3 7/8 in", F(71, 8), F(31, 8))
    add("Personal envelope (#6 3/4)", "6 1/2 x 3 5/8 in", F(13, 2), F(29, 8))
    add("Monarch envelope", "7 1/2 x 3 7/8 in", F(15, 2), F(31, 8))
    add("Invitation envelope (A2)", "5 3/4 x 4 3/8 in", F(23, 4), F(35, 8))
    add("Greeting card envelope (A6)", "6 1/2 x 4 3/4 in", F(13, 2), F(19, 4))
    add("Greeting card envelope (A7)", "7 1/4 x 5 1/4 in", F(29, 4), F(21, 4))
    add("Square envelope", "6 x 6 in", 6, 6)
    add("Catalog envelope", "9 x 12 in", 12, 9)
    add("DL envelope", "220 x 110 mm", F(220, 254) * 10, F(110, 254) * 10)
    add("C5 envelope", "229 x 162 mm", F(229, 254) * 10, F(162, 254) * 10)
    add("C6 envelope", "162 x 114 mm", F(162, 254) * 10, F(114, 254) * 10)
    return r


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "program")
    write(os.path.join(target, "LABELS.DAT"), sheet_labels())
    write(os.path.join(target, "ENVELOPE.DAT"), envelopes())
