#!/usr/bin/env python3
"""Writes the pictures newproject.rc names (run from this folder): the project-type icons
(icons/*.ico), the five side pictures of the guided dialogs (backdrop.bmp) and the orientation
dialog's previews (previews/*.wmf, placeable metafiles named as the dialog asks for them)."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- raster pictures ------------------------------------------------------------------

PAL16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
         (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GREY, RED, LIME, YELLOW, BLUE, MAGENTA, AQUA, WHITE = range(16)


class Canvas:
    """Pixels by colour (an index, or an RGB triple), None where nothing is drawn."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[None] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, l, t, r, b, c):  # right and bottom inclusive
        for y in range(t, b + 1):
            for x in range(l, r + 1):
                self.set(x, y, c)

    def frame(self, l, t, r, b, c):
        for x in range(l, r + 1):
            self.set(x, t, c)
            self.set(x, b, c)
        for y in range(t, b + 1):
            self.set(l, y, c)
            self.set(r, y, c)

    def box(self, l, t, r, b, inside, edge=BLACK):
        self.fill(l, t, r, b, inside)
        self.frame(l, t, r, b, edge)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def text_lines(self, l, t, r, count, c=GREY, step=3):
        for i in range(count):
            end = r if i % 3 != 2 else l + (r - l) * 2 // 3
            self.line(l, t + i * step, end, t + i * step, c)


def pack_row(values, bpp):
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


def write_icon(name, canvas):
    """A 32 x 32 icon of 16 colours; undrawn pixels are transparent."""
    header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 4, 0, 0, 0, 0, 16, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PAL16)
    rows = list(reversed(canvas.px))
    xor = b''.join(pack_row([0 if v is None else v for v in row], 4) for row in rows)
    mask = b''.join(pack_row([1 if v is None else 0 for v in row], 1) for row in rows)
    image = header + table + xor + mask
    with open(os.path.join(HERE, 'icons', name + '.ico'), 'wb') as f:
        f.write(struct.pack('<HHH', 0, 1, 1))
        f.write(struct.pack('<BBBBHHII', 32, 32, 16, 0, 1, 4, len(image), 22))
        f.write(image)


def write_bmp(path, canvas, ground):
    """A 24-bit BMP; undrawn pixels take the ground colour."""
    stride = (canvas.w * 3 + 3) & ~3
    rows = b''
    for row in reversed(canvas.px):
        line = bytearray()
        for v in row:
            r, g, b = ground if v is None else (PAL16[v] if isinstance(v, int) else v)
            line += bytes((b, g, r))
        line += b'\0' * (stride - len(line))
        rows += bytes(line)
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 54 + len(rows), 0, 0, 54))
        f.write(struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h, 1, 24, 0, len(rows), 0, 0, 0, 0))
        f.write(rows)


# ---- the project-type icons -------------------------------------------------------------

def page(c, l, t, r, b):
    c.box(l, t, r, b, WHITE)


def icon_poster():
    c = Canvas(32, 32)
    page(c, 7, 1, 24, 30)
    c.fill(9, 3, 22, 15, AQUA)
    c.disc(18, 7, 2, YELLOW)
    for x in range(9, 23):  # hills
        c.line(x, 15, x, 15 - (3 - abs(x - 13) // 2 if abs(x - 13) < 6 else 0), GREEN)
    c.text_lines(9, 19, 22, 4, NAVY, 3)
    return c


def icon_card():
    c = Canvas(32, 32)
    c.box(4, 4, 17, 29, SILVER)  # the inside, opened behind
    page(c, 14, 2, 28, 29)
    c.line(14, 2, 14, 29, GREY)
    c.disc(21, 12, 3, RED)
    c.disc(24, 12, 3, RED)
    for i in range(6):
        c.line(18 + i, 14 + i, 28 - i - 0, 14 + i, RED)
    c.text_lines(17, 23, 26, 2, NAVY, 3)
    return c


def icon_banner():
    c = Canvas(32, 32)
    c.box(0, 10, 31, 21, WHITE)
    for i, colour in enumerate((RED, BLUE, GREEN, PURPLE, RED, BLUE)):
        c.fill(3 + i * 5, 13, 5 + i * 5, 18, colour)
    return c


def icon_calendar():
    c = Canvas(32, 32)
    page(c, 4, 2, 27, 29)
    c.fill(5, 3, 26, 8, RED)
    for y in range(11, 29, 4):
        c.line(6, y, 25, y, GREY)
    for x in range(6, 27, 4):
        c.line(x, 11, x, 27, GREY)
    c.fill(15, 16, 17, 18, BLUE)
    return c


def icon_labels():
    c = Canvas(32, 32)
    page(c, 5, 1, 26, 30)
    for row in range(5):
        for col in range(2):
            c.box(7 + col * 10, 3 + row * 5, 14 + col * 10, 6 + row * 5, YELLOW, OLIVE)
    return c


def icon_envelope():
    c = Canvas(32, 32)
    c.box(1, 8, 30, 25, WHITE)
    c.line(1, 8, 15, 18, GREY)
    c.line(30, 8, 16, 18, GREY)
    c.fill(24, 10, 28, 14, RED)
    c.text_lines(9, 20, 21, 2, NAVY, 2)
    return c


def icon_bizcard():
    c = Canvas(32, 32)
    c.box(2, 5, 22, 17, WHITE)
    c.box(9, 13, 29, 25, WHITE)
    c.fill(11, 15, 14, 18, BLUE)
    c.text_lines(16, 16, 27, 3, NAVY, 3)
    return c


def icon_certificate():
    c = Canvas(32, 32)
    page(c, 1, 5, 30, 26)
    c.frame(3, 7, 28, 24, OLIVE)
    c.text_lines(8, 10, 23, 3, NAVY, 3)
    c.disc(22, 21, 3, YELLOW)
    c.line(20, 24, 19, 29, RED)
    c.line(24, 24, 25, 29, RED)
    return c


def icon_notecard():
    c = Canvas(32, 32)
    c.box(6, 9, 17, 27, SILVER)
    page(c, 14, 7, 26, 27)
    c.line(14, 7, 14, 27, GREY)
    for dx, dy in ((0, -3), (3, 0), (0, 3), (-3, 0)):
        c.disc(20 + dx, 15 + dy, 2, MAGENTA)
    c.disc(20, 15, 1, YELLOW)
    c.line(20, 19, 20, 25, GREEN)
    return c


def icon_faxcover():
    c = Canvas(32, 32)
    page(c, 6, 1, 25, 30)
    c.fill(8, 3, 23, 8, BLACK)
    for x in range(10, 22, 4):
        c.fill(x, 5, x + 1, 6, WHITE)
    c.text_lines(8, 12, 23, 6, GREY, 3)
    return c


def icon_stationery():
    c = Canvas(32, 32)
    page(c, 6, 1, 25, 30)
    c.fill(7, 2, 24, 5, TEAL)
    c.disc(10, 8, 2, TEAL)
    c.text_lines(8, 13, 23, 6, GREY, 3)
    return c


def icon_newsletter():
    c = Canvas(32, 32)
    page(c, 5, 1, 26, 30)
    c.fill(7, 3, 24, 7, NAVY)
    c.fill(7, 10, 15, 15, AQUA)
    c.text_lines(7, 18, 15, 4, GREY, 3)
    c.text_lines(17, 10, 24, 7, GREY, 3)
    return c


def icon_brochure():
    c = Canvas(32, 32)
    c.box(1, 6, 11, 27, WHITE)
    c.box(11, 4, 21, 25, SILVER)
    c.box(21, 6, 31, 27, WHITE)
    c.fill(13, 7, 19, 12, GREEN)
    c.text_lines(3, 10, 9, 5, GREY, 3)
    c.text_lines(23, 10, 29, 5, GREY, 3)
    return c


def icon_halfcard():
    c = Canvas(32, 32)
    c.box(2, 16, 29, 28, SILVER)
    page(c, 2, 4, 29, 16)
    c.line(2, 16, 29, 16, GREY)
    c.disc(10, 10, 3, BLUE)
    c.text_lines(16, 8, 26, 3, NAVY, 3)
    return c


ICONS = {
    'poster': icon_poster, 'card': icon_card, 'banner': icon_banner, 'calendar': icon_calendar,
    'labels': icon_labels, 'envelope': icon_envelope, 'bizcard': icon_bizcard, 'certificate': icon_certificate,
    'notecard': icon_notecard, 'faxcover': icon_faxcover, 'stationery': icon_stationery,
    'newsletter': icon_newsletter, 'brochure': icon_brochure, 'halfcard': icon_halfcard,
}


# ---- the side pictures: a star, a pencil, a brush, a heart and a balloon, 40 x 40 each --------

def backdrop():
    size = 40
    c = Canvas(5 * size, size)
    # The star.
    points = []
    for i in range(10):
        radius = 17 if i % 2 == 0 else 7
        angle = math.pi / 2 + i * math.pi / 5
        points.append((20 + radius * math.cos(angle), 21 - radius * math.sin(angle)))
    for y in range(size):
        for x in range(size):
            inside = False
            for i in range(10):
                (x0, y0), (x1, y1) = points[i], points[(i + 1) % 10]
                if (y0 > y + 0.5) != (y1 > y + 0.5) and x + 0.5 < x0 + (y + 0.5 - y0) * (x1 - x0) / (y1 - y0):
                    inside = not inside
            if inside:
                c.set(x, y, (255, 204, 0))
    # The pencil, from the lower left to the upper right.
    for i in range(26):
        for w in range(-3, 4):
            colour = (255, 153, 0) if abs(w) < 3 else (153, 51, 0)
            c.set(size + 8 + i + w, 31 - i + w, colour)
    for i in range(5):
        for w in range(-(i * 3 // 5), i * 3 // 5 + 1):
            c.set(size + 4 + i + w, 35 - i + w, (102, 51, 0) if i < 2 else (255, 204, 153))
    # The brush: a handle and a tuft of paint.
    c.fill(2 * size + 18, 4, 2 * size + 21, 22, (153, 51, 0))
    c.fill(2 * size + 17, 22, 2 * size + 22, 25, (192, 192, 192))
    for y in range(26, 36):
        spread = (y - 25) // 3
        c.fill(2 * size + 17 - spread, y, 2 * size + 22 + spread, y, (51, 102, 204))
    # The heart.
    c.disc(3 * size + 13, 15, 7, (204, 0, 51))
    c.disc(3 * size + 26, 15, 7, (204, 0, 51))
    for y in range(17, 34):
        half = max(0, (34 - y) * 13 // 17)
        c.fill(3 * size + 20 - half, y, 3 * size + 19 + half, y, (204, 0, 51))
    # The balloon on its string.
    c.disc(4 * size + 20, 15, 11, (102, 51, 153))
    c.disc(4 * size + 16, 11, 3, (204, 153, 255))
    c.line(4 * size + 20, 26, 4 * size + 18, 38, (0, 0, 0))
    write_bmp(os.path.join(HERE, 'backdrop.bmp'), c, (255, 0, 255))


# ---- the orientation previews --------------------------------------------------------------

class Metafile:
    """A placeable metafile in units of 1/1000 inch. Objects are made once each and stay in
    the handle table; the player deletes them when it is done."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.records = []
        self.objects = {}
        self.record(0x020B, 0, 0)            # SetWindowOrg (y, x)
        self.record(0x020C, height, width)   # SetWindowExt (y, x)
        self.record(0x0102, 1)               # SetBkMode TRANSPARENT, for dashed folds

    def record(self, function, *params):
        self.records.append(struct.pack('<IH', 3 + len(params), function) +
                            b''.join(struct.pack('<h' if p < 0 else '<H', p) for p in params))

    def select(self, kind, style, colour):
        key = (kind, style, colour)
        if key not in self.objects:
            r, g, b = colour
            ref = r | g << 8 | b << 16
            if kind == 'pen':
                self.record(0x02FA, style, 10 if style == 0 else 1, 0, ref & 0xFFFF, ref >> 16)
            else:
                self.record(0x02FC, style, ref & 0xFFFF, ref >> 16, 0)
            self.objects[key] = len(self.objects)
        self.record(0x012D, self.objects[key])

    def rect(self, l, t, r, b, fill=(255, 255, 255), edge=(0, 0, 0)):
        self.select('pen', 0 if edge else 5, edge or (0, 0, 0))
        self.select('brush', 0 if fill else 1, fill or (0, 0, 0))
        self.record(0x041B, b, r, t, l)

    def ellipse(self, l, t, r, b, fill):
        self.select('pen', 5, (0, 0, 0))
        self.select('brush', 0, fill)
        self.record(0x0418, b, r, t, l)

    def polygon(self, points, fill, edge=(0, 0, 0)):
        self.select('pen', 0, edge)
        self.select('brush', 0, fill)
        self.record(0x0324, len(points), *[v for p in points for v in p])

    def line(self, points, colour=(0, 0, 0), dashed=False):
        self.select('pen', 2 if dashed else 0, colour)
        self.record(0x0325, len(points), *[v for p in points for v in p])

    def text(self, l, t, r, count, step=None, colour=(128, 128, 128)):
        step = step or max(60, (r - l) // 12)
        for i in range(count):
            end = r if i % 3 != 2 else l + (r - l) * 2 // 3
            self.rect(l, t + i * step, end, t + i * step + step // 3, colour, None)

    def write(self, name):
        self.record(0x0000)
        body = b''.join(self.records)
        words = 9 + len(body) // 2
        largest = max(len(r) // 2 for r in self.records)
        header = struct.pack('<HHHIHIH', 1, 9, 0x0300, words, max(1, len(self.objects)), largest, 0)
        place = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, self.w, self.h, 1000, 0)
        checksum = 0
        for i in range(10):
            checksum ^= struct.unpack_from('<H', place, 2 * i)[0]
        with open(os.path.join(HERE, 'previews', name + '.wmf'), 'wb') as f:
            f.write(place + struct.pack('<H', checksum) + header + body)


SKY, GRASS, SUN = (153, 204, 255), (102, 204, 102), (255, 204, 0)
INK, RULE, FOLD = (51, 51, 153), (160, 160, 160), (96, 96, 96)


def picture(m, l, t, r, b):
    """A small landscape: sky, a sun and a hill."""
    m.rect(l, t, r, b, SKY, None)
    w, h = r - l, b - t
    m.ellipse(l + w * 6 // 10, t + h // 8, l + w * 8 // 10, t + h // 8 + w // 5, SUN)
    m.polygon([(l, b), (l + w // 3, t + h * 5 // 8), (l + w * 2 // 3, t + h * 3 // 4), (r, t + h // 2), (r, b)],
              GRASS, GRASS)


def sheet(wide, size=(8500, 11000)):
    w, h = (size[1], size[0]) if wide else size
    m = Metafile(w, h)
    m.rect(0, 0, w - 1, h - 1)
    return m, w, h


def poster(wide):
    m, w, h = sheet(wide)
    picture(m, w // 10, h // 12, w * 9 // 10, h * 6 // 10)
    m.text(w // 10, h * 2 // 3, w * 9 // 10, 4, h // 14, INK)
    return m


def folded(wide, top_fold, size, flower=False):
    """A card seen from its front, with the page behind it turned out at the fold."""
    pw, ph = (size[1], size[0]) if wide else size
    gap = 60
    if top_fold:
        m = Metafile(pw + gap, ph * 3 // 2 + gap)
        m.polygon([(gap // 2, ph // 2), (pw + gap // 2, ph // 2), (pw, 0), (gap, 0)], (220, 220, 220))
        l, t = gap // 2, ph // 2
        m.rect(l, t, l + pw, t + ph)
        m.line([(l, t), (l + pw, t)], FOLD, True)
    else:
        m = Metafile(pw * 3 // 2 + gap, ph + gap)
        m.polygon([(pw // 2, gap // 2), (pw // 2, ph + gap // 2), (0, ph), (0, gap)], (220, 220, 220))
        l, t = pw // 2, gap // 2
        m.rect(l, t, l + pw, t + ph)
        m.line([(l, t), (l, t + ph)], FOLD, True)
    if flower:
        cx, cy, r = l + pw // 2, t + ph * 2 // 5, min(pw, ph) // 8
        for dx, dy in ((0, -r), (r, 0), (0, r), (-r, 0)):
            m.ellipse(cx + dx - r, cy + dy - r, cx + dx + r, cy + dy + r, (255, 102, 204))
        m.ellipse(cx - r // 2, cy - r // 2, cx + r // 2, cy + r // 2, SUN)
    else:
        picture(m, l + pw // 8, t + ph // 8, l + pw * 7 // 8, t + ph * 5 // 8)
    m.text(l + pw // 6, t + ph * 3 // 4, l + pw * 5 // 6, 2, ph // 12, INK)
    return m


def banner():
    m = Metafile(11000, 2000)
    m.rect(0, 0, 10999, 1999)
    for i, colour in enumerate(((204, 0, 51), (51, 102, 204), (0, 153, 51), (102, 51, 153), (204, 0, 51))):
        m.rect(800 + i * 2000, 400, 2200 + i * 2000, 1600, colour, None)
    return m


def calendar(wide):
    m, w, h = sheet(wide)
    if wide:
        picture(m, w // 20, h // 10, w * 9 // 20, h * 9 // 10)
        grid = (w // 2, h // 10, w * 19 // 20, h * 9 // 10)
    else:
        picture(m, w // 10, h // 20, w * 9 // 10, h * 9 // 20)
        grid = (w // 10, h // 2, w * 9 // 10, h * 19 // 20)
    l, t, r, b = grid
    m.rect(l, t, r, t + (b - t) // 8, (204, 0, 51), None)
    top = t + (b - t) // 8
    for i in range(6):
        y = top + (b - top) * i // 5
        m.line([(l, y), (r, y)], RULE)
    for i in range(8):
        x = l + (r - l) * i // 7
        m.line([(x, top), (x, b)], RULE)
    return m


def envelope():
    m = Metafile(9500, 4125)
    m.rect(0, 0, 9499, 4124)
    m.line([(0, 0), (4750, 2300), (9499, 0)], RULE)
    m.rect(8200, 300, 9200, 1300, (204, 0, 51), None)
    m.text(3500, 2600, 6500, 3, 350, INK)
    return m


def bizcard(wide):
    m, w, h = sheet(wide, (2000, 3500))
    m.rect(w // 10, h // 10, w // 10 + min(w, h) // 3, h // 10 + min(w, h) // 3, (51, 102, 204), None)
    m.text(w // 10, h // 2, w * 9 // 10, 4, h // 10, INK)
    return m


def certificate(wide):
    m, w, h = sheet(wide)
    m.rect(w // 20, h // 20, w * 19 // 20, h * 19 // 20, None, (153, 102, 0))
    m.rect(w // 12, h // 12, w * 11 // 12, h * 11 // 12, None, (153, 102, 0))
    m.text(w // 5, h // 5, w * 4 // 5, 4, h // 10, INK)
    r = min(w, h) // 10
    m.ellipse(w * 3 // 4 - r, h * 3 // 4 - r, w * 3 // 4 + r, h * 3 // 4 + r, SUN)
    return m


def faxcover(wide):
    m, w, h = sheet(wide)
    m.rect(w // 10, h // 12, w * 9 // 10, h // 12 + h // 10, (0, 0, 0), None)
    m.text(w // 10, h // 3, w * 9 // 10, 8, h // 14)
    return m


def stationery(wide):
    m, w, h = sheet(wide)
    m.rect(0, 0, w - 1, h // 12, (0, 128, 128), None)
    r = min(w, h) // 14
    m.ellipse(w // 10, h // 12 + r // 2, w // 10 + 2 * r, h // 12 + r // 2 + 2 * r, (0, 128, 128))
    m.text(w // 10, h // 3, w * 9 // 10, 8, h // 14)
    return m


def newsletter(wide):
    m, w, h = sheet(wide)
    m.rect(w // 12, h // 14, w * 11 // 12, h // 14 + h // 10, (0, 0, 128), None)
    columns = 3 if wide else 2
    inner = w * 10 // 12
    for c in range(columns):
        l = w // 12 + inner * c // columns + w // 60
        r = w // 12 + inner * (c + 1) // columns - w // 60
        if c == 0:
            picture(m, l, h // 4, r, h // 4 + (r - l) * 2 // 3)
            m.text(l, h // 4 + (r - l) * 2 // 3 + h // 20, r, 6, h // 16)
        else:
            m.text(l, h // 4, r, 10, h // 16)
    return m


def brochure(wide, panels):
    m, w, h = sheet(wide)
    for i in range(panels):
        if wide:
            l, r, t, b = w * i // panels, w * (i + 1) // panels, 0, h
        else:
            l, r, t, b = 0, w, h * i // panels, h * (i + 1) // panels
        pw, ph = r - l, b - t
        if i == 1:
            picture(m, l + pw // 8, t + ph // 8, r - pw // 8, t + ph // 2)
            m.text(l + pw // 8, t + ph * 5 // 8, r - pw // 8, 3, max(pw, ph) // 18)
        else:
            m.text(l + pw // 8, t + ph // 8, r - pw // 8, 6, max(pw, ph) // 16)
        if i:
            m.line([(l, t), (l, b)] if wide else [(l, t), (r, t)], FOLD, True)
    return m


def halfcard(wide):
    # Folded once across the sheet: the front is half a letter sheet.
    return folded(wide, wide, (5500, 8500))


def previews():
    card = (4250, 5500)
    note = (3500, 5000)
    orient = {False: 'P', True: 'L'}
    for wide in (False, True):
        o = orient[wide]
        poster(wide).write('POSTER%sWMF' % o)
        calendar(wide).write('CALENDAR%sMWMF' % o)
        bizcard(wide).write('BIZCARD%sWMF' % o)
        certificate(wide).write('CERTIFICATE%sWMF' % o)
        faxcover(wide).write('FAXCOVER%sWMF' % o)
        stationery(wide).write('STATIONERY%sWMF' % o)
        newsletter(wide).write('NEWSLETTER%sWMF' % o)
        for panels in (2, 3, 4):
            brochure(wide, panels).write('BROCHURE%s%dWMF' % (o, panels))
        shape = 'W' if wide else 'T'
        for fold, top in (('S', False), ('T', True)):
            folded(wide, top, card).write('CARD%s%sWMF' % (shape, fold))
            folded(wide, top, note, True).write('NOTECARD%s%sWMF' % (shape, fold))
        halfcard(wide).write('HCARD%sWMF' % shape)
    banner().write('BANNERWMF')
    envelope().write('ENVELOPEWMF')


if __name__ == '__main__':
    os.makedirs(os.path.join(HERE, 'icons'), exist_ok=True)
    os.makedirs(os.path.join(HERE, 'previews'), exist_ok=True)
    for name, draw in ICONS.items():
        write_icon(name, draw())
    backdrop()
    previews()
