// The words of a grouped report as Calc shows its XML spreadsheet, its
// OpenDocument spreadsheet and the workbook written through Calc, opened as
// its user opens it and printed, against the words of the report's own PDF:
// none may be lost below a row's bottom or run into its neighbour where the
// report broke a line, and no line may be cut by its row. Slow (the office
// runs).
#include "platform/os/AutomationRegistry.h"
#include "report/export/lvxExportODF.h"
#include "report/export/lvxExportXLS.h"
#include "report/export/lvxExportXML.h"
#include "report/pdf/lvxExportPDF.h"
#include "report_export_calc/GroupedReport.h"
#include "report_export_calc/OfficeConvert.h"
#include "report_export_calc/ShownWords.h"
#include <QHash>
#include <QRegularExpression>

using exportfixture::Pages;
using officeconvert::ExportTo;

namespace {

const QStringList kClients = {
    QStringLiteral("Comércio de Materiais de Construção Conceição Ltda"),
    QStringLiteral("Distribuidora de Alimentos Irmãos Albuquerque e Filhos"),
    QStringLiteral("Padaria e Confeitaria Nossa Senhora Aparecida ME"),
    QStringLiteral("Oficina Mecânica São Cristóvão Peças e Serviços"),
    QStringLiteral("Associação dos Moradores do Jardim das Palmeiras"),
};

const QStringList kWords = QStringLiteral(
    "Venda de móveis planejados: cozinha com armários aéreos em MDF branco, bancada de granito São Gabriel "
    "e puxadores de alumínio escovado; instalação incluída, frete para o endereço do cliente e garantia de "
    "cinco anos contra defeitos de fabricação; o texto precisa quebrar linhas dentro da célula sem perder "
    "palavras, confirmar a medição da parede com o técnico responsável e avisar a portaria do condomínio.")
                                   .split(QLatin1Char(' '));

// A text of Count words of the list, from the word First on.
QString Words(int First, int Count)
{
    QStringList words;
    for (int i = 0; i < Count; ++i)
        words << kWords[(First + i) % kWords.size()];
    return words.join(QLatin1Char(' '));
}

// One group of the report: its rows in one font size, framed or not; the
// client's name wraps to two lines, the description is justified over
// several, a note is centred and a due date right-aligned, both wrapped.
struct Group {
    int Size;
    bool Framed;
    TlvxHAlign Description = haBlock;
};

void AddGroup(Pages &p, const Group &G, long double Top, int &Row)
{
    const auto memo = [&p, &G](long double L, long double T, long double W, const QString &Text, TlvxHAlign A) {
        TlvxMemoView *m = p.Memo(L, T, W, 20, Text);
        m->Font()->SetSize(G.Size);
        m->SetHAlign(A);
        m->SetWordWrap(true);
        if (G.Framed)
            m->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
        return m;
    };
    TlvxMemoView *head = memo(0, Top, 700, QStringLiteral("Grupo %1 – clientes de %2 pontos%3")
                                              .arg(Row / 10 + 1)
                                              .arg(G.Size)
                                              .arg(G.Framed ? QStringLiteral(", com moldura") : QString()),
                              haLeft);
    head->Font()->SetStyle({fsBold});
    head->SetHeight(head->CalcHeight());
    Top += head->Height();
    for (int i = 0; i < 10; ++i, ++Row) {
        const long double scale = G.Size / 9.0L;
        TlvxMemoView *row[] = {
            memo(0, Top, 130 * scale, kClients[Row % kClients.size()], haLeft),
            // Every fourth row as tall as the client's name.
            memo(130 * scale, Top, 250 * scale, Words(Row * 7, Row % 4 == 0 ? 4 : 24 + Row % 3 * 6), G.Description),
            memo(380 * scale, Top, 100 * scale, QStringLiteral("Entregar ") + Words(Row * 5 + 3, 4), haCenter),
            memo(480 * scale, Top, 90 * scale, QStringLiteral("Vence em %1 dias úteis").arg(10 + Row), haRight),
        };
        long double h = 0;
        for (TlvxMemoView *m : row)
            h = std::max(h, m->CalcHeight());
        for (TlvxMemoView *m : row)
            m->SetHeight(h);
        Top += h;
    }
}

// Groups of ten rows, a page each: unframed and framed, at 8, 9, 10 and 12
// points, the descriptions justified or in each other alignment.
void FillReport(Pages &p)
{
    const Group groups[] = {{9, false},          {9, true},          {8, false},         {12, true},
                            {12, false},         {10, false},        {10, true, haLeft}, {12, false, haRight},
                            {9, true, haCenter}};
    int row = 0;
    for (const Group &g : groups) {
        p.AddPage();
        AddGroup(p, g, 0, row);
    }
}

// The words of a PDF as pdftotext reads them, with their counts.
QHash<QString, int> WordsOf(const QString &Pdf)
{
    const auto r = exportfixture::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                                        Pdf, QStringLiteral("-")});
    EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    QHash<QString, int> words;
    for (const QString &w : r.Out.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        ++words[w];
    return words;
}

// Words of a PDF drawn over one another, one pair per line of text: a line
// that a row cuts at its bottom is still in the file, clipped, over the
// line of the row below.
QStringList Overlapping(const QString &Pdf)
{
    const auto r = exportfixture::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
    struct Box {
        double x0, y0, x1, y1;
        QString word;
    };
    QStringList found;
    for (const QString &page : r.Out.split(QStringLiteral("<page "))) {
        std::vector<Box> boxes;
        const QRegularExpression re(QStringLiteral(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        for (auto it = re.globalMatch(page); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            boxes.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble(), m.captured(5)});
        }
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const Box &a = boxes[i], &b = boxes[j];
                const double dx = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
                const double dy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                // Glyph boxes of neighbouring lines touch; a clipped line lies
                // a good part of a line over the next.
                if (dx > 1 && dy > 0.3 * std::min(a.y1 - a.y0, b.y1 - b.y0))
                    found << a.word + QLatin1Char('/') + b.word;
            }
    }
    return found;
}

// Words of the report's PDF that the office's PDF of File lacks, and words
// it draws over others.
void ExpectEveryWordShown(Pages &p, const QString &File, const QString &Folder)
{
    const QString report = ExportTo<TlvxPDFExport>(p, Folder + QStringLiteral("/relatorio.pdf"));
    // No import filter named: the office's own choice for the file.
    const QString shown = officeconvert::ConvertedFile(File, QStringLiteral("pdf"), QStringLiteral("pdf"), Folder);
    ASSERT_FALSE(shown.isEmpty());
    const QHash<QString, int> expected = WordsOf(report), got = WordsOf(shown);
    int total = 0, missing = 0;
    QStringList lost;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        total += it.value();
        const int short_ = it.value() - got.value(it.key());
        if (short_ > 0) {
            missing += short_;
            lost << it.key() + QLatin1Char('(') + QString::number(short_) + QLatin1Char(')');
        }
    }
    ASSERT_GT(total, 1000);
    EXPECT_EQ(missing, 0) << missing << " of " << total << " words missing: " << lost.join(QLatin1Char(' ')).toStdString();
    const QStringList over = Overlapping(shown);
    EXPECT_TRUE(over.isEmpty()) << over.size() << " words drawn over others: " << over.join(QLatin1Char(' ')).toStdString();
}

} // namespace

TEST(CalcWords, XmlSpreadsheetShowsEveryWordOfTheReport)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdftotext");
    QTemporaryDir dir;
    Pages p;
    FillReport(p);
    ExpectEveryWordShown(p, ExportTo<TlvxXMLExport>(p, dir.filePath(QStringLiteral("clientes.xls"))), dir.path());
}

TEST(CalcWords, OpenDocumentSpreadsheetShowsEveryWordOfTheReport)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdftotext");
    QTemporaryDir dir;
    Pages p;
    FillReport(p);
    ExpectEveryWordShown(p, ExportTo<TlvxODSExport>(p, dir.filePath(QStringLiteral("clientes.ods"))), dir.path());
}

TEST(CalcWords, WorkbookShowsEveryWordOfTheReport)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdftotext");
    RegisterCalcAutomationProvider();
    QTemporaryDir dir;
    Pages p;
    FillReport(p);
    const QString book = ExportTo<TlvxXLSExport>(p, dir.filePath(QStringLiteral("clientes.xls")));
    UnregisterAutomationProvider(QStringLiteral("Excel.Application"));
    ExpectEveryWordShown(p, book, dir.path());
}

// The grouped sales report in each shape of its cells, as Calc shows its
// XML spreadsheet, its OpenDocument spreadsheet and the workbook written
// through it: every word the report's pages show is shown, judged by the
// clips Calc draws in. Calc pages its sheet its own way, so the words are
// counted over the whole document; words the report cuts off and Calc
// shows (a spreadsheet keeps a cell's whole value) do no harm.
TEST(CalcWords, GroupedReportShowsEveryWordInCalc)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("mutool");
    RegisterCalcAutomationProvider();
    struct Unregister {
        ~Unregister() { UnregisterAutomationProvider(QStringLiteral("Excel.Application")); }
    } unregister;
    const groupedreport::Shape shapes[] = {
        {"framed 12 pt right", true, 12, haRight, 1, true},
        {"framed 9 pt left", true, 9, haLeft, 1, true},
        {"plain 9 pt centred", false, 9, haCenter, 1, true},
        {"framed 10 pt justified", true, 10, haBlock, 1, true},
        {"plain 12 pt left", false, 12, haLeft, 1, true},
    };
    // An amount goes out as a number, which Calc shows in its own locale's
    // format: its words are not the report's.
    const QRegularExpression amount(QStringLiteral("^(R\\$|[0-9.]+,[0-9]{2})$"));
    const auto all = [&amount](const std::vector<shownwords::PageWords> &Pages) {
        QHash<QString, int> words;
        for (const shownwords::PageWords &page : Pages)
            for (const QString &w : page.Shown)
                if (!amount.match(w).hasMatch())
                    ++words[w];
        return words;
    };
    for (const groupedreport::Shape &shape : shapes) {
        Pages p;
        groupedreport::Build(p, shape);
        QTemporaryDir dir;
        const QHash<QString, int> report =
            all(shownwords::WordsOf(ExportTo<TlvxPDFExport>(p, dir.filePath(QStringLiteral("relatorio.pdf")))));
        int total = 0;
        for (const int n : report)
            total += n;
        ASSERT_GT(total, 1500) << shape.Name;
        const QString files[] = {ExportTo<TlvxXMLExport>(p, dir.filePath(QStringLiteral("vendas-xml.xls"))),
                                 ExportTo<TlvxODSExport>(p, dir.filePath(QStringLiteral("vendas.ods"))),
                                 ExportTo<TlvxXLSExport>(p, dir.filePath(QStringLiteral("vendas.xls")))};
        for (const QString &file : files) {
            SCOPED_TRACE(std::string(shape.Name) + ", " + QFileInfo(file).fileName().toStdString());
            const QString pdf = officeconvert::ConvertedFile(file, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
            ASSERT_FALSE(pdf.isEmpty());
            const QHash<QString, int> shown = all(shownwords::WordsOf(pdf));
            int missing = 0;
            QMap<int, QStringList> byCount;
            for (auto it = report.begin(); it != report.end(); ++it)
                if (const int lost = it.value() - shown.value(it.key()); lost > 0) {
                    missing += lost;
                    byCount[-lost] << it.key();
                }
            QStringList lost;
            for (auto it = byCount.begin(); it != byCount.end() && lost.size() < 30; ++it)
                for (const QString &w : it.value())
                    lost << w + QStringLiteral(" ×") + QString::number(-it.key());
            EXPECT_EQ(missing, 0) << missing << " of " << total << " words hidden: " << lost.join(QLatin1Char(' ')).toStdString();
        }
    }
}
