// Text in scripts the memo's face lacks, on every path that draws a page on
// pixels: the picture exports, the preview and the printer.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Pictures.h"
#include "report/export/lvxExportImage.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPreviewDesigner.h"
#include "report/model/lvxReport.h"
#include "report/model/lvxReportOptions.h"
#include "report/runtime/lvxPrinter.h"
#include "report_export/ScriptLines.h"

#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Arabic, Georgian, Armenian, arrows, the ruble and rupee signs.
const char *const kLacking[] = {"\u0628", "\u10D0", "\u0531", "\u21D2", "\u21D0", "\u2794", "\u20BD", "\u20B9"};
// A character no installed face has (unassigned): the face's box, in the
// same room as any character the face lacks.
const QChar kUnassigned(0x0378);

constexpr int kRowHeight = 40;

// One page: per lacking character a memo in Arial and one in the face that
// has it, then a line of all of them and the same line with the unassigned
// character in their place.
struct FacesReport {
    FacesReport()
    {
        TlvxReportTitle *title = exportfixture::TitleOnBarePage(Report, 120, 150, 500);
        QString line, boxes;
        int row = 0;
        auto memo = [&](int Left, const QString &Family, const QString &Text) {
            auto *m = new TlvxMemoView(title);
            m->SetName(QStringLiteral("Memo%1").arg(title->Objects().Count()));
            m->SetBounds(Left, row * kRowHeight, 200, kRowHeight);
            m->Font()->SetName(Family);
            m->Font()->SetSize(16);
            m->SetText(Text);
        };
        for (const char *c : kLacking) {
            const QString text = QString::fromUtf8(c);
            line += text;
            boxes += kUnassigned;
            memo(0, QStringLiteral("Arial"), text);
            memo(200, TFontService::Instance().FallbackFamily(text.at(0).unicode(), false, false), text);
            ++row;
        }
        LineRow = row;
        memo(0, QStringLiteral("Arial"), QStringLiteral("x") + line + QStringLiteral("   |"));
        ++row;
        memo(0, QStringLiteral("Arial"), QStringLiteral("x") + boxes + QStringLiteral("   |"));
        Report.EngineOptions()->SetNewSilentMode(simReThrow);
    }
    QTemporaryDir Dir;
    TlvxReport Report;
    int LineRow = 0;
};

// The ink of a band of the picture, moved to its top left corner: the same
// glyph drawn at another place gives the same picture.
QImage Ink(const QImage &Image, const QRect &Band)
{
    const QImage part = Image.copy(Band).convertToFormat(QImage::Format_RGB32);
    QRect ink;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            if (part.pixel(x, y) != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
    return part.copy(ink);
}

QImage Exported(FacesReport &R)
{
    TlvxBMPExport filter;
    filter.SetShowDialog(false);
    filter.SetSeparateFiles(false);
    filter.SetFileName(R.Dir.filePath(QStringLiteral("pagina.bmp")));
    EXPECT_TRUE(R.Report.Export(&filter));
    return QImage(R.Dir.filePath(QStringLiteral("pagina.bmp")));
}

QImage Previewed(FacesReport &R)
{
    TBitmap bmp;
    bmp.SetSize(460, 450);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(TRect(0, 0, 460, 450));
    R.Report.PreviewPages()->DrawPage(0, bmp.Canvas(), 1, 1, 0, 0, false);
    return bmp.ToImage();
}

QImage Printed(FacesReport &R)
{
    TlvxVirtualPrinter printer(QStringLiteral("Virtual"), QString());
    printer.Init();
    QImage sheet(460, 450, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    printer.Canvas()->Bind(&sheet, 96);
    R.Report.PreviewPages()->DrawPage(0, printer.Canvas(), 1, 1, 0, 0, false);
    printer.Canvas()->Bind(nullptr, 96);
    return sheet;
}

} // namespace

TEST(GlyphsFromOtherFaces, PicturesPreviewAndPrinterDrawWhatTheFaceLacksFromAFaceThatHasIt)
{
    FacesReport r;
    ASSERT_TRUE(r.Report.PrepareReport());
    const struct {
        const char *What;
        std::function<QImage(FacesReport &)> Draw;
    } paths[] = {{"picture export", Exported}, {"preview", Previewed}, {"printer", Printed}};
    for (const auto &path : paths) {
        SCOPED_TRACE(path.What);
        const QImage page = path.Draw(r);
        ASSERT_FALSE(page.isNull());
        // Each character in Arial shows the glyph of the face that has it.
        for (int row = 0; row < r.LineRow; ++row) {
            SCOPED_TRACE(kLacking[row]);
            const QImage arial = Ink(page, QRect(0, row * kRowHeight, 200, kRowHeight));
            const QImage own = Ink(page, QRect(200, row * kRowHeight, 200, kRowHeight));
            ASSERT_FALSE(own.isNull());
            EXPECT_TRUE(arial == own) << "drawn otherwise than in the face that has it";
        }
        // What follows those characters is drawn whole after them (where
        // the faces that draw them put it: test_ScriptLines.cpp).
        const QImage line = page.copy(0, r.LineRow * kRowHeight, 200, kRowHeight);
        const QImage boxes = page.copy(0, (r.LineRow + 1) * kRowHeight, 200, kRowHeight);
        const auto lastInk = [](const QImage &Row) {
            return scriptlines::InkBox(Row.convertToFormat(QImage::Format_RGB32), Row.rect()).right();
        };
        const int bar = lastInk(boxes), lineBar = lastInk(line);
        ASSERT_GT(bar, 60);
        EXPECT_TRUE(Ink(line, QRect(lineBar - 6, 0, 7, kRowHeight)) == Ink(boxes, QRect(bar - 6, 0, 7, kRowHeight)))
            << "the line's end is drawn otherwise";
        EXPECT_TRUE(line != boxes) << "the characters are drawn as boxes";
    }
}
