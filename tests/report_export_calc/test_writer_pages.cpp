// The text document of a report as Writer lays it out, against the report's
// own PDF of the same pages: the same pages, each with the same words.
// Slow (each conversion starts the office).
#include "report/export/lvxExportODF.h"
#include "report/pdf/lvxExportPDF.h"
#include "report_export_calc/GroupedReport.h"
#include "report_export_calc/OfficeConvert.h"
#include "report_export_calc/ShownWords.h"
#include <QRegularExpression>

using exportfixture::Pages;
using officeconvert::ExportTo;

namespace {

struct Case {
    const char *name;
    bool framed;
    int fontHeight; // pixels to the em, as Font.Height holds it
    TlvxHAlign align;
};

constexpr long double kDescriptionWidth = 250;

TlvxMemoView *Styled(TlvxMemoView *Memo, const Case &C)
{
    Memo->Font()->SetHeight(-C.fontHeight);
    if (C.framed)
        Memo->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    return Memo;
}

// The memo of a row's description, as the row's band holds it.
std::unique_ptr<TlvxMemoView> DescriptionMemo(const Case &C, const QString &Text)
{
    auto memo = std::make_unique<TlvxMemoView>();
    memo->SetBounds(0, 0, kDescriptionWidth, 20);
    memo->Font()->SetName(QStringLiteral("Arial"));
    memo->SetHAlign(C.align);
    memo->SetText(Text);
    Styled(memo.get(), C);
    return memo;
}

int LinesOf(const Case &C, const QString &Text)
{
    TlvxWideStrings lines;
    DescriptionMemo(C, Text)->WrapText(true, &lines);
    return lines.Count();
}

// A sale's description as a shop writes it: accented, two to five lines,
// each nearly as wide as the memo, the last one too.
QString Description(const Case &C, int Row)
{
    static const QStringList kWords = QStringLiteral(
        "Venda de móveis planejados: cozinha com armários em MDF, pia de granito São Gabriel, bancada "
        "e puxadores de alumínio escovado; instalação incluída, frete para o endereço do cliente e garantia de "
        "cinco anos contra defeitos de fabricação; observação: entregar após as 14h, confirmar a medição da "
        "parede da pia com o técnico responsável e avisar a portaria do condomínio com antecedência.")
                                          .split(QLatin1Char(' '));
    const int lines = 2 + Row % 4;
    QString text = QStringLiteral("Pedido %1 –").arg(1000 + Row);
    for (int i = Row;; ++i) {
        const QString longer = text + QLatin1Char(' ') + kWords[i % kWords.size()];
        if (LinesOf(C, longer) > lines)
            return text;
        text = longer;
    }
}

// A grouped list on A4 pages filled to their foot as the report fills them:
// a group header at each page's top and where a group starts, rows as tall
// as their wrapped description, and the page number at the foot.
void Fill(Pages &p, const Case &C, int PageCount)
{
    const long double m = 10 * lvxMMToPixels, foot = m + (297 - 20) * lvxMMToPixels - 20;
    int row = 0;
    for (int page = 1; page <= PageCount; ++page) {
        TlvxReportPage *sheet = p.AddPage();
        sheet->SetLeftMargin(10);
        sheet->SetRightMargin(10);
        sheet->SetTopMargin(10);
        sheet->SetBottomMargin(10);
        long double top = m;
        for (;; ++row) {
            const QString description = Description(C, row);
            const long double h = DescriptionMemo(C, description)->CalcHeight();
            const bool group = top == m || row % 12 == 0;
            const long double header = group ? 24 : 0;
            if (top + header + h > foot)
                break;
            if (group) {
                TlvxMemoView *g = Styled(p.Memo(m, top, 450, 24, QStringLiteral("Grupo %1: Loja Centro – dezembro").arg(row / 12 + 1)), C);
                g->Font()->SetStyle({fsBold});
                top += header;
            }
            Styled(p.Memo(m, top, 90, h, QStringLiteral("Parcela %1").arg(row + 1)), C);
            Styled(p.Memo(m + 90, top, kDescriptionWidth, h, description), C)->SetHAlign(C.align);
            Styled(p.Memo(m + 90 + kDescriptionWidth, top, 110, h, QStringLiteral("R$ 1.234,%1").arg(row % 100, 2, 10, QLatin1Char('0'))), C)
                ->SetHAlign(haRight);
            top += h;
        }
        Styled(p.Memo(m + 250, foot, 200, 20, QStringLiteral("Página %1 de %2").arg(page).arg(PageCount)), C)->SetHAlign(haRight);
    }
}

int PageCount(const QString &Pdf)
{
    const auto info = exportfixture::RunTool(QStringLiteral("pdfinfo"), {Pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.Out);
    EXPECT_TRUE(m.hasMatch()) << info.Out.toStdString();
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The words of one page, sorted: where the lines break and in what order
// the cells are read does not count, only what shows on the page.
QStringList WordsOf(const QString &Pdf, int Page)
{
    const auto text = exportfixture::RunTool(QStringLiteral("pdftotext"),
                                             {QStringLiteral("-f"), QString::number(Page), QStringLiteral("-l"),
                                              QString::number(Page), Pdf, QStringLiteral("-")});
    QStringList words = text.Out.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    words.sort();
    return words;
}

// The words one side shows and the other does not, "-" for the report's and
// "+" for Writer's; empty when both show the same.
QString Difference(const QStringList &Report, const QStringList &Writer)
{
    QString out;
    qsizetype i = 0, j = 0;
    while (i < Report.size() || j < Writer.size()) {
        if (j == Writer.size() || (i < Report.size() && Report[i] < Writer[j]))
            out += QStringLiteral(" -") + Report[i++];
        else if (i == Report.size() || Writer[j] < Report[i])
            out += QStringLiteral(" +") + Writer[j++];
        else
            ++i, ++j;
    }
    return out;
}

} // namespace

// Framed and unframed, at several sizes and alignments: Writer must break
// the report's lines where the report broke them, so every page holds the
// report's rows, no more and no less, and every word shows.
TEST(WriterPages, TextDocumentShowsTheReportsPagesAndWords)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdfinfo");
    REQUIRE_TOOL("pdftotext");
    const Case cases[] = {
        {"framed 9 pt left", true, 12, haLeft},
        {"framed 10 pt justified", true, 13, haBlock},
        {"unframed 8 pt centred", false, 11, haCenter},
        {"framed 12 pt right", true, 16, haRight},
    };
    constexpr int kPages = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pages p;
        Fill(p, c, kPages);
        QTemporaryDir dir;
        const QString own = ExportTo<TlvxPDFExport>(p, dir.filePath(QStringLiteral("report.pdf")));
        const QString odt = ExportTo<TlvxODTExport>(p, dir.filePath(QStringLiteral("lista.odt")));
        const QString pdf = officeconvert::ConvertedFile(odt, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
        ASSERT_FALSE(pdf.isEmpty());
        ASSERT_EQ(PageCount(own), kPages);
        EXPECT_EQ(PageCount(pdf), kPages);
        for (int page = 1; page <= kPages; ++page) {
            const QString missing = Difference(WordsOf(own, page), WordsOf(pdf, page));
            EXPECT_TRUE(missing.isEmpty()) << "page " << page << ":" << missing.toStdString();
        }
        // Each of the descriptions' lines is whole on one of Writer's lines
        // (which may hold a cell beside it too).
        const auto text = exportfixture::RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        const QStringList shown = text.Out.split(QLatin1Char('\n'));
        for (const auto &page : p.views)
            for (const auto &view : page) {
                auto *memo = dynamic_cast<TlvxMemoView *>(view.get());
                if (!memo || memo->Width() != kDescriptionWidth)
                    continue;
                TlvxWideStrings lines;
                memo->WrapText(true, &lines);
                for (int i = 0; i < lines.Count(); ++i) {
                    const QString line = lines.Get(i);
                    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString &s) { return s.contains(line); }))
                        << line.toStdString();
                }
            }
    }
}

// The grouped sales report in each shape of its cells: Writer lays its text
// document out on the report's pages, none blank, each showing the words
// the report's page shows (a title line the report cuts off included: not
// shown there, it must not show in Writer nor grow the title's row).
TEST(WriterPages, GroupedReportKeepsTheReportsPagesAndShownWords)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("mutool");
    const groupedreport::Shape shapes[] = {
        {"framed 9 pt left", true, 9, haLeft, 1, true},
        {"framed 12 pt right", true, 12, haRight, 1, true},
        {"plain 9 pt centred", false, 9, haCenter, 1, true},
        {"framed 10 pt justified", true, 10, haBlock, 1, true},
        {"2 px frames 9 pt left", true, 9, haLeft, 2, true},
        {"framed 9 pt left, a title that fits", true, 9, haLeft, 1, false},
    };
    for (const groupedreport::Shape &shape : shapes) {
        SCOPED_TRACE(shape.Name);
        Pages p;
        const int count = groupedreport::Build(p, shape);
        QTemporaryDir dir;
        const QString own = ExportTo<TlvxPDFExport>(p, dir.filePath(QStringLiteral("report.pdf")));
        const QString odt = ExportTo<TlvxODTExport>(p, dir.filePath(QStringLiteral("vendas.odt")));
        const QString pdf = officeconvert::ConvertedFile(odt, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
        ASSERT_FALSE(pdf.isEmpty());
        const auto report = shownwords::WordsOf(own), writer = shownwords::WordsOf(pdf);
        ASSERT_EQ(int(report.size()), count);
        EXPECT_EQ(writer.size(), report.size());
        const QString differences = shownwords::Differences(report, writer);
        EXPECT_TRUE(differences.isEmpty()) << differences.toStdString();
    }
}
