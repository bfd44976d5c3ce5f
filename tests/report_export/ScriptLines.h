#pragma once
// A page of lines in many scripts, one memo per line, in a face that lacks
// some of them (Arial) or one that holds them (DejaVu Sans), and what the
// outputs ink of them: the picture export, the PDF and Writer's layout of
// the text document are compared line by line.
#include "platform/graphics/FontService.h"
#include "report/export/lvxExportImage.h"
#include "report/pdf/lvxExportPDF.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxReport.h"
#include "report/model/lvxReportOptions.h"
#include "report_export/ExportFixture.h"

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <type_traits>
#include <vector>

namespace scriptlines {

struct Line {
    const char *Name;
    const char *Text; // UTF-8
    bool RightToLeft = false; // read right to left and aligned to the right
};

inline const std::vector<Line> &Lines()
{
    static const std::vector<Line> lines = {
        {"Arabic word", "\u0645\u062D\u0645\u062F"},
        {"Arabic sentence", "\u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F"},
        {"Latin, Arabic and digits",
         "Pedido 42: \u0645\u062D\u0645\u062F 1234 \u0648\u0635\u0644"},
        {"Georgian", "\u10D2\u10D0\u10DB\u10D0\u10E0\u10EF\u10DD\u10D1\u10D0 \u10DB\u10E1\u10DD\u10E4\u10DA\u10D8\u10DD"},
        {"Armenian", "\u0532\u0561\u0580\u0565\u0582 \u0561\u0577\u056D\u0561\u0580\u0570"},
        {"Hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
        {"Greek", "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5"},
        {"Cyrillic", "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440"},
        {"Latin", "Carn\u00EA de pagamento"},
        {"Arabic-Indic digits", "\u0661\u0662\u0663\u0664 \u0665\u0666\u0667\u0668"},
        {"right-aligned right to left", "\u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F", true},
    };
    return lines;
}

// Lines DejaVu Sans holds every character of, the right-to-left ones
// among them.
inline const std::vector<Line> &HeldLines()
{
    static const std::vector<Line> lines = {
        {"Arabic word", "\u0645\u062D\u0645\u062F"},
        {"Arabic sentence", "\u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F \u0628\u0646 "
                            "\u0639\u0628\u062F \u0627\u0644\u0644\u0647"},
        {"mixed line", "Cliente \u0627\u0644\u0639\u0645\u064A\u0644 \u0645\u062D\u0645\u062F 123 fim"},
        {"right-aligned right to left",
         "\u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F \u0628\u0646 "
         "\u0639\u0628\u062F \u0627\u0644\u0644\u0647",
         true},
        {"Arabic-Indic numbers", "Fatura \u0661\u0662\u0663\u0664 \u0665\u0666\u0667\u0668"},
        {"Latin", "Carn\u00EA de pagamento"},
        {"Greek", "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5"},
        {"Cyrillic", "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440"},
        {"Hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
        {"Georgian", "\u10D2\u10D0\u10DB\u10D0\u10E0\u10EF\u10DD\u10D1\u10D0 \u10DB\u10E1\u10DD\u10E4\u10DA\u10D8\u10DD"},
    };
    return lines;
}

constexpr int kLeft = 20;
constexpr int kWidth = 500;
constexpr int kRowHeight = 40;

// One page, a memo per line in Family 12 pt (Arial and Lines() unless
// given), and below them ExtraHeight pixels of the title band free for a
// test's own memos; Twins adds beside each line a memo in the face that
// draws the line's first character, when Family lacks it (0 otherwise).
struct Report {
    explicit Report(bool Twins = false) : Report(Lines(), QStringLiteral("Arial"), Twins) {}
    Report(const std::vector<Line> &Texts, const QString &Family, bool Twins = false, int ExtraHeight = 0)
        : Rows(Texts)
    {
        Title = exportfixture::TitleOnBarePage(Doc, 297, 210, kRowHeight * int(Rows.size()) + 20 + ExtraHeight);
        const TFontFace &face = *TFontService::Instance().Resolve(Family, false, false).Face;
        int row = 0;
        for (const Line &line : Rows) {
            const QString text = QString::fromUtf8(line.Text);
            Memo(Title, kLeft, row, Family, text, line.RightToLeft);
            if (Twins) {
                const char16_t first = text.at(0).unicode(); // none of the lines opens with a pair
                if (face.GlyphIndex(first) == 0)
                    Memo(Title, kLeft + kWidth + 20, row, TFontService::Instance().FallbackFamily(first, false, false),
                         text, line.RightToLeft);
            }
            ++row;
        }
        Doc.EngineOptions()->SetNewSilentMode(simReThrow);
    }
    TlvxMemoView *Memo(TlvxBand *Band, int Left, int Row, const QString &Family, const QString &Text,
                       bool RightToLeft)
    {
        auto *m = new TlvxMemoView(Band);
        m->SetName(QStringLiteral("Memo%1").arg(Band->Objects().Count()));
        m->SetBounds(Left, Row * kRowHeight, kWidth, kRowHeight);
        m->Font()->SetName(Family);
        m->Font()->SetSize(12);
        m->SetWordWrap(false);
        if (RightToLeft) {
            m->SetRTLReading(true);
            m->SetHAlign(haRight);
        }
        m->SetText(Text);
        return m;
    }
    template <class F> QString Export(const QString &Name)
    {
        F filter;
        filter.SetShowDialog(false);
        if constexpr (std::is_base_of_v<TlvxCustomImageExport, F>)
            filter.SetSeparateFiles(false);
        filter.SetFileName(Dir.filePath(Name));
        EXPECT_TRUE(Doc.Export(&filter));
        return Dir.filePath(Name);
    }
    const std::vector<Line> &Rows;
    QTemporaryDir Dir;
    TlvxReport Doc;
    TlvxReportTitle *Title = nullptr;
};

// A PDF's first page as pixels at the report's 96 dpi.
inline QImage Rendered(const QString &Pdf)
{
    const QString base = Pdf + QStringLiteral("-page");
    exportfixture::RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"),
                                                       QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                       QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                       QStringLiteral("-png"), Pdf, base});
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The report's page as the picture export and the PDF show it.
struct Output {
    const char *What;
    QImage Page;
};
inline std::vector<Output> PictureAndPdf(Report &R)
{
    return {{"picture", QImage(R.Export<TlvxBMPExport>(QStringLiteral("pagina.bmp"))).convertToFormat(
                            QImage::Format_RGB32)},
            {"PDF", Rendered(R.Export<TlvxPDFExport>(QStringLiteral("pagina.pdf")))}};
}

inline bool Inked(QRgb Pixel)
{
    return qGray(Pixel) < 160;
}

// The box of a region's ink (empty when none).
inline QRect InkBox(const QImage &Image, const QRect &Region)
{
    QRect box;
    const QRect r = Region & Image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Inked(Image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The bands of rows that hold ink, top to bottom, each the box of its ink
// within Columns: how a page of one-line memos shows wherever the lines
// were put.
inline std::vector<QRect> InkLines(const QImage &Image, int Left, int Right)
{
    std::vector<QRect> lines;
    QRect current;
    int blank = 0;
    for (int y = 0; y < Image.height(); ++y) {
        const QRect row = InkBox(Image, QRect(Left, y, Right - Left, 1));
        if (row.isEmpty()) {
            if (!current.isEmpty() && ++blank >= 4) {
                lines.push_back(current);
                current = QRect();
            }
            continue;
        }
        blank = 0;
        current |= row;
    }
    if (!current.isEmpty())
        lines.push_back(current);
    return lines;
}

// The pieces of ink (touching across a corner too) in a region larger than
// a few pixels: a joined word is one.
inline int InkPieces(const QImage &Image, const QRect &Region)
{
    const QRect r = Region & Image.rect();
    std::vector<char> seen(size_t(r.width()) * size_t(r.height()), 0);
    const auto at = [&](int x, int y) -> char & { return seen[size_t(y - r.top()) * size_t(r.width()) + size_t(x - r.left())]; };
    int pieces = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            if (at(x, y) || !Inked(Image.pixel(x, y)))
                continue;
            int size = 0;
            std::vector<QPoint> stack{{x, y}};
            at(x, y) = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                ++size;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint q(p.x() + dx, p.y() + dy);
                        if (r.contains(q) && !at(q.x(), q.y()) && Inked(Image.pixel(q))) {
                            at(q.x(), q.y()) = 1;
                            stack.push_back(q);
                        }
                    }
            }
            if (size > 4)
                ++pieces;
        }
    return pieces;
}

} // namespace scriptlines
