// The OpenDocument exports opened by LibreOffice: the texts and numbers
// must come back. Slow (each conversion starts the office).
#include "report/export/lvxExportODF.h"
#include "report_export_calc/OfficeConvert.h"
#include "report/model/lvxUnicodeUtils.h"
#include <QRegularExpression>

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

namespace {

// The memo of a row's description, 460 pixels wide.
std::unique_ptr<TlvxMemoView> DescriptionMemo(const QString &Text)
{
    auto memo = std::make_unique<TlvxMemoView>();
    memo->SetBounds(0, 0, 460, 20);
    memo->Font()->SetName(QStringLiteral("Arial"));
    memo->Font()->SetSize(10);
    memo->SetText(Text);
    return memo;
}

int LinesOf(const QString &Text)
{
    TlvxWideStrings lines;
    DescriptionMemo(Text)->WrapText(true, &lines);
    return lines.Count();
}

// A sale's description as a shop writes it, accented, three to five lines
// long, and as long as those lines hold: its last line is full, so a reader
// whose lines hold less needs a line more.
QString Description(int Row)
{
    static const QStringList kWords = QStringLiteral(
        "Venda de móveis planejados: cozinha com armários aéreos em MDF branco, bancada de granito São Gabriel "
        "e puxadores de alumínio escovado; instalação incluída, frete para o endereço do cliente e garantia de "
        "cinco anos contra defeitos de fabricação; observação: entregar após as 14h, confirmar a medição da "
        "parede da pia com o técnico responsável e avisar a portaria do condomínio com antecedência.")
                                          .split(QLatin1Char(' '));
    const int lines = 3 + Row % 3;
    QString text = QStringLiteral("Pedido %1 –").arg(1000 + Row);
    for (int i = Row;; ++i) {
        const QString longer = text + QLatin1Char(' ') + kWords[i % kWords.size()];
        if (LinesOf(longer) > lines)
            return text;
        text = longer;
    }
}

} // namespace

// A grouped list of nine A4 pages laid out as the report lays it out: a
// group header, rows as tall as their wrapped description needs, and the
// page number at the foot of each page. Writer must show the same pages:
// a line that wraps once more there grows the rows and pushes the last ones
// and the page number onto a page of their own.
TEST(OfficeDocuments, TextDocumentKeepsTheReportsPages)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdfinfo");
    REQUIRE_TOOL("pdftotext");
    constexpr int kPages = 9;
    const long double m = 10 * lvxMMToPixels, foot = m + (297 - 20) * lvxMMToPixels - 20;
    Pages p;
    int row = 0;
    for (int page = 1; page <= kPages; ++page) {
        TlvxReportPage *sheet = p.AddPage();
        sheet->SetLeftMargin(10);
        sheet->SetRightMargin(10);
        sheet->SetTopMargin(10);
        sheet->SetBottomMargin(10);
        TlvxMemoView *group = p.Memo(m, m, 700, 24, QStringLiteral("Grupo: Loja Centro – vendas de dezembro"));
        group->Font()->SetStyle({fsBold});
        long double top = m + 24;
        for (;; ++row) {
            const QString description = Description(row);
            const long double h = DescriptionMemo(description)->CalcHeight();
            if (top + h > foot)
                break;
            p.Memo(m, top, 90, h, QStringLiteral("Parcela %1").arg(row + 1));
            p.Memo(m + 90, top, 460, h, description);
            p.Memo(m + 550, top, 150, h, QStringLiteral("R$ 1.234,56"));
            top += h;
        }
        p.Memo(m + 500, foot, 200, 20, QStringLiteral("Página %1 de %2").arg(page).arg(kPages));
    }
    QTemporaryDir dir;
    const QString file = ExportTo<TlvxODTExport>(p, dir.filePath(QStringLiteral("grupos.odt")));
    const QString pdf = officeconvert::ConvertedFile(file, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
    ASSERT_FALSE(pdf.isEmpty());
    const auto info = exportfixture::RunTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.Out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(kPages)))) << info.Out.toStdString();
    for (int page = 1; page <= kPages; ++page) {
        const auto text = exportfixture::RunTool(QStringLiteral("pdftotext"),
                                                 {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                  QString::number(page), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.Out.contains(QStringLiteral("Página %1 de %2").arg(page).arg(kPages))) << text.Out.toStdString();
    }
}
