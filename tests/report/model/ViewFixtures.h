/*
 * TViewReport answers Calc from its Values table, returning Null for unknown expressions, and
 * numbers each added picture. TRecordingCanvas overrides the drawing calls for lines, polygons,
 * polylines, fills and text. It stores each as a TRecordedFigure with the pen, brush and font in
 * use at that moment, so tests compare what a view drew rather than pixels.
 */
#pragma once
// What the view tests share: a report that answers expressions from a
// table and lends a script language, variables and a picture cache, and a
// canvas that records the figures drawn on it.
#include "ModelFixtures.h"
#include "report/model/lvxVariables.h"

#include "platform/graphics/Canvas.h"
#include <QHash>
#include <vector>

class TViewReport : public TTestReport {
public:
    QHash<QString, Variant> Values;
    QString Language = QStringLiteral("PascalScript");
    TlvxVariables Vars;
    QList<TlvxPictureView *> AddedPictures;

    Variant Calc(const QString &Expr) override { return Values.value(Expr, Variant::Null()); }
    QString ScriptLanguage() const override { return Language; }
    // The const_cast lets the const override hand out a writable pointer to the report's own
    // variables.
    TlvxVariables *ReportVariables() const override { return const_cast<TlvxVariables *>(&Vars); }
    void AddPicture(TlvxPictureView *Picture) override
    {
        AddedPictures.append(Picture);
        // Indexes start at 1: the first picture added gets 1, the second 2.
        Picture->SetImageIndex(int(AddedPictures.size()));
    }
};

struct TRecordedFigure {
    QString Kind;
    std::vector<int> Points;
    TColor PenColor;
    int PenWidth;
    TColor BrushColor;
    TBrushStyle BrushStyle;
    QString Text;
    QString FontName;
    int FontHeight;
};

class TRecordingCanvas : public TCanvas {
public:
    std::vector<TRecordedFigure> Figures;

    void LineTo(int X, int Y) override
    {
        add("line", {PenPos().X, PenPos().Y, X, Y});
        // Moves the pen position to the line's end, so a following LineTo starts there.
        m_pos = {X, Y};
    }
    void Polygon(const std::vector<TPoint> &P) override { add("polygon", flat(P)); }
    void Polyline(const std::vector<TPoint> &P) override { add("polyline", flat(P)); }
    void FillRect(const TRect &R) override { add("fill", {R.Left, R.Top, R.Right, R.Bottom}); }
    void ExtTextOut(const TTextOutParams &P) override
    {
        add("text", {P.X, P.Y});
        // The text goes into the figure that add has just appended.
        Figures.back().Text = P.Text;
    }
    // Every figure of one kind.
    std::vector<TRecordedFigure> Of(const QString &Kind) const
    {
        std::vector<TRecordedFigure> out;
        for (const TRecordedFigure &f : Figures)
            if (f.Kind == Kind)
                out.push_back(f);
        return out;
    }

private:
    static std::vector<int> flat(const std::vector<TPoint> &P)
    {
        std::vector<int> v;
        for (const TPoint &p : P) {
            v.push_back(p.X);
            v.push_back(p.Y);
        }
        return v;
    }
    void add(const char *Kind, std::vector<int> Points)
    {
        // A snapshot of the canvas state: later changes to pen, brush or font do not alter figures
        // already recorded.
        Figures.push_back({QString::fromLatin1(Kind), std::move(Points), Pen()->Color(), Pen()->Width(),
                           Brush()->Color(), Brush()->Style(), QString(), Font()->Name(), Font()->Height()});
    }
};
