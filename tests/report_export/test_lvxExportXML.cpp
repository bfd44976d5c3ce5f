#include "ExportFixture.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"
#include "platform/core/Streams.h"
#include "report/export/lvxExportXML.h"
#include "report/export/lvxExportXMLDialog.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>

using exportfixture::Pages;

namespace {

class XmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxXMLExport>());
        filter->SetStream(&out);
        filter->SetShowProgress(false);
    }
    QString Export()
    {
        EXPECT_TRUE(p.Export(filter.get()));
        return QString::fromUtf8(out.Bytes());
    }
    TlvxMemoView *Number(long double Top, const QString &Text, const QString &Fmt = QString())
    {
        TlvxMemoView *m = p.Memo(0, Top, 100, 20, Text);
        m->DisplayFormat()->Kind = fkNumeric;
        m->DisplayFormat()->DecimalSeparator = QStringLiteral(",");
        m->DisplayFormat()->FormatStr = Fmt;
        return m;
    }
    void ExpectWellFormed(const QString &Xml)
    {
        REQUIRE_TOOL("xmllint");
        const QString path = dir.filePath(QStringLiteral("book.xml"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Xml.toUtf8());
        f.close();
        const auto r = exportfixture::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
        EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    }

    Pages p;
    std::unique_ptr<TlvxXMLExport> filter;
    TMemoryStream out;
    QTemporaryDir dir;
};

} // namespace

TEST_F(XmlTest, SpanningCellMergesAndCoveredPositionsWriteNothing)
{
    p.Memo(0, 0, 300, 40, QStringLiteral("wide"));
    p.Memo(300, 0, 50, 20, QStringLiteral("next"));
    p.Memo(0, 40, 100, 20, QStringLiteral("a"));
    p.Memo(100, 40, 100, 20, QStringLiteral("b"));
    p.Memo(200, 40, 100, 20, QStringLiteral("c"));
    p.Memo(300, 20, 50, 40, QString());
    const QString xml = Export();
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Cell ss:Index=\"1\" ss:MergeAcross=\"2\" ss:MergeDown=\"1\" ss:StyleID=\"s0\" >")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<Cell ss:Index=\"4\" ss:StyleID=\"s0\" >\r\n<Data ss:Type=\"String\">next</Data>")));
    // Every row ends with the empty cell of the last boundary.
    EXPECT_EQ(xml.count(QStringLiteral("<Cell ss:Index=\"5\" />")), 3);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Table ss:ExpandedColumnCount=\"5\" ss:ExpandedRowCount=\"4\"")));
    ExpectWellFormed(xml);
}

TEST_F(XmlTest, NumbersAndTextCells)
{
    Number(0, QStringLiteral("1.234,56"));
    Number(20, QStringLiteral("-"));
    Number(40, QStringLiteral("1.2.3"));
    Number(60, QString());
    p.Memo(0, 80, 100, 20, QStringLiteral("A&B<C>\nx\"y"));
    const QString xml = Export();
    EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"Number\">1234.56</Data>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"String\">-</Data>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"String\">1.2.3</Data>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"String\"></Data>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"String\">A&amp;B&lt;C&gt;&#10;x&quot;y</Data>")));
    EXPECT_EQ(xml.count(QStringLiteral("ss:Type=\"Number\"")), 1);
    ExpectWellFormed(xml);
}

TEST_F(XmlTest, NumbersTheReportWrappedAreStillNumbers)
{
    // Read whole, as the report's own text: numbers too long for their
    // cell, cut where the report cut them.
    const struct { const char *text, *value; } casos[] = {
        {"1.234.567,89", "1234567.89"},
        {"-12345678901234,25", "-12345678901234.25"},
    };
    long double top = 0;
    for (const auto &c : casos) {
        TlvxMemoView *m = Number(top, QString::fromUtf8(c.text));
        m->SetWidth(45);
        m->SetWordWrap(true);
        top += 20;
    }
    const QString xml = Export();
    for (const auto &c : casos)
        EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"Number\">") + QLatin1String(c.value)))
            << c.text << "\n" << xml.toStdString();
}

TEST_F(XmlTest, CharactersXmlCannotCarryAreLeftOut)
{
    REQUIRE_TOOL("python3");
    // A memo pasted from elsewhere: control characters, a lone surrogate and
    // a non-character beside tab, line feed and a character beyond the BMP.
    p.Memo(0, 0, 100, 20,
           QStringLiteral("a\u0001b\u001Fc\td\ne") + QChar(0xD800) + QStringLiteral("f\uFFFEg\U0001F600h\u0000"));
    const QString xml = Export();
    EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"String\">abc&#9;d&#10;ef") + QStringLiteral("g\U0001F600h</Data>")))
        << xml.toStdString();
    const QString path = dir.filePath(QStringLiteral("book.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out.Bytes());
    f.close();
    const auto r = exportfixture::RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys,xml.dom.minidom\nd=xml.dom.minidom.parse(sys.argv[1])\n"
                        "t=[n.firstChild.data for n in d.getElementsByTagName('Data') if n.firstChild]\n"
                        "sys.stdout.buffer.write(t[0].encode('utf-8'))"),
         path});
    EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    EXPECT_EQ(r.Out, QStringLiteral("abc\td\nefg\U0001F600h"));
}

TEST_F(XmlTest, NumberFormatsOfTheStyles)
{
    struct Case {
        const char *format, *expected;
    } cases[] = {{"%2.2f", "0.00"}, {"%2.0n", "#,##0"}, {"%g", "0.##"},        {"#,##0.000", "#,##0.00"},
                 {"%2.2m", "#,##0.00"}, {"%10.3e", "%10.3e"}, {"%2.3n", "#,##0.000"},
                 // No more decimals than the memo shows, not a 4 GB picture.
                 {"%.2147483647f", "0.000000000000000000"}, {"%.-5f", "0"}};
    for (const Case &c : cases)
        EXPECT_EQ(TlvxXMLExport::ConvertFormat(QString::fromUtf8(c.format)), QString::fromUtf8(c.expected)) << c.format;
    Number(0, QStringLiteral("5"), QStringLiteral("%2.2f"));
    Number(20, QStringLiteral("6"), QStringLiteral("%2.2n"));
    const QString xml = Export();
    EXPECT_EQ(xml.count(QStringLiteral("<NumberFormat ")), 1);
    EXPECT_TRUE(xml.contains(QStringLiteral("<NumberFormat ss:Format=\"0.00\"/>")));
}

TEST_F(XmlTest, RowsCountSplitsIntoSheets)
{
    for (int i = 0; i < 120; ++i)
        p.Memo(0, i * 20, 100, 20, QString::number(i));
    filter->SetRowsCount(50);
    EXPECT_EQ(filter->Split(), ssRowsCount);
    const QString xml = Export();
    const QRegularExpression sheet(QStringLiteral("<Worksheet ss:Name=\"([^\"]*)\">"));
    QStringList names;
    for (auto it = sheet.globalMatch(xml); it.hasNext();)
        names << it.next().captured(1);
    EXPECT_EQ(names, (QStringList{QStringLiteral("UnnamedPage_0"), QStringLiteral("UnnamedPage_1"),
                                  QStringLiteral("UnnamedPage_2")}));
    EXPECT_EQ(xml.count(QStringLiteral("<Row ss:Height")), 120);
    ExpectWellFormed(xml);
    filter->SetRowsCount(0);
    EXPECT_EQ(filter->Split(), ssNotSplit);
}

TEST_F(XmlTest, PageBreaksOnlyWithEmptyLines)
{
    // Two pages of two rows each: the break falls after the first page's
    // rows, and is written only where the empty lines keep the rows where
    // the pages put them.
    p.Memo(0, 0, 100, 20, QStringLiteral("a"));
    p.Memo(0, 20, 100, 20, QStringLiteral("b"));
    p.AddPage();
    p.Memo(0, 0, 100, 20, QStringLiteral("c"));
    p.Memo(0, 20, 100, 20, QStringLiteral("d"));
    for (const bool emptyLines : {true, false}) {
        SCOPED_TRACE(emptyLines);
        out.Clear();
        filter->SetEmptyLines(emptyLines);
        const QString xml = Export();
        const QString breaks = xml.section(QStringLiteral("<PageBreaks"), 1).section(QStringLiteral("</PageBreaks>"), 0, 0);
        // The break's row is the first row of the second page, counted from 1.
        EXPECT_EQ(breaks, emptyLines ? QStringLiteral(" xmlns=\"urn:schemas-microsoft-com:office:excel\">\r\n<RowBreaks>\r\n"
                                                      "<RowBreak>\r\n<Row>3</Row>\r\n</RowBreak>\r\n</RowBreaks>\r\n")
                                     : QString())
            << xml.toStdString();
        ExpectWellFormed(xml);
    }
}

TEST_F(XmlTest, ReportTextsAreEscapedAndSheetNamesAreValid)
{
    TlvxReport report;
    report.ReportOptions()->SetName(QStringLiteral("A&B <rel>"));
    report.ReportOptions()->SetAuthor(QStringLiteral("\"Zé\""));
    filter->SetReport(&report);
    filter->SetCreator(QStringLiteral("x\"?>y"));
    filter->SetSplit(ssRPages);
    // Alternating page names come back to a name already used by a sheet.
    const QString longName = QStringLiteral("Relacao_de_parcelas_do_carne_mensal");
    for (const QString &name : {longName, QStringLiteral("Page2"), longName}) {
        p.AddPage()->SetName(name);
        p.Memo(0, 0, 100, 20, name)->Font()->SetName(QStringLiteral("A&B"));
    }
    const QString xml = Export();
    EXPECT_TRUE(xml.contains(QStringLiteral("<Title>A&amp;B &lt;rel&gt;</Title>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Author>&quot;Zé&quot;</Author>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("ss:FontName=\"A&amp;B\"")));
    const QRegularExpression sheet(QStringLiteral("<Worksheet ss:Name=\"([^\"]*)\">"));
    QStringList names;
    for (auto it = sheet.globalMatch(xml); it.hasNext();)
        names << it.next().captured(1);
    EXPECT_EQ(names, (QStringList{longName.left(31), QStringLiteral("Page2"), longName.left(27) + QStringLiteral(" (2)")}));
    ExpectWellFormed(xml);
    filter->SetReport(nullptr);
}

namespace {

// The cell whose text begins with Start: its data, its style and that
// style's horizontal alignment.
struct WrittenCell {
    QString Data, Style, Horizontal;
};

WrittenCell CellOf(const QString &Xml, const QString &Start)
{
    const QRegularExpression cell(QStringLiteral("ss:StyleID=\"([^\"]+)\" >\r\n<Data ss:Type=\"String\">(%1[^<]*)</Data>")
                                      .arg(QRegularExpression::escape(Start)));
    const QRegularExpressionMatch m = cell.match(Xml);
    if (!m.hasMatch())
        return {};
    const QRegularExpression style(
        QStringLiteral("<Style ss:ID=\"%1\">(?:(?!</Style>).)*ss:Horizontal=\"([^\"]+)\"").arg(m.captured(1)),
        QRegularExpression::DotMatchesEverythingOption);
    return {m.captured(2), m.captured(1), style.match(Xml).captured(1)};
}

// The heights of the rows, in points.
std::vector<double> RowHeights(const QString &Xml)
{
    std::vector<double> heights;
    const QRegularExpression row(QStringLiteral("<Row ss:Height=\"([0-9.]+)\">"));
    for (auto it = row.globalMatch(Xml); it.hasNext();)
        heights.push_back(it.next().captured(1).toDouble());
    return heights;
}

} // namespace

// A reader that does not wrap the cell drops its breaks: where the report
// wrapped at a blank, the blank stays. Calc breaks the lines of justified
// cells only, so a text of several lines is justified in any alignment,
// while one of a single line keeps a centred or right alignment.
TEST_F(XmlTest, WrappedTextsKeepTheirBlanksAndAreJustified)
{
    struct Case {
        TlvxHAlign align;
        const char *oneLine;
    } const cases[] = {{haLeft, "Justify"}, {haCenter, "Center"}, {haRight, "Right"}, {haBlock, "Justify"}};
    long double top = 0;
    for (const Case &c : cases) {
        const QString text = QStringLiteral("%1 Comércio de Materiais de Construção Conceição Ltda").arg(int(c.align));
        p.Memo(0, top, 120, 60, text)->SetHAlign(c.align);
        p.Memo(0, top + 60, 120, 20, QStringLiteral("%1 Ltda").arg(int(c.align)))->SetHAlign(c.align);
        top += 80;
    }
    p.Memo(0, top, 120, 40, QStringLiteral("Rua das Flores\nCEP 01234-567"));
    const QString xml = Export();
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.align));
        const QString text = QStringLiteral("%1 Comércio de Materiais de Construção Conceição Ltda").arg(int(c.align));
        const WrittenCell several = CellOf(xml, text.left(10)), one = CellOf(xml, QStringLiteral("%1 Ltda").arg(int(c.align)));
        EXPECT_GE(several.Data.count(QStringLiteral("&#10;")), 2) << several.Data.toStdString();
        EXPECT_EQ(QString(several.Data).remove(QStringLiteral("&#10;")).toStdString(), text.toStdString());
        EXPECT_EQ(several.Horizontal.toStdString(), "Justify");
        EXPECT_EQ(one.Horizontal.toStdString(), c.oneLine);
    }
    // A break of the text itself gains no blank.
    EXPECT_EQ(CellOf(xml, QStringLiteral("Rua")).Data.toStdString(), "Rua das Flores&#10;CEP 01234-567");
    ExpectWellFormed(xml);
}

// Calc shows every cell at 10 points: a row grows to hold its wrapped text's
// lines at that size (a line of 10 points is 11.17 points high), a row of
// one line keeps the report's height however low, and no row passes the
// 409 points Excel takes.
TEST_F(XmlTest, RowsHoldTheirTextsLinesAtTheReadersFont)
{
    TlvxMemoView *description = p.Memo(0, 0, 200, 20, QString());
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << QStringLiteral("palavra%1").arg(i);
    description->SetText(words.join(QLatin1Char(' ')));
    description->Font()->SetSize(8);
    description->SetHAlign(haBlock);
    description->SetHeight(description->CalcHeight());
    // Its lines at 10 points.
    TlvxMemoView at10;
    at10.SetBounds(0, 0, 200, 20);
    at10.Font()->SetName(QStringLiteral("Arial"));
    at10.Font()->SetSize(10);
    at10.SetText(description->Text());
    TlvxWideStrings lines;
    at10.WrapText(true, &lines);
    p.Memo(0, description->Height(), 200, 10, QStringLiteral("nota"))->Font()->SetSize(6);
    TlvxMemoView *huge = p.Memo(0, description->Height() + 10, 200, 600, QString());
    huge->SetText(QStringList(10, words.join(QLatin1Char(' '))).join(QLatin1Char(' ')));
    huge->Font()->SetSize(12);
    const QString xml = Export();
    const std::vector<double> heights = RowHeights(xml);
    ASSERT_GE(heights.size(), 4u) << xml.toStdString();
    EXPECT_GE(heights[0], lines.Count() * 11.17) << lines.Count();
    EXPECT_DOUBLE_EQ(heights[1], 7.5);
    EXPECT_LE(*std::max_element(heights.begin(), heights.end()), 409.0);
    EXPECT_DOUBLE_EQ(heights.back(), 409.0);
}

// A memo 4.0000001 pixels wide holding hundreds of lines leaves Calc a
// ten-millionth of a pixel for them: its row is the tallest Excel takes, and
// the export ends as soon as any other (it counted that room's lines one by
// one, for minutes).
TEST_F(XmlTest, NarrowMemoGetsTheTallestRowAtOnce)
{
    QStringList words;
    for (int i = 0; i < 300; ++i)
        words << QStringLiteral("palavra%1").arg(i);
    TlvxMemoView *narrow = p.Memo(0, 0, 4.0000001L, 400, words.join(QLatin1Char(' ')));
    narrow->SetHAlign(haBlock);
    narrow->SetWordWrap(true);
    p.Memo(10, 0, 100, 20, QStringLiteral("vizinho"));
    const QString xml = Export();
    const std::vector<double> heights = RowHeights(xml);
    ASSERT_FALSE(heights.empty()) << xml.left(4000).toStdString();
    EXPECT_DOUBLE_EQ(*std::max_element(heights.begin(), heights.end()), 409.0);
    ExpectWellFormed(xml);
}

TEST(XmlSheetNames, ValidAndUnique)
{
    const QString longName(40, QLatin1Char('x'));
    EXPECT_EQ(TlvxXMLExport::ValidSheetName(longName, {}), QString(31, QLatin1Char('x')));
    EXPECT_EQ(TlvxXMLExport::ValidSheetName(longName, {QString(31, QLatin1Char('X'))}),
              QString(27, QLatin1Char('x')) + QStringLiteral(" (2)"));
    EXPECT_EQ(TlvxXMLExport::ValidSheetName(QStringLiteral("a[b]:c*d?e/f\\g"), {}), QStringLiteral("a_b__c_d_e_f_g"));
}

TEST_F(XmlTest, StartRefusesWithoutFileOrStream)
{
    filter->SetStream(nullptr);
    EXPECT_FALSE(filter->Start());
}

TEST(XmlDialog, OptionsRoundTrip)
{
    std::unique_ptr<TlvxXMLExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxXMLExport>());
    filter->SetRowsCount(30);
    TlvxXMLExportDialog dialog;
    dialog.ReadFilterOptions(filter.get());
    EXPECT_TRUE(dialog.RowsCountRB->isChecked());
    EXPECT_EQ(dialog.ERows->text(), QStringLiteral("30"));
    EXPECT_TRUE(dialog.PageBreaksCB->isChecked());
    dialog.ContinuousCB->setChecked(true);
    dialog.RPagesRB->setChecked(true);
    dialog.WriteFilterOptions(filter.get());
    EXPECT_EQ(filter->Split(), ssRPages);
    EXPECT_FALSE(filter->EmptyLines());
    EXPECT_TRUE(filter->SuppressPageHeadersFooters());
    EXPECT_FALSE(filter->ExportPageBreaks());
}
