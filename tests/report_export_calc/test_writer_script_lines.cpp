// Lines in many scripts in Arial, as the picture export and the PDF ink
// them, against Writer's layout of the same report's text document: the
// same width (Writer draws what Arial lacks from another face too), the
// Arabic word in as many pieces of ink. Slow (the office converts).
#include "report/export/lvxExportImage.h"
#include "report/export/lvxExportODF.h"
#include "report/pdf/lvxExportPDF.h"
#include "report_export/ScriptLines.h"
#include "report_export_calc/OfficeConvert.h"

using namespace scriptlines;

TEST(WriterScriptLines, PictureAndPdfInkEachLineAsWideAsWriterLaysItOut)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdftoppm");
    Report r;
    ASSERT_TRUE(r.Doc.PrepareReport());
    const QImage picture =
        QImage(r.Export<TlvxBMPExport>(QStringLiteral("pagina.bmp"))).convertToFormat(QImage::Format_RGB32);
    const QImage pdf = Rendered(r.Export<TlvxPDFExport>(QStringLiteral("pagina.pdf")));
    const QString odt = r.Export<TlvxODTExport>(QStringLiteral("pagina.odt"));
    const QString converted = officeconvert::ConvertedFile(odt, QStringLiteral("pdf"), QStringLiteral("pdf"), r.Dir.path());
    ASSERT_FALSE(converted.isEmpty());
    const QImage writer = Rendered(converted);
    ASSERT_FALSE(picture.isNull());
    ASSERT_FALSE(pdf.isNull());
    ASSERT_FALSE(writer.isNull());

    // Writer puts the lines where its page puts them: they are found as
    // the bands of ink from the top, one per line.
    const std::vector<QRect> writerLines = InkLines(writer, 0, writer.width());
    ASSERT_EQ(writerLines.size(), Lines().size());
    for (size_t row = 0; row < Lines().size(); ++row) {
        const Line &line = Lines()[row];
        SCOPED_TRACE(line.Name);
        const QRect region(kLeft, int(row) * kRowHeight, kWidth, kRowHeight);
        const QRect inPicture = InkBox(picture, region), inPdf = InkBox(pdf, region);
        const int expected = writerLines[row].width();
        EXPECT_NEAR(inPicture.width(), expected, 0.1 * expected) << "picture";
        EXPECT_NEAR(inPdf.width(), expected, 0.1 * expected) << "PDF";
        if (row == 0) {
            const int pieces = InkPieces(writer, writerLines[row]);
            EXPECT_EQ(InkPieces(picture, inPicture), pieces) << "picture";
            EXPECT_EQ(InkPieces(pdf, inPdf), pieces) << "PDF";
        }
    }
}
