#!/usr/bin/env python3
"""The grouped report of bench_lvxReportPdf written with ReportLab, the peer
it is measured against: the same rows from the same SQLite file, the same
columns, a wrapped 200-character text, a group header and a footer with SUM
and COUNT every 25 rows, a summary, "Página N de M" above and "N/M" below,
A4 with 10 mm margins, Liberation Sans embedded.

Usage: report_pdf_peer.py <data.db3> <out.pdf> [<pages-file>]
The page count is written to <pages-file> when given."""
import datetime
import sqlite3
import subprocess
import sys

from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.lib.utils import simpleSplit
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT = "LiberationSans"
PX = 0.75  # the template's pixels (96 per inch) in points
SIZE = 11 * PX
LEADING = SIZE * 1.15
GAP_X, GAP_Y = 2 * PX, 1 * PX
MARGIN = 10 * mm
BAND = 20 * PX
ROW = 18 * PX
# (field, left, width, right-aligned) in template pixels.
COLUMNS = [("N", 0, 50, False), ("G", 50, 40, False), ("Nome", 90, 120, False),
           ("Cidade", 210, 90, False), ("V", 300, 60, True), ("Data", 360, 70, False),
           ("Linha", 430, 40, False)]
OBS_LEFT, OBS_WIDTH = 470 * PX, 240 * PX


def font_file():
    """The Liberation Sans the engine embeds, as fontconfig finds it."""
    return subprocess.run(["fc-match", "-f", "%{file}", "Liberation Sans:style=Regular"], check=True,
                          capture_output=True, text=True).stdout


class NumberedCanvas(canvas.Canvas):
    """Keeps each page until the end so that "de M" can be written."""

    def __init__(self, *args, **kwargs):
        canvas.Canvas.__init__(self, *args, **kwargs)
        self._pages = []

    def showPage(self):
        self._pages.append(dict(self.__dict__))
        self._startPage()

    def save(self):
        total = len(self._pages)
        for state in self._pages:
            self.__dict__.update(state)
            n = self._pageNumber
            self.setFont(FONT, SIZE)
            self.drawString(MARGIN + GAP_X, A4[1] - MARGIN - GAP_Y - SIZE, "Página %d de %d" % (n, total))
            self.drawString(MARGIN + GAP_X, MARGIN + BAND - GAP_Y - SIZE, "%d/%d" % (n, total))
            canvas.Canvas.showPage(self)
        canvas.Canvas.save(self)


def main():
    db, out = sys.argv[1], sys.argv[2]
    pdfmetrics.registerFont(TTFont(FONT, font_file()))
    c = NumberedCanvas(out, pagesize=A4, initialFontName=FONT, initialFontSize=SIZE)
    top = A4[1] - MARGIN - BAND          # below the page header
    bottom = MARGIN + BAND               # above the page footer
    y = top

    def need(height):
        nonlocal y
        if y - height < bottom:
            c.showPage()
            y = top

    def text(left, width, value, right=False, yy=None):
        base = (y if yy is None else yy) - GAP_Y - SIZE
        c.setFont(FONT, SIZE)
        if right:
            c.drawRightString(MARGIN + left + width - GAP_X, base, value)
        else:
            c.drawString(MARGIN + left + GAP_X, base, value)

    def band(value):
        nonlocal y
        need(BAND)
        text(0, 300 * PX, value)
        y -= BAND

    con = sqlite3.connect(db)
    rows = con.execute("SELECT N, G, NOME, CIDADE, V, DATA, OBS FROM DADOS ORDER BY N")
    group = None
    gsum = gcount = tsum = tcount = 0
    line = 0
    for n, g, nome, cidade, v, data, obs in rows:
        if g != group:
            if group is not None:
                band("%d %d" % (gsum, gcount))
            group, gsum, gcount = g, 0, 0
            band(str(g))
        line += 1
        data = datetime.date.fromisoformat(data).strftime("%d/%m/%Y")
        lines = simpleSplit(obs, FONT, SIZE, OBS_WIDTH - 2 * GAP_X)
        height = max(ROW, len(lines) * LEADING + 2 * GAP_Y)
        need(height)
        values = {"N": str(n), "G": str(g), "Nome": nome, "Cidade": cidade, "V": str(v), "Data": data,
                  "Linha": str(line)}
        for field, left, width, right in COLUMNS:
            text(left * PX, width * PX, values[field], right)
        t = c.beginText(MARGIN + OBS_LEFT + GAP_X, y - GAP_Y - SIZE)
        t.setFont(FONT, SIZE, LEADING)
        for ln in lines:
            t.textLine(ln)
        c.drawText(t)
        y -= height
        gsum += v
        gcount += 1
        tsum += v
        tcount += 1
    if group is not None:
        band("%d %d" % (gsum, gcount))
    band("%d %d" % (tsum, tcount))
    c.showPage()
    pages = len(c._pages)
    c.save()
    if len(sys.argv) > 3:
        with open(sys.argv[3], "w") as f:
            f.write("%d\n" % pages)


if __name__ == "__main__":
    main()
