#pragma once
// The words a PDF shows, page by page: those its reader draws inside the
// clips in force. A text extractor also reads what a clip hides (a line
// below a memo's or a row's bottom is still in the file), so it cannot
// tell a shown line from a hidden one; the drawing that mutool traces can.
// A glyph shows where its middle (half its advance across, a third of the
// em above the baseline) lies inside every clip in force and on the page;
// a word shows where all its glyphs do.
#include "report_export/ExportFixture.h"
#include <QMap>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>

namespace shownwords {

// Sorted words of one page: those shown and those drawn but hidden.
struct PageWords {
    QStringList Shown, Hidden;
};

// A glyph a PDF draws, in device space (points, the page's y down): its
// text and font, its glyph (its name, or its number in a font of glyph ids:
// ".notdef" or "0" draws the font's box), origin, middle and advance, its
// em upward (leaning right where the text is slanted), its size (the em's
// height), and whether it shows inside the clips in force.
struct Glyph {
    QString Text, Font, Id;
    QPointF Origin, Middle, Advance, Em;
    double Size = 0;
    bool Shown = false;
};

namespace detail {

// An affine matrix as PDF writes it: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    static Matrix Parse(const QString &Text)
    {
        const QStringList v = Text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Matrix m;
        if (v.size() >= 4) {
            m.a = v[0].toDouble(), m.b = v[1].toDouble(), m.c = v[2].toDouble(), m.d = v[3].toDouble();
            if (v.size() >= 6)
                m.e = v[4].toDouble(), m.f = v[5].toDouble();
        }
        return m;
    }
    QPointF Map(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    QPointF MapVector(double x, double y) const { return {a * x + c * y, b * x + d * y}; }
};

// The glyphs in drawing order; a word ends at a blank, at a gap, or where
// the next glyph is not on the same line just after it.
inline void AddWords(const std::vector<Glyph> &Glyphs, PageWords &Page)
{
    QString word;
    bool shown = true;
    const Glyph *last = nullptr;
    double end = 0;
    auto flush = [&] {
        if (!word.isEmpty())
            (shown ? Page.Shown : Page.Hidden) << word.normalized(QString::NormalizationForm_C);
        word.clear();
        shown = true;
        last = nullptr;
    };
    for (const Glyph &g : Glyphs) {
        if (g.Text.trimmed().isEmpty()) {
            flush();
            continue;
        }
        if (last) {
            const double size = std::max(last->Size, 1e-6);
            const bool sameLine = std::abs(g.Origin.y() - last->Origin.y()) < 0.2 * size;
            const bool follows = g.Origin.x() >= last->Origin.x() - 0.05 * size && g.Origin.x() <= end + 0.15 * size;
            if (!sameLine || !follows)
                flush();
        }
        word += g.Text;
        shown = shown && g.Shown;
        end = last ? std::max(end, g.Origin.x() + g.Advance.x()) : g.Origin.x() + g.Advance.x();
        last = &g;
    }
    flush();
}

} // namespace detail

// The glyphs of each page of Pdf in drawing order, through mutool's trace
// of its drawing. Empty (with a failed expectation) when the trace cannot be
// read.
inline std::vector<std::vector<Glyph>> GlyphsOf(const QString &Pdf)
{
    using namespace detail;
    const auto trace = exportfixture::RunTool(QStringLiteral("mutool"), {QStringLiteral("trace"), Pdf}, 300000);
    std::vector<std::vector<Glyph>> pages;
    EXPECT_EQ(trace.Code, 0) << trace.Out.left(2000).toStdString();
    // mutool may print warnings before the document.
    const qsizetype start = trace.Out.indexOf(QStringLiteral("<document"));
    if (trace.Code != 0 || start < 0)
        return pages;
    QXmlStreamReader xml(trace.Out.mid(start));
    std::vector<QRectF> clips;      // the clips pushed on the page, in device space
    QRectF pageBox;
    Matrix ctm, trm;
    QString font;
    bool inText = false;
    int maskDepth = 0; // inside a mask's definition nothing shows
    bool inClipPath = false;
    std::optional<QRectF> path; // the bounds of the clip path being read
    Matrix pathCtm;
    auto clipInForce = [&] {
        QRectF r = pageBox;
        for (const QRectF &c : clips)
            r = r.intersected(c);
        return r;
    };
    auto addPoint = [&](double x, double y) {
        const QPointF p = pathCtm.Map(x, y);
        if (!path)
            path = QRectF(p, p);
        // Not united(): that drops a rectangle of no width or height.
        path->setCoords(std::min(path->left(), p.x()), std::min(path->top(), p.y()), std::max(path->right(), p.x()),
                        std::max(path->bottom(), p.y()));
    };
    static const QRectF unbounded(-1e9, -1e9, 2e9, 2e9);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        const QStringView name = xml.name();
        const QXmlStreamAttributes at = xml.attributes();
        if (token == QXmlStreamReader::StartElement) {
            if (name == QLatin1String("page")) {
                pages.emplace_back();
                clips.clear();
                const QStringList box = at.value(QLatin1String("mediabox")).toString().split(QLatin1Char(' '));
                pageBox = box.size() == 4 ? QRectF(0, 0, box[2].toDouble() - box[0].toDouble(),
                                                   box[3].toDouble() - box[1].toDouble())
                                          : unbounded;
            } else if (name == QLatin1String("clip_path") || name == QLatin1String("clip_stroke_path")) {
                path.reset();
                inClipPath = true;
                pathCtm = Matrix::Parse(at.value(QLatin1String("transform")).toString());
            } else if (inClipPath) {
                // A clip path's points; any other path's are of no account.
                if (name == QLatin1String("moveto") || name == QLatin1String("lineto"))
                    addPoint(at.value(QLatin1String("x")).toDouble(), at.value(QLatin1String("y")).toDouble());
                else if (name == QLatin1String("rect"))
                    for (const char *x : {"x0", "x1"})
                        for (const char *y : {"y0", "y1"})
                            addPoint(at.value(QLatin1String(x)).toDouble(), at.value(QLatin1String(y)).toDouble());
                else if (name == QLatin1String("curveto"))
                    for (const char *k : {"1", "2", "3"})
                        addPoint(at.value(QStringLiteral("x") + QLatin1String(k)).toDouble(),
                                 at.value(QStringLiteral("y") + QLatin1String(k)).toDouble());
            } else if (name == QLatin1String("clip_text") || name == QLatin1String("clip_stroke_text")
                       || name == QLatin1String("clip_image_mask") || name == QLatin1String("begin_mask")) {
                // Clips of shapes the words are not measured against: they
                // hide nothing here. A mask's own drawing shows nothing.
                clips.push_back(unbounded);
                if (name == QLatin1String("begin_mask"))
                    ++maskDepth;
                else
                    inText = false;
            } else if (name == QLatin1String("end_mask")) {
                maskDepth = std::max(0, maskDepth - 1);
            } else if (name == QLatin1String("pop_clip")) {
                if (!clips.empty())
                    clips.pop_back();
            } else if (name == QLatin1String("fill_text") || name == QLatin1String("stroke_text")) {
                inText = maskDepth == 0;
                ctm = Matrix::Parse(at.value(QLatin1String("transform")).toString());
            } else if (name == QLatin1String("span")) {
                trm = Matrix::Parse(at.value(QLatin1String("trm")).toString());
                font = at.value(QLatin1String("font")).toString();
            } else if (name == QLatin1String("g") && inText && !pages.empty()) {
                Glyph g;
                g.Text = at.value(QLatin1String("unicode")).toString();
                g.Font = font;
                g.Id = at.value(QLatin1String("glyph")).toString();
                const double x = at.value(QLatin1String("x")).toDouble(), y = at.value(QLatin1String("y")).toDouble();
                const double adv = at.value(QLatin1String("adv")).toDouble();
                const QPointF up = trm.MapVector(0, 1), across = trm.MapVector(adv, 0);
                g.Origin = ctm.Map(x, y);
                g.Middle = ctm.Map(x + across.x() / 2 + up.x() / 3, y + across.y() / 2 + up.y() / 3);
                g.Advance = ctm.MapVector(across.x(), across.y());
                g.Em = ctm.MapVector(up.x(), up.y());
                g.Size = std::hypot(g.Em.x(), g.Em.y());
                g.Shown = clipInForce().contains(g.Middle);
                pages.back().push_back(g);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("clip_path") || name == QLatin1String("clip_stroke_path")) {
                clips.push_back(path.value_or(QRectF()));
                path.reset();
                inClipPath = false;
            } else if (name == QLatin1String("fill_text") || name == QLatin1String("stroke_text")) {
                inText = false;
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    return pages;
}

// The words of each page of Pdf. Empty (with a failed expectation) when the
// trace cannot be read.
inline std::vector<PageWords> WordsOf(const QString &Pdf)
{
    std::vector<PageWords> pages;
    for (const std::vector<Glyph> &glyphs : GlyphsOf(Pdf)) {
        pages.emplace_back();
        detail::AddWords(glyphs, pages.back());
        pages.back().Shown.sort();
        pages.back().Hidden.sort();
    }
    return pages;
}

// The words one side shows and the other does not, page by page, for a
// failure message: "page 2: missing Conceição ×2 Bragança; extra Ltda".
// Report is what the report's own PDF shows, Reader what the reader's does.
// Empty when every page shows the same words.
inline QString Differences(const std::vector<PageWords> &Report, const std::vector<PageWords> &Reader)
{
    // A page pushed whole onto the next misses hundreds of words: the first
    // few say which.
    constexpr qsizetype kListed = 30;
    auto counted = [](const QStringList &Words) {
        QStringList out;
        qsizetype i = 0;
        while (i < Words.size() && out.size() < kListed) {
            qsizetype j = i;
            while (j < Words.size() && Words[j] == Words[i])
                ++j;
            out << (j - i > 1 ? Words[i] + QStringLiteral(" ×") + QString::number(j - i) : Words[i]);
            i = j;
        }
        if (i < Words.size())
            out << QStringLiteral("…");
        return out.join(QLatin1Char(' '));
    };
    QStringList out;
    const size_t n = std::max(Report.size(), Reader.size());
    for (size_t page = 0; page < n; ++page) {
        static const QStringList none;
        const QStringList &a = page < Report.size() ? Report[page].Shown : none;
        const QStringList &b = page < Reader.size() ? Reader[page].Shown : none;
        QStringList missing, extra;
        qsizetype i = 0, j = 0;
        while (i < a.size() || j < b.size()) {
            if (j == b.size() || (i < a.size() && a[i] < b[j]))
                missing << a[i++];
            else if (i == a.size() || b[j] < a[i])
                extra << b[j++];
            else
                ++i, ++j;
        }
        if (missing.isEmpty() && extra.isEmpty())
            continue;
        QString line = QStringLiteral("page %1:").arg(page + 1);
        if (!missing.isEmpty())
            line += QStringLiteral(" missing %1 (%2)").arg(missing.size()).arg(counted(missing));
        if (!extra.isEmpty())
            line += QStringLiteral("%1 extra %2 (%3)")
                        .arg(missing.isEmpty() ? QString() : QStringLiteral(";"))
                        .arg(extra.size())
                        .arg(counted(extra));
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace shownwords
