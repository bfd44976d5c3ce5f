#include "report/export/lvxReaderLayout.h"
#include "report/export/lvxExportMatrix.h"
#include "report/model/lvxFillsFrames.h"
#include "report/model/lvxUnicodeUtils.h"
#include <algorithm>
#include <cmath>

namespace {

// The advances of Text's characters in pixels at an em of Em, by the glyphs'
// own advances (a reader that kerns needs no more); 0 for a low surrogate.
void Advances(const TFontFace &Face, const QString &Text, long double Em, std::vector<long double> &Out)
{
    thread_local std::vector<unsigned> glyphs;
    Face.GlyphIndices(Text, glyphs);
    const long double scale = Em / std::max(Face.Metrics().UnitsPerEm, 1);
    Out.resize(size_t(Text.size()));
    for (qsizetype i = 0; i < Text.size(); ++i)
        Out[size_t(i)] = Text.at(i).isLowSurrogate() ? 0 : Face.GlyphAdvanceUnits(glyphs[size_t(i)]) * scale;
}

bool WrappedAtBlank(const TlvxWideStrings &Lines, int i)
{
    return TlvxIEMObject::TLineEnd(quintptr(Lines.GetObject(i))) == TlvxIEMObject::leWrapAtBlank;
}

} // namespace

TlvxReader TlvxReader::InFont(const QString &Name, long double Points, TFontStyles Style)
{
    TlvxReader r;
    r.Face = TFontService::Instance().Resolve(Name, Style.Contains(fsBold), Style.Contains(fsItalic)).Face;
    r.Em = Points * 96 / 72;
    return r;
}

TlvxReader TlvxReader::InCalc(const QString &Name, long double Points, TFontStyles Style)
{
    TlvxReader r = InFont(Name, Points, Style);
    r.WidthTaken = 3.5L;
    r.HeightTaken = 5;
    return r;
}

long double TlvxReader::LinePitch() const
{
    // The ascent and the descent each rounded up to the twentieth of a point
    // (a reader sizes its lines in such units).
    const TFontFaceMetrics &m = Face->Metrics();
    const long double unit = Em / std::max(m.UnitsPerEm, 1), twips = 15; // per pixel
    return (std::ceil(m.WinAscent * unit * twips) + std::ceil(m.WinDescent * unit * twips)) / twips;
}

long long TlvxReader::Lines(const TlvxWideStrings &Text, long double Width) const
{
    if (!KeepsBreaks)
        return 1;
    if (!Wraps)
        return std::max(Text.Count(), 1);
    std::vector<long double> advances;
    const long double blank = [this, &advances] {
        Advances(*Face, QStringLiteral(" "), Em * TextScale, advances);
        return advances[0];
    }();
    if (JoinsWhenFits) {
        // The lines side by side; a line the report wrapped at a blank keeps
        // it before its break.
        long double whole = 0;
        for (int i = 0; i < Text.Count() && whole <= Width; ++i) {
            Advances(*Face, Text.Get(i), Em * TextScale, advances);
            for (const long double a : advances)
                whole += a;
            if (WrappedAtBlank(Text, i))
                whole += blank;
        }
        if (whole <= Width)
            return 1;
    }
    long long count = 0;
    for (int i = 0; i < Text.Count(); ++i) {
        const QString line = Text.Get(i);
        Advances(*Face, line, Em * TextScale, advances);
        ++count;
        long double x = 0;  // the filled part of the line
        bool empty = true; // nothing on the line yet
        const qsizetype n = line.size();
        for (qsizetype at = 0; at < n;) {
            bool afterBlank = false;
            for (; at < n && line.at(at) == QLatin1Char(' '); ++at)
                afterBlank = true;
            if (at == n)
                break;
            // A piece of a word: up to a blank, or through a hyphen that
            // more of the word follows (a line may break after it).
            qsizetype end = at;
            long double w = 0;
            while (end < n && line.at(end) != QLatin1Char(' ')) {
                w += advances[size_t(end)];
                ++end;
                if (line.at(end - 1) == QLatin1Char('-') && end - 1 > at && end < n && line.at(end) != QLatin1Char(' '))
                    break;
            }
            const long double gap = afterBlank ? blank : 0;
            if (!empty && x + gap + w <= Width) {
                x += gap + w;
            } else {
                if (!empty)
                    ++count;
                x = 0;
                empty = true;
                if (w <= Width) {
                    x = w;
                    empty = false;
                } else {
                    // A piece wider than the cell is cut between characters,
                    // as many on a line as fit and one at least; the line
                    // its last part ends on takes what follows.
                    for (qsizetype c = at; c < end; ++c) {
                        const long double a = advances[size_t(c)];
                        if (!empty && x + a > Width) {
                            ++count;
                            x = 0;
                        }
                        x += a;
                        empty = false;
                    }
                }
            }
            at = end;
        }
    }
    return count;
}

long long TlvxReader::Lines(const TlvxIEMObject &Obj, long double Width) const
{
    const TlvxIEMStyle *s = Obj.Style;
    if (!Obj.IsText || !s || s->Rotation != 0)
        return 0;
    const TlvxWideStrings &text = *Obj.Memo();
    bool blank = true;
    for (int i = 0; i < text.Count() && blank; ++i)
        blank = text.Get(i).trimmed().isEmpty();
    if (blank)
        return 0;
    return Lines(text, Width - WidthTaken - Borders(Obj, true));
}

long double TlvxReader::Borders(const TlvxIEMObject &Obj, bool Across)
{
    const TlvxIEMStyle *s = Obj.Style;
    const auto border = [s](TlvxFrameType Side, const std::unique_ptr<TlvxFrameLine> &Line) {
        return s && s->FrameTyp.Contains(Side) && Line ? std::max<long double>(Line->Width(), 0) : 0.0L;
    };
    return Across ? border(ftLeft, s->LeftLine) + border(ftRight, s->RightLine)
                  : border(ftTop, s->TopLine) + border(ftBottom, s->BottomLine);
}

long double TlvxReader::Height(const TlvxIEMObject &Obj, long double Width) const
{
    const long long lines = Lines(Obj, Width);
    if (lines <= 1)
        return 0;
    return lines * LinePitch() + HeightTaken + Borders(Obj, false);
}

std::vector<long double> lvxReaderRowHeights(
    TlvxIEMatrix &Matrix, const std::function<long double(const TlvxIEMObject &Obj, long double Width)> &Need,
    long double MaxRow)
{
    const int rows = std::max(Matrix.Height() - 1, 0);
    std::vector<long double> heights(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        heights[size_t(r)] = Matrix.GetYPosById(r + 1) - Matrix.GetYPosById(r);
    // The texts shown, each at its top left cell, by their last rows.
    struct TShown {
        int Id, X, Y, Dx, Dy;
    };
    std::vector<TShown> shown;
    for (int i = 0; i < Matrix.ObjectsCount(); ++i) {
        if (!Matrix.GetObjectById(i)->IsText)
            continue;
        TShown s{i, 0, 0, 0, 0};
        Matrix.GetObjectPos(i, s.X, s.Y, s.Dx, s.Dy);
        if (s.Dx > 0 && s.Dy > 0 && Matrix.GetCell(s.X, s.Y) == i)
            shown.push_back(s);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const TShown &A, const TShown &B) { return A.Y + A.Dy < B.Y + B.Dy; });
    for (const TShown &s : shown) {
        const long double need =
            Need(*Matrix.GetObjectById(s.Id), Matrix.GetXPosById(s.X + s.Dx) - Matrix.GetXPosById(s.X));
        // The grid's last row is never covered.
        Q_ASSERT(s.Y + s.Dy <= rows);
        const auto first = heights.begin() + s.Y, last = first + s.Dy;
        long double have = 0;
        for (auto it = first; it != last; ++it)
            have += *it;
        if (need > have) {
            long double &h = *(last - 1);
            h = std::min(h + need - have, std::max(h, MaxRow));
        }
    }
    return heights;
}
