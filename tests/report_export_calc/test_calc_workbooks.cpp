// The spreadsheet exports opened by LibreOffice Calc: the files must read
// back as the same cells. Slow (each conversion starts the office).
#include "platform/os/AutomationRegistry.h"
#include "platform/os/CalcAutomation.h"
#include "report/export/lvxExportXLS.h"
#include "report/export/lvxExportXML.h"
#include "report_export/ExportFixture.h"
#include "platform/core/Exceptions.h"
#include <QDir>
#include <QProcessEnvironment>

using exportfixture::Pages;

namespace {

#define REQUIRE_CALC()                                                                                                \
    if (CalcProgram().isEmpty())                                                                                      \
    SKIP_MISSING("no LibreOffice (tools/install-deps.sh installs it)")

// The first sheet as CSV lines (UTF-8, comma, values as shown).
QStringList CsvOf(const QString &Path, const QString &Folder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(CalcProgram(), {QStringLiteral("-env:UserInstallation=file://") + Folder + QStringLiteral("/profile"),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                            QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                            Folder + QStringLiteral("/csv"), Path});
    p.waitForFinished(180000);
    const QString csv = Folder + QStringLiteral("/csv/") + QFileInfo(Path).completeBaseName() + QStringLiteral(".csv");
    QStringList lines = QString::fromUtf8(exportfixture::ReadFile(csv)).split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = l.trimmed();
    while (!lines.isEmpty() && QString(lines.last()).remove(QLatin1Char(',')).isEmpty())
        lines.removeLast();
    EXPECT_FALSE(lines.isEmpty()) << p.readAll().toStdString();
    return lines;
}

void FillReceipt(Pages &p)
{
    p.Memo(0, 0, 150, 20, QStringLiteral("Cliente"));
    p.Memo(150, 0, 150, 20, QStringLiteral("Valor"));
    p.Memo(0, 20, 150, 20, QStringLiteral("Maria & José"));
    TlvxMemoView *v = p.Memo(150, 20, 150, 20, QStringLiteral("1.234,56"));
    v->DisplayFormat()->Kind = fkNumeric;
    v->DisplayFormat()->DecimalSeparator = QStringLiteral(",");
    TlvxMemoView *dash = p.Memo(150, 40, 150, 20, QStringLiteral("-"));
    dash->DisplayFormat()->Kind = fkNumeric;
    // A control character pasted into a memo: XML cannot carry it, and one
    // such character made the whole workbook unreadable.
    p.Memo(0, 60, 150, 20, QStringLiteral("Obs\u0001 paga"));
}

} // namespace

TEST(CalcWorkbooks, XmlSpreadsheetOpensWithItsCells)
{
    REQUIRE_CALC();
    QTemporaryDir dir;
    Pages p;
    FillReceipt(p);
    std::unique_ptr<TlvxXMLExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxXMLExport>());
    filter->SetShowProgress(false);
    filter->SetShowDialog(false);
    const QString file = dir.filePath(QStringLiteral("parcelas.xls"));
    filter->SetFileName(file);
    ASSERT_TRUE(p.Export(filter.get()));
    if (testtools::NeedTool("xmllint")) {
        const auto r = exportfixture::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    }
    const QStringList csv = CsvOf(file, dir.path());
    ASSERT_GE(csv.size(), 3);
    EXPECT_TRUE(csv[0].startsWith(QStringLiteral("\"Cliente\",\"Valor\""))) << csv.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral("\"Maria & José\",1234.56"))) << csv.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(csv[2].startsWith(QStringLiteral(",\"-\""))) << csv.join(QLatin1Char('|')).toStdString();
}

TEST(CalcWorkbooks, AutomationExportYieldsTheSameCells)
{
    REQUIRE_CALC();
    RegisterCalcAutomationProvider();
    QTemporaryDir dir;
    Pages p;
    FillReceipt(p);
    std::unique_ptr<TlvxXLSExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxXLSExport>());
    filter->SetShowProgress(false);
    const QString file = dir.filePath(QStringLiteral("parcelas.xls"));
    filter->SetFileName(file);
    ASSERT_TRUE(p.Export(filter.get()));
    UnregisterAutomationProvider(QStringLiteral("Excel.Application"));
    ASSERT_TRUE(QFileInfo::exists(file));
    // A real workbook in the binary format, not the XML it was made from.
    EXPECT_TRUE(exportfixture::ReadFile(file).startsWith(QByteArray("\xD0\xCF\x11\xE0", 4)));
    const QStringList csv = CsvOf(file, dir.path());
    ASSERT_GE(csv.size(), 3);
    EXPECT_TRUE(csv[0].startsWith(QStringLiteral("\"Cliente\",\"Valor\""))) << csv.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral("\"Maria & José\",1234.56"))) << csv.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(csv[2].startsWith(QStringLiteral(",\"-\""))) << csv.join(QLatin1Char('|')).toStdString();
    ASSERT_GE(csv.size(), 4);
    EXPECT_TRUE(csv[3].startsWith(QStringLiteral("\"Obs paga\""))) << csv.join(QLatin1Char('|')).toStdString();
}

TEST(CalcWorkbooks, WithoutLibreOfficeTheApplicationCannotBeCreated)
{
    // The provider refuses when the office is missing; simulated by a PATH
    // without it.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray("/nonexistent"));
    RegisterCalcAutomationProvider();
    EXPECT_THROW(CreateOleObject(QStringLiteral("Excel.Application")), Exception);
    UnregisterAutomationProvider(QStringLiteral("Excel.Application"));
    qputenv("PATH", path);
}

