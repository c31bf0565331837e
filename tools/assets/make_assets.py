#!/usr/bin/env python3
"""Writes the skin bitmaps and icons of the three programs.

    make_assets.py            write into the source tree
    make_assets.py --out DIR  write into DIR (same relative paths)
    make_assets.py --check    regenerate into a temp folder and compare with the tree

Standard library only; every byte is a function of this file, so the output is reproducible.
"""
import os
import struct
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

KEY = (255, 0, 255)


# ---------------------------------------------------------------- pixels

def mix(a, b, t):
    """Colour between a (t = 0) and b (t = 1), rounded."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Image:
    """Top-down RGB image, rows of tuples."""

    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.rows = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fill columns x0..x1-1 of rows y0..y1-1."""
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        """One-pixel outline of the cell x0..x1-1, y0..y1-1."""
        self.rect(x0, y0, x1, y0 + 1, colour)
        self.rect(x0, y1 - 1, x1, y1, colour)
        self.rect(x0, y0, x0 + 1, y1, colour)
        self.rect(x1 - 1, y0, x1, y1, colour)

    def stamp(self, x0, y0, art, colour):
        """Draws the '#' cells of a list of strings."""
        for dy, line in enumerate(art):
            for dx, ch in enumerate(line):
                if ch == '#':
                    self.put(x0 + dx, y0 + dy, colour)


def bmp24(img):
    """Bottom-up 24-bit BMP file."""
    stride = (img.width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(img.rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        data += line
    info = struct.pack('<IiiHHIIiiII', 40, img.width, img.height, 1, 24, 0,
                       len(data), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + bytes(data)


# ---------------------------------------------------------------- skins

# Skin layout (pixels): frame 0,0,80,60; close-box cells 40 x 18 at row 60, columns 0 / 40 / 80
# (normal, hover, pressed); view-button cells 50 x 20 at row 80, columns 0 / 50 / 100.
FRAME_W, FRAME_H = 80, 60
CLOSE_ROW, CLOSE_W, CLOSE_H = 60, 40, 18
VIEW_ROW, VIEW_W, VIEW_H = 80, 50, 20

# Title band gradient ends here; the light rule sits on the two rows below the stretched middle.
GRADIENT_END_ROW = 23
RULE_ROW = 30
RULE_FADE = 25  # columns over which the rule fades out towards each side

# The close box's cross: 2 pixels thick, 8 x 8, centred in the 40 x 18 cell.
CROSS = [
    '##....##',
    '###..###',
    '.######.',
    '..####..',
    '..####..',
    '.######.',
    '###..###',
    '##....##',
]
CROSS_X, CROSS_Y = 16, 5  # offset of CROSS inside a close-box cell

# 查看 in 13-pixel hand-made glyphs, 11 wide each.
GLYPH_CHA = [
    '.....#.....',
    '###########',
    '....###....',
    '...#.#.#...',
    '..#..#..#..',
    '##...#...##',
    '.#########.',
    '.#.......#.',
    '.#########.',
    '.#.......#.',
    '.#########.',
    '...........',
    '###########',
]
GLYPH_KAN = [
    '........##.',
    '.######....',
    '.....#.....',
    '.########..',
    '.....#.....',
    '###########',
    '...#######.',
    '..##.....#.',
    '.#.#######.',
    '#..#.....#.',
    '...#######.',
    '...#.....#.',
    '...#######.',
]
MAGNIFIER = [
    '...####.....',
    '..#....#....',
    '.#......#...',
    '.#......#...',
    '.#......#...',
    '.#......#...',
    '..#....#....',
    '...####.#...',
    '........###.',
    '.........###',
    '..........##',
]
# Offsets inside a 50 x 20 view-button cell.
MAGNIFIER_X, MAGNIFIER_Y = 6, 5
TEXT_X, TEXT_Y = 20, 4


class SkinColours:
    def __init__(self, **kw):
        self.__dict__.update(kw)


SKIN_129 = SkinColours(
    border=(29, 70, 91),
    top=(96, 156, 206),            # row 1, just under the border
    body=(242, 247, 249),          # row 23 and everything below but the rule
    rule=((178, 214, 236), (255, 255, 255)),
    close_border=((29, 70, 91), (150, 40, 10), (80, 20, 16)),
    close_fill=(((118, 176, 222), (44, 104, 158)),   # blue gradient
                ((244, 84, 40), (244, 84, 40)),      # bright orange-red
                ((130, 36, 30), (130, 36, 30))),     # dull dark red
    cross=(255, 255, 255),
    view_bg=None,
)

SKIN_131 = SkinColours(
    border=(112, 128, 136),
    top=(196, 236, 242),
    body=(232, 248, 250),
    rule=((160, 168, 172), (255, 255, 255)),
    close_border=((112, 128, 136), (150, 40, 10), (80, 20, 16)),
    close_fill=(((150, 200, 212), (88, 146, 162)),
                ((244, 84, 40), (244, 84, 40)),
                ((130, 36, 30), (130, 36, 30))),
    cross=(255, 255, 255),
    view_bg=(232, 248, 250),
    view_ink=((12, 78, 124), (22, 122, 235), (8, 48, 80)),
)

SKIN_132 = SkinColours(
    border=(16, 44, 92),
    top=(40, 90, 166),
    body=(58, 112, 184),
    rule=((150, 190, 232), (255, 255, 255)),
    band=(255, 255, 255),          # rows 24..29: the white band the message sits on
    close_border=((16, 44, 92), (150, 40, 10), (80, 20, 16)),
    close_fill=(((82, 136, 204), (36, 82, 150)),
                ((244, 84, 40), (244, 84, 40)),
                ((130, 36, 30), (130, 36, 30))),
    cross=(255, 255, 255),
    view_bg=(58, 112, 184),
    view_ink=((255, 255, 255), (255, 226, 120), (196, 210, 230)),
)


def rule_strength(x):
    """1 across the middle, falling linearly to 0 at the frame's sides."""
    return min(1.0, min(x, FRAME_W - 1 - x) / RULE_FADE)


def draw_frame(img, c):
    for y in range(1, FRAME_H - 1):
        for x in range(1, FRAME_W - 1):
            if y <= GRADIENT_END_ROW:
                colour = mix(c.top, c.body, (y - 1) / (GRADIENT_END_ROW - 1))
            elif getattr(c, 'band', None) and y < RULE_ROW:
                colour = c.band
            elif y in (RULE_ROW, RULE_ROW + 1):
                colour = mix(c.body, c.rule[y - RULE_ROW], rule_strength(x))
            else:
                colour = c.body
            img.put(x, y, colour)
    img.frame(0, 0, FRAME_W, FRAME_H, c.border)
    for x, y in ((0, 0), (FRAME_W - 1, 0), (0, FRAME_H - 1), (FRAME_W - 1, FRAME_H - 1)):
        img.put(x, y, KEY)


def draw_close_cells(img, c):
    for state in range(3):
        x0, y0 = state * CLOSE_W, CLOSE_ROW
        top, bottom = c.close_fill[state]
        for y in range(y0 + 1, y0 + CLOSE_H - 1):
            img.rect(x0 + 1, y, x0 + CLOSE_W - 1, y + 1,
                     mix(top, bottom, (y - y0 - 1) / (CLOSE_H - 3)))
        img.frame(x0, y0, x0 + CLOSE_W, y0 + CLOSE_H, c.close_border[state])
        img.stamp(x0 + CROSS_X, y0 + CROSS_Y, CROSS, c.cross)


def draw_view_cells(img, c):
    img.rect(0, VIEW_ROW, 3 * VIEW_W, VIEW_ROW + VIEW_H, c.view_bg)
    for state in range(3):
        x0 = state * VIEW_W
        y0 = VIEW_ROW
        shift = 1 if state == 2 else 0  # the pressed label sinks by a pixel
        ink = c.view_ink[state]
        img.stamp(x0 + MAGNIFIER_X + shift, y0 + MAGNIFIER_Y + shift, MAGNIFIER, ink)
        img.stamp(x0 + TEXT_X + shift, y0 + TEXT_Y + shift, GLYPH_CHA, ink)
        img.stamp(x0 + TEXT_X + 12 + shift, y0 + TEXT_Y + shift, GLYPH_KAN, ink)


def make_skin(c, height):
    img = Image(150, height, KEY)
    draw_frame(img, c)
    draw_close_cells(img, c)
    if height > VIEW_ROW:
        draw_view_cells(img, c)
    return bmp24(img)


def skin129():
    return make_skin(SKIN_129, 80)


def skin131():
    return make_skin(SKIN_131, 100)


def skin132():
    return make_skin(SKIN_132, 100)


# ---------------------------------------------------------------- icon drawing

# Shapes are drawn in a 48 x 48 design space and scaled to the icon's size. A shape is a
# function (x, y) -> bool in design units plus a bounding box (x0, y0, x1, y1).

def rect(x0, y0, x1, y1):
    return (lambda x, y: x0 <= x < x1 and y0 <= y < y1), (x0, y0, x1, y1)


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside, (x0, y0, x1, y1)


def ellipse(cx, cy, rx, ry):
    return ((lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0),
            (cx - rx, cy - ry, cx + rx, cy + ry))


def ring(cx, cy, r_out, r_in, x_min=None):
    """Annulus; with x_min only its part right of x_min (the radio waves)."""
    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        return r_in * r_in <= d <= r_out * r_out and (x_min is None or x >= x_min)
    return inside, (cx - r_out, cy - r_out, cx + r_out, cy + r_out)


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def minus(a, b):
    return (lambda x, y: a[0](x, y) and not b[0](x, y)), a[1]


class Canvas:
    """RGBA canvas (straight alpha, 0..1 floats) painted with supersampled shapes."""

    def __init__(self, size, ss):
        self.size = size
        self.ss = ss
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]

    def snap(self, v):
        """Nearest pixel edge, in design units: keeps straight edges crisp at every size."""
        k = 48.0 / self.size
        return round(v / k) * k

    def line(self, v):
        """A line width of v design units, at least one pixel, whole pixels."""
        k = 48.0 / self.size
        return max(1, round(v / k)) * k

    def fill(self, shape, colour):
        inside, (bx0, by0, bx1, by1) = shape
        k = 48.0 / self.size
        n = self.ss
        lo_x, hi_x = max(0, int(bx0 / k) - 1), min(self.size, int(bx1 / k) + 2)
        lo_y, hi_y = max(0, int(by0 / k) - 1), min(self.size, int(by1 / k) + 2)
        for py in range(lo_y, hi_y):
            for px in range(lo_x, hi_x):
                hits = 0
                for sy in range(n):
                    y = (py + (sy + 0.5) / n) * k
                    for sx in range(n):
                        if inside((px + (sx + 0.5) / n) * k, y):
                            hits += 1
                if hits:
                    self.blend(px, py, colour, hits / (n * n))

    def blend(self, x, y, colour, cover):
        r, g, b, a = self.px[y][x]
        out_a = cover + a * (1.0 - cover)
        mixed = [(colour[i] * cover + (r, g, b)[i] * a * (1.0 - cover)) / out_a for i in range(3)]
        self.px[y][x] = (mixed[0], mixed[1], mixed[2], out_a)

    def rgba(self):
        """Rows of (r, g, b, a) bytes."""
        return [[tuple(int(round(v)) for v in p[:3]) + (int(round(p[3] * 255)),) for p in row]
                for row in self.px]


def render(painter, size, ss):
    canvas = Canvas(size, ss)
    painter(canvas, size)
    return canvas.rgba()


# ---------------------------------------------------------------- icon files

VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def nearest(palette, colour):
    best = 0
    best_d = None
    for i, p in enumerate(palette):
        d = sum((p[j] - colour[j]) ** 2 for j in range(3))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def adaptive_palette(pixels, limit):
    """Up to limit colours: all of them if they fit, else the most frequent 5-bit buckets."""
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    if len(counts) <= limit:
        return sorted(counts)
    buckets = {}
    for (r, g, b), n in counts.items():
        key = (r >> 3, g >> 3, b >> 3)
        total, sr, sg, sb = buckets.get(key, (0, 0, 0, 0))
        buckets[key] = (total + n, sr + r * n, sg + g * n, sb + b * n)
    ranked = sorted(buckets.items(), key=lambda kv: (-kv[1][0], kv[0]))[:limit]
    return sorted(tuple(int(round(s / total)) for s in (sr, sg, sb))
                  for _, (total, sr, sg, sb) in ranked)


def and_mask(rows, opaque):
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, p in enumerate(row):
            if not opaque(p):
                line[x >> 3] |= 0x80 >> (x & 7)
        out += line
    return bytes(out)


def dib_header(size, bits, image_bytes):
    return struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, image_bytes, 0, 0, 0, 0)


def dib_indexed(rows, bits):
    """4- or 8-bit icon image; pixels under half alpha are transparent."""
    size = len(rows)
    opaque = lambda p: p[3] >= 128
    solid = [p[:3] for row in rows for p in row if opaque(p)]
    # Index 0 is black in both palettes: masked pixels must be black or the screen shows through
    # inverted.
    palette = VGA if bits == 4 else [(0, 0, 0)] + adaptive_palette(solid, 255)
    palette = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    cache = {}
    stride = ((size * bits + 31) // 32) * 4
    xor = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, p in enumerate(row):
            index = 0
            if opaque(p):
                if p[:3] not in cache:
                    cache[p[:3]] = nearest(palette, p[:3])
                index = cache[p[:3]]
            if bits == 4:
                line[x >> 1] |= index << (4 if x % 2 == 0 else 0)
            else:
                line[x] = index
        xor += line
    mask = and_mask(rows, opaque)
    pal = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    return dib_header(size, bits, len(xor) + len(mask)) + pal + bytes(xor) + mask


def dib_32(rows):
    """32-bit icon image with straight alpha; the AND mask marks fully transparent pixels."""
    xor = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a) if a else (0, 0, 0, 0))
    mask = and_mask(rows, lambda p: p[3] > 0)
    return dib_header(len(rows), 32, len(xor) + len(mask)) + bytes(xor) + mask


def png_32(rows):
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for p in row:
            raw += bytes(p if p[3] else (0, 0, 0, 0))
    ihdr = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def icon_file(images):
    """images: list of (size, bits, data) in directory order."""
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack('<BBBBHHII', dim, dim, 16 if bits == 4 else 0, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, _, data in images)


def icon_image(painter, size, bits, png=False):
    # Palette images are point-sampled so their edges stay crisp; 8- and 32-bit ones are smoothed.
    ss = 1 if bits == 4 or (bits == 8 and size <= 16) else (2 if size >= 256 else 4)
    rows = render(painter, size, ss)
    if png:
        return size, bits, png_32(rows)
    return size, bits, dib_32(rows) if bits == 32 else dib_indexed(rows, bits)


# ---------------------------------------------------------------- pictograms

def outlined(canvas, make, inset, outline, fill):
    """make(d) builds the shape grown by d design units; outline first, then the fill."""
    canvas.fill(make(inset), outline)
    canvas.fill(make(0), fill)


def paint_printer(canvas, size, simple=False):
    """Printer with a sheet going in at the top and a printed sheet coming out."""
    s = canvas.snap
    line = canvas.line(3 if simple else 1.5)
    dark = (44, 48, 54)
    outlined(canvas, lambda d: rect(s(15) - d, s(4) - d, s(33) + d, s(20)), line,
             dark, (255, 255, 255))
    outlined(canvas, lambda d: round_rect(s(4.5) - d, s(16.5) - d, s(43.5) + d, s(36) + d, 4 + d),
             line, dark, (196, 200, 206))
    canvas.fill(rect(s(4.5), s(30), s(43.5), s(36)), (150, 156, 164))  # lower shade of the body
    canvas.fill(rect(s(10.5), s(21), s(37.5), s(21) + canvas.line(3)), dark)  # paper slot
    canvas.fill(ellipse(37.5, 26.25, 2.6, 2.6), (24, 168, 48))     # ready lamp
    outlined(canvas, lambda d: rect(s(12) - d, s(31.5) - d, s(36) + d, s(45) + d), line,
             dark, (255, 255, 255))
    if not simple:
        for y in (35, 38, 41):
            canvas.fill(rect(s(16.5), s(y), s(31.5), s(y) + canvas.line(1.5)),
                        (96, 132, 190))                          # printed lines


def paint_printer_small(canvas, size):
    paint_printer(canvas, size, simple=True)


def bell_width(y):
    """Half width of the bell at height y (design units), 0 outside."""
    if 8 <= y < 16:
        return 11 * (1 - ((16 - y) / 8) ** 2) ** 0.5
    if 16 <= y < 33:
        return 11 + 6 * ((y - 16) / 17) ** 2
    if 33 <= y < 37.5:
        return 19
    return 0


def bell(d, lo=-1.0, hi=1.0):
    """The bell grown by d; lo..hi picks a vertical strip as a fraction of the half width."""
    def inside(x, y):
        w = max(bell_width(y), bell_width(y - d), bell_width(y + d))
        if w == 0:
            return False
        w += d
        return lo * w <= x - 24 <= hi * w
    return inside, (24 - 19 - d, 8 - d, 24 + 19 + d, 37.5 + d)


def paint_bell(canvas, size):
    line = 2.2 if size <= 16 else 1.5
    brown = (120, 78, 8)
    canvas.fill(ellipse(24, 40.5, 4 + line, 3.5 + line), brown)      # clapper
    canvas.fill(ellipse(24, 40.5, 4, 3.5), (232, 160, 24))
    canvas.fill(ellipse(24, 7.5, 2.8 + line, 2.8 + line), brown)     # knob
    canvas.fill(bell(line), brown)
    canvas.fill(ellipse(24, 7.5, 2.8, 2.8), (248, 190, 40))
    canvas.fill(bell(0), (248, 190, 40))
    canvas.fill(minus(bell(0), rect(0, 0, 48, 33)), (222, 150, 16))   # rim
    if size > 16:
        canvas.fill(minus(bell(0, -0.72, -0.42), rect(0, 31, 48, 48)), (255, 234, 150))
    canvas.fill(ellipse(38, 10, 7.5, 7.5), (255, 255, 255))        # news dot
    canvas.fill(ellipse(38, 10, 5.5, 5.5), (226, 44, 36))


def frame_shape(x0, y0, x1, y1, r, t):
    return minus(round_rect(x0, y0, x1, y1, r), round_rect(x0 + t, y0 + t, x1 - t, y1 - t, max(r - t, 0.5)))


def paint_tag(canvas, size):
    """Label with a coil antenna and its chip, sending radio waves."""
    s = canvas.snap
    small = size <= 24
    dark = (52, 62, 82)
    copper = (204, 112, 36)
    outlined(canvas, lambda d: round_rect(s(2) - d, s(15) - d, s(38) + d, s(45) + d, 4 + d),
             canvas.line(1.5), dark, (250, 250, 246))
    if small:
        coils = [(6, 19, 34, 41), (12, 25, 28, 35)]
    else:
        coils = [(6, 19, 34, 41), (9.5, 22.5, 30.5, 37.5), (13, 26, 27, 34)]
    t = canvas.line(2)
    for x0, y0, x1, y1 in coils:
        canvas.fill(frame_shape(s(x0), s(y0), s(x1), s(y1), 2.5, t), copper)
    canvas.fill(rect(s(15), s(27), s(25), s(33)), dark)            # chip
    waves = [(7, 10.5)] if small else [(6, 8.5), (11, 13.5)]
    for r_in, r_out in waves:
        shape = ring(34, 14, r_out, r_in, x_min=34)
        canvas.fill(minus(shape, rect(0, 14, 48, 48)), (28, 116, 220))
    canvas.fill(ellipse(34, 14, 2.6, 2.6), (28, 116, 220))


# ---------------------------------------------------------------- icons

def watchpost_ico():
    return icon_file([icon_image(paint_printer, 32, 4), icon_image(paint_printer, 32, 8)])


def small_ico():
    return icon_file([icon_image(paint_printer_small, 32, 4),
                      icon_image(paint_printer_small, 32, 8)])


def notibell_ico():
    return icon_file([icon_image(paint_bell, s, 8) for s in (16, 32, 48)])


def tagwell_ico():
    sizes = (48, 32, 24, 16)
    images = [icon_image(paint_tag, s, 4) for s in sizes]
    images += [icon_image(paint_tag, s, 8) for s in sizes]
    images.append(icon_image(paint_tag, 256, 32, png=True))
    images += [icon_image(paint_tag, s, 32) for s in sizes]
    return icon_file(images)


# ---------------------------------------------------------------- main

ASSETS = [
    ('service/res/Watchpost.ico', watchpost_ico),
    ('service/res/small.ico', small_ico),
    ('statusbox/res/skin129.bmp', skin129),
    ('statusbox/res/skin131.bmp', skin131),
    ('statusbox/res/skin132.bmp', skin132),
    ('statusbox/res/Notibell.ico', notibell_ico),
    ('rfidjob/res/Tagwell.ico', tagwell_ico),
]


def write_all(out_dir):
    for path, make in ASSETS:
        full = os.path.join(out_dir, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(make())


def check():
    with tempfile.TemporaryDirectory() as tmp:
        write_all(tmp)
        bad = []
        for path, _ in ASSETS:
            with open(os.path.join(tmp, path), 'rb') as a:
                fresh = a.read()
            try:
                with open(os.path.join(ROOT, path), 'rb') as b:
                    same = b.read() == fresh
            except OSError:
                same = False
            if not same:
                bad.append(path)
    for path in bad:
        print('differs from the generator: ' + path)
    return 1 if bad else 0


def main(argv):
    if argv[1:] == ['--check']:
        return check()
    if len(argv) == 3 and argv[1] == '--out':
        write_all(argv[2])
        return 0
    if len(argv) == 1:
        write_all(ROOT)
        return 0
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
