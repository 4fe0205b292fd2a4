#!/usr/bin/env python3
"""Writes ORVSHAPE.DAT, the shape gallery's definitions (run from this folder).

Every shape is an outline in a box about 100 units wide, y pointing up, written in the
gallery's postfix language: points (x y) followed by an operator letter, M move, L line,
S quadratic, C cubic, V and Y the two shortened cubics, H close. The program scales each
outline into the unit square and keeps its proportions.
"""
import math

K = 0.5522847498  # cubic control distance of a quarter circle of radius 1


def fmt(v):
    text = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


class Outline:
    def __init__(self):
        self.parts = []

    def move(self, x, y):
        self.parts.append(f"{fmt(x)} {fmt(y)} M")

    def line(self, x, y):
        self.parts.append(f"{fmt(x)} {fmt(y)} L")

    def quad(self, cx, cy, x, y):
        self.parts.append(f"{fmt(cx)} {fmt(cy)} {fmt(x)} {fmt(y)} S")

    def cubic(self, x1, y1, x2, y2, x, y):
        self.parts.append(f"{fmt(x1)} {fmt(y1)} {fmt(x2)} {fmt(y2)} {fmt(x)} {fmt(y)} C")

    def cubic_from_current(self, x2, y2, x, y):
        self.parts.append(f"{fmt(x2)} {fmt(y2)} {fmt(x)} {fmt(y)} V")

    def cubic_to_end(self, x1, y1, x, y):
        self.parts.append(f"{fmt(x1)} {fmt(y1)} {fmt(x)} {fmt(y)} Y")

    def close(self):
        self.parts.append("H")

    def polygon(self, points):
        self.move(*points[0])
        for p in points[1:]:
            self.line(*p)
        self.close()

    def ellipse(self, cx, cy, rx, ry):
        """Four cubics, counter-clockwise from the right."""
        kx, ky = rx * K, ry * K
        self.move(cx + rx, cy)
        self.cubic(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry)
        self.cubic(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy)
        self.cubic(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry)
        self.cubic(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy)
        self.close()

    def rounded_rect(self, left, bottom, right, top, r):
        k = r * K
        self.move(left + r, bottom)
        self.line(right - r, bottom)
        self.cubic(right - r + k, bottom, right, bottom + r - k, right, bottom + r)
        self.line(right, top - r)
        self.cubic(right, top - r + k, right - r + k, top, right - r, top)
        self.line(left + r, top)
        self.cubic(left + r - k, top, left, top - r + k, left, top - r)
        self.line(left, bottom + r)
        self.cubic(left, bottom + r - k, left + r - k, bottom, left + r, bottom)
        self.close()

    def text(self):
        lines, line = [], "   "
        for part in self.parts:
            if len(line) + len(part) + 1 > 96:
                lines.append(line)
                line = "   "
            line += " " + part
        lines.append(line)
        return "\n".join(lines)


def regular(n, r=50, cx=50, cy=50, start=90):
    return [(cx + r * math.cos(math.radians(start + 360 * i / n)), cy + r * math.sin(math.radians(start + 360 * i / n)))
            for i in range(n)]


def star(n, inner, r=50, cx=50, cy=50, start=90):
    points = []
    for i in range(2 * n):
        radius = r if i % 2 == 0 else r * inner
        a = math.radians(start + 180 * i / n)
        points.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
    return points


shapes = []


def shape(name, note):
    def add(build):
        o = Outline()
        build(o)
        shapes.append((name, note, o))
        return build
    return add


@shape("Triangle", "an equal-sided triangle")
def _(o):
    o.polygon([(0, 0), (100, 0), (50, 86.6)])


@shape("Right Triangle", "")
def _(o):
    o.polygon([(0, 0), (100, 0), (0, 100)])


@shape("Diamond", "")
def _(o):
    o.polygon([(50, 0), (100, 60), (50, 120), (0, 60)])


@shape("Pentagon", "")
def _(o):
    o.polygon(regular(5))


@shape("Hexagon", "")
def _(o):
    o.polygon(regular(6, start=0))


@shape("Octagon", "")
def _(o):
    o.polygon(regular(8, start=22.5))


@shape("Star", "five points")
def _(o):
    o.polygon(star(5, 0.382))


@shape("Six-Pointed Star", "")
def _(o):
    o.polygon(star(6, 0.577))


@shape("Eight-Pointed Star", "")
def _(o):
    o.polygon(star(8, 0.5))


@shape("Burst", "sixteen short points")
def _(o):
    o.polygon(star(16, 0.72, start=0))


@shape("Seal", "a round badge with a scalloped edge")
def _(o):
    n = 20
    points = regular(n, r=50, start=0)
    o.move(*points[0])
    for i in range(n):
        a = math.radians(360 * (i + 0.5) / n)
        c = (50 + 58 * math.cos(a), 50 + 58 * math.sin(a))
        o.quad(c[0], c[1], *points[(i + 1) % n])
    o.close()


@shape("Heart", "")
def _(o):
    o.move(50, 0)
    o.cubic(35, 15, 0, 40, 0, 65)
    o.cubic(0, 85, 12, 100, 27, 100)
    o.cubic(38, 100, 47, 93, 50, 82)
    o.cubic(53, 93, 62, 100, 73, 100)
    o.cubic(88, 100, 100, 85, 100, 65)
    o.cubic(100, 40, 65, 15, 50, 0)
    o.close()


@shape("Speech Bubble", "a rounded box with a tail at its lower left")
def _(o):
    left, bottom, right, top, r = 0, 30, 120, 100, 15
    k = r * K
    o.move(left + r, bottom)
    o.line(30, bottom)
    o.line(12, 0)
    o.line(50, bottom)
    o.line(right - r, bottom)
    o.cubic(right - r + k, bottom, right, bottom + r - k, right, bottom + r)
    o.line(right, top - r)
    o.cubic(right, top - r + k, right - r + k, top, right - r, top)
    o.line(left + r, top)
    o.cubic(left + r - k, top, left, top - r + k, left, top - r)
    o.line(left, bottom + r)
    o.cubic(left, bottom + r - k, left + r - k, bottom, left + r, bottom)
    o.close()


@shape("Round Speech Bubble", "an oval with a tail")
def _(o):
    cx, cy, rx, ry = 60, 55, 60, 42
    kx, ky = rx * K, ry * K
    o.move(cx + rx, cy)
    o.cubic(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry)
    o.cubic(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy)
    o.cubic(cx - rx, cy - ky * 0.6, cx - kx * 0.9, cy - ry * 0.8, 25, 20)
    o.line(10, 0)
    o.line(45, 14)
    o.cubic_from_current(cx + kx, cy - ry, cx + rx, cy)
    o.close()


@shape("Thought Bubble", "a cloud with two small bubbles")
def _(o):
    bumps = [(30, 75, 22), (58, 85, 24), (86, 74, 22), (94, 50, 18), (72, 34, 20), (40, 34, 20), (16, 50, 18)]
    # The cloud: one arc over each bump, from where it meets the one before to where it
    # meets the next, drawn as quadratics through points pushed outward.
    cx, cy = 56, 58
    n = len(bumps)
    joins = []
    for i in range(n):
        a, b = bumps[i], bumps[(i + 1) % n]
        mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
        joins.append((cx + (mx - cx) * 0.92, cy + (my - cy) * 0.92))
    o.move(*joins[-1])
    for i in range(n):
        x, y, r = bumps[i]
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        control = (x + dx / d * r * 1.3, y + dy / d * r * 1.3)
        o.quad(control[0], control[1], *joins[i])
    o.close()
    o.ellipse(20, 14, 8, 6)
    o.ellipse(8, 3, 4, 3)


@shape("Arrow Right", "")
def _(o):
    o.polygon([(0, 30), (60, 30), (60, 0), (100, 50), (60, 100), (60, 70), (0, 70)])


@shape("Arrow Left", "")
def _(o):
    o.polygon([(100, 30), (100, 70), (40, 70), (40, 100), (0, 50), (40, 0), (40, 30)])


@shape("Arrow Up", "")
def _(o):
    o.polygon([(30, 0), (70, 0), (70, 60), (100, 60), (50, 100), (0, 60), (30, 60)])


@shape("Arrow Down", "")
def _(o):
    o.polygon([(30, 100), (30, 40), (0, 40), (50, 0), (100, 40), (70, 40), (70, 100)])


@shape("Double Arrow", "pointing left and right")
def _(o):
    o.polygon([(0, 50), (30, 90), (30, 68), (90, 68), (90, 90), (120, 50), (90, 10), (90, 32), (30, 32), (30, 10)])


@shape("Curved Arrow", "a quarter turn ending in a head")
def _(o):
    o.move(0, 0)
    o.line(25, 0)
    o.cubic(25, 35, 40, 55, 70, 55)
    o.line(70, 35)
    o.line(100, 67.5)
    o.line(70, 100)
    o.line(70, 80)
    o.cubic(25, 80, 0, 50, 0, 0)
    o.close()


@shape("Chevron", "")
def _(o):
    o.polygon([(0, 0), (60, 0), (100, 50), (60, 100), (0, 100), (40, 50)])


@shape("Cross", "a plus sign")
def _(o):
    o.polygon([(35, 0), (65, 0), (65, 35), (100, 35), (100, 65), (65, 65), (65, 100), (35, 100), (35, 65), (0, 65),
               (0, 35), (35, 35)])


@shape("Crescent Moon", "")
def _(o):
    o.move(60, 0)
    o.cubic(20, 0, 0, 25, 0, 50)
    o.cubic(0, 75, 20, 100, 60, 100)
    o.cubic(35, 88, 25, 70, 25, 50)
    o.cubic(25, 30, 35, 12, 60, 0)
    o.close()


@shape("Lightning", "a bolt")
def _(o):
    o.polygon([(38, 100), (70, 100), (52, 62), (76, 62), (22, 0), (38, 46), (14, 46)])


@shape("Cloud", "")
def _(o):
    o.move(20, 10)
    o.line(100, 10)
    o.cubic(115, 10, 125, 22, 120, 35)
    o.cubic(128, 48, 118, 62, 104, 60)
    o.cubic(104, 80, 86, 92, 70, 86)
    o.cubic(62, 100, 36, 102, 30, 80)
    o.cubic(12, 84, 0, 70, 6, 56)
    o.cubic(-6, 46, 0, 10, 20, 10)
    o.close()


@shape("Teardrop", "")
def _(o):
    o.move(50, 100)
    o.cubic(40, 75, 0, 55, 0, 32)
    o.cubic(0, 14, 22, 0, 50, 0)
    o.cubic(78, 0, 100, 14, 100, 32)
    o.cubic(100, 55, 60, 75, 50, 100)
    o.close()


@shape("Shield", "")
def _(o):
    o.move(0, 100)
    o.line(100, 100)
    o.line(100, 55)
    o.cubic(100, 25, 75, 10, 50, 0)
    o.cubic(25, 10, 0, 25, 0, 55)
    o.close()


@shape("Ribbon", "a banner with folded ends")
def _(o):
    o.polygon([(0, 10), (30, 10), (30, 0), (130, 0), (130, 10), (160, 10), (145, 35), (160, 60), (130, 60), (130, 50),
               (30, 50), (30, 60), (0, 60), (15, 35)])


@shape("Scroll", "a sheet with rolled ends")
def _(o):
    o.move(10, 0)
    o.line(110, 0)
    o.cubic_to_end(122, 0, 122, 12)
    o.line(122, 88)
    o.cubic(122, 96, 116, 100, 110, 100)
    o.line(10, 100)
    o.cubic(2, 100, -2, 94, -2, 88)
    o.line(-2, 12)
    o.cubic_to_end(-2, 0, 10, 0)
    o.close()
    o.ellipse(4, 94, 4, 4)
    o.ellipse(116, 6, 4, 4)


@shape("Rounded Rectangle", "")
def _(o):
    o.rounded_rect(0, 0, 140, 100, 20)


@shape("Oval", "")
def _(o):
    o.ellipse(70, 50, 70, 50)


@shape("Ring", "a circle with a round hole")
def _(o):
    o.ellipse(50, 50, 50, 50)
    o.ellipse(50, 50, 30, 30)


@shape("Flower", "six round petals around a centre")
def _(o):
    n = 6
    points = regular(n, r=30, start=0)
    o.move(*points[0])
    for i in range(n):
        a = math.radians(360 * (i + 0.5) / n)
        c1 = (50 + 78 * math.cos(a - 0.45), 50 + 78 * math.sin(a - 0.45))
        c2 = (50 + 78 * math.cos(a + 0.45), 50 + 78 * math.sin(a + 0.45))
        o.cubic(*c1, *c2, *points[(i + 1) % n])
    o.close()
    o.ellipse(50, 50, 12, 12)


@shape("Sun", "a disc with eight rays")
def _(o):
    o.ellipse(50, 50, 24, 24)
    for i in range(8):
        a = math.radians(45 * i)
        tip = (50 + 50 * math.cos(a), 50 + 50 * math.sin(a))
        left = (50 + 31 * math.cos(a - 0.2), 50 + 31 * math.sin(a - 0.2))
        right = (50 + 31 * math.cos(a + 0.2), 50 + 31 * math.sin(a + 0.2))
        o.polygon([left, tip, right])


@shape("Check Mark", "")
def _(o):
    o.polygon([(0, 50), (15, 65), (38, 38), (88, 100), (100, 86), (38, 10)])


@shape("House", "")
def _(o):
    o.polygon([(10, 0), (90, 0), (90, 60), (100, 60), (50, 100), (0, 60), (10, 60)])


@shape("Bell", "")
def _(o):
    o.move(0, 15)
    o.line(100, 15)
    o.cubic(88, 25, 82, 40, 80, 65)
    o.cubic(78, 88, 65, 95, 50, 95)
    o.cubic(35, 95, 22, 88, 20, 65)
    o.cubic(18, 40, 12, 25, 0, 15)
    o.close()
    o.ellipse(50, 7, 9, 7)


@shape("Tree", "a fir tree")
def _(o):
    o.polygon([(42, 0), (58, 0), (58, 14), (100, 14), (70, 44), (88, 44), (62, 72), (76, 72), (50, 100), (24, 72),
               (38, 72), (12, 44), (30, 44), (0, 14), (42, 14)])


@shape("Parallelogram", "")
def _(o):
    o.polygon([(0, 0), (100, 0), (130, 70), (30, 70)])


@shape("Trapezoid", "")
def _(o):
    o.polygon([(0, 0), (120, 0), (90, 70), (30, 70)])


@shape("Frame", "a square with a square hole")
def _(o):
    o.polygon([(0, 0), (100, 0), (100, 100), (0, 100)])
    o.polygon([(15, 15), (15, 85), (85, 85), (85, 15)])


@shape("Tag", "a gift tag with its hole")
def _(o):
    o.polygon([(0, 50), (30, 100), (140, 100), (140, 0), (30, 0)])
    o.ellipse(30, 50, 8, 8)


with open("ORVSHAPE.DAT", "w", newline="\n") as f:
    f.write("// The shape gallery: the drawn shapes the user picks, in the order the gallery shows them.\n")
    f.write("// Written by make_shapes.py; edit the script and run it again rather than this file.\n")
    f.write("//\n")
    f.write("// Each shape: its name in double quotes, then its outline between braces. Points are two\n")
    f.write("// numbers, x then y (y up), each followed by the letter of what it does: M move, L line,\n")
    f.write("// S quadratic curve (control point, end), C cubic curve (two control points, end),\n")
    f.write("// V cubic from the current point (second control point, end), Y cubic ending on its\n")
    f.write("// second control point (first control point, end), H close the outline.\n")
    for name, note, o in shapes:
        f.write("\n")
        if note:
            f.write(f"// {note[0].upper()}{note[1:]}.\n")
        f.write(f'"{name}" {{\n{o.text()}\n}}\n')
print(len(shapes), "shapes")
