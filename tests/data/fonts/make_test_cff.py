#!/usr/bin/python3
# Makes QuiramorTesteCFF.otf: a family that exists only with CFF outlines,
# for the tests that must see such a face. Box glyphs for "A", "B" and the
# space; ascent 800 and descent 200 per 1000 units, "A" and "B" 600 wide.
# Needs python3-fonttools.
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

WIDTHS = {".notdef": 500, "space": 250, "A": 600, "B": 600}


def box(width, drawn=True):
    pen = T2CharStringPen(width, None)
    if drawn:
        pen.moveTo((50, 0))
        pen.lineTo((width - 50, 0))
        pen.lineTo((width - 50, 700))
        pen.lineTo((50, 700))
        pen.closePath()
    return pen.getCharString()


fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(list(WIDTHS))
fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x42: "B"})
fb.setupCFF("QuiramorTesteCFF-Regular", {"FullName": "Quiramor Teste CFF"},
            {name: box(w, name != "space") for name, w in WIDTHS.items()}, {})
fb.setupHorizontalMetrics({name: (w, 0 if name == "space" else 50) for name, w in WIDTHS.items()})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Quiramor Teste CFF", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save("QuiramorTesteCFF.otf")
