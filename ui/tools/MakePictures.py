#!/usr/bin/env python3
"""Draws the window's pictures (application icon, the intro picture, the Add Source/Add Dest glyph) and writes
them into ui/Main.dfm.txt as the form designer stores them: Icon.Data is an icon file, Glyph.Data a 4-byte
length and a BMP, Picture.Data the short string "TBitmap", a 4-byte length and a BMP. Run it from anywhere:
    python3 ui/tools/MakePictures.py
"""
import os
import re
import struct

# The standard 16-colour palette, in palette order.
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(16)


class Canvas:
    def __init__(self, w, h, ground):
        self.w, self.h = w, h
        self.px = [[ground] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x1, y1, x2, y2, c):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.dot(x, y, c)

    def frame(self, x1, y1, x2, y2, c):
        for x in range(x1, x2 + 1):
            self.dot(x, y1, c)
            self.dot(x, y2, c)
        for y in range(y1, y2 + 1):
            self.dot(x1, y, c)
            self.dot(x2, y, c)

    def sunken(self, x1, y1, x2, y2):
        """An edit box: white inside, gray and black top-left, white and silver bottom-right."""
        self.fill(x1, y1, x2, y2, WHITE)
        for x in range(x1, x2 + 1):
            self.dot(x, y1, GRAY)
            self.dot(x, y2, SILVER)
        for y in range(y1, y2 + 1):
            self.dot(x1, y, GRAY)
            self.dot(x2, y, SILVER)

    def text(self, x, y, s, c):
        for ch in s:
            rows = FONT[ch]
            for dy, row in enumerate(rows):
                for dx, bit in enumerate(row):
                    if bit == '#':
                        self.dot(x + dx, y + dy, c)
            x += len(rows[0]) + 1


# A 3 x 5 pixel font for the few letters the picture writes.
FONT = {
    'T': ['###', '.#.', '.#.', '.#.', '.#.'],
    'E': ['###', '#..', '##.', '#..', '###'],
    'D': ['##.', '#.#', '#.#', '#.#', '##.'],
    'I': ['###', '.#.', '.#.', '.#.', '###'],
    'B': ['##.', '#.#', '##.', '#.#', '##.'],
    'd': ['..#', '..#', '.##', '#.#', '.##'],
    'i': ['.#.', '...', '.#.', '.#.', '.#.'],
    't': ['.#.', '###', '.#.', '.#.', '.#.'],
    '1': ['.#.', '##.', '.#.', '.#.', '###'],
}


def bmp(canvas, size_pad=0):
    """A 4-bit BMP file of the canvas, bottom-up rows; size_pad zero bytes follow the pixels."""
    row = ((canvas.w * 4 + 31) // 32) * 4
    pixels = b''
    for y in range(canvas.h - 1, -1, -1):
        line = canvas.px[y] + [0]
        data = bytes((line[x] << 4) | (line[x + 1] if x + 1 < canvas.w else 0) for x in range(0, canvas.w, 2))
        pixels += data + b'\0' * (row - len(data))
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    size = offset + len(pixels) + size_pad
    header = b'BM' + struct.pack('<IHHI', size, 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h, 1, 4, 0, 0, 0, 0, 0, 0)
    return header + info + palette + pixels + b'\0' * size_pad


def icon(canvas):
    """An icon file of one 32 x 32 16-colour image with its all-opaque mask."""
    xor = bmp(canvas)[14:]
    info = bytearray(xor[:40])
    struct.pack_into('<i', info, 8, canvas.h * 2)
    struct.pack_into('<I', info, 20, len(xor) - 40 - 64 + canvas.h * 4)
    image = bytes(info) + xor[40:] + b'\0' * (canvas.h * 4)
    return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', canvas.w, canvas.h, 16, 0, 1, 4, len(image),
                                                      6 + 16) + image


def triangle_down(c, x1, x2, y, outline, inside):
    """A triangle pointing down, its top edge from x1 to x2 on row y."""
    while x1 <= x2:
        for x in range(x1, x2 + 1):
            c.dot(x, y, outline if x in (x1, x2) or y == 0 else inside)
        x1 += 1
        x2 -= 1
        y += 1
    return y


def draw_glyph():
    c = Canvas(8, 8, SILVER)
    for x in range(0, 7):
        c.dot(x, 1, MAROON)
    for y, (a, b) in enumerate([(1, 5), (2, 4), (3, 3)], start=2):
        c.dot(a, y, MAROON)
        c.dot(b, y, MAROON)
        for x in range(a + 1, b):
            c.dot(x, y, RED)
    c.dot(3, 4, MAROON)
    return c


def red_arrow_down(c, x, y1, y2):
    for y in range(y1, y2 - 3):
        c.dot(x, y, RED)
        c.dot(x + 1, y, RED)
    for i in range(4):
        for dx in range(-3 + i, 5 - i):
            c.dot(x + dx, y2 - 4 + i, RED)


def draw_picture():
    c = Canvas(119, 227, TEAL)
    # A computer screen on its stand.
    c.fill(14, 12, 104, 82, SILVER)
    c.frame(14, 12, 104, 82, BLACK)
    c.fill(20, 18, 98, 72, NAVY)
    c.frame(19, 17, 99, 73, GRAY)
    for i, y in enumerate(range(24, 68, 8)):
        c.fill(26, y, 26 + 30 + (i * 13) % 40, y + 2, AQUA if i % 2 else WHITE)
    c.dot(95, 78, LIME)
    c.fill(50, 83, 68, 90, GRAY)
    c.fill(36, 91, 82, 96, SILVER)
    c.frame(36, 91, 82, 96, BLACK)
    # Below it a small form window: a red arrow leads from TEdit1 to the same box as TDBEdit1.
    c.fill(10, 110, 108, 214, SILVER)
    c.frame(10, 110, 108, 214, BLACK)
    c.fill(11, 111, 107, 120, NAVY)
    c.text(14, 113, 'DI', WHITE)
    c.fill(97, 112, 105, 119, SILVER)
    c.frame(97, 112, 105, 119, BLACK)
    c.text(22, 128, 'TEdit1', BLACK)
    c.sunken(20, 136, 98, 148)
    c.text(24, 140, 'Edit1', BLACK)
    red_arrow_down(c, 58, 151, 176)
    c.text(22, 180, 'TDBEdit1', BLACK)
    c.sunken(20, 188, 98, 200)
    c.text(24, 192, 'Edit1', BLACK)
    return c


def draw_icon():
    c = Canvas(32, 32, TEAL)
    c.fill(3, 3, 28, 28, SILVER)
    c.frame(3, 3, 28, 28, BLACK)
    c.fill(4, 4, 27, 8, NAVY)
    c.sunken(7, 11, 24, 15)
    for y in range(17, 21):
        for dx in range(-(20 - y), 21 - y + 1):
            c.dot(15 + dx, y, RED)
    c.sunken(7, 22, 24, 26)
    return c


def hex_block(data, indent):
    text = data.hex().upper()
    if len(data) < 32:
        return '{' + text + '}'
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return '{\r\n' + '\r\n'.join(' ' * indent + l for l in lines) + '}'


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Main.dfm.txt')
    with open(path, 'rb') as f:
        form = f.read().decode('latin-1')
    glyph = bmp(draw_glyph(), size_pad=26)  # the designer's glyphs carry 26 spare bytes after the pixels
    picture = bmp(draw_picture())
    blocks = {
        'Icon.Data': icon(draw_icon()),
        'Glyph.Data': struct.pack('<I', len(glyph)) + glyph,
        'Picture.Data': b'\x07TBitmap' + struct.pack('<I', len(picture)) + picture,
    }

    def replace(match):
        indent, name = match.group(1), match.group(2)
        return indent + name + ' = ' + hex_block(blocks[name], len(indent) + 2)

    form = re.sub(r'(?m)^( *)(Icon\.Data|Glyph\.Data|Picture\.Data) = \{[^}]*\}', replace, form)
    with open(path, 'wb') as f:
        f.write(form.encode('latin-1'))


if __name__ == '__main__':
    main()
