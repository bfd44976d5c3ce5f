// Cells of the spreadsheet and text-document exports as their readers take
// them: dates as dates, amounts in the report's format, wrapped texts whole
// and dashed lines dashed. Slow (each conversion starts the office).
#include "report/export/lvxExportODF.h"
#include "report/export/lvxExportXML.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report_export_calc/OfficeConvert.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

using exportfixture::Pages;
using officeconvert::Convert;
using officeconvert::ConvertedFile;
using officeconvert::ExportTo;

namespace {

const QString kLongText = QStringLiteral("Venda de móveis planejados: cozinha com observação nº 7 com acentuação çãéõü.");

TlvxMemoView *Formatted(Pages &p, long double L, long double T, const QString &Text, TlvxFormatKind Kind,
                        const QString &Format)
{
    TlvxMemoView *m = p.Memo(L, T, 150, 20, Text);
    m->DisplayFormat()->Kind = Kind;
    m->DisplayFormat()->FormatStr = Format;
    if (Kind == fkNumeric) {
        m->DisplayFormat()->DecimalSeparator = QStringLiteral(",");
        m->DisplayFormat()->ThousandSeparator = QStringLiteral(".");
    }
    return m;
}

// A slice of an installment list: a date by its display format, a date
// field's plain text, a text that is no date, amounts with and without a
// currency, a description that wraps, an address whose lines break, and a
// dashed cut line, and a note in small print on a short row. Gives the
// description.
TlvxMemoView *Fill(Pages &p)
{
    p.Memo(0, 0, 150, 20, QStringLiteral("Vencimento"));
    p.Memo(150, 0, 150, 20, QStringLiteral("Valor"));
    p.Memo(300, 0, 160, 20, QStringLiteral("Descrição"));
    Formatted(p, 0, 20, QStringLiteral("02/01/2026"), fkDateTime, QStringLiteral("dd/mm/yyyy"));
    Formatted(p, 150, 20, QStringLiteral("1.244,57"), fkNumeric, QStringLiteral("#,##0.00"));
    // As tall as the report makes it, and the narrowest that keeps its
    // lines: a reader whose text is a little wider needs a line more.
    TlvxMemoView *description = p.Memo(300, 20, 160, 80, kLongText);
    const long double tall = description->CalcHeight();
    for (long double w = 160; w > 60; --w) {
        description->SetWidth(w - 1);
        if (description->CalcHeight() > tall) {
            description->SetWidth(w);
            break;
        }
    }
    description->SetHeight(tall);
    p.Memo(300, 20 + tall, description->Width(), 20, QStringLiteral("Fim"));
    p.Memo(0, 40, 150, 20, QStringLiteral("15/03/2026"));
    Formatted(p, 150, 40, QStringLiteral("R$ 102,90"), fkNumeric, QStringLiteral("#,##0.00"));
    p.Memo(0, 60, 150, 20, QStringLiteral("Janeiro 2026"));
    // Month first by its own format: 5 April, not 4 May.
    Formatted(p, 0, 80, QStringLiteral("04/05/2026"), fkDateTime, QStringLiteral("mm/dd/yyyy"));
    auto *cut = p.Add<TlvxLineView>(0, 110, 460, 0);
    cut->Frame()->SetTyp({ftTop});
    cut->Frame()->SetStyle(fsDash);
    p.Memo(0, 120, 150, 20, QStringLiteral("Recorte"));
    p.Memo(0, 140, 150, 40, QStringLiteral("Rua das Flores, 12\nCEP 01234-567"))->SetWordWrap(false);
    p.Memo(0, 190, 150, 10, QStringLiteral("Nota"))->Font()->SetSize(6);
    p.Memo(0, 200, 150, 20, QStringLiteral("Final"));
    return description;
}

// The cells of a workbook as openpyxl reads them, by text (line breaks read
// as blanks): type, value, number format and wrapping.
QJsonObject CellsOf(const QString &Xlsx)
{
    static const char *const script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        key = c.value.isoformat() if c.is_date else str(c.value).replace('\n', ' ')
        cells[key] = {'type': c.data_type, 'date': bool(c.is_date), 'format': c.number_format,
                               'wrap': bool(c.alignment.wrap_text),
                               'value': c.value.isoformat() if c.is_date else str(c.value)}
json.dump(cells, sys.stdout)
)";
    const auto r = exportfixture::RunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), Xlsx});
    if (r.Code != 0 && r.Out.contains(QLatin1String("No module named"))) {
        testtools::Missing("python3-openpyxl is not installed (tools/install-deps.sh installs it)");
        return {};
    }
    EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    return QJsonDocument::fromJson(r.Out.toUtf8()).object();
}

QString Of(const QJsonObject &Cells, const QString &Cell, const char *What)
{
    return Cells.value(Cell).toObject().value(QLatin1String(What)).toVariant().toString();
}

// Dates are date cells read and shown in their view's date format, or day
// first as a date field's text; other texts stay texts; numbers stay
// numbers.
void ExpectDatesAndNumbers(const QJsonObject &Cells)
{
    struct Case {
        const char *value, *type;
        const char *dateFormat; // null: no date
    } const cases[] = {
        {"2026-01-02T00:00:00", "d", "dd/mm/yyyy"},
        {"2026-03-15T00:00:00", "d", "dd/mm/yyyy"},
        {"2026-04-05T00:00:00", "d", "mm/dd/yyyy"},
        {"Janeiro 2026", "s", nullptr},
        {"1244.57", "n", nullptr},
    };
    for (const Case &c : cases) {
        const QString key = QLatin1String(c.value);
        EXPECT_EQ(Of(Cells, key, "type"), QLatin1String(c.type)) << c.value;
        EXPECT_EQ(Of(Cells, key, "date") == QLatin1String("true"), c.dateFormat != nullptr) << c.value;
        if (c.dateFormat) {
            EXPECT_TRUE(Of(Cells, key, "format").toLower().endsWith(QLatin1String(c.dateFormat)))
                << c.value << " " << Of(Cells, key, "format").toStdString();
        }
    }
}

// The printed page shows the address on two lines.
void ExpectAddressOnTwoLines(const QString &Pdf)
{
    if (Pdf.isEmpty() || !testtools::NeedTool("pdftotext"))
        return;
    const auto r = exportfixture::RunTool(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    EXPECT_TRUE(r.Out.contains(QStringLiteral("Rua das Flores, 12\nCEP 01234-567"))) << r.Out.toStdString();
}

// The printed page shows the wrapped description's last line above the text
// below it: a row too short clips the line there (the clipped text would
// still be in the page's text, so its place is what tells).
// A row that may grow takes no more room than its texts need: the short
// row of the note keeps its 10 pixels (the document's cells count 38.5 to
// the centimetre).
void ExpectRowsHoldTheirText(const QString &Pdf)
{
    if (Pdf.isEmpty() || !testtools::NeedTool("pdftotext"))
        return;
    const auto boxes = exportfixture::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
    const auto edge = [&](const QString &Word, const char *Edge) {
        const QRegularExpression re(QStringLiteral("<word [^>]*%1=\"([0-9.]+)\"[^>]*>%2</word>")
                                        .arg(QLatin1String(Edge), QRegularExpression::escape(Word)));
        const QRegularExpressionMatch m = re.match(boxes.Out);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    const double lastLineBottom = edge(QStringLiteral("çãéõü."), "yMax"), nextTop = edge(QStringLiteral("Fim"), "yMin");
    ASSERT_GT(lastLineBottom, 0) << boxes.Out.toStdString();
    // A glyph box may reach a little into the next line; a clipped line lies
    // a whole line lower.
    EXPECT_LE(lastLineBottom, nextTop + 2) << boxes.Out.toStdString();
    EXPECT_NEAR(edge(QStringLiteral("Final"), "yMin") - edge(QStringLiteral("Nota"), "yMin"), 10 / 38.5 * 72 / 2.54, 1.0)
        << boxes.Out.toStdString();
}

// The printed sheet shows the wrapped description inside its column, on at
// least the report's lines (the office shows the cell in its own default
// font, which this format cannot change, so a full line may wrap once
// more): a cell that does not wrap shows it on one line running past the
// column's edge.
void ExpectWrappedInColumn(const QString &Pdf, long double ColumnPixels, int Lines)
{
    if (Pdf.isEmpty() || !testtools::NeedTool("pdftotext"))
        return;
    const auto boxes = exportfixture::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
    const QStringList words = kLongText.split(QLatin1Char(' '));
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    double left = -1, right = 0;
    QSet<int> tops;
    for (auto it = re.globalMatch(boxes.Out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!words.contains(m.captured(4)))
            continue;
        if (left < 0)
            left = m.captured(1).toDouble();
        right = std::max(right, m.captured(3).toDouble());
        tops << int(m.captured(2).toDouble());
    }
    ASSERT_GE(left, 0) << boxes.Out.toStdString();
    EXPECT_LE(right - left, double(ColumnPixels) * 0.75 + 1) << boxes.Out.toStdString();
    EXPECT_GE(tops.size(), Lines) << boxes.Out.toStdString();
}

// The cut line's border as the office keeps it, in its flat document.
void ExpectDashedCutLine(const QByteArray &Flat)
{
    EXPECT_TRUE(QString::fromUtf8(Flat).contains(QRegularExpression(QStringLiteral("fo:border-top=\"[^\"]* dashed "))))
        << Flat.toStdString();
}

} // namespace

// Opened as Calc opens the file its user double-clicks (its own choice of
// filter for the format, which reads no wrap flag).
TEST(ExportedCells, XmlSpreadsheetHasDateCellsAndWrapsWhatWraps)
{
    REQUIRE_OFFICE();
    QTemporaryDir dir;
    Pages p;
    TlvxMemoView *description = Fill(p);
    const QString file = ExportTo<TlvxXMLExport>(p, dir.filePath(QStringLiteral("book.xls")));
    const QString xlsx = ConvertedFile(file, QStringLiteral("xlsx"), QStringLiteral("xlsx"), dir.path());
    ASSERT_FALSE(xlsx.isEmpty());
    const QJsonObject cells = CellsOf(xlsx);
    ExpectDatesAndNumbers(cells);
    EXPECT_TRUE(Of(cells, QStringLiteral("1244.57"), "format").contains(QLatin1String("#,##0.00")));
    TlvxWideStrings lines;
    description->WrapText(true, &lines);
    ASSERT_GT(lines.Count(), 1);
    const QString pdf = ConvertedFile(file, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
    ExpectWrappedInColumn(pdf, description->Width(), lines.Count());
    ExpectAddressOnTwoLines(pdf);
}

TEST(ExportedCells, SpreadsheetShowsDatesAmountsAndDashesAsTheReport)
{
    REQUIRE_OFFICE();
    QTemporaryDir dir;
    Pages p;
    Fill(p);
    const QString file = ExportTo<TlvxODSExport>(p, dir.filePath(QStringLiteral("sheet.ods")));
    const QString xlsx = ConvertedFile(file, QStringLiteral("xlsx"), QStringLiteral("xlsx"), dir.path());
    ASSERT_FALSE(xlsx.isEmpty());
    const QJsonObject cells = CellsOf(xlsx);
    ExpectDatesAndNumbers(cells);
    EXPECT_EQ(Of(cells, QStringLiteral("102.9"), "type"), QStringLiteral("n"));
    // As shown: the report's separators and currency text.
    const QString csv = QString::fromUtf8(Convert(file, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
                                                  QStringLiteral("csv"), dir.path()));
    for (const char *shown : {"02/01/2026", "15/03/2026", "04/05/2026", "\"1.244,57\"", "\"R$ 102,90\""})
        EXPECT_TRUE(csv.contains(QLatin1String(shown))) << shown << "\n" << csv.toStdString();
    ExpectDashedCutLine(Convert(file, QStringLiteral("fods"), QStringLiteral("fods"), dir.path()));
}

TEST(ExportedCells, TextDocumentShowsAmountsWrappedTextsAndDashedLines)
{
    REQUIRE_OFFICE();
    QTemporaryDir dir;
    Pages p;
    Fill(p);
    const QString file = ExportTo<TlvxODTExport>(p, dir.filePath(QStringLiteral("doc.odt")));
    const QString txt = QString::fromUtf8(Convert(file, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"), dir.path()));
    for (const char *shown : {"1.244,57", "R$ 102,90", "02/01/2026"})
        EXPECT_TRUE(txt.contains(QString::fromUtf8(shown))) << shown << "\n" << txt.toStdString();
    const QString pdf = ConvertedFile(file, QStringLiteral("pdf"), QStringLiteral("pdf"), dir.path());
    ExpectAddressOnTwoLines(pdf);
    ExpectRowsHoldTheirText(pdf);
    ExpectDashedCutLine(Convert(file, QStringLiteral("fodt"), QStringLiteral("fodt"), dir.path()));
}
