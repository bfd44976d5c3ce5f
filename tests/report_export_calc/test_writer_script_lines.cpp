// Lines in many scripts, in Arial and in a face that holds Arabic and Hebrew
// itself (DejaVu Sans), as the picture export and the PDF ink them, against
// Writer's layout of the same report's text document: the same width
// (Writer draws what Arial lacks from another face too), the Arabic in as
// many pieces of ink, or one more. Slow (the office converts).
#include "report/export/lvxExportODF.h"
#include "report_export/ScriptLines.h"
#include "report_export_calc/OfficeConvert.h"
#include "report_export_calc/ShownWords.h"

using namespace scriptlines;

namespace {

// The report's page in the picture export, the PDF and Writer, and the band
// of ink Writer gives each line, top to bottom (Writer puts the lines where
// its page puts them).
struct Pages {
    explicit Pages(Report &R)
    {
        const std::vector<Output> outputs = PictureAndPdf(R);
        Picture = outputs[0].Page;
        Pdf = outputs[1].Page;
        const QString odt = R.Export<TlvxODTExport>(QStringLiteral("pagina.odt"));
        const QString converted =
            officeconvert::ConvertedFile(odt, QStringLiteral("pdf"), QStringLiteral("pdf"), R.Dir.path());
        if (!converted.isEmpty()) {
            Writer = Rendered(converted);
            const std::vector<std::vector<shownwords::Glyph>> glyphs = shownwords::GlyphsOf(converted);
            if (!glyphs.empty() && !glyphs[0].empty())
                WriterSize = glyphs[0][0].Size;
        }
        if (!Writer.isNull())
            WriterLines = InkLines(Writer, 0, Writer.width());
    }
    bool Complete() const { return !Picture.isNull() && !Pdf.isNull() && !Writer.isNull() && WriterSize > 0; }
    QImage Picture, Pdf, Writer;
    std::vector<QRect> WriterLines;
    double WriterSize = 0; // the size, in points, of the first glyph Writer sets
};

} // namespace

TEST(WriterScriptLines, PictureAndPdfInkEachLineAsWideAsWriterLaysItOut)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdftoppm");
    Report r;
    ASSERT_TRUE(r.Doc.PrepareReport());
    const Pages pages(r);
    ASSERT_TRUE(pages.Complete());
    ASSERT_EQ(pages.WriterLines.size(), Lines().size());
    for (size_t row = 0; row < Lines().size(); ++row) {
        const Line &line = Lines()[row];
        SCOPED_TRACE(line.Name);
        const QRect region(kLeft, int(row) * kRowHeight, kWidth, kRowHeight);
        const QRect inPicture = InkBox(pages.Picture, region), inPdf = InkBox(pages.Pdf, region);
        const int expected = pages.WriterLines[row].width();
        EXPECT_NEAR(inPicture.width(), expected, 0.1 * expected) << "picture";
        EXPECT_NEAR(inPdf.width(), expected, 0.1 * expected) << "PDF";
        if (row == 0) {
            const int pieces = InkPieces(pages.Writer, pages.WriterLines[row]);
            EXPECT_EQ(InkPieces(pages.Picture, inPicture), pieces) << "picture";
            EXPECT_EQ(InkPieces(pages.Pdf, inPdf), pieces) << "PDF";
        }
    }
}

TEST(WriterScriptLines, LinesInAFaceThatHoldsThemAreAsWideAndAsJoinedAsWriterLaysThemOut)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdftoppm");
    Report r(HeldLines(), QStringLiteral("DejaVu Sans"));
    ASSERT_TRUE(r.Doc.PrepareReport());
    const Pages pages(r);
    ASSERT_TRUE(pages.Complete());
    ASSERT_EQ(pages.WriterLines.size(), HeldLines().size());
    // The text document sizes a paragraph's letters, of every script, to
    // fit the report's line pitch, smaller than the memo's 12 points in this
    // tall face: Writer's widths are taken at the memo's size.
    const double scale = 12 / pages.WriterSize;
    for (size_t row = 0; row < HeldLines().size(); ++row) {
        const Line &line = HeldLines()[row];
        SCOPED_TRACE(line.Name);
        const QRect region(kLeft, int(row) * kRowHeight, kWidth, kRowHeight);
        const QRect inPicture = InkBox(pages.Picture, region), inPdf = InkBox(pages.Pdf, region);
        const double expected = pages.WriterLines[row].width() * scale;
        EXPECT_NEAR(inPicture.width(), expected, std::max(3.0, 0.05 * expected)) << "picture";
        EXPECT_NEAR(inPdf.width(), expected, std::max(3.0, 0.05 * expected)) << "PDF";
        // No more pieces of ink than Writer's joined letters, or one more.
        const int pieces = InkPieces(pages.Writer, pages.WriterLines[row]);
        EXPECT_LE(InkPieces(pages.Picture, inPicture), pieces + 1) << "picture";
        EXPECT_LE(InkPieces(pages.Pdf, inPdf), pieces + 1) << "PDF";
    }
}
