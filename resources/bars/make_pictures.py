#!/usr/bin/env python3
"""Writes the pictures bars.rc names (run from this folder): the button strips of the main
window's tool bars (24 x 23 pictures) and of the font bar (16 x 15), the picture buttons that
sit in the bars (three columns, normal, pressed and disabled, by two rows of 31 x 30 frames),
the status row's pane pictures and gadget arrows, and the wizard tab row's scroll arrows.

The strips are 16-colour bitmaps on the button face's grey: the tool bar maps their black,
dark grey, grey and white to the button colours of the moment."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, '..', 'newproject'))
from make_pictures import Canvas, PAL16, pack_row  # noqa: E402  (the drawing the program's pictures share)

BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GREY, RED, LIME, YELLOW, BLUE, MAGENTA, AQUA, WHITE = range(16)


def write_bmp4(name, canvas, ground=SILVER):
    """A 16-colour BMP of the standard colours; undrawn pixels take the ground colour."""
    rows = b''.join(pack_row([ground if v is None else v for v in row], 4) for row in reversed(canvas.px))
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 14 + 40 + 64 + len(rows), 0, 0, 14 + 40 + 64))
        f.write(struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h, 1, 4, 0, len(rows), 0, 0, 16, 0))
        f.write(b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PAL16))
        f.write(rows)


# ---- letters ------------------------------------------------------------------------------

GLYPHS = {
    'B': ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    'I': ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    'U': ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'A': ["..#..", ".#.#.", "#...#", "#...#", "#####", "#...#", "#...#"],
    'a': ["....", "....", ".##.", "...#", ".###", "#..#", ".###"],
    'b': ["#...", "#...", "###.", "#..#", "#..#", "#..#", "###."],
    'c': ["....", "....", ".##.", "#...", "#...", "#...", ".##."],
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'F': ["####", "#...", "#...", "###.", "#...", "#...", "#..."],
    '?': [".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."],
    '+': [".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."],
    '-': [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    '"': ["#.#", "#.#", "#.#"],
}


def glyph(c, ch, x, y, colour=BLACK, scale=1, bold=False, slant=False):
    rows = GLYPHS[ch]
    for j, row in enumerate(rows):
        shift = (len(rows) - 1 - j) // 3 if slant else 0
        for i, bit in enumerate(row):
            if bit == '#':
                for dy in range(scale):
                    for dx in range(scale + (1 if bold else 0)):
                        c.set(x + shift + i * scale + dx, y + j * scale + dy, colour)


# ---- small shapes -------------------------------------------------------------------------

def page(c, l, t, r, b, fold=3):
    c.fill(l, t, r, b, WHITE)
    for x in range(l, r + 1 - fold):
        c.set(x, t, BLACK)
    for y in range(t + fold, b + 1):
        c.set(r, y, BLACK)
    for x in range(l, r + 1):
        c.set(x, b, BLACK)
    for y in range(t, b + 1):
        c.set(l, y, BLACK)
    c.line(r - fold, t, r, t + fold, BLACK)
    c.line(r - fold, t, r - fold, t + fold, GREY)
    c.line(r - fold, t + fold, r, t + fold, GREY)


def lines(c, l, t, r, count, step=2, colour=GREY):
    for i in range(count):
        c.line(l, t + i * step, r if i % 3 != 2 else l + (r - l) * 2 // 3, t + i * step, colour)


def arrow_head(c, x, y, direction, size, colour=BLACK):
    """A solid triangle pointing left, right, up or down, its point at (x, y)."""
    for k in range(size):
        for m in range(-k, k + 1):
            if direction == 'left':
                c.set(x + k, y + m, colour)
            elif direction == 'right':
                c.set(x - k, y + m, colour)
            elif direction == 'up':
                c.set(x + m, y + k, colour)
            else:
                c.set(x + m, y - k, colour)


def curved_arrow(c, ox, oy, leftwards, colour=NAVY):
    """Undo and redo: a half circle with its head at the start."""
    for i in range(-5, 6):
        for w in (0, 1):
            y = int(round((25 - i * i) ** 0.5))
            c.set(ox + i, oy - y + w, colour)
    if leftwards:
        arrow_head(c, ox - 5, oy + 1, 'down', 4, colour)
    else:
        arrow_head(c, ox + 5, oy + 1, 'down', 4, colour)


def magnifier(c, ox, oy, sign=None):
    c.disc(ox, oy, 5, BLACK)
    c.disc(ox, oy, 4, AQUA)
    c.disc(ox - 1, oy - 1, 1, WHITE)
    for k in range(4):
        c.fill(ox + 4 + k, oy + 4 + k, ox + 5 + k, oy + 5 + k, MAROON)
    if sign:
        c.line(ox - 2, oy, ox + 2, oy, BLACK)
        if sign == '+':
            c.line(ox, oy - 2, ox, oy + 2, BLACK)


def square(c, l, t, size, fill, edge=BLACK):
    c.box(l, t, l + size, t + size, fill, edge)


# ---- the main bars' pictures (24 x 23) -------------------------------------------------------

def p_close(c, x):
    page(c, x + 5, 3, x + 17, 19)
    c.line(x + 8, 8, x + 15, 15, RED)
    c.line(x + 9, 8, x + 16, 15, RED)
    c.line(x + 15, 8, x + 8, 15, RED)
    c.line(x + 16, 8, x + 9, 15, RED)


def p_open(c, x):
    c.box(x + 3, 5, x + 9, 7, YELLOW)
    c.box(x + 3, 7, x + 19, 18, YELLOW)
    c.box(x + 6, 11, x + 21, 18, OLIVE)


def p_save(c, x):
    c.box(x + 4, 3, x + 19, 19, NAVY)
    c.box(x + 7, 4, x + 16, 10, WHITE)
    c.box(x + 8, 13, x + 15, 19, SILVER)
    c.fill(x + 13, 14, x + 14, 17, NAVY)


def p_print(c, x):
    page(c, x + 7, 2, x + 16, 9)
    c.box(x + 3, 9, x + 20, 16, SILVER)
    c.fill(x + 16, 11, x + 18, 11, LIME)
    c.box(x + 6, 14, x + 17, 20, WHITE)
    lines(c, x + 8, 16, x + 15, 2)


def p_preview(c, x):
    page(c, x + 3, 2, x + 14, 19)
    lines(c, x + 5, 6, x + 11, 6)
    magnifier(c, x + 14, 12)


def p_spelling(c, x):
    glyph(c, 'A', x + 2, 3, NAVY)
    glyph(c, 'b', x + 8, 3, NAVY)
    glyph(c, 'c', x + 13, 3, NAVY)
    for i in range(4):
        c.fill(x + 6 + i, 15 + i, x + 7 + i, 16 + i, GREEN)
    for i in range(8):
        c.fill(x + 10 + i, 18 - i, x + 11 + i, 19 - i, GREEN)


def p_cut(c, x):
    c.line(x + 8, 3, x + 14, 13, BLACK)
    c.line(x + 15, 3, x + 9, 13, BLACK)
    for ox in (x + 7, x + 16):
        c.disc(ox, 16, 3, NAVY)
        c.disc(ox, 16, 1, SILVER)


def p_copy(c, x):
    page(c, x + 3, 2, x + 13, 15)
    lines(c, x + 5, 6, x + 10, 4)
    page(c, x + 9, 7, x + 20, 20)
    lines(c, x + 11, 11, x + 17, 4)


def p_paste(c, x):
    c.box(x + 3, 4, x + 15, 19, OLIVE)
    c.box(x + 6, 2, x + 12, 5, GREY)
    page(c, x + 10, 8, x + 20, 20)
    lines(c, x + 12, 12, x + 17, 4)


def p_undo(c, x):
    curved_arrow(c, x + 12, 14, True)


def p_redo(c, x):
    curved_arrow(c, x + 12, 14, False)


def stepping(c, x, leftwards):
    """Previous and next object: two objects and an arrow from the picked one to the other."""
    square(c, x + 3, 3, 7, WHITE if leftwards else AQUA)
    square(c, x + 13, 3, 7, AQUA if leftwards else WHITE)
    c.line(x + 5, 16, x + 18, 16, BLACK)
    if leftwards:
        arrow_head(c, x + 3, 16, 'left', 4)
    else:
        arrow_head(c, x + 20, 16, 'right', 4)


def p_previous_object(c, x):
    stepping(c, x, True)


def p_next_object(c, x):
    stepping(c, x, False)


def p_bold(c, x):
    glyph(c, 'B', x + 6, 4, BLACK, 2, bold=True)


def p_italic(c, x):
    glyph(c, 'I', x + 8, 4, BLACK, 2, slant=True)


def p_underline(c, x):
    glyph(c, 'U', x + 6, 3, BLACK, 2)
    c.fill(x + 5, 18, x + 17, 19, BLACK)


def p_warp(c, x):
    # Letters riding an arch: the text shaped by a warp shape.
    for i, (dx, dy) in enumerate(((1, 9), (7, 5), (13, 5), (19, 9))):
        glyph(c, 'A', x + dx, dy, NAVY)
    for xx in range(1, 23):
        y = 19 - int(6 * (1 - ((xx - 11.5) / 10.5) ** 2))
        c.set(x + xx, y, RED)


def p_font(c, x):
    glyph(c, 'F', x + 4, 4, MAROON, 2)
    glyph(c, 'a', x + 13, 11, NAVY)


def p_align(kind):
    def draw(c, x):
        for i in range(6):
            width = 16 if i % 2 == 0 or kind == 'justify' else 10
            if kind == 'left':
                l = x + 4
            elif kind == 'right':
                l = x + 20 - width
            elif kind == 'centre':
                l = x + 12 - width // 2
            else:
                l = x + 4
            c.line(l, 4 + i * 3, l + width - 1, 4 + i * 3, BLACK)
    return draw


def p_freehand(c, x):
    points = [(4, 16), (7, 9), (10, 14), (13, 6), (16, 15), (19, 8)]
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        c.line(x + x0, y0, x + x1, y1, MAROON)
        c.line(x + x0, y0 + 1, x + x1, y1 + 1, MAROON)


def p_rectangle(c, x):
    c.box(x + 4, 5, x + 19, 17, TEAL)


def p_ellipse(c, x):
    for yy in range(23):
        for xx in range(24):
            d = ((xx - 11.5) / 8.5) ** 2 + ((yy - 11) / 6.5) ** 2
            if d <= 1.0:
                c.set(x + xx, yy, BLACK if d > 0.78 else PURPLE)


def p_line(c, x):
    c.line(x + 4, 18, x + 19, 4, BLACK)
    c.line(x + 5, 18, x + 19, 5, BLACK)


def p_calendar(c, x):
    c.box(x + 3, 3, x + 20, 19, WHITE)
    c.fill(x + 4, 4, x + 19, 6, RED)
    for row in range(4):
        for col in range(5):
            c.set(x + 5 + col * 3, 9 + row * 3, BLACK)


def p_shapes(c, x):
    """A triangle and a disc: the shape gallery's drawn shapes."""
    for y in range(5, 18):
        half = (y - 5) // 2
        c.line(x + 8 - half, y, x + 8 + half, y, GREEN)
    c.line(x + 2, 17, x + 14, 17, BLACK)
    for y in range(5, 18):
        half = (y - 5) // 2
        c.set(x + 8 - half, y, BLACK)
        c.set(x + 8 + half, y, BLACK)
    c.disc(x + 16, 11, 4, RED)


def p_picture(c, x):
    c.box(x + 3, 4, x + 20, 18, AQUA)
    c.disc(x + 15, 8, 2, YELLOW)
    for i in range(6):
        c.line(x + 4 + i, 17 - i, x + 12 + i, 17 - i, GREEN)


def p_text_frame(c, x):
    c.frame(x + 3, 3, x + 20, 19, GREY)
    glyph(c, 'T', x + 7, 5, BLACK, 2)


def p_to_front(c, x):
    square(c, x + 4, 3, 10, WHITE)
    square(c, x + 9, 8, 10, NAVY)


def p_to_back(c, x):
    square(c, x + 9, 8, 10, NAVY)
    square(c, x + 4, 3, 10, WHITE)


def p_forward(c, x):
    square(c, x + 4, 3, 10, WHITE)
    square(c, x + 9, 8, 10, AQUA)
    arrow_head(c, x + 20, 3, 'up', 3, RED)


def p_backward(c, x):
    square(c, x + 9, 8, 10, AQUA)
    square(c, x + 4, 3, 10, WHITE)
    arrow_head(c, x + 20, 19, 'down', 3, RED)


def p_flip_h(c, x):
    for k in range(8):
        c.line(x + 10 - k, 11 - k, x + 10 - k, 11 + k, NAVY)
        c.line(x + 13 + k, 11 - k, x + 13 + k, 11 + k, WHITE)
    for y in range(3, 20, 2):
        c.set(x + 11, y, BLACK)
        c.set(x + 12, y + 1, BLACK)


def p_flip_v(c, x):
    for k in range(8):
        c.line(x + 12 - k, 9 - k, x + 12 + k, 9 - k, NAVY)
        c.line(x + 12 - k, 12 + k, x + 12 + k, 12 + k, WHITE)
    for xx in range(3, 22, 2):
        c.set(x + xx, 10, BLACK)
        c.set(x + xx + 1, 11, BLACK)


def p_rotate(leftwards):
    def draw(c, x):
        square(c, x + 8, 8, 8, WHITE)
        for i in range(-6, 7):
            y = int(round((49 - i * i) ** 0.5))
            c.set(x + 12 + i, 12 - y, MAROON)
        arrow_head(c, x + (5 if leftwards else 19), 12, 'down', 3, MAROON)
    return draw


def p_blank(c, x):
    pass


def p_group(c, x):
    for xx in range(3, 21, 2):
        c.set(x + xx, 3, BLACK)
        c.set(x + xx, 19, BLACK)
    for y in range(3, 20, 2):
        c.set(x + 3, y, BLACK)
        c.set(x + 20, y, BLACK)
    square(c, x + 6, 6, 6, RED)
    c.disc(x + 15, 14, 3, BLUE)


def p_fill(c, x):
    """A bucket tipped over, its paint running out."""
    for y in range(7, 19):
        half = 3 + (y - 7) // 3
        c.line(x + 8 - half, y, x + 8 + half, y, WHITE)
        c.set(x + 8 - half, y, BLACK)
        c.set(x + 8 + half, y, BLACK)
    c.line(x + 5, 7, x + 11, 7, BLACK)
    c.line(x + 4, 18, x + 12, 18, BLACK)
    for i in range(-3, 4):
        c.set(x + 8 + i, 4 + (i * i) // 3, BLACK)
    c.fill(x + 13, 8, x + 15, 9, BLUE)
    c.fill(x + 15, 9, x + 16, 15, BLUE)
    c.disc(x + 16, 17, 2, BLUE)


def p_outline(c, x):
    for w, y in ((1, 5), (2, 9), (3, 14)):
        c.fill(x + 3, y, x + 20, y + w - 1, BLACK)


def p_shadow(c, x):
    c.fill(x + 8, 8, x + 20, 19, GREY)
    c.box(x + 3, 3, x + 16, 15, YELLOW)


def p_line_colour(c, x):
    """A line over the colour it takes."""
    c.line(x + 4, 14, x + 19, 3, BLACK)
    c.line(x + 5, 14, x + 19, 4, BLACK)
    c.fill(x + 4, 17, x + 19, 20, BLUE)


def p_shadow_colour(c, x):
    """A shadow over the colour it takes."""
    c.fill(x + 9, 6, x + 19, 14, GREY)
    c.box(x + 4, 2, x + 15, 11, WHITE)
    c.fill(x + 4, 17, x + 19, 20, MAROON)


def p_pattern(c, x):
    c.frame(x + 3, 3, x + 20, 19, BLACK)
    for yy in range(4, 19):
        for xx in range(4, 20):
            if (xx + yy) % 4 == 0:
                c.set(x + xx, yy, TEAL)


def p_text_colour(c, x):
    glyph(c, 'A', x + 7, 2, BLACK, 2)
    c.fill(x + 4, 17, x + 19, 20, RED)


def p_help(c, x):
    c.disc(x + 11, 11, 9, NAVY)
    c.disc(x + 11, 11, 7, WHITE)
    glyph(c, '?', x + 8, 7, NAVY, 1, bold=True)


def p_new(c, x):
    page(c, x + 4, 3, x + 16, 20)
    for k in range(-3, 4):
        c.set(x + 17 + k, 6, RED)
        c.set(x + 17, 6 + k, RED)
        c.set(x + 17 + k // 2, 6 + k // 2, RED)
        c.set(x + 17 - k // 2, 6 + k // 2, RED)


def b_crop(c, x):
    c.fill(x + 6, 2, x + 7, 16, BLACK)
    c.fill(x + 2, 15, x + 17, 16, BLACK)
    c.fill(x + 16, 6, x + 17, 20, BLACK)
    c.fill(x + 6, 6, x + 21, 7, BLACK)
    c.fill(x + 8, 8, x + 15, 14, AQUA)


STRIPS = {
    # bitmap: the pictures in the order of the bar's image list
    'global.bmp': [p_close, p_open, p_save, p_print, p_preview, p_spelling, p_cut, p_copy, p_paste, p_undo,
                   p_redo, p_previous_object, p_next_object],
    'text.bmp': [p_bold, p_italic, p_underline, p_warp, p_font, p_align('left'), p_align('centre'),
                 p_align('right'), p_align('justify')],
    'add.bmp': [p_freehand, p_line, p_rectangle, p_ellipse, p_shapes, p_picture, p_text_frame],
    'place.bmp': [p_to_front, p_to_back, p_forward, p_backward, p_flip_h, p_flip_v, p_rotate(True),
                  p_rotate(False), p_blank, p_group],
    'modify.bmp': [p_fill, p_outline, p_line_colour, p_shadow, p_shadow_colour, b_crop],
}


def strip(name, pictures, width=24, height=23):
    c = Canvas(width * len(pictures), height)
    for i, draw in enumerate(pictures):
        draw(c, i * width)
    write_bmp4(name, c)


# ---- the font bar's pictures (16 x 15) -------------------------------------------------------

def small(draw):
    """A 24 x 23 picture drawn again at 16 x 15 by taking two pixels of every three."""
    def picture(c, x):
        big = Canvas(24, 23)
        draw(big, 0)
        for yy in range(15):
            for xx in range(16):
                v = big.px[yy * 23 // 15][xx * 24 // 16]
                if v is not None:
                    c.set(x + xx, yy, v)
    return picture


def f_valign(where):
    def draw(c, x):
        c.frame(x + 2, 2, x + 13, 12, GREY)
        y = {'top': 4, 'middle': 7, 'bottom': 10}[where]
        c.line(x + 4, y, x + 11, y, BLACK)
        c.line(x + 5, y - 1 if where != 'top' else y + 1, x + 10, y - 1 if where != 'top' else y + 1, BLACK)
    return draw


def f_letters(text, colour=NAVY):
    def draw(c, x):
        at = x + 1
        for ch in text:
            glyph(c, ch, at, 4, colour)
            at += len(GLYPHS[ch][0]) + 1
    return draw


def f_field(c, x):
    c.box(x + 1, 3, x + 14, 11, YELLOW)
    glyph(c, 'A', x + 2, 4, BLACK)
    glyph(c, 'b', x + 8, 4, BLACK)


def f_symbol(c, x):
    c.disc(x + 7, 7, 5, MAROON)
    c.disc(x + 7, 7, 2, SILVER)


def f_wrap(c, x):
    square(c, x + 5, 4, 5, TEAL)
    for y in (2, 5, 8, 11):
        c.line(x + 1, y, x + 3, y, BLACK)
        c.line(x + 12, y, x + 14, y, BLACK)


def f_paragraph(c, x):
    c.fill(x + 5, 2, x + 8, 7, BLACK)
    c.line(x + 8, 2, x + 8, 13, BLACK)
    c.line(x + 10, 2, x + 10, 13, BLACK)
    c.line(x + 8, 2, x + 11, 2, BLACK)


def f_find(c, x):
    c.disc(x + 6, 6, 4, BLACK)
    c.disc(x + 6, 6, 3, WHITE)
    c.line(x + 9, 9, x + 13, 13, BLACK)


def f_spacing(c, x):
    glyph(c, 'A', x + 1, 2, NAVY)
    glyph(c, 'A', x + 9, 2, NAVY)
    c.line(x + 2, 12, x + 13, 12, BLACK)


FONT_BAR = [small(p_bold), small(p_italic), small(p_underline), small(p_align('left')), small(p_align('centre')),
            small(p_align('right')), small(p_align('justify')), f_valign('top'), f_valign('middle'),
            f_valign('bottom'), small(p_font), small(p_rotate(False)), small(p_rotate(True)), f_field, f_symbol,
            f_find, f_wrap, f_paragraph, small(p_flip_h), small(p_flip_v), small(p_undo), small(p_redo),
            small(p_cut), small(p_copy), small(p_paste), small(p_spelling), f_spacing, f_letters('Aa'),
            small(p_group), small(p_text_colour)]


# ---- the picture buttons (three columns by two rows of 31 x 30) -------------------------------

DARK = {BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, GREY, RED, BLUE}


def raised(c, l, t, w, h, pressed):
    c.fill(l, t, l + w - 1, t + h - 1, SILVER)
    if pressed:
        c.frame(l, t, l + w - 1, t + h - 1, BLACK)
        c.line(l + 1, t + 1, l + w - 2, t + 1, GREY)
        c.line(l + 1, t + 1, l + 1, t + h - 2, GREY)
        return
    c.line(l, t, l + w - 2, t, WHITE)
    c.line(l, t, l, t + h - 2, WHITE)
    c.line(l, t + h - 1, l + w - 1, t + h - 1, BLACK)
    c.line(l + w - 1, t, l + w - 1, t + h - 1, BLACK)
    c.line(l + 1, t + h - 2, l + w - 2, t + h - 2, GREY)
    c.line(l + w - 2, t + 1, l + w - 2, t + h - 2, GREY)


def picture_button(name, draw, w=31, h=30):
    c = Canvas(3 * w, 2 * h)
    for row in (0, 1):
        top = row * h
        for column, pressed in ((0, False), (1, True), (2, False)):
            left = column * w
            raised(c, left, top, w, h, pressed)
            picture = Canvas(24, 23)
            draw(picture, 0)
            shift = 1 if pressed else 0
            for yy in range(23):
                for xx in range(24):
                    v = picture.px[yy][xx]
                    if v is None:
                        continue
                    x0, y0 = left + 3 + xx + shift, top + 3 + yy + shift
                    if column == 2:
                        # Disabled: the dark lines embossed, white below right, grey on top.
                        if v in DARK:
                            c.set(x0 + 1, y0 + 1, WHITE)
                    else:
                        c.set(x0, y0, v)
            if column == 2:
                for yy in range(23):
                    for xx in range(24):
                        if picture.px[yy][xx] in DARK:
                            c.set(left + 3 + xx, top + 3 + yy, GREY)
    write_bmp4(name, c)


def b_headline(c, x):
    glyph(c, 'A', x + 2, 2, RED, 2, bold=True)
    glyph(c, 'a', x + 15, 8, RED, 1, bold=True)
    for xx in range(2, 22):
        y = 20 - int(2.5 * (1 - ((xx - 12) / 10.0) ** 2))
        c.set(x + xx, y, PURPLE)
        c.set(x + xx, y + 1, PURPLE)


def b_verse(c, x):
    c.box(x + 4, 3, x + 19, 19, WHITE)
    glyph(c, '"', x + 6, 5, MAROON)
    lines(c, x + 7, 10, x + 16, 4, 2, NAVY)


def b_photo_editor(c, x):
    # A photograph with a brush over it: the picture opened in the photo editor.
    c.box(x + 2, 4, x + 17, 17, WHITE)
    c.fill(x + 3, 12, x + 16, 16, GREEN)
    c.disc(x + 12, 8, 2, YELLOW)
    for k in range(7):
        c.set(x + 14 + k, 19 - k, MAROON)
        c.set(x + 15 + k, 19 - k, MAROON)
    c.fill(x + 12, 19, x + 14, 21, BLACK)


def b_open(c, x):
    c.box(x + 2, 7, x + 18, 19, YELLOW)
    c.box(x + 2, 5, x + 8, 7, YELLOW)
    c.box(x + 5, 11, x + 21, 19, OLIVE)
    arrow_head(c, x + 16, 1, 'up', 4, GREEN)
    c.fill(x + 15, 4, x + 17, 8, GREEN)


def b_art(c, x):
    c.box(x + 2, 3, x + 21, 19, WHITE)
    c.fill(x + 3, 13, x + 20, 18, GREEN)
    c.disc(x + 15, 8, 3, YELLOW)
    c.disc(x + 8, 11, 3, RED)
    c.line(x + 8, 13, x + 8, 17, GREEN)


# ---- the status row and the wizard tab row ----------------------------------------------------

def pane_pictures():
    c = Canvas(14, 13)  # position: a cross over a point
    c.line(0, 6, 13, 6, BLACK)
    c.line(6, 0, 6, 12, BLACK)
    c.box(4, 4, 8, 8, RED)
    write_bmp4('position.bmp', c)
    c = Canvas(14, 13)  # size: a box with its corner arrow
    c.frame(0, 0, 9, 9, GREY)
    c.line(3, 3, 12, 12, BLACK)
    arrow_head(c, 12, 12, 'down', 3)
    arrow_head(c, 3, 3, 'up', 3)
    write_bmp4('size.bmp', c)
    c = Canvas(14, 13)  # angle: two legs and the arc between them
    c.line(1, 11, 13, 11, BLACK)
    c.line(1, 11, 10, 2, BLACK)
    for (ax, ay) in ((7, 11), (7, 10), (7, 9), (6, 8), (6, 7), (5, 6)):
        c.set(ax, ay, RED)
    write_bmp4('angle.bmp', c)


def gadget_arrow(name, direction):
    c = Canvas(9, 9)
    arrow_head(c, 2 if direction == 'left' else 6, 4, direction, 4)
    write_bmp4(name, c)


def gadget_sign(name, sign):
    """The zoom gadget's buttons: smaller and larger."""
    c = Canvas(9, 9)
    c.fill(1, 3, 7, 5, BLACK)
    if sign == '+':
        c.fill(3, 1, 5, 7, BLACK)
    write_bmp4(name, c)


def tab_arrows():
    """Five frames of two 13 x 13 arrow buttons: both normal, left pressed, left disabled
    (the first tab shows), right pressed, right disabled (the last tab shows)."""
    w, h = 13, 13
    c = Canvas(5 * 2 * w, h)
    for frame in range(5):
        for side in (0, 1):
            left = (frame * 2 + side) * w
            pressed = (frame == 1 and side == 0) or (frame == 3 and side == 1)
            disabled = (frame == 2 and side == 0) or (frame == 4 and side == 1)
            raised(c, left, 0, w, h, pressed)
            shift = 1 if pressed else 0
            x = left + (4 if side == 0 else 8) + shift
            if disabled:
                arrow_head(c, x + 1, 7, 'left' if side == 0 else 'right', 4, WHITE)
                arrow_head(c, x, 6, 'left' if side == 0 else 'right', 4, GREY)
            else:
                arrow_head(c, x, 6 + shift, 'left' if side == 0 else 'right', 4)
    write_bmp4('tabarrows.bmp', c)


if __name__ == '__main__':
    for name, pictures in STRIPS.items():
        strip(name, pictures)
    strip('fontbar.bmp', FONT_BAR, 16, 15)
    for name, draw in (('openbutton.bmp', b_open), ('helpbutton.bmp', p_help), ('newbutton.bmp', p_new),
                       ('artbutton.bmp', b_art), ('headlinebutton.bmp', b_headline),
                       ('versebutton.bmp', b_verse), ('photobutton.bmp', b_photo_editor)):
        picture_button(name, draw)
    pane_pictures()
    gadget_arrow('pageleft.bmp', 'left')
    gadget_arrow('pageright.bmp', 'right')
    gadget_sign('zoomleft.bmp', '-')
    gadget_sign('zoomright.bmp', '+')
    tab_arrows()
