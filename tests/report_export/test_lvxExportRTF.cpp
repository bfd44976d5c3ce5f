/*
 * Tests the RTF export filter by building pages of memos and shapes with the Pages fixture,
 * exporting them into an in-memory stream and searching the RTF text for control words. The
 * RtfTest fixture gives each test a fresh filter tied to that stream, with progress and dialog
 * turned off, and Export runs the pages through it and reads the bytes back. Some tests drive the
 * filter by hand in the order Start, StartPage, ExportObject, FinishPage, Finish. Others check the
 * static text escaper, rich-text renumbering, the options dialog, and an error reported to a
 * silent-mode report.
 */
#include "ExportFixture.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/Streams.h"
#include "report/export/lvxExportRTF.h"
#include "report/export/lvxExportRTFDialog.h"
#include "report/export/lvxGmlRtf.h"
#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QtEndian>
#include <climits>

using exportfixture::Pages;

namespace {

class RtfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // reset makes the fixture own the new filter, so it is freed when the test ends.
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxRTFExport>());
        // StartRefusesWithoutFileOrStream shows that Start fails when there is neither a stream
        // nor a file name, so the stream must be set before any export.
        filter->SetStream(&out);
        filter->SetShowProgress(false);
        // With the dialog off, Export goes straight to writing and does not show the options
        // dialog first.
        filter->SetShowDialog(false);
    }
    QString Export()
    {
        EXPECT_TRUE(p.Export(filter.get()));
        return QString::fromLatin1(out.Bytes());
    }
    // Memos on a header band of the first page (the band's children).
    TlvxMemoView *HeaderMemo(TlvxBand *Band, long double Top, const QString &Text)
    {
        // The memo is created on the first page at left 0, 100 × 20 pixels, and is then moved
        // under the band.
        TlvxMemoView *m = p.Memo(0, Top, 100, 20, Text);
        // With the band as its parent, the exporter treats the memo as page-header content.
        // HeaderFooterModes detaches these memos again before its local band goes out of scope,
        // while p still holds them.
        m->SetParent(Band);
        return m;
    }

    // p owns the pages and their views. out collects every byte written, and tests that export
    // twice clear it in between.
    Pages p;
    std::unique_ptr<TlvxRTFExport> filter;
    TMemoryStream out;
};

int Count(const QString &Text, const QString &What)
{
    // Counts the occurrences of What in Text and returns the count as an int for comparison with
    // plain numbers.
    return int(Text.count(What));
}

} // namespace

TEST(RtfText, EscapesMarkupAndWritesUnicodeAsSigned16Bit)
{
    const struct {
        QString in;
        const char *out;
    } cases[] = {
        {QStringLiteral("a{b}\\c"), "a\\{b\\}\\\\c"},
        {QStringLiteral("é"), "\\u233\\'3f"},
        {QString(QChar(0x4E2D)), "\\u20013\\'3f"},
        {QString(QChar(0xFFFD)), "\\u-3\\'3f"},
        // above the basic plane: both halves of the pair
        {QString::fromUcs4(U"\U0001F600"), "\\u-10179\\'3f\\u-8704\\'3f"},
        {QStringLiteral("a\r\nb\r\n"), "a\\line\r\nb\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TlvxRTFExport::TextToRTF(c.in, QStringLiteral("\\line\r")), QLatin1String(c.out));
}

// The fixture never sets a file name, so removing the stream leaves Start nothing to write to.
TEST_F(RtfTest, StartRefusesWithoutFileOrStream)
{
    filter->SetStream(nullptr);
    EXPECT_FALSE(filter->Start());
}

// Two memos side by side make one grid row with two cells. The red font colour has to show up as
// an entry in the colour table.
TEST_F(RtfTest, DocumentHasTablesInfoAndOneRowPerGridRow)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("Cliente"))->Font()->SetColor(clRed);
    p.Memo(100, 0, 100, 20, QStringLiteral("Valor"));
    const QString rtf = Export();
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1\\ansi\r\n{\\fonttbl{\\f0\\fcharset")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\red255\\green0\\blue0;")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("{\\author Lavrix}{\\creatim\\yr")));
    EXPECT_TRUE(rtf.endsWith(QStringLiteral("}\r\n")));
    // The object at the grid's left edge is written too.
    EXPECT_TRUE(rtf.contains(QStringLiteral(" Cliente\\cell}")));
    EXPECT_TRUE(rtf.contains(QStringLiteral(" Valor\\cell}")));
    EXPECT_EQ(Count(rtf, QStringLiteral("\\row}")), 1);
    // One page: the last page's row factor from the start (20 px × 14.5).
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\trowd\\trrh-290\\trgaph15")));
    // Escaped braces are removed first so that literal braces in the text do not count. A depth of
    // 0 at the end means every group that opened also closed.
    int depth = 0;
    const QString bare = QString(rtf).remove(QStringLiteral("\\{")).remove(QStringLiteral("\\}"));
    for (const QChar c : bare)
        depth += c == QLatin1Char('{') ? 1 : c == QLatin1Char('}') ? -1 : 0;
    EXPECT_EQ(depth, 0);
}

// Two pages give exactly one section break. The check splits the output at that break and counts
// markers on each side.
TEST_F(RtfTest, PageBreaksStartSectionsAndKeepTheNextPagesFirstRow)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("primeira"));
    p.AddPage();
    p.Memo(0, 0, 100, 20, QStringLiteral("segunda"));
    const QString rtf = Export();
    const QString breakLine = QStringLiteral("\\pard\\sl-1\\slmult0\\sect\r\n");
    // Everything before this index belongs to the first page and everything after it to the
    // second.
    const qsizetype sect = rtf.indexOf(breakLine);
    ASSERT_GE(sect, 0);
    EXPECT_EQ(Count(rtf, breakLine), 1);
    // Before the break the first page's row (its factor 15, the row
    // definition written twice) and text; after it the last page's (14.5).
    const QString before = rtf.left(sect), after = rtf.mid(sect);
    const struct {
        const char *Mark;
        int Before, After;
    } cases[] = {{"\\trrh-300", 2, 0}, {" primeira\\cell}", 1, 0}, {"\\trrh-290", 0, 2}, {" segunda\\cell}", 0, 1},
                 {"\\pagebb", 0, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(Count(before, QLatin1String(c.Mark)), c.Before) << c.Mark;
        EXPECT_EQ(Count(after, QLatin1String(c.Mark)), c.After) << c.Mark;
    }
    // Each of the two sections carries its own page width.
    EXPECT_EQ(Count(rtf, QStringLiteral("\\pgwsxn")), 2);
}

// Both layouts must give the same result after the \sect: the second page's text comes in the
// first row there.
TEST(RtfPages, TopMarginIsTheSectionsAlone)
{
    // Pages with a top margin of 10 mm: placed inside it as the export loop
    // does, the rows above the second page's text are the margin again;
    // left at the page's edge, the text itself lies there and stays.
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed" : "at the edge");
        Pages p;
        for (const char *text : {"primeira", "segunda"}) {
            p.AddPage()->SetTopMargin(10);
            // 10 * lvxMMToPixels converts the 10 mm top margin to pixels, so the "placed" memo
            // starts exactly at the margin.
            p.Memo(0, placed ? 10 * lvxMMToPixels : 0, 100, 20, QLatin1String(text));
        }
        TMemoryStream out;
        std::unique_ptr<TlvxRTFExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxRTFExport>());
        filter->SetStream(&out);
        filter->SetShowProgress(false);
        ASSERT_TRUE(p.Export(filter.get()));
        const QString rtf = QString::fromLatin1(out.Bytes());
        const QString after = rtf.mid(rtf.indexOf(QStringLiteral("\\sect")));
        EXPECT_TRUE(after.contains(QStringLiteral(" segunda\\cell}"))) << after.toStdString();
        // No row before the text's own.
        EXPECT_EQ(Count(after.left(after.indexOf(QStringLiteral(" segunda"))), QStringLiteral("\\trowd")), 1)
            << after.toStdString();
    }
}

// For each mode, the same page is exported by hand: the header band first, then every view,
// including the band's own memo. The result shows where the band's text ends up.
TEST_F(RtfTest, HeaderFooterModes)
{
    TlvxPageHeader band;
    HeaderMemo(&band, 0, QStringLiteral("CABEC"));
    p.Memo(0, 20, 100, 20, QStringLiteral("corpo"));
    struct Case {
        TlvxHeaderFooterMode mode;
        int inHeader, inBody;
    } cases[] = {{hfText, 0, 1}, {hfPrint, 1, 0}, {hfNone, 0, 0}};
    for (const Case &c : cases) {
        // Each case reads only its own output, because the stream still holds the previous case's
        // bytes.
        out.Clear();
        filter->SetHeaderFooterMode(c.mode);
        // The flag is reset before every Start. The check at the end then shows that Start sets it
        // from the mode: on for hfPrint, off otherwise.
        filter->SetSuppressPageHeadersFooters(false);
        ASSERT_TRUE(filter->Start());
        filter->StartPage(p.pages[0].get(), 0);
        filter->ExportObject(&band);
        for (const auto &v : p.views[0])
            filter->ExportObject(v.get());
        filter->FinishPage(p.pages[0].get(), 0);
        filter->Finish();
        const QString rtf = QString::fromLatin1(out.Bytes());
        const int header = int(rtf.indexOf(QStringLiteral("{\\header ")));
        const int footer = int(rtf.indexOf(QStringLiteral("{\\footer ")));
        EXPECT_EQ(header >= 0, c.mode == hfPrint);
        EXPECT_EQ(footer >= 0, c.mode == hfPrint);
        const int found = int(rtf.indexOf(QStringLiteral(" CABEC\\cell}")));
        // Worked through the three modes. With hfPrint, the text is found before the {\footer
        // group, so it lies inside {\header. With hfText, footer is −1 and found is 0 or more, so
        // the text counts as body. With hfNone, found is −1 and both checks are false.
        EXPECT_EQ(found >= 0 && found < footer, c.inHeader == 1) << int(c.mode);
        EXPECT_EQ(found > footer, c.inBody == 1) << int(c.mode);
        EXPECT_EQ(Count(rtf, QStringLiteral("CABEC")), c.inHeader + c.inBody) << int(c.mode);
        EXPECT_EQ(filter->SuppressPageHeadersFooters(), c.mode == hfPrint);
        EXPECT_TRUE(rtf.contains(QStringLiteral(" corpo\\cell}")));
    }
    // The band is a local of this test, so its memos are unparented before the band is destroyed.
    for (auto &v : p.views[0])
        v->SetParent(nullptr);
}

// The 60-pixel memo spans three 20-pixel rows beside a, b and c. \clvmgf marks the first cell of a
// vertical merge and \clvmrg marks the cells merged into it. Two continuing rows, each defined
// twice, give 4 \clvmrg. Their two empty cells carry no text, so "alto" appears only once.
TEST_F(RtfTest, ObjectOverThreeRowsMergesVertically)
{
    p.Memo(0, 0, 100, 60, QStringLiteral("alto"));
    p.Memo(100, 0, 100, 20, QStringLiteral("a"));
    p.Memo(100, 20, 100, 20, QStringLiteral("b"));
    p.Memo(100, 40, 100, 20, QStringLiteral("c"));
    const QString rtf = Export();
    EXPECT_EQ(Count(rtf, QStringLiteral("\\clvmgf")), 2); // row definition written twice
    EXPECT_EQ(Count(rtf, QStringLiteral("\\clvmrg")), 4);
    EXPECT_EQ(Count(rtf, QStringLiteral("{\\fs19\\cell}")), 2);
    EXPECT_EQ(Count(rtf, QStringLiteral("alto")), 1);
}

TEST_F(RtfTest, LongFontTableIsSplitIntoLines)
{
    // Twelve long, distinct font names make the font table too long for one line.
    for (int i = 0; i < 12; ++i) {
        TlvxMemoView *m = p.Memo(0, i * 20, 100, 20, QStringLiteral("x"));
        m->Font()->SetName(QStringLiteral("Fonte de nome bem comprido numero ") + QString::number(i));
    }
    const QString rtf = Export();
    // The text before {\colortbl is the header plus the font table.
    const QString table = rtf.section(QStringLiteral("{\\colortbl"), 0, 0);
    const QStringList lines = table.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 3);
    for (const QString &l : lines)
        EXPECT_LE(l.size(), 254 + 60) << l.toStdString();
    // twelve fonts, the area fill's font and the table's own group
    EXPECT_EQ(Count(table, QStringLiteral("{\\f")), 14) << table.toStdString();
}

TEST_F(RtfTest, CellsEndWithoutAnEmptyParagraph)
{
    // The text ends in two line breaks. With a paragraph gap set, breaks become \par, and the
    // trailing empty paragraphs must not appear just before \cell.
    TlvxMemoView *m = p.Memo(0, 0, 100, 60, QStringLiteral("um\r\ndois\r\n\r\n"));
    m->SetParagraphGap(2);
    const QString rtf = Export();
    EXPECT_TRUE(rtf.contains(QStringLiteral("um\\par\r\ndois")));
    EXPECT_FALSE(rtf.contains(QStringLiteral("\\par\r\n\\cell")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\cell}")));
}

TEST_F(RtfTest, AFontTallerThanAPageIsWrittenAtThePagesHeight)
{
    // The largest heights a file can hold overflowed the half points and
    // the line spacing written from them: the font is kept to a page's
    // height (14,400 points, 28,800 half points), both ways up.
    p.Memo(0, 0, 100, 20, QStringLiteral("a"))->Font()->SetHeight(INT_MAX);
    // This case uses the other extreme of the height, so between the two memos both signs of the
    // clamped size are checked.
    p.Memo(0, 20, 100, 20, QStringLiteral("b"))->Font()->SetHeight(INT_MIN + 1);
    const QString rtf = Export();
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\fs-28800"))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\fs28800"))) << rtf.toStdString();
}

// Writer sets right-to-left text by the associated properties after \rtlch,
// and East Asian text in the face \af gives after \dbch: a cell gives them
// the face, size, slant and weight its Latin text gets.
TEST_F(RtfTest, EveryScriptTakesTheMemosFaceSizeSlantAndWeight)
{
    // The first case has Arial at size 20 with no style. The second has DejaVu Sans at size 8,
    // bold and italic. words holds the Latin style control words and associated holds their \a
    // counterparts, both escaped for the regular expression.
    const struct {
        const char *family;
        int size;
        TFontStyles style;
        const char *words, *associated;
    } cases[] = {{"Arial", 20, {}, "", ""}, {"DejaVu Sans", 8, {fsBold, fsItalic}, "\\\\i\\\\b", "\\\\ai\\\\ab"}};
    for (int i = 0; i < 2; ++i) {
        TlvxMemoView *m = p.Memo(0, 20 * i, 200, 20, QStringLiteral("Cliente: \u0645\u062D\u0645\u062F"));
        m->Font()->SetName(QLatin1String(cases[i].family));
        m->Font()->SetSize(cases[i].size);
        m->Font()->SetStyle(cases[i].style);
    }
    const QString rtf = Export();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        // The font's index and half points, then the same for the scripts.
        const QRegularExpression prefix(QStringLiteral("\\\\f(\\d+)\\\\fs(\\d+)%1\\\\cf\\d+\\\\dbch\\\\af\\1\\\\rtlch"
                                                       "\\\\af\\1\\\\afs\\2%2\\\\ltrch\\\\sb")
                                            .arg(QLatin1String(c.words), QLatin1String(c.associated)));
        const QRegularExpressionMatch match = prefix.match(rtf);
        ASSERT_TRUE(match.hasMatch()) << rtf.toStdString();
        // The size is written in half points: size 8 becomes \fs16 and size 20 becomes \fs40.
        EXPECT_EQ(match.captured(2).toInt(), 2 * c.size);
        // The captured index must name, in the font table, the family this memo used, with charset
        // 0.
        EXPECT_TRUE(rtf.contains(QStringLiteral("{\\f") + match.captured(1) + QStringLiteral("\\fcharset0 ") + QLatin1String(c.family)));
    }
}

TEST_F(RtfTest, LinkAndTaggedText)
{
    // With HTML tags allowed, the tags become formatting runs instead of literal text.
    TlvxMemoView *m = p.Memo(0, 0, 200, 20, QStringLiteral("<b>neg</b> <font color=\"#0000FF\">azul</font>"));
    m->SetAllowHTMLTags(true);
    p.Memo(0, 20, 200, 20, QStringLiteral("site"))->SetURL(QStringLiteral("http://exemplo.com.br"));
    // The URL holds a backslash, braces and a double quote, all of which must be escaped inside
    // the field instruction.
    p.Memo(0, 40, 200, 20, QStringLiteral("arquivo"))->SetURL(QStringLiteral("file://c:\\a{b}\"x"));
    const QString rtf = Export();
    // The fill colour counts as the colour in force, so the text's own
    // colour is written with the first run. Weight switches for
    // right-to-left text too.
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\slmult0 \\b\\rtlch\\ab\\ltrch \\cf2 neg\\b0\\rtlch\\ab0\\ltrch  ")))
        << rtf.toStdString();
    // The tag's colour is in the table, so its index points at blue.
    const int blue = int(rtf.section(QStringLiteral("{\\colortbl;"), 1).section(QLatin1Char('}'), 0, 0)
                             .split(QLatin1Char(';'))
                             .indexOf(QStringLiteral("\\red0\\green0\\blue255")))
        + 1;
    ASSERT_GT(blue, 0);
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\cf") + QString::number(blue) + QStringLiteral(" azul")));
    // Tagged text ends with \plain before the cell closes, so its runs' formatting does not carry
    // over.
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\plain\\cell}")));
    EXPECT_TRUE(rtf.contains(
        QStringLiteral("{\\field{\\*\\fldinst{HYPERLINK \"http://exemplo.com.br\" }}{\\fldrslt{\\f1\\fs20")));
    // After the link text, the cell is closed and then the \fldrslt and \field groups are closed.
    EXPECT_TRUE(rtf.contains(QStringLiteral(" site\\cell}}}")));
    // A link cannot end the field's argument or open a group.
    EXPECT_TRUE(rtf.contains(QStringLiteral("{HYPERLINK \"file://c:\\\\a\\{b\\}%22x\" }}")));
}

TEST_F(RtfTest, PicturesAsPngAndAsBitmapMetafile)
{
    // A shape has no text, so it is written as a picture. PNG is the type in force by default
    // here.
    p.Add<TlvxShapeView>(0, 0, 41, 30)->SetShape(skEllipse);
    const QString png = Export();
    EXPECT_TRUE(png.contains(QStringLiteral("{\\pict\\picw1037\\pich759\\picscalex98")));
    EXPECT_TRUE(png.contains(QStringLiteral("\\pngblip\r\n89504E47")));
    const QStringList lines = png.split(QStringLiteral("\r\n"));
    int hex = 0;
    for (const QString &l : lines)
        if (QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(l).hasMatch()) {
            ++hex;
            EXPECT_LE(l.size(), 128);
        }
    EXPECT_GT(hex, 0);

    // The same page is exported again with the bitmap type, so the first export's bytes are
    // cleared.
    out.Clear();
    filter->SetPictureType(gpBMP);
    const QString bmp = Export();
    EXPECT_TRUE(bmp.contains(QStringLiteral("{\\pict\\wmetafile8\\picw1037\\pich759\\picbmp\\picbpp4\r\n010009000003")));
    EXPECT_TRUE(bmp.contains(QStringLiteral("\r\n030000000000}\\cell}")));
    // The metafile's size words agree with the bitmap's bytes that follow.
    const int at = int(bmp.indexOf(QStringLiteral("010009000003")));
    // Takes the eight hex digits right after the matched header start, which are four bytes, and
    // reads them as a little-endian word count.
    const QByteArray sizeBytes = QByteArray::fromHex(bmp.mid(at + 12, 8).toLatin1());
    ASSERT_EQ(sizeBytes.size(), 4);
    const uint32_t words = qFromLittleEndian<uint32_t>(sizeBytes.constData());
    int bytes = 0;
    // Keeps the hex lines after the header line up to the closing record. Each pair of digits is
    // one byte, and the total is compared with the count written in the header.
    const QString afterHeader = bmp.mid(at).section(QStringLiteral("\r\n"), 1).section(QStringLiteral("030000000000}"), 0, 0);
    for (const QString &l : afterHeader.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        bytes += int(l.size()) / 2;
    EXPECT_EQ(words, uint32_t((bytes + 14) / 2 + 7 + 36));
}

TEST_F(RtfTest, RichTextIsRenumberedIntoTheDocumentsTables)
{
    // Start has to run first, because the fonts and colours are registered into the tables this
    // export writes.
    ASSERT_TRUE(filter->Start());
    filter->RegisterFont(QStringLiteral("Arial"), 0);
    filter->RegisterFont(QStringLiteral("Courier New"), 0);
    filter->RegisterColor(clBlack);
    const QString rich = QStringLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Courier New;}{\\f1\\fcharset0 Arial;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}\r\n\\pard\\f0\\cf1 um\\f1  dois\\par\r\n\\pard tr\\'eas\\par\r\n}");
    // The memo's table lists Courier New as 0 and Arial as 1, while the document has them the
    // other way round, so \f0 and \f1 swap. Black took colour 1, so the memo's red moves from \cf1
    // to \cf2. Each \par also gets the document's paragraph defaults.
    const QString out = filter->ConvertRichText(rich);
    // Courier New is font 1 here and Arial font 0; a word renumbered once
    // is not renumbered again.
    EXPECT_EQ(out, QStringLiteral("{{\\f1\\cf2 um\\f0  dois\n\\par\\ql\\faroman\\fi0\\li0\\lin0\\ri0\\rin0\\sb0\\sa0"
                                  "\\sbauto0\\saauto0\\sl228\\slmult1 tr\\'eas\n\\par }}")) << out.toStdString();
    // Colours() holds the entries without the leading empty one, so list position 1 is colour
    // index 2.
    EXPECT_EQ(filter->Colors().value(1), QStringLiteral("\\red255\\green0\\blue0;"));
    EXPECT_EQ(filter->ConvertRichText(QStringLiteral("{\\rtf1 sem marcas}")),
              QStringLiteral("{RTF text in a memo does not contain \\pard tags}"));
    EXPECT_EQ(filter->ConvertRichText(QStringLiteral("{\\colortbl;\\red1;}\\pard x")),
              QStringLiteral("{Invalid RTF color table}"));
    // Each case returns a fixed message group instead of throwing: text with no \pard, a colour
    // entry that is not full. Empty input gives empty output.
    EXPECT_EQ(filter->ConvertRichText(QString()), QString());
    filter->Finish();
}

TEST(RtfDialog, OptionsRoundTripAndPrintModeSuppressesBands)
{
    std::unique_ptr<TlvxRTFExport> f(TlvxCustomExportFilter::CreateNoRegister<TlvxRTFExport>());
    TlvxRTFExportDialog d;
    // The defaults come first: pictures on, and exactly three fixed header/footer choices.
    EXPECT_TRUE(d.PicturesCB->isChecked());
    EXPECT_EQ(d.PColontitulCB->count(), 3);
    EXPECT_EQ(d.PColontitulCB->itemText(1), QStringLiteral("Cabeçalho/rodapé"));
    EXPECT_FALSE(d.PColontitulCB->isEditable());
    f->SetHeaderFooterMode(hfNone);
    f->SetExportPictures(false);
    // Reading hfNone selects the third choice, index 2.
    d.ReadFilterOptions(f.get());
    EXPECT_EQ(d.PColontitulCB->currentIndex(), 2);
    EXPECT_FALSE(d.PicturesCB->isChecked());
    d.PColontitulCB->setCurrentIndex(1);
    d.ContinuousCB->setChecked(false);
    d.WCB->setChecked(false);
    // Writing index 1 gives hfPrint, which also turns suppression on. Unchecking WCB clears
    // Wysiwyg.
    d.WriteFilterOptions(f.get());
    EXPECT_EQ(f->HeaderFooterMode(), hfPrint);
    EXPECT_TRUE(f->SuppressPageHeadersFooters());
    EXPECT_FALSE(f->Wysiwyg());
}

namespace {

// A report that keeps export errors in its list (silent mode).
class TSilentReport : public TlvxComponent {
public:
    // Answering as a report in silent mode makes the filter put its errors in Errors instead of
    // showing them.
    bool IsReport() const override { return true; }
    int NewSilentMode() const override { return simSilent; }
    QStringList *ReportErrors() override { return &Errors; }
    QStringList Errors;
};

// A disk that fills up after a few bytes.
class TFullStream : public TMemoryStream {
public:
    qint64 Write(const void *Buffer, qint64 Count) override
    {
        // A write that would take the stream past 64 bytes writes nothing and reports 0. For
        // example, at size 60 a 10-byte write fails.
        return Size() + Count > 64 ? 0 : TMemoryStream::Write(Buffer, Count);
    }
};

} // namespace

TEST(RtfFailure, WriteErrorGoesToTheReportsSilentMode)
{
    TSilentReport report;
    TFullStream full;
    Pages p;
    p.Memo(0, 0, 100, 20, QStringLiteral("texto"));
    std::unique_ptr<TlvxRTFExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxRTFExport>());
    filter->SetShowProgress(false);
    filter->SetStream(&full);
    filter->SetReport(&report);
    // The export run still reports success, but the failed write must leave exactly one non-empty
    // message in the report's list.
    ASSERT_TRUE(p.Export(filter.get()));
    ASSERT_EQ(report.Errors.size(), 1);
    EXPECT_FALSE(report.Errors[0].isEmpty());
}
