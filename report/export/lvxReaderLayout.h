#pragma once
// How many lines a reader of an exported file (a spreadsheet or word
// processor) shows a cell's text in, and how tall the cell's row must be for
// all of them to show: one answer for every table and text export, measured
// with the report's own font service in the reader's font and size.
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include <QString>
#include <functional>
#include <vector>

class TlvxIEMatrix;
class TlvxIEMObject;
class TlvxWideStrings;

// A reader as it shows a cell's text.
struct TlvxReader {
    // The face and its em in pixels.
    TFontFaceRef Face;
    long double Em = 0;
    // Shows each of the report's lines on a line of its own; otherwise the
    // whole text stands on one line.
    bool KeepsBreaks = true;
    // Breaks a line wider than the cell at its blanks and cuts a word wider
    // than the cell.
    bool Wraps = true;
    // Shows a text whose lines fit on one line together on that line, its
    // breaks dropped.
    bool JoinsWhenFits = false;
    // How much wider than the font's own advances the reader lays a line
    // out.
    long double TextScale = 1;
    // Calc lays out the cells of a file it opens (the workbook it reads
    // back, an OpenDocument spreadsheet) a little wider than the fonts' own
    // advances: a line of 34 characters at 12 points took 3.5% more.
    static constexpr long double kCalcFileTextScale = 1.04L;
    // Pixels of a cell's width and of its height the reader's margins and
    // the borders take.
    long double WidthTaken = 0;
    long double HeightTaken = 0;

    // A reader that shows the text in the named font at Points (the face
    // the font service resolves for it).
    static TlvxReader InFont(const QString &Name, long double Points, TFontStyles Style);
    // LibreOffice Calc showing a cell in that font: it wraps, its cell
    // margins (a point a side, its widths rounded to its units) take 3.5
    // pixels of a cell's width, and its first line starts and its last ends
    // within 5 pixels of the row's height besides the lines' own.
    static TlvxReader InCalc(const QString &Name, long double Points, TFontStyles Style);

    // Pixels from one line's top to the next's.
    long double LinePitch() const;
    // The lines the reader shows Text (a memo's lines, whose objects tell
    // how each ends) in a cell Width pixels wide. A line breaks at blanks and
    // after a hyphen inside a word; a piece of a word wider than the cell is
    // cut between characters, at least one on a line. Time is linear in the
    // text whatever the width.
    long long Lines(const TlvxWideStrings &Text, long double Width) const;
    // Pixels the object's text needs in a cell Width pixels wide (over all
    // the rows the cell spans), its borders drawn inside it: 0 where it
    // stands on one line (a reader shows one line even where the row is
    // lower than its font), for a picture or a rotated text.
    long double Height(const TlvxIEMObject &Obj, long double Width) const;
    // The lines the reader shows the object's text in, in a cell Width
    // pixels wide with its borders inside; 0 for a picture, a rotated or a
    // blank text.
    long long Lines(const TlvxIEMObject &Obj, long double Width) const;
    // Pixels the object's borders take across its cell or down it.
    static long double Borders(const TlvxIEMObject &Obj, bool Across);
};

// The heights (pixels) of the matrix grid's rows, each grown so that the
// texts that end in it get the height Need gives them (pixels, for the
// object in a cell Width pixels wide); the rows above a text's last row are
// grown first, and no row grows past MaxRow pixels (the tallest the reader
// takes).
std::vector<long double> lvxReaderRowHeights(
    TlvxIEMatrix &Matrix, const std::function<long double(const TlvxIEMObject &Obj, long double Width)> &Need,
    long double MaxRow);
