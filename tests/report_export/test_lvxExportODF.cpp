/*
 * Exercises the OpenDocument export filters by running small reports through them and inspecting
 * what they produce. The OdfTest fixture builds a fresh filter of the requested kind, defaulting
 * to spreadsheet, and points it at an in-memory stream. Each export clears that stream and unpacks
 * the resulting ZIP into named members, so one test can export several times. The tests then
 * search content.xml, styles.xml, meta.xml and the manifest for exact markup. Some tests write a
 * real file instead and check it with external tools. The static helpers for text escaping, number
 * styles and number values are also tested directly.
 */
#include "ExportFixture.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxExportFilter.h"
#include "OdfPackage.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Streams.h"
#include "report/export/lvxExportODF.h"
#include "report/export/lvxExportODFDialog.h"
#include <QCheckBox>
#include <QDir>
#include <QRegularExpression>
#include <QXmlStreamReader>

using exportfixture::Pages;

namespace {

// Shared fixture: p holds the report pages, filter is the export under test and out receives the
// package bytes; a test may swap the filter mid-way with Use and export the same pages again.
class OdfTest : public ::testing::Test {
protected:
    // Every test starts with the spreadsheet filter; tests for the text document call
    // Use<TlvxODTExport> themselves.
    void SetUp() override { Use<TlvxODSExport>(); }
    // F must derive from TlvxODFExport to fit filter; the new filter is wired to the memory stream
    // again, so a test that earlier pointed the old filter at a file gets the stream back after
    // switching.
    template <class F> void Use()
    {
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<F>());
        filter->SetStream(&out);
        filter->SetShowProgress(false);
    }
    std::vector<odfpackage::Member> Export()
    {
        // The stream is emptied first so that a second export in the same test does not append a
        // second package after the first.
        out.Clear();
        EXPECT_TRUE(p.Export(filter.get()));
        return odfpackage::Read(out.Bytes());
    }
    QString Content()
    {
        return QString::fromUtf8(odfpackage::Find(Export(), QStringLiteral("content.xml")));
    }
    // Adds a numeric memo whose display format uses a comma as decimal separator, matching texts
    // such as "1.234,56"; an empty Fmt leaves FormatStr empty.
    TlvxMemoView *Number(long double Top, const QString &Text, const QString &Fmt = QString())
    {
        TlvxMemoView *m = p.Memo(0, Top, 100, 20, Text);
        m->DisplayFormat()->Kind = fkNumeric;
        m->DisplayFormat()->DecimalSeparator = QStringLiteral(",");
        m->DisplayFormat()->FormatStr = Fmt;
        return m;
    }
    Pages p;
    std::unique_ptr<TlvxODFExport> filter;
    TMemoryStream out;
};

} // namespace

// Expected rules, traced from the cases: one space stays literal; in a run of n spaces the first
// stays and the remaining n-1 become text:s, with text:c only when n-1 exceeds one, so four spaces
// give a space plus c="3". Leading spaces and a trailing single space are all markup. Tabs become
// text:tab, XML specials are escaped, control characters and CR/LF vanish, and an empty string
// stays empty.
TEST(OdfText, Conversion)
{
    struct Case {
        QString in, out;
    } const cases[] = {
        {QStringLiteral("a  b"), QStringLiteral("a <text:s/>b")},
        {QStringLiteral("a b"), QStringLiteral("a b")},
        {QStringLiteral("   x"), QStringLiteral("<text:s text:c=\"3\"/>x")},
        {QStringLiteral("x "), QStringLiteral("x<text:s/>")},
        {QStringLiteral("a    b"), QStringLiteral("a <text:s text:c=\"3\"/>b")},
        {QStringLiteral("a\tb"), QStringLiteral("a<text:tab/>b")},
        {QStringLiteral("<a & \"b\">"), QStringLiteral("&lt;a &amp; &quot;b&quot;&gt;")},
        {QStringLiteral("x\x01y\r\n"), QStringLiteral("xy")},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TlvxODFExport::ConvertText(c.in), c.out) << c.in.toStdString();
}

// places and grouping are seeded with values no case expects, so a call that leaves them untouched
// fails; "%g" expects zero places, and "%2.3m" expects three places with grouping.
TEST(OdfText, NumberStyles)
{
    struct Case {
        const char *format;
        int places;
        bool grouping;
    } const cases[] = {{"#,##0.00", 2, true}, {"%2.2n", 2, true}, {"#,##0", 0, true}, {"0.00", 2, false}, {"%2.3m", 3, true}, {"%2.2f", 2, false}, {"%g", 0, false}};
    for (const Case &c : cases) {
        int places = -1;
        bool grouping = false;
        TlvxODFExport::NumberStyleOf(QLatin1String(c.format), places, grouping);
        EXPECT_EQ(places, c.places) << c.format;
        EXPECT_EQ(grouping, c.grouping) << c.format;
    }
    // NumberValue keeps the digits and sign, drops the currency text and thousand dots, and turns
    // the given decimal separator into a dot: "R$ 1.234,56" becomes "1234.56".
    EXPECT_EQ(TlvxODFExport::NumberValue(QStringLiteral("R$ 1.234,56"), QStringLiteral(",")), QStringLiteral("1234.56"));
    EXPECT_EQ(TlvxODFExport::NumberValue(QStringLiteral("-12"), QStringLiteral(",")), QStringLiteral("-12"));
}

TEST_F(OdfTest, PackageMembersAndMimetypeFirst)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("x"));
    filter->SetCreationTime(EncodeDateTime(2026, 3, 7, 14, 5, 9, 0));
    const auto members = Export();
    ASSERT_FALSE(members.empty());
    const QByteArray zip = out.Bytes();
    // A ZIP local file header is 30 bytes, so the first member's name starts at offset 30; the
    // mimetype must be the very first member, stored (method 0) and uncompressed.
    EXPECT_EQ(zip.mid(30, 8), QByteArray("mimetype"));
    EXPECT_EQ(members[0].Name, QStringLiteral("mimetype"));
    EXPECT_EQ(members[0].Method, 0);
    EXPECT_EQ(members[0].Data, QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    QStringList names;
    for (const auto &m : members)
        names << m.Name;
    // The mimetype is dropped before sorting so that the rest can be compared regardless of the
    // order they were written in.
    names.removeFirst();
    names.sort();
    EXPECT_EQ(names, (QStringList{"META-INF/manifest.xml", "Thumbnails/thumbnail.jpg", "content.xml", "meta.xml",
                                   "styles.xml"}));
    const QString manifest = QString::fromUtf8(odfpackage::Find(members, QStringLiteral("META-INF/manifest.xml")));
    EXPECT_TRUE(manifest.contains(QStringLiteral(
        "<manifest:file-entry manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\" manifest:full-path=\"/\"/>")));
    // The thumbnail is in the package but not listed in the manifest.
    EXPECT_FALSE(manifest.contains(QStringLiteral("thumbnail")));
    const QString meta = QString::fromUtf8(odfpackage::Find(members, QStringLiteral("meta.xml")));
    // The creation time set above is written to the second, without fraction or time zone.
    EXPECT_TRUE(meta.contains(QStringLiteral("<meta:creation-date>2026-03-07T14:05:09</meta:creation-date>"))) << meta.toStdString();
    EXPECT_TRUE(meta.contains(QStringLiteral("<meta:initial-creator>Lavrix</meta:initial-creator>")));
    // The thumbnail must begin with the JPEG start-of-image marker.
    EXPECT_TRUE(odfpackage::Find(members, QStringLiteral("Thumbnails/thumbnail.jpg")).startsWith("\xFF\xD8"));
}

TEST_F(OdfTest, PackagePassesUnzipAndXmllint)
{
    REQUIRE_TOOL("unzip");
    REQUIRE_TOOL("xmllint");
    // The text mixes an ampersand, a double space, angle brackets and accented letters, so
    // escaping and the UTF-8 encoding are exercised together.
    p.Memo(0, 0, 100, 20, QStringLiteral("Maria & José  <sócia>"));
    Number(20, QStringLiteral("R$ 1.234,56"), QStringLiteral("%2.2n"));
    auto *shape = p.Add<TlvxShapeView>(0, 40, 40, 30);
    shape->SetShape(skEllipse);
    shape->SetColor(clRed);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.ods"));
    // Clearing the stream makes the filter write to the file name instead.
    filter->SetStream(nullptr);
    filter->SetFileName(file);
    ASSERT_TRUE(p.Export(filter.get()));
    // "unzip -t" checks every member's CRC; the package is then extracted so xmllint can parse
    // each XML member on its own.
    auto r = exportfixture::RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), file});
    EXPECT_EQ(r.Code, 0) << r.Out.toStdString();
    r = exportfixture::RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), file, QStringLiteral("-d"), dir.filePath(QStringLiteral("x"))});
    ASSERT_EQ(r.Code, 0);
    for (const char *m : {"content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"}) {
        r = exportfixture::RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), dir.filePath(QStringLiteral("x/")) + QLatin1String(m)});
        EXPECT_EQ(r.Code, 0) << m << ": " << r.Out.toStdString();
    }
}

TEST_F(OdfTest, CharactersXmlCannotCarryAreLeftOut)
{
    REQUIRE_TOOL("python3");
    // Memos pasted from elsewhere, one per row; tab stays markup and every
    // memo line its own paragraph.
    struct Case {
        QString text, url;
        QStringList paragraphs;
    } const cases[] = {
        {QStringLiteral("a\u0001b\tc\u001Fd"), QString(), {QStringLiteral("ab\tcd")}},
        {QStringLiteral("e") + QChar(0xD800) + QStringLiteral("f\uFFFEg\U0001F600h"), QString(),
         {QStringLiteral("efg\U0001F600h")}},
        {QStringLiteral("um\u0008\ndois"), QString(), {QStringLiteral("um"), QStringLiteral("dois")}},
        {QStringLiteral("site"), QStringLiteral("http://a.example/\u0001x"), {QStringLiteral("site")}},
    };
    QStringList expected;
    // Each memo sits 40 units below the previous one, so every case gets its own row.
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Tall enough for two lines: a text document leaves out a line its
        // memo cuts off.
        TlvxMemoView *m = p.Memo(0, 40.0L * i, 100, 40, cases[i].text);
        if (!cases[i].url.isEmpty())
            m->SetURL(cases[i].url);
        expected += cases[i].paragraphs;
    }
    // The link target follows all paragraphs, matching the script's output order, with the control
    // character removed from the URL.
    expected << QStringLiteral("http://a.example/x");
    QTemporaryDir dir;
    // The same pages are exported twice, first as spreadsheet and then as text document; both must
    // yield the same paragraphs and link.
    for (const bool text : {false, true}) {
        if (text)
            Use<TlvxODTExport>();
        const QString file = dir.filePath(text ? QStringLiteral("t.odt") : QStringLiteral("t.ods"));
        filter->SetStream(nullptr);
        filter->SetFileName(file);
        ASSERT_TRUE(p.Export(filter.get()));
        // Every member must parse; the paragraphs of content.xml, then the
        // link targets, come back joined by "|".
        const auto r = exportfixture::RunTool(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import sys,zipfile,xml.dom.minidom as m\n"
                 "z=zipfile.ZipFile(sys.argv[1])\n"
                 "for n in ('styles.xml','meta.xml'): m.parseString(z.read(n))\n"
                 "d=m.parseString(z.read('content.xml'))\n"
                 "T='urn:oasis:names:tc:opendocument:xmlns:text:1.0'\n"
                 "def txt(n):\n"
                 "  s=''\n"
                 "  for c in n.childNodes:\n"
                 "    if c.nodeType==c.TEXT_NODE: s+=c.data\n"
                 "    elif c.localName=='tab': s+='\\t'\n"
                 "    elif c.localName=='s': s+=' '*int(c.getAttributeNS(T,'c') or 1)\n"
                 "    else: s+=txt(c)\n"
                 "  return s\n"
                 "ps=[txt(e) for e in d.getElementsByTagNameNS(T,'p') if txt(e)]\n"
                 "hs=[e.getAttributeNS('http://www.w3.org/1999/xlink','href') for e in d.getElementsByTagNameNS(T,'a')]\n"
                 "sys.stdout.buffer.write('|'.join(ps+hs).encode('utf-8'))"),
             file});
        // A nonzero exit code means a member failed to parse or the script itself failed; r.Out
        // then carries the error.
        EXPECT_EQ(r.Code, 0) << (text ? "odt: " : "ods: ") << r.Out.toStdString();
        EXPECT_EQ(r.Out, expected.join(QLatin1Char('|'))) << (text ? "odt" : "ods");
    }
}

TEST_F(OdfTest, TablesPerPageAndPageBreaks)
{
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            p.AddPage();
        p.Memo(0, 0, 100, 20, QStringLiteral("p%1").arg(i + 1));
    }
    QString c = Content();
    // One table per report page, each named after its page number.
    EXPECT_EQ(c.count(QStringLiteral("<table:table ")), 3);
    EXPECT_TRUE(c.contains(QStringLiteral("table:name=\"Página 1\"")));
    EXPECT_TRUE(c.contains(QStringLiteral("table:name=\"Página 3\"")));
    // Two breaks separate three tables; nothing follows the last one.
    EXPECT_EQ(c.count(QStringLiteral("<text:p text:style-name=\"pagebreak\"/>")), 2);
    filter->SetExportPageBreaks(false);
    c = Content();
    EXPECT_EQ(c.count(QStringLiteral("<table:table ")), 3);
    EXPECT_EQ(c.count(QStringLiteral("pagebreak\"/>")), 0);
    filter->SetExportPageBreaks(true);
    // With one sheet, each later page starts with a row whose style name ends in "b", and that
    // style carries the page break.
    filter->SetSingleSheet(true);
    c = Content();
    EXPECT_EQ(c.count(QStringLiteral("<table:table ")), 1);
    EXPECT_EQ(c.count(QRegularExpression(QStringLiteral("<table:table-row table:style-name=\"ro[0-9.]+b\"/?>"))), 2)
        << c.toStdString();
    EXPECT_TRUE(c.contains(QStringLiteral("fo:break-before=\"page\"")));
}

TEST_F(OdfTest, CellsNumbersSpansAndLinks)
{
    // The memo 200 wide over columns that the 100-wide memos below split at 100 must become one
    // cell spanning two columns, followed by a covered cell.
    p.Memo(0, 0, 200, 20, QStringLiteral("two  spaces"));
    p.Memo(200, 0, 100, 20, QStringLiteral("next"));
    Number(20, QStringLiteral("R$ 1.234,56"), QStringLiteral("#,##0.00"));
    TlvxMemoView *tagged = Number(40, QStringLiteral("<b>1 & 2</b>"));
    tagged->SetAllowHTMLTags(true);
    // An absolute URL becomes a text:a link, while the "#top" anchor below is written as plain
    // text with no link.
    p.Memo(100, 20, 100, 20, QStringLiteral("site"))->SetURL(QStringLiteral("http://a.example/"));
    p.Memo(100, 40, 100, 20, QStringLiteral("anchor"))->SetURL(QStringLiteral("#top"));
    const QString c = Content();
    EXPECT_TRUE(c.contains(QStringLiteral("table:number-columns-spanned=\"2\" table:number-rows-spanned=\"1\"")));
    EXPECT_TRUE(c.contains(QStringLiteral("office:value-type=\"string\"><text:p>two <text:s/>spaces</text:p>")));
    // The float value is taken from the displayed text, which is kept as the cell's paragraph.
    EXPECT_TRUE(c.contains(QStringLiteral("office:value-type=\"float\" office:value=\"1234.56\"><text:p>R$ 1.234,56</text:p>")))
        << c.toStdString();
    EXPECT_TRUE(c.contains(QStringLiteral("<table:covered-table-cell table:style-name=\"ceb\"/>")));
    // "#,##0.00" yields two decimal places with grouping in the number style.
    EXPECT_TRUE(c.contains(QStringLiteral("<number:number number:decimal-places=\"2\" number:min-integer-digits=\"1\" number:grouping=\"true\"/>")))
        << c.toStdString();
    EXPECT_TRUE(c.contains(QStringLiteral("<text:a xlink:href=\"http://a.example/\">site</text:a>")));
    EXPECT_TRUE(c.contains(QStringLiteral("<text:p>anchor</text:p>")));
    // The tagged memo's markup is interpreted, so its raw text must not appear unchanged.
    EXPECT_FALSE(c.contains(QStringLiteral("1 & 2")));
}

TEST_F(OdfTest, TaggedRunsShareSpanStyles)
{
    // Runs with the same formatting must share one span style: a and c both use ss-1, and b and d
    // share ss-2, so only two text styles are written.
    TlvxMemoView *m = p.Memo(0, 0, 300, 20,
                             QStringLiteral("<font color=\"#ff0000\">a</font>b<font color=\"#ff0000\">c</font>d"));
    m->SetAllowHTMLTags(true);
    const QString c = Content();
    EXPECT_EQ(c.count(QStringLiteral("style:family=\"text\"")), 2) << c.toStdString();
    EXPECT_TRUE(c.contains(QStringLiteral("<text:span text:style-name=\"ss-1\">a</text:span>"
                                          "<text:span text:style-name=\"ss-2\">b</text:span>"
                                          "<text:span text:style-name=\"ss-1\">c</text:span>")));
}

TEST_F(OdfTest, PicturesAndManifest)
{
    for (int i = 0; i < 2; ++i) {
        // Two shapes 100 units apart give two pictures, numbered from zero in both file name and
        // draw name.
        auto *shape = p.Add<TlvxShapeView>(100 * i, 0, 40, 30);
        shape->SetShape(skEllipse);
        shape->SetColor(i == 0 ? clRed : clBlue);
    }
    const auto members = Export();
    const QString c = QString::fromUtf8(odfpackage::Find(members, QStringLiteral("content.xml")));
    EXPECT_TRUE(c.contains(QStringLiteral("draw:name=\"Picture0\"")));
    EXPECT_TRUE(c.contains(QStringLiteral("<draw:image xlink:href=\"Pictures/Pic1.png\"")));
    EXPECT_TRUE(odfpackage::Find(members, QStringLiteral("Pictures/Pic0.png")).startsWith("\x89PNG"));
    EXPECT_TRUE(odfpackage::Find(members, QStringLiteral("Pictures/Pic1.png")).startsWith("\x89PNG"));
    const QString manifest = QString::fromUtf8(odfpackage::Find(members, QStringLiteral("META-INF/manifest.xml")));
    // Each picture appears in the manifest once, with the PNG media type.
    EXPECT_EQ(manifest.count(QStringLiteral("Pictures/Pic")), 2);
    EXPECT_TRUE(manifest.contains(QStringLiteral("manifest:media-type=\"image/png\" manifest:full-path=\"Pictures/Pic0.png\"")));
}

TEST_F(OdfTest, TextDocumentAndPageLayouts)
{
    Use<TlvxODTExport>();
    p.Memo(0, 0, 100, 20, QStringLiteral("retrato"));
    // The second page is landscape, so it needs a page layout and master page of its own, pm1 and
    // PageDef1.
    TlvxReportPage *landscape = p.AddPage();
    landscape->SetOrientation(poLandscape);
    p.Memo(0, 0, 100, 20, QStringLiteral("paisagem"));
    const auto members = Export();
    EXPECT_EQ(members[0].Data, QByteArray("application/vnd.oasis.opendocument.text"));
    const QString c = QString::fromUtf8(odfpackage::Find(members, QStringLiteral("content.xml")));
    EXPECT_TRUE(c.contains(QStringLiteral("<office:text text:use-soft-page-breaks=\"true\">")));
    EXPECT_TRUE(c.contains(QStringLiteral("text:style-name=\"p0\"")));
    const QString styles = QString::fromUtf8(odfpackage::Find(members, QStringLiteral("styles.xml")));
    // The test expects each of these sections twice in styles.xml.
    EXPECT_EQ(styles.count(QStringLiteral("<office:automatic-styles>")), 2);
    EXPECT_EQ(styles.count(QStringLiteral("<office:master-styles>")), 2);
    EXPECT_TRUE(styles.contains(QStringLiteral("style:name=\"PageDef1\" style:page-layout-name=\"pm1\"")));
    EXPECT_TRUE(styles.contains(QStringLiteral("fo:language=\"en\" fo:country=\"EN\"")));
}

// Right-to-left and East Asian text take the complex and Asian properties:
// the office set a memo's Arabic in its default face and size while the
// styles carried only the Latin ones. Each twin holds the Latin value, in the
// cell styles of a spreadsheet and the paragraph styles of a text document.
TEST_F(OdfTest, EveryScriptTakesTheMemosFaceSizeSlantAndWeight)
{
    // The memo mixes Latin text with Arabic letters, so the complex-script properties are actually
    // used.
    TlvxMemoView *m = p.Memo(0, 0, 200, 20, QStringLiteral("Cliente: \u0645\u062D\u0645\u062F"));
    m->Font()->SetName(QStringLiteral("DejaVu Sans"));
    m->Font()->SetSize(8);
    m->Font()->SetStyle({fsBold, fsItalic});
    const struct {
        const char *kind, *style;
        bool text;
    } kinds[] = {{"spreadsheet", "ce0", false}, {"text", "p0", true}};
    // The first spreadsheet cell style is ce0 and the first text-document paragraph style is p0;
    // the memo's properties are looked up under that name.
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        if (k.text)
            Use<TlvxODTExport>();
        else
            Use<TlvxODSExport>();
        const QString c = Content();
        QXmlStreamReader xml(c);
        QString style;
        QXmlStreamAttributes text;
        // Each style:style start element records its name, so a text-properties element is matched
        // to the style that encloses it.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.qualifiedName() == QLatin1String("style:style"))
                style = xml.attributes().value(QLatin1String("style:name")).toString();
            else if (xml.qualifiedName() == QLatin1String("style:text-properties") && style == QLatin1String(k.style))
                text = xml.attributes();
        }
        ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_EQ(text.value(QLatin1String("style:font-name")), QLatin1String("DejaVu Sans"));
        for (const char *latin : {"style:font-name", "fo:font-size", "fo:font-style", "fo:font-weight"}) {
            ASSERT_FALSE(text.value(QLatin1String(latin)).isEmpty()) << latin << "\n" << c.toStdString();
            // The prefix is stripped to build each twin: "fo:font-size" gives "font-size", checked
            // as "style:font-size-asian" and "style:font-size-complex".
            const QString base = QString::fromLatin1(latin).section(QLatin1Char(':'), 1);
            for (const char *script : {"-asian", "-complex"})
                EXPECT_EQ(text.value(QStringLiteral("style:") + base + QLatin1String(script)), text.value(QLatin1String(latin)))
                    << latin << script;
        }
        EXPECT_TRUE(c.contains(QStringLiteral("<style:font-face style:name=\"DejaVu Sans\"")));
    }
}

// Writer would wrap a cell's text again in its own measure: a text document
// carries the report's lines, each ended where the report ended it, in a
// cell whose padding takes none of their room. A spreadsheet, and tagged
// text whose tags give the spans' styles, keep the memo's lines.
TEST_F(OdfTest, TextDocumentBreaksTheLinesWhereTheReportDid)
{
    // The bordered 120-wide memo holds a long line the report wraps, then "fim" after a hard
    // break; the second memo's text is tagged.
    TlvxMemoView *m = p.Memo(0, 0, 120, 80, QStringLiteral("armários em MDF, pia de granito São Gabriel\r\nfim"));
    m->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    TlvxMemoView *tagged = p.Memo(0, 80, 120, 40, QStringLiteral("<b>negrito</b> e texto comum que quebra"));
    tagged->SetAllowHTMLTags(true);
    TlvxWideStrings lines;
    // The last wrapped line is "fim", which is its own paragraph, so only the lines before it are
    // joined with line breaks.
    m->WrapText(true, &lines);
    ASSERT_GT(lines.Count(), 2);
    QStringList wrapped;
    for (int i = 0; i + 1 < lines.Count(); ++i)
        wrapped << lines.Get(i);
    const QString paragraphs = QStringLiteral("<text:p text:style-name=\"p0\">") + wrapped.join(QStringLiteral("<text:line-break/>"))
        + QStringLiteral("</text:p><text:p text:style-name=\"p0\">fim</text:p>");

    QString c = Content();
    // The spreadsheet keeps each hard line as one unwrapped paragraph and writes no line breaks at
    // all.
    EXPECT_FALSE(c.contains(QStringLiteral("line-break"))) << c.toStdString();
    EXPECT_TRUE(c.contains(QStringLiteral("<text:p>armários em MDF, pia de granito São Gabriel</text:p><text:p>fim</text:p>")))
        << c.toStdString();

    Use<TlvxODTExport>();
    c = Content();
    EXPECT_TRUE(c.contains(paragraphs)) << c.toStdString();
    // Only the first memo carries line breaks; the tagged memo keeps its spans and adds none.
    EXPECT_EQ(c.count(QStringLiteral("<text:line-break/>")), wrapped.size() - 1) << c.toStdString();
    EXPECT_TRUE(c.contains(QStringLiteral("<text:span text:style-name=\"ss-1\">negrito</text:span>"))) << c.toStdString();
    // The bordered cell must have zero padding so the report's lines keep their full width.
    EXPECT_TRUE(c.contains(QRegularExpression(QStringLiteral("<style:table-cell-properties [^>]*fo:border-left=[^>]*fo:padding=\"0cm\""))))
        << c.toStdString();
}

// A memo too low for its lines shows those whose middle lies in its box, by
// its vertical alignment: a text document carries only those (a line the
// report cut off grew the row in Writer and pushed the page's end onto a
// page of its own). A spreadsheet keeps the cell's whole value.
TEST_F(OdfTest, TextDocumentLeavesOutTheLinesTheMemoCutsOff)
{
    struct Case {
        const char *name;
        long double height;
        TlvxVAlign align;
        bool clipped;
        QStringList shown;
    } const cases[] = {
        {"one line's room", 20, vaTop, true, {QStringLiteral("primeira")}},
        {"two lines and a half", 36, vaTop, true, {QStringLiteral("primeira"), QStringLiteral("segunda")}},
        {"aligned to the bottom", 20, vaBottom, true, {QStringLiteral("terceira")}},
        {"centred", 20, vaCenter, true, {QStringLiteral("segunda")}},
        {"no line's room", 6, vaTop, true, {}},
        {"not clipped", 20, vaTop, false,
         {QStringLiteral("primeira"), QStringLiteral("segunda"), QStringLiteral("terceira")}},
    };
    const QStringList all = {QStringLiteral("primeira"), QStringLiteral("segunda"), QStringLiteral("terceira")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh pages holding only one three-line memo.
        p = Pages();
        TlvxMemoView *m = p.Memo(0, 0, 200, c.height, all.join(QStringLiteral("\r\n")));
        m->SetVAlign(c.align);
        m->SetClipped(c.clipped);
        for (bool text : {false, true}) {
            if (text)
                Use<TlvxODTExport>();
            else
                Use<TlvxODSExport>();
            const QString content = Content();
            // The spreadsheet must contain every line; the text document must contain exactly the
            // lines listed as shown.
            for (const QString &line : all)
                EXPECT_EQ(content.contains(line), !text || c.shown.contains(line))
                    << (text ? "odt: " : "ods: ") << line.toStdString();
        }
    }
}

TEST_F(OdfTest, StartNeedsATargetAndDialogStampsTheTime)
{
    filter->SetStream(nullptr);
    // Start fails when the filter has neither a stream nor a file name.
    EXPECT_FALSE(filter->Start());
    TlvxODFExportDialog dialog;
    // The "continuous" check box mirrors SingleSheet: it starts unchecked, and checking it and
    // writing the options back turns single-sheet output on.
    dialog.ReadFilterOptions(filter.get());
    EXPECT_FALSE(dialog.ContinuousCB->isChecked());
    dialog.ContinuousCB->setChecked(true);
    dialog.WriteFilterOptions(filter.get());
    EXPECT_TRUE(filter->SingleSheet());
    // Writing the options also stamps the current creation time, which must lie past a fixed lower
    // bound.
    EXPECT_GT(filter->CreationTime(), EncodeDate(2020, 1, 1));
}

TEST_F(OdfTest, APageOfOddWidthStillExports)
{
    // The thumbnail of the first page was sized from the page's pixels
    // converted to int: a width of -1e95 or 1e95 millimetres overflowed.
    for (const long double width : {-1e95L, 1e95L, 0.0L}) {
        // Each width is tried on fresh pages, and the export must still produce content holding
        // the memo's text.
        SCOPED_TRACE(double(width));
        p = Pages();
        p.AddPage()->SetPaperWidth(width);
        p.Memo(0, 0, 100, 20, QStringLiteral("x"));
        EXPECT_TRUE(Content().contains(QStringLiteral(">x<")));
    }
}
