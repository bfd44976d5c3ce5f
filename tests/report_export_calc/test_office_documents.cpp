// The OpenDocument exports opened by LibreOffice: the texts and numbers
// must come back. Slow (each conversion starts the office).
#include "report/export/lvxExportODF.h"
#include "report_export_calc/OfficeConvert.h"

using exportfixture::Pages;
using officeconvert::Convert;
using officeconvert::ExportTo;

namespace {

void Fill(Pages &p)
{
    p.Memo(0, 0, 150, 20, QStringLiteral("Cliente"));
    p.Memo(150, 0, 150, 20, QStringLiteral("Valor"));
    p.Memo(0, 20, 150, 20, QStringLiteral("Maria & José  <sócia>"));
    TlvxMemoView *v = p.Memo(150, 20, 150, 20, QStringLiteral("R$ 1.234,56"));
    v->DisplayFormat()->Kind = fkNumeric;
    v->DisplayFormat()->DecimalSeparator = QStringLiteral(",");
    v->DisplayFormat()->FormatStr = QStringLiteral("%2.2n");
    auto *shape = p.Add<TlvxShapeView>(0, 40, 150, 40);
    shape->SetShape(skEllipse);
    shape->SetColor(clRed);
}

} // namespace

TEST(OfficeDocuments, SpreadsheetOpensInCalcWithTextsAndNumbers)
{
    REQUIRE_OFFICE();
    QTemporaryDir dir;
    Pages p;
    Fill(p);
    const QString file = ExportTo<TlvxODSExport>(p, dir.filePath(QStringLiteral("doc.ods")));
    const QString csv = QString::fromUtf8(
        Convert(file, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false"), QStringLiteral("csv"), dir.path()));
    EXPECT_TRUE(csv.contains(QStringLiteral("Cliente,Valor"))) << csv.toStdString();
    // The value, written with the decimal comma of its number style.
    EXPECT_TRUE(csv.contains(QStringLiteral("Maria & José  <sócia>,\"1234,56\""))) << csv.toStdString();
}

TEST(OfficeDocuments, TextDocumentOpensInWriterWithTextsAndPicture)
{
    REQUIRE_OFFICE();
    QTemporaryDir dir;
    Pages p;
    Fill(p);
    const QString file = ExportTo<TlvxODTExport>(p, dir.filePath(QStringLiteral("doc.odt")));
    const QString txt = QString::fromUtf8(Convert(file, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"), dir.path()));
    // An empty text is a document the office could not read: a failure.
    ASSERT_FALSE(txt.isEmpty());
    EXPECT_TRUE(txt.contains(QStringLiteral("Maria & José  <sócia>"))) << txt.toStdString();
    // Writer shows a number cell by its value and number style: the report's
    // separators and currency text, whatever the document's language.
    EXPECT_TRUE(txt.contains(QStringLiteral("R$ 1.234,56"))) << txt.toStdString();
    const QByteArray pdf = Convert(file, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
    if (testtools::NeedTool("pdfimages")) {
        const auto r = exportfixture::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), dir.filePath(QStringLiteral("out/doc.pdf"))});
        EXPECT_GE(r.Out.count(QLatin1Char('\n')), 3) << r.Out.toStdString(); // two header lines and the picture
    } else {
        EXPECT_TRUE(pdf.contains("/Subtype/Image") || pdf.contains("/Subtype /Image"));
    }
}
