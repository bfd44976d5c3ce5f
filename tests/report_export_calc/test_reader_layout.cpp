// The lines and row heights the exports' reader layout answers, held against
// Calc's own: a table of cells in several fonts, sizes, weights and widths,
// each printed by Calc at the top of a tall row: the unit counts as many
// lines as Calc shows, or a tenth more at most where its measure (without
// kerning) is a little wider than Calc's, and Calc's lines end within the
// height it answers.
// Slow (the office runs).
#include "report/export/lvxExportMatrix.h"
#include "report/export/lvxReaderLayout.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report_export_calc/OfficeConvert.h"
#include <QRegularExpression>
#include <map>
#include <set>

namespace {

// One cell to print: Lines are its paragraphs, each starting a new line in the cell, and Width is
// the column's width in pixels, the same unit the reader layout is asked in.
struct Cell {
    QString Font;
    int Size;
    bool Bold;
    long double Width; // pixels
    QStringList Lines;
};

// Four texts of one to three paragraphs, mixing accented words, a very long single word and a
// paragraph long enough to wrap even in the widest column.
const QStringList kTexts[] = {
    {QStringLiteral("Comércio de Materiais de Construção Conceição Ltda")},
    {QStringLiteral("José Antônio da Conceição"), QStringLiteral("Rua Nossa Senhora de Assunção, 1234"),
     QStringLiteral("CEP 01234-567 São Paulo")},
    {QStringLiteral("Anticonstitucionalissimamente ortopédico com acentuação çãéõü."),
     QStringLiteral("Vence em 12 dias úteis")},
    {QStringLiteral("Venda de móveis planejados: cozinha com armários aéreos em MDF branco, bancada de granito "
                    "São Gabriel e puxadores de alumínio escovado; instalação incluída.")},
};

// Every combination, font outermost and text innermost: 2 fonts × 5 sizes × 2 weights × 4 widths ×
// 4 texts gives 320 cells, and so 320 printed pages.
std::vector<Cell> Table()
{
    std::vector<Cell> cells;
    for (const QString &font : {QStringLiteral("Arial"), QStringLiteral("Times New Roman")})
        for (const int size : {8, 9, 10, 12, 14})
            for (const bool bold : {false, true})
                for (const long double width : {48.0L, 95.0L, 170.0L, 333.0L})
                    for (const QStringList &text : kTexts)
                        cells.push_back({font, size, bold, width, text});
    return cells;
}

// The texts become element content, where only & and < need escaping; quotes can stay as they are.
QString Escaped(const QString &Text)
{
    return QString(Text).replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
}

// A flat spreadsheet of one cell a page, in the cell's font, wrapped and
// at the top of a row taller than any of its texts; one sheet for each
// width (a column's width is the whole column's), in the cells' order.
QString Sheet(const std::vector<Cell> &Cells)
{
    QString styles, tables;
    // A std::map keeps its keys in ascending order, so the sheets come out narrowest first and
    // each sheet keeps its rows in the order the cells were given. The test sorts its cells the
    // same way, so printed page i belongs to cell i.
    std::map<long double, QString> rowsByWidth;
    for (size_t n = 0; n < Cells.size(); ++n) {
        const Cell &c = Cells[n];
        // Each cell gets its own style, named by its index, so no two cells share a font setting.
        const QString cell = QStringLiteral("c") + QString::number(n);
        styles += QStringLiteral("<style:style style:name=\"%1\" style:family=\"table-cell\">"
                                 "<style:table-cell-properties fo:wrap-option=\"wrap\" style:vertical-align=\"top\"/>"
                                 "<style:text-properties style:font-name=\"%2\" fo:font-family=\"'%2'\" "
                                 "fo:font-size=\"%3pt\" fo:font-weight=\"%4\"/></style:style>")
                      .arg(cell, c.Font)
                      .arg(c.Size)
                      .arg(c.Bold ? QStringLiteral("bold") : QStringLiteral("normal"));
        QString paragraphs;
        for (const QString &l : c.Lines)
            paragraphs += QStringLiteral("<text:p>") + Escaped(l) + QStringLiteral("</text:p>");
        // Every row uses the "ro" style: 35 cm tall, not shrunk to fit, and breaking before
        // itself. That gives one cell per page, at the top of a row taller than any of the texts.
        rowsByWidth[c.Width] += QStringLiteral("<table:table-row table:style-name=\"ro\"><table:table-cell "
                                               "table:style-name=\"%1\" office:value-type=\"string\">%2"
                                               "</table:table-cell></table:table-row>")
                                    .arg(cell, paragraphs);
    }
    for (const auto &[width, rows] : rowsByWidth) {
        // The widths 48, 95, 170 and 333 truncate to distinct integers, so the name is unique per
        // column and also serves as the table's name.
        const QString column = QStringLiteral("co") + QString::number(int(width));
        styles += QStringLiteral("<style:style style:name=\"%1\" style:family=\"table-column\">"
                                 "<style:table-column-properties style:column-width=\"%2pt\"/></style:style>")
                      .arg(column)
                      .arg(double(width * 0.75L));
        tables += QStringLiteral("<table:table table:name=\"%1\" table:style-name=\"ta\">"
                                 "<table:table-column table:style-name=\"%1\"/>%2</table:table>")
                      .arg(column, rows);
    }
    // A 40 cm page with 1 cm margins leaves 38 cm, which fits exactly one 35 cm row. Headers and
    // footers are hidden, so each cell's text starts right at the top margin, where LinesOf
    // measures from.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\" "
               "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:automatic-styles>"
               "<style:page-layout style:name=\"pm\"><style:page-layout-properties fo:page-width=\"20cm\" "
               "fo:page-height=\"40cm\" fo:margin=\"1cm\"/><style:header-style/><style:footer-style/>"
               "</style:page-layout><style:style style:name=\"ta\" style:family=\"table\" "
               "style:master-page-name=\"Tall\"/><style:style style:name=\"ro\" style:family=\"table-row\">"
               "<style:table-row-properties style:row-height=\"35cm\" fo:break-before=\"page\" "
               "style:use-optimal-row-height=\"false\"/></style:style>%1</office:automatic-styles>"
               "<office:master-styles><style:master-page style:name=\"Tall\" style:page-layout-name=\"pm\">"
               "<style:header style:display=\"false\"/><style:footer style:display=\"false\"/></style:master-page>"
               "</office:master-styles><office:body><office:spreadsheet>%2</office:spreadsheet></office:body>"
               "</office:document>")
        .arg(styles, tables);
}

// Each page's lines of text as Calc printed them: their count, and the
// bottom of the last one in pixels below the page's top margin.
struct PrintedLines {
    long long Count = 0;
    long double Bottom = 0;
};

// Splitting on "<page " leaves the text before the first page in parts[0], so pages start at index
// 1. Each word's top is rounded to a quarter point, and words whose tops round the same count as
// one line.
std::vector<PrintedLines> LinesOf(const QString &Pdf)
{
    const auto r = exportfixture::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
    // EXPECT rather than ASSERT, because a fatal assertion cannot return a value from this
    // function.
    EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    std::vector<PrintedLines> pages;
    const QRegularExpression word(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">"));
    const QStringList parts = r.Out.split(QStringLiteral("<page "));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        std::set<long long> tops;
        PrintedLines p;
        for (auto it = word.globalMatch(parts[i]); it.hasNext();) {
            const auto m = it.next();
            tops.insert(std::llround(m.captured(1).toDouble() * 4));
            // Points to pixels, minus the 1 cm top margin: a yMax of 72 pt gives 96 − 37.8 = 58.2
            // px.
            p.Bottom = std::max<long double>(p.Bottom, m.captured(2).toDouble() * 96 / 72 - 96 / 2.54L);
        }
        p.Count = (long long)tops.size();
        pages.push_back(p);
    }
    return pages;
}

} // namespace

TEST(ReaderLayout, LinesAndHeightsAreCalcs)
{
    REQUIRE_OFFICE();
    REQUIRE_TOOL("pdftotext");
    QTemporaryDir dir;
    std::vector<Cell> cells = Table();
    // In the printed order: by width, then as made.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell &A, const Cell &B) { return A.Width < B.Width; });
    const QString name = dir.filePath(QStringLiteral("cells.fods"));
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Sheet(cells).toUtf8());
    }
    const QString pdf = officeconvert::ConvertedFile(name, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
    ASSERT_FALSE(pdf.isEmpty());
    const std::vector<PrintedLines> printed = LinesOf(pdf);
    // One page per cell; any other count means pages and cells no longer line up.
    ASSERT_EQ(printed.size(), cells.size());
    int wrong = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell &c = cells[i];
        const TlvxReader r = TlvxReader::InCalc(c.Font, c.Size, c.Bold ? TFontStyles{fsBold} : TFontStyles{});
        TlvxWideStrings memo;
        for (const QString &l : c.Lines)
            memo.Add(l);
        // The unit wraps into the column's width less what the reader takes from it.
        const long long lines = r.Lines(memo, c.Width - r.WidthTaken);
        // The height the unit answers for this many lines, compared below with where Calc's last
        // line ends.
        const long double need = lines * r.LinePitch() + r.HeightTaken;
        const long long calc = printed[i].Count;
        // The unit may count (calc + 9) / 10 lines more, a tenth rounded up: 3 printed lines allow
        // 4, 11 allow 13. It may never count fewer, nor answer a height above which Calc's text
        // still reaches.
        if (lines < calc || lines > calc + (calc + 9) / 10 || need < printed[i].Bottom) {
            ++wrong;
            ADD_FAILURE() << c.Font.toStdString() << ' ' << c.Size << (c.Bold ? " bold" : "") << " in "
                          << double(c.Width) << " px, \"" << c.Lines.join(QLatin1Char('|')).toStdString() << "\": Calc "
                          << calc << " lines to " << double(printed[i].Bottom) << " px; unit " << lines
                          << " lines, " << double(need) << " px";
        }
    }
    // Each mismatch has already been reported with its details; this adds how many of all the
    // cells failed.
    EXPECT_EQ(wrong, 0) << " of " << cells.size();
}
