// The words of a grouped report as Calc shows its XML spreadsheet, opened as
// its user opens it and printed, against the words of the report's own PDF:
// none may be lost below a row's bottom or run into its neighbour where the
// report broke a line, and no line may be cut by its row. Slow (the office
// runs).
#include "report/export/lvxExportXML.h"
#include "report/pdf/lvxExportPDF.h"
#include "report_export_calc/OfficeConvert.h"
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
            memo(130 * scale, Top, 250 * scale, Words(Row * 7, Row % 4 == 0 ? 4 : 24 + Row % 3 * 6), haBlock),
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

// Five groups of ten rows, a page each: unframed and framed, at 8, 9 and 12
// points.
void FillReport(Pages &p)
{
    const Group groups[] = {{9, false}, {9, true}, {8, false}, {12, true}, {12, false}};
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

} // namespace

TEST(CalcWords, XmlSpreadsheetShowsEveryWordOfTheReport)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdftotext");
    QTemporaryDir dir;
    Pages p;
    FillReport(p);
    const QString report = ExportTo<TlvxPDFExport>(p, dir.filePath(QStringLiteral("relatorio.pdf")));
    const QString book = ExportTo<TlvxXMLExport>(p, dir.filePath(QStringLiteral("clientes.xls")));
    // No import filter named: the office's own choice for the file.
    const QString shown = officeconvert::ConvertedFile(book, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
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
