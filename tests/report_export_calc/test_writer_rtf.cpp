// The RTF document opened by LibreOffice Writer: the texts read back and
// the pictures are present. Slow (each conversion starts the office).
#include "platform/os/CalcAutomation.h"
#include "report/export/lvxExportRTF.h"
#include "report_export/ExportFixture.h"
#include <QDir>
#include <QProcessEnvironment>

using exportfixture::Pages;

namespace {

#define REQUIRE_WRITER()                                                                                              \
    if (CalcProgram().isEmpty())                                                                                      \
    SKIP_MISSING("no LibreOffice (tools/install-deps.sh installs it)")

// The document converted by the office into Filter's format, as bytes.
QByteArray Convert(const QString &Path, const QString &Folder, const QString &Filter, const QString &Ext)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(CalcProgram(), {QStringLiteral("-env:UserInstallation=file://") + Folder + QStringLiteral("/profile"),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"), Filter,
                            QStringLiteral("--outdir"), Folder + QStringLiteral("/out"), Path});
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
    p.Memo(0, 0, 200, 20, QStringLiteral("Cliente: José {Ávila}"));
    p.Memo(200, 0, 150, 40, QStringLiteral("R$ 1.234,56\r\nà vista"));
    p.Memo(0, 20, 200, 20, QStringLiteral("C:\\recibos\\2026"));
    p.Add<TlvxShapeView>(0, 40, 60, 40)->SetShape(skEllipse);
    p.AddPage();
    p.Memo(0, 0, 200, 20, QStringLiteral("Página dois"));
    std::unique_ptr<TlvxRTFExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxRTFExport>());
    filter->SetShowProgress(false);
    filter->SetShowDialog(false);
    const QString file = dir.filePath(QStringLiteral("recibo.rtf"));
    filter->SetFileName(file);
    ASSERT_TRUE(p.Export(filter.get()));

    const QString text = QString::fromUtf8(Convert(file, dir.path(), QStringLiteral("txt:Text (encoded):UTF8"),
                                                   QStringLiteral(".txt")));
    for (const char *expected : {"Cliente: José {Ávila}", "R$ 1.234,56", "à vista", "C:\\recibos\\2026",
                                 "Página dois"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();

    const QByteArray pdf = Convert(file, dir.path(), QStringLiteral("pdf"), QStringLiteral(".pdf"));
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
