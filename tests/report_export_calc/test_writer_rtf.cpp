// The RTF document opened by LibreOffice Writer: the texts read back and
// the pictures are present. Slow (each conversion starts the office).
#include "platform/os/CalcAutomation.h"
#include "report/export/lvxExportRTF.h"
#include "report_export/ExportFixture.h"
#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>

using exportfixture::Pages;

namespace {

// Expands to a bare if, so the caller's own semicolon ends the SKIP_MISSING statement; the test
// goes on only when CalcProgram() names an office program.
#define REQUIRE_WRITER()                                                                                              \
    if (CalcProgram().isEmpty())                                                                                      \
    SKIP_MISSING("no LibreOffice (tools/install-deps.sh installs it)")

// The document converted by the office into Filter's format, as bytes.
QByteArray Convert(const QString &Path, const QString &Folder, const QString &Filter, const QString &Ext)
{
    // Runs the office headless on Path, then reads the file it wrote into Folder/out, named by
    // Path's complete base name plus Ext: recibo.rtf with .txt gives out/recibo.txt. On failure
    // the bytes are empty, the expectation below prints the office's output, and the caller still
    // gets the empty array.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child runs under a UTF-8 locale whatever locale the test runs under; the rest of the
    // environment is inherited.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    // Merged channels let readAll() below put stderr and stdout together in the failure message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A profile of its own under Folder keeps the office off the user's profile, and the temporary
    // directory holding it is removed with the test.
    p.start(CalcProgram(), {QStringLiteral("-env:UserInstallation=file://") + Folder + QStringLiteral("/profile"),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"), Filter,
                            QStringLiteral("--outdir"), Folder + QStringLiteral("/out"), Path});
    // Waits at most three minutes; a timeout is not checked here but shows up as a missing output
    // file.
    p.waitForFinished(180000);
    const QByteArray bytes = exportfixture::ReadFile(Folder + QStringLiteral("/out/")
                                                     + QFileInfo(Path).completeBaseName() + Ext);
    EXPECT_FALSE(bytes.isEmpty()) << p.readAll().toStdString();
    return bytes;
}

} // namespace

TEST(WriterRtf, TextsAndPicturesReadBack)
{
    REQUIRE_WRITER();
    QTemporaryDir dir;
    Pages p;
    // Braces and backslashes are RTF control characters, so these texts read back whole only if
    // the export escapes them.
    p.Memo(0, 0, 200, 20, QStringLiteral("Cliente: José {Ávila}"));
    // The line break splits this memo's text, so the checks below look for each half on its own.
    p.Memo(200, 0, 150, 40, QStringLiteral("R$ 1.234,56\r\nà vista"));
    p.Memo(0, 20, 200, 20, QStringLiteral("C:\\recibos\\2026"));
    // The ellipse is the picture that the PDF check at the end looks for.
    p.Add<TlvxShapeView>(0, 40, 60, 40)->SetShape(skEllipse);
    p.AddPage();
    p.Memo(0, 0, 200, 20, QStringLiteral("Página dois"));
    std::unique_ptr<TlvxRTFExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxRTFExport>());
    filter->SetShowProgress(false);
    filter->SetShowDialog(false);
    const QString file = dir.filePath(QStringLiteral("recibo.rtf"));
    filter->SetFileName(file);
    ASSERT_TRUE(p.Export(filter.get()));

    // The filter string asks for UTF-8 text, which fromUtf8 then decodes.
    const QString text = QString::fromUtf8(Convert(file, dir.path(), QStringLiteral("txt:Text (encoded):UTF8"),
                                                   QStringLiteral(".txt")));
    for (const char *expected : {"Cliente: José {Ávila}", "R$ 1.234,56", "à vista", "C:\\recibos\\2026",
                                 "Página dois"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

    const QByteArray pdf = Convert(file, dir.path(), QStringLiteral("pdf"), QStringLiteral(".pdf"));
    // pdfimages -list is read when present; otherwise the raw PDF bytes are searched for an image
    // object, in both spacings of its Subtype entry.
    if (testtools::NeedTool("pdfimages")) {
        const QString pdfPath = dir.filePath(QStringLiteral("out/recibo.pdf"));
        const auto r = exportfixture::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfPath});
        EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
        // A header of two lines, then one line per picture.
        EXPECT_GE(r.Out.trimmed().split(QLatin1Char('\n')).size(), 3) << r.Out.toStdString();
    } else {
        EXPECT_TRUE(pdf.contains("/Subtype /Image") || pdf.contains("/Subtype/Image"));
    }
}

TEST(WriterRtf, EachReportPageIsOnePage)
{
    REQUIRE_WRITER();
    REQUIRE_TOOL("pdfinfo");
    REQUIRE_TOOL("pdftotext");
    // Nine A4 pages filled to their bottom margin: a title, rows with
    // blocks three times as high among them (installments that must
    // not be cut), and the page number at the very bottom.
    constexpr int kPages = 9;
    // The page height inside top and bottom margins of 10 mm each: 297 − 20 = 277 mm, in pixels.
    const long double bottom = (297 - 10 - 10) * lvxMMToPixels;
    Pages p;
    for (int page = 1; page <= kPages; ++page) {
        TlvxReportPage *sheet = p.AddPage();
        sheet->SetLeftMargin(10);
        sheet->SetRightMargin(10);
        sheet->SetTopMargin(10);
        sheet->SetBottomMargin(10);
        // Inside the margins, as the export loop places a page's views.
        const long double m = 10 * lvxMMToPixels;
        p.Memo(m, m, 700, 30, QStringLiteral("Relatório de parcelas"));
        long double top = m + 30;
        // Rows of 5 and 15 millimetres: heights that are no whole number
        // of pixels.
        for (int row = 0; top + 60 <= m + bottom - 20; ++row) {
            // Rows 5, 15, 25 and so on are 15 mm high, the others 5 mm.
            const long double h = (row % 10 == 5 ? 15 : 5) * lvxMMToPixels;
            p.Memo(m, top, 350, h, QStringLiteral("Parcela %1.%2 com observação").arg(page).arg(row));
            p.Memo(m + 350, top, 150, h, QStringLiteral("R$ 1.234,56"));
            top += h;
        }
        p.Memo(m + 500, m + bottom - 20, 200, 20, QStringLiteral("Página %1 de %2").arg(page).arg(kPages));
    }
    QTemporaryDir dir;
    std::unique_ptr<TlvxRTFExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxRTFExport>());
    filter->SetShowProgress(false);
    filter->SetShowDialog(false);
    const QString file = dir.filePath(QStringLiteral("parcelas.rtf"));
    filter->SetFileName(file);
    ASSERT_TRUE(p.Export(filter.get()));

    ASSERT_FALSE(Convert(file, dir.path(), QStringLiteral("pdf"), QStringLiteral(".pdf")).isEmpty());
    const QString pdf = dir.filePath(QStringLiteral("out/parcelas.pdf"));
    const auto info = exportfixture::RunTool(QStringLiteral("pdfinfo"), {pdf});
    // The \n after the count keeps 9 from matching a count such as 90.
    EXPECT_TRUE(info.Out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(kPages))))
        << info.Out.toStdString();
    // Each page ends with its own number, and no row left its page.
    for (int page = 1; page <= kPages; ++page) {
        const auto text = exportfixture::RunTool(QStringLiteral("pdftotext"),
                                                 {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                  QString::number(page), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.Out.contains(QStringLiteral("Página %1 de %2").arg(page).arg(kPages))) << text.Out.toStdString();
        // The trailing space keeps Parcela 3.0 from matching Parcela 3.05; finding row 0 on page N
        // shows that the page's first row stayed on its page.
        EXPECT_TRUE(text.Out.contains(QStringLiteral("Parcela %1.0 ").arg(page))) << text.Out.toStdString();
    }
}
