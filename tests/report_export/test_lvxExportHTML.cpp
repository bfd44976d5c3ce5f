/*
 * Checks the HTML writer on small report pages built with Pages. Each test sets options on a fresh
 * filter with progress and dialog off, exports to a file in a temporary folder or to an in-memory
 * stream, and searches the text for exact fragments. Pages are written either as one table with
 * page anchors, or as numbered files or a frameset with a navigator page in a side folder, and
 * pictures may go beside the main file. When the command-line tidy checker is present, ExpectTidy
 * runs it on the written file. TextToHTML is checked on its own, and the last test maps the
 * dialog's picture list to filter fields.
 */
#include "ExportFixture.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"
#include "platform/core/Streams.h"
#include "report/export/lvxExportHTML.h"
#include "report/export/lvxExportHTMLDialog.h"
#include "report/runtime/lvxPreviewPages.h"
#include <QComboBox>
#include <QDir>
#include <QFileInfo>

using exportfixture::Pages;

namespace {

class HtmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxHTMLExport>());
        filter->SetShowProgress(false);
        filter->SetShowDialog(false);
        // Every file-based test writes rep.html, so side folders and pictures take their names
        // from rep.
        file = dir.filePath(QStringLiteral("rep.html"));
    }
    QString ExportToFile()
    {
        filter->SetFileName(file);
        EXPECT_TRUE(p.Export(filter.get()));
        return QString::fromUtf8(exportfixture::ReadFile(file));
    }
    QString ExportToStream()
    {
        filter->SetStream(&out);
        EXPECT_TRUE(p.Export(filter.get()));
        return QString::fromUtf8(out.Bytes());
    }
    void ExpectTidy(const QString &Path)
    {
        REQUIRE_TOOL("tidy");
        // -q drops tidy's summary and -e reports only errors and warnings, without printing a
        // cleaned document.
        const auto r = exportfixture::RunTool(QStringLiteral("tidy"), {QStringLiteral("-q"), QStringLiteral("-e"), Path});
        // 0: clean, 1: warnings only, 2: errors.
        EXPECT_LT(r.Code, 2) << r.Out.toStdString();
    }

    Pages p;
    std::unique_ptr<TlvxHTMLExport> filter;
    TMemoryStream out;
    QTemporaryDir dir;
    QString file;
};

} // namespace

TEST_F(HtmlTest, DocumentHeadStylesAndCells)
{
    TlvxMemoView *m = p.Memo(10, 10, 200, 20, QStringLiteral("A&B"));
    // Bold wraps the escaped text in <b>; the & must come out as &amp;.
    m->Font()->SetStyle({fsBold});
    TlvxMemoView *red = p.Memo(10, 30, 200, 20, QStringLiteral("vermelho"));
    red->Font()->SetColor(clRed);
    // Only left and bottom are framed, so the other sides get zero width, as the top-border check
    // shows.
    red->Frame()->SetTyp({ftLeft, ftBottom});
    const QString html = ExportToFile();
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n")));
    EXPECT_TRUE(html.contains(QStringLiteral(" font-size: 13px;")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>A&amp;B</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<span style=\"color:#ff0000\">vermelho</span>")));
    EXPECT_TRUE(html.contains(QStringLiteral(" border-left-color:#000000; border-left-style: solid; border-left-width: 1px;")));
    EXPECT_TRUE(html.contains(QStringLiteral(" border-top-width: 0px;")));
    // Even a one-page export gets the first page's anchor.
    EXPECT_TRUE(html.contains(QStringLiteral("<a name=\"PageN1\"></a>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</table>\r\n</body></html>\r\n\r\n")));
    // With no pictures, the list of written files holds only the HTML file.
    EXPECT_EQ(filter->Files()->Count(), 1);
    ExpectTidy(file);
}

TEST_F(HtmlTest, TextConversion)
{
    TFont font;
    font.SetColor(clBlack);
    struct Case {
        const char *text;
        bool paragraph;
        const char *html;
    } cases[] = {{"a\r\nb", false, "a<br>b"},         {"x<y & \"z\"", false, "x&lt;y &amp; &quot;z&quot;"},
                 {"<b>n</b>o", false, "<b>n</b>o"},   {"p", true, "<p>p</p>"},
                 {"a\rb\nc", false, "ab\nc"},         {"", false, ""}};
    // In these cases CRLF becomes <br>, the special characters are escaped, and tags already in
    // the text pass through. Paragraph mode wraps in <p>, a lone CR is dropped while a lone LF
    // stays a newline, and empty stays empty.
    for (const Case &c : cases)
        EXPECT_EQ(TlvxHTMLExport::TextToHTML(QString::fromUtf8(c.text), font, c.paragraph), QString::fromUtf8(c.html))
            << c.text;
    // The font's own attributes mark a text with tags and one without alike.
    TFont styled;
    styled.SetColor(clRed);
    styled.SetStyle({fsBold, fsUnderline});
    // With a styled font, each run between the text's own tags gets the whole color, underline and
    // bold wrapping, with the text's <i> nested between the underline and the bold.
    const Case styledCases[] = {
        {"a & b\r\nc", false, "<span style=\"color:#ff0000\"><u><b>a &amp; b<br>c</b></u></span>"},
        {"<i>x</i>y", false,
         "<span style=\"color:#ff0000\"><u><i><b>x</b></i></u></span><span style=\"color:#ff0000\"><u><b>y</b></u></span>"},
    };
    for (const Case &c : styledCases)
        EXPECT_EQ(TlvxHTMLExport::TextToHTML(QString::fromUtf8(c.text), styled, c.paragraph), QString::fromUtf8(c.html))
            << c.text;
}

TEST_F(HtmlTest, TrailingLineBreakAndEmptyCells)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("um\r\n"));
    p.Memo(0, 40, 100, 20, QString());
    const QString html = ExportToStream();
    // The trailing CRLF is dropped rather than turned into a last <br>.
    EXPECT_TRUE(html.contains(QStringLiteral(">um</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("um<br>")));
    // An empty memo still gets a cell, holding a non-breaking space in a 1px font.
    EXPECT_TRUE(html.contains(QStringLiteral(" style=\"font-size:1px\">&nbsp;</td>")));
}

TEST_F(HtmlTest, EmptyReportWritesTheWidthRowOnly)
{
    // One page with no views on it.
    p.AddPage();
    const QString html = ExportToStream();
    EXPECT_TRUE(html.contains(QStringLiteral("<tr style=\"height: 1px\"><td/></tr>\r\n</table>")));
}

TEST_F(HtmlTest, PagesAnchorsAndPageLinks)
{
    TlvxReport report;
    filter->SetReport(&report);
    for (int i = 0; i < 3; ++i) {
        p.AddPage();
        p.Memo(0, 0, 100, 20, QStringLiteral("p") + QString::number(i + 1));
    }
    // A URL of @3 links to page 3: an anchor in the single file, or 3.html in multipage mode.
    p.views[0][0]->SetURL(QStringLiteral("@3"));
    QString html = ExportToFile();
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"#PageN3\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a name=\"PageN3\"></a>")));
    // Pages after the first are separated by an element of class page_break.
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"page_break\">")));
    ExpectTidy(file);

    // A fresh filter drops the first run's report and options; only Multipage is switched on.
    filter.reset(TlvxCustomExportFilter::CreateNoRegister<TlvxHTMLExport>());
    filter->SetShowProgress(false);
    filter->SetShowDialog(false);
    filter->Multipage = true;
    ExportToFile();
    // Multipage writes one file per page, numbered from 1, into rep.files beside rep.html.
    const QString page1 = QString::fromUtf8(exportfixture::ReadFile(dir.filePath(QStringLiteral("rep.files/1.html"))));
    EXPECT_TRUE(page1.contains(QStringLiteral("<a href=\"3.html\">"))) << page1.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("rep.files/3.html"))));
    // Leaves the filter without a pointer to the local report, which is destroyed before the
    // fixture's filter.
    filter->SetReport(nullptr);
}

TEST_F(HtmlTest, TitlesUrlsAndTargetsAreEscaped)
{
    TlvxReport report;
    report.ReportOptions()->SetName(QStringLiteral("Carnê <1> & \"2\""));
    filter->SetReport(&report);
    // A quote inside the target would close the attribute early, so the check expects &quot;
    // inside target.
    filter->URLTarget = QStringLiteral("_blank\" onclick=\"x");
    p.Memo(0, 0, 100, 20, QStringLiteral("link"))->SetURL(QStringLiteral("http://a.example/?a=1&b=\"2\""));
    const QString html = ExportToFile();
    // The report name becomes the page title, escaped like text.
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Carnê &lt;1&gt; &amp; &quot;2&quot;</title>")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<a href=\"http://a.example/?a=1&amp;b=&quot;2&quot;\" target=\"_blank&quot; onclick=&quot;x\">")));
    ExpectTidy(file);
    filter->SetReport(nullptr);
}

TEST_F(HtmlTest, PicturesInTheSameFolder)
{
    auto *shape = p.Add<TlvxShapeView>(0, 0, 40, 30);
    // A shape view is written as a picture, not as text.
    shape->SetShape(skEllipse);
    shape->SetColor(clRed);
    filter->PicsInSameFolder = true;
    const QString html = ExportToFile();
    // The 40 × 30 shape becomes a 41 × 31 image, its right and bottom edges included;
    // PicsInSameFolder puts it beside rep.html as rep.img0.png.
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"rep.img0.png\" width=\"41\" height=\"31\" alt=\"\">")));
    QImage img(dir.filePath(QStringLiteral("rep.img0.png")));
    EXPECT_FALSE(img.isNull());
    // The page and its one picture.
    EXPECT_EQ(filter->Files()->Count(), 2);
    ExpectTidy(file);
}

TEST_F(HtmlTest, NavigatorWritesFramesetAndNavigatorPage)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("x"));
    // Navigator turns rep.html into a frameset: the top frame shows the navigator and the main
    // frame the pages, both in rep.files.
    filter->Navigator = true;
    const QString frameset = ExportToFile();
    EXPECT_TRUE(frameset.contains(QStringLiteral("<frame name=\"topFrame\" src=\"rep.files/nav.html\" noresize scrolling=\"no\">")));
    EXPECT_TRUE(frameset.contains(QStringLiteral("<frame name=\"mainFrame\" src=\"rep.files/main.html\">")));
    const QString nav = QString::fromUtf8(exportfixture::ReadFile(dir.filePath(QStringLiteral("rep.files/nav.html"))));
    // The navigator's script is given the page count.
    EXPECT_TRUE(nav.contains(QStringLiteral("var lvPgCnt = 1;")));
    EXPECT_TRUE(nav.contains(QStringLiteral("value=\"Início\"")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("rep.files/main.html"))));
    ExpectTidy(file);
}

TEST(HtmlDialog, PictureListMapsToPictureTypes)
{
    std::unique_ptr<TlvxHTMLExport> filter(TlvxCustomExportFilter::CreateNoRegister<TlvxHTMLExport>());
    TlvxHTMLExportDialog dialog;
    dialog.ReadFilterOptions(filter.get());
    EXPECT_EQ(dialog.PFormatCB->currentIndex(), 1); // PNG shows as "JPEG"
    dialog.WriteFilterOptions(filter.get());
    // Writing back the untouched form stores gpJPG, so a PNG setting does not survive a round trip
    // through the dialog.
    EXPECT_EQ(filter->PictureType, gpJPG);
    dialog.PFormatCB->setCurrentIndex(0);
    dialog.WriteFilterOptions(filter.get());
    // Index 0 switches picture export off and leaves the type at gpPNG.
    EXPECT_FALSE(filter->ExportPictures);
    EXPECT_EQ(filter->PictureType, gpPNG);
}
