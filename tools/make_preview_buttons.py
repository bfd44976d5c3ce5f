#!/usr/bin/env python3
"""Draws the preview tool bar's button pictures (a 448 x 32 strip of 16-pixel
cells, 24-bit BMP) and writes them, in the gzip framing the report engine
unpacks, as a C++ byte array for report/model/lvxRes.cpp.

Usage: tools/make_preview_buttons.py [output.inc] [--bmp strip.bmp]
The gzip modification-time field carries the Adler-32 of the bitmap (big
endian), so that the deflate body and that field make a zlib stream again.
"""
import struct
import sys
import zlib

W, H, CELL = 448, 32, 16
BACK = (255, 0, 255)          # transparent colour: each cell's bottom-left pixel
px = [[BACK] * W for _ in range(H)]

BLACK = (0, 0, 0)
GREY = (128, 128, 128)
LIGHT = (212, 208, 200)
WHITE = (255, 255, 255)
BLUE = (0, 64, 160)
SKY = (96, 160, 224)
YELLOW = (240, 200, 64)
RED = (200, 32, 32)
GREEN = (0, 128, 0)


class Cell:
    def __init__(self, index):
        self.x0 = (index % (W // CELL)) * CELL
        self.y0 = (index // (W // CELL)) * CELL

    def dot(self, x, y, c):
        if 0 <= x < CELL and 0 <= y < CELL and not (x == 0 and y == CELL - 1):
            px[self.y0 + y][self.x0 + x] = c

    def fill(self, x1, y1, x2, y2, c):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.dot(x, y, c)

    def box(self, x1, y1, x2, y2, edge, inside=None):
        if inside:
            self.fill(x1, y1, x2, y2, inside)
        for x in range(x1, x2 + 1):
            self.dot(x, y1, edge)
            self.dot(x, y2, edge)
        for y in range(y1, y2 + 1):
            self.dot(x1, y, edge)
            self.dot(x2, y, edge)

    def line(self, x1, y1, x2, y2, c):
        n = max(abs(x2 - x1), abs(y2 - y1), 1)
        for i in range(n + 1):
            self.dot(round(x1 + (x2 - x1) * i / n), round(y1 + (y2 - y1) * i / n), c)

    def triangle(self, tip_x, y_mid, half, direction, c):
        # a solid arrow head pointing left (-1) or right (+1)
        for k in range(half + 1):
            x = tip_x - direction * k
            self.line(x, y_mid - k, x, y_mid + k, c)

    def page(self, x1, y1, x2, y2):
        self.box(x1, y1, x2, y2, BLACK, WHITE)

    def lens(self, cx, cy):
        for y in range(-4, 5):
            for x in range(-4, 5):
                d = x * x + y * y
                if d <= 9:
                    self.dot(cx + x, cy + y, SKY if d <= 4 else WHITE)
                elif d <= 18:
                    self.dot(cx + x, cy + y, BLACK)
        self.line(cx + 3, cy + 3, cx + 6, cy + 6, BLACK)
        self.line(cx + 4, cy + 3, cx + 7, cy + 6, BLACK)


def draw():
    c = Cell(0)   # open: a folder
    c.box(1, 5, 14, 13, BLACK, YELLOW)
    c.fill(2, 3, 6, 4, YELLOW)
    c.line(1, 4, 6, 4, BLACK)
    c.line(1, 4, 1, 5, BLACK)
    c = Cell(1)   # save: a disk
    c.box(1, 1, 14, 14, BLACK, BLUE)
    c.fill(4, 2, 11, 6, WHITE)
    c.fill(5, 10, 10, 13, LIGHT)
    c = Cell(2)   # print: a printer
    c.page(4, 1, 11, 6)
    c.box(1, 6, 14, 12, BLACK, LIGHT)
    c.page(4, 10, 11, 14)
    c.dot(12, 8, GREEN)
    c = Cell(3)   # export: a page with an arrow
    c.page(1, 1, 10, 14)
    c.line(6, 8, 14, 8, GREEN)
    c.triangle(14, 8, 3, 1, GREEN)
    c = Cell(4)   # find
    c.lens(6, 6)
    c = Cell(5)   # thumbnails: four small pages
    for x, y in ((1, 1), (8, 1), (1, 8), (8, 8)):
        c.page(x, y, x + 5, y + 5)
    c = Cell(6)   # one page
    c.page(3, 1, 12, 14)
    c = Cell(7)   # page settings: a page with its margins
    c.page(2, 1, 13, 14)
    for y in range(3, 13, 2):
        c.dot(4, y, GREY)
        c.dot(11, y, GREY)
    for x in range(4, 12, 2):
        c.dot(x, 3, GREY)
        c.dot(x, 12, GREY)
    c = Cell(8)   # first
    c.fill(3, 3, 4, 12, BLACK)
    c.triangle(6, 7, 5, -1, BLACK)
    c = Cell(9)   # prior
    c.triangle(5, 7, 5, -1, BLACK)
    c = Cell(10)  # next
    c.triangle(10, 7, 5, 1, BLACK)
    c = Cell(11)  # last
    c.triangle(9, 7, 5, 1, BLACK)
    c.fill(11, 3, 12, 12, BLACK)
    c = Cell(12)  # outline: a small tree
    c.box(1, 1, 5, 4, BLACK, YELLOW)
    c.line(3, 5, 3, 12, BLACK)
    c.line(3, 8, 7, 8, BLACK)
    c.line(3, 12, 7, 12, BLACK)
    c.fill(8, 7, 14, 9, BLUE)
    c.fill(8, 11, 14, 13, BLUE)
    c = Cell(13)  # two pages side by side
    c.page(1, 2, 7, 13)
    c.page(8, 2, 14, 13)
    c = Cell(14)  # page width
    c.page(1, 3, 14, 12)
    c.line(3, 7, 12, 7, BLUE)
    c.triangle(3, 7, 2, -1, BLUE)
    c.triangle(12, 7, 2, 1, BLUE)
    c = Cell(15)  # zoom in
    c.lens(6, 6)
    c.line(4, 6, 8, 6, BLACK)
    c.line(6, 4, 6, 8, BLACK)
    c = Cell(16)  # zoom out
    c.lens(6, 6)
    c.line(4, 6, 8, 6, BLACK)
    c = Cell(17)  # whole page
    c.page(3, 1, 12, 14)
    c.box(5, 3, 10, 12, BLUE)
    c = Cell(18)  # close: a cross
    c.line(3, 3, 12, 12, RED)
    c.line(4, 3, 13, 12, RED)
    c.line(12, 3, 3, 12, RED)
    c.line(13, 3, 4, 12, RED)
    c = Cell(19)  # a list of lines
    c.page(2, 1, 13, 14)
    for y in (4, 7, 10):
        c.line(4, y, 11, y, GREY)
    c = Cell(20)  # tools: a wrench-like bar
    c.line(3, 12, 11, 4, GREY)
    c.line(4, 12, 12, 4, GREY)
    c.box(10, 2, 13, 5, BLACK)
    c = Cell(21)  # edit: a pencil over a page
    c.page(1, 1, 10, 14)
    c.line(6, 12, 14, 4, YELLOW)
    c.line(7, 12, 14, 5, YELLOW)
    c.line(5, 13, 6, 12, BLACK)
    c = Cell(22)  # full screen: four corners
    for (x, y, dx, dy) in ((1, 1, 1, 1), (14, 1, -1, 1), (1, 14, 1, -1), (14, 14, -1, -1)):
        c.line(x, y, x + 4 * dx, y, BLACK)
        c.line(x, y, x, y + 4 * dy, BLACK)
    c.box(5, 5, 10, 10, BLUE, SKY)
    c = Cell(23)  # e-mail: an envelope
    c.box(1, 3, 14, 12, BLACK, WHITE)
    c.line(1, 3, 7, 8, BLACK)
    c.line(14, 3, 8, 8, BLACK)
    c = Cell(24)  # PDF: a page with a red band
    c.page(2, 1, 13, 14)
    c.fill(3, 9, 12, 12, RED)
    c = Cell(25)  # highlight editable text: a marker stroke
    c.fill(2, 9, 13, 12, YELLOW)
    for y in (4, 10):
        c.line(3, y, 12, y, BLACK)
    c = Cell(26)  # copy: two pages
    c.page(1, 1, 8, 10)
    c.page(6, 5, 13, 14)
    c = Cell(27)  # paste: a clipboard with a page
    c.box(2, 2, 11, 14, BLACK, (160, 112, 64))
    c.fill(5, 1, 8, 3, GREY)
    c.page(7, 6, 14, 14)


def bmp():
    row = W * 3
    head = b'BM' + struct.pack('<IHHI', 14 + 40 + row * H, 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, row * H, 2835, 2835, 0, 0)
    body = bytearray()
    for y in range(H - 1, -1, -1):
        for r, g, b in px[y]:
            body += bytes((b, g, r))
    return head + info + bytes(body)


def gzip_framed(data):
    comp = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = comp.compress(data) + comp.flush()
    head = b'\x1f\x8b\x08\x08' + struct.pack('>I', zlib.adler32(data)) + b'\x02\x00' + b'1\x00'
    tail = struct.pack('<II', zlib.crc32(data), len(data) & 0xFFFFFFFF)
    return head + body + tail


def main():
    args = sys.argv[1:]
    out = 'report/model/lvxPreviewButtons.inc'
    bmp_out = None
    if '--bmp' in args:
        i = args.index('--bmp')
        bmp_out = args[i + 1]
        del args[i:i + 2]
    if args:
        out = args[0]
    draw()
    data = bmp()
    assert len(data) == 43062
    if bmp_out:
        open(bmp_out, 'wb').write(data)
    packed = gzip_framed(data)
    lines = ['// Generated by tools/make_preview_buttons.py: the preview tool bar\'s',
             '// button strip (448 x 32 BMP) in the engine\'s gzip framing.',
             'static const unsigned char kPreviewButtons[] = {']
    for i in range(0, len(packed), 16):
        lines.append('    ' + ', '.join('0x%02X' % b for b in packed[i:i + 16]) + ',')
    lines.append('};')
    open(out, 'w').write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
