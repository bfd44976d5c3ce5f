// The judge of shown words against a line the report itself hides: a memo
// that holds one line of its two draws the second clipped at its bottom,
// which a text extractor still reads.
#include "report/pdf/lvxExportPDF.h"
#include "report_export_calc/OfficeConvert.h"
#include "report_export_calc/ShownWords.h"

using exportfixture::Pages;

TEST(ShownWords, ALineClippedAtTheMemosBottomIsHidden)
{
    REQUIRE_TOOL("mutool");
    REQUIRE_TOOL("pdftotext");
    Pages p;
    p.AddPage();
    // 10 points take 15.3 pixels a line: the second line's top lies inside
    // the memo, the rest below it.
    p.Memo(40, 40, 300, 20, QStringLiteral("primeira linha visível\nsegunda linha escondida"));
    p.Memo(40, 100, 300, 20, QStringLiteral("outro texto à mostra"));
    QTemporaryDir dir;
    const QString pdf = officeconvert::ExportTo<TlvxPDFExport>(p, dir.filePath(QStringLiteral("clip.pdf")));
    const auto text = exportfixture::RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.Out.contains(QStringLiteral("escondida"))) << "the hidden line is no longer in the file: "
                                                                 << text.Out.toStdString();
    const std::vector<shownwords::PageWords> pages = shownwords::WordsOf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    QStringList shown = QStringLiteral("primeira linha visível outro texto à mostra").split(QLatin1Char(' '));
    shown.sort();
    EXPECT_EQ(pages[0].Shown, shown);
    EXPECT_EQ(pages[0].Hidden, QStringList({QStringLiteral("escondida"), QStringLiteral("linha"), QStringLiteral("segunda")}));
    // A reader that showed the hidden line too is told apart, by page.
    std::vector<shownwords::PageWords> reader = pages;
    reader[0].Shown += reader[0].Hidden;
    reader[0].Shown.sort();
    EXPECT_EQ(shownwords::Differences(pages, reader), QStringLiteral("page 1: extra 3 (escondida linha segunda)"));
    EXPECT_EQ(shownwords::Differences(pages, pages), QString());
}
