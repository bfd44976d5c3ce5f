// Lines in scripts the memo's face lacks, in the picture export and in the
// PDF: each line as wide as the face that draws it lays it out, joined
// letters joined, a right-aligned line ending at the memo's right edge.
#include "report_export/ScriptLines.h"
#include "report_export_calc/ShownWords.h"
#include <QLineF>
#include <map>
#include <string>

using namespace scriptlines;

TEST(ScriptLines, PictureAndPdfInkEachLineAsTheFaceThatDrawsItLaysItOut)
{
    REQUIRE_TOOL("pdftoppm");
    Report r(true);
    ASSERT_TRUE(r.Doc.PrepareReport());
    const std::vector<Output> outputs = PictureAndPdf(r);
    std::vector<int> rightEdges;
    std::map<std::string, std::vector<int>> widths;
    for (const auto &out : outputs) {
        SCOPED_TRACE(out.What);
        ASSERT_FALSE(out.Page.isNull());
        for (size_t row = 0; row < Lines().size(); ++row) {
            const Line &line = Lines()[row];
            SCOPED_TRACE(line.Name);
            const int top = int(row) * kRowHeight;
            const QRect ink = InkBox(out.Page, QRect(kLeft, top, kWidth, kRowHeight));
            ASSERT_FALSE(ink.isEmpty());
            // The same text in the face that draws it, where Arial lacks it.
            const QRect twin = InkBox(out.Page, QRect(kLeft + kWidth + 20, top, kWidth, kRowHeight));
            if (!twin.isEmpty()) {
                EXPECT_NEAR(ink.width(), twin.width(), std::max(3.0, 0.05 * twin.width()));
            }
            widths[out.What].push_back(ink.width());
            if (row == 0) {
                EXPECT_EQ(InkPieces(out.Page, ink), 1) << "the word's letters come apart";
            }
            if (line.RightToLeft) {
                // Where the memo in the face that draws it ends the line.
                ASSERT_FALSE(twin.isEmpty());
                EXPECT_NEAR(ink.right(), twin.right() - kWidth - 20, 2) << "the line ends short of the memo's edge";
                rightEdges.push_back(ink.right());
            }
        }
    }
    // The picture and the PDF lay each line out alike.
    for (size_t row = 0; row < Lines().size(); ++row) {
        const int picture = widths["picture"][row], pdf = widths["PDF"][row];
        EXPECT_NEAR(picture, pdf, std::max(3.0, 0.04 * pdf)) << Lines()[row].Name;
    }
    ASSERT_EQ(rightEdges.size(), 2u);
    EXPECT_NEAR(rightEdges[0], rightEdges[1], 2) << "the picture and the PDF end the line apart";
}

namespace {

// The glyphs of a PDF page drawn in a region of the report's pixels.
std::vector<shownwords::Glyph> GlyphsIn(const std::vector<shownwords::Glyph> &Page, const QRect &Region)
{
    std::vector<shownwords::Glyph> in;
    for (const shownwords::Glyph &g : Page)
        if (Region.contains((g.Origin * 96 / 72).toPoint()))
            in.push_back(g);
    return in;
}

// A glyph drawn again at its place: stroked over its fill, as a weight
// is simulated.
bool DrawnTwice(const std::vector<shownwords::Glyph> &Glyphs, const shownwords::Glyph &G)
{
    return std::count_if(Glyphs.begin(), Glyphs.end(), [&](const shownwords::Glyph &O) {
               return O.Id == G.Id && QLineF(O.Origin, G.Origin).length() < 0.01;
           }) > 1;
}

} // namespace

TEST(ScriptLines, StyledLinesAreDrawnFromTheNearestStyleOfAFaceThatHoldsThem)
{
    // Arial lacks these scripts (but Hebrew) in every style. DejaVu Sans
    // holds them, but not Arabic in its Oblique faces nor the mathematical
    // letters in its bold ones: those are drawn from its faces of the
    // nearest style that hold them, the slant or weight simulated, in the
    // picture and the PDF alike, whether the memo's font or its tags ask
    // the style.
    REQUIRE_TOOL("pdftoppm");
    REQUIRE_TOOL("mutool");
    static const std::vector<Line> texts = {
        {"Arabic", "\u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F \u0627\u0644\u0644\u0647"},
        {"Arabic-Indic numbers", "Total \u0661\u0662\u0663\u0664 \u0665\u0666\u0667\u0668"},
        {"Hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
        {"Georgian", "\u10D2\u10D0\u10DB\u10D0\u10E0\u10EF\u10DD\u10D1\u10D0"},
        {"mathematical letters", "Soma \U0001D5A0\U0001D5A1 \U0001D7E3\U0001D7E4"},
    };
    static const struct {
        const char *Name;
        TFontStyles Style;
        const char *Open, *Close; // the same style by tags
    } styles[] = {
        {"plain", {}, "<b></b>", ""}, // tags that leave the text plain
        {"italic", {fsItalic}, "<i>", "</i>"},
        {"bold", {fsBold}, "<b>", "</b>"},
        {"bold italic", {fsBold, fsItalic}, "<b><i>", "</i></b>"},
    };
    // A column per text, a row per style and way of asking it.
    constexpr int kColumn = 215;
    static const std::vector<Line> none;
    Report r(none, QStringLiteral("Arial"), false, int(std::size(styles)) * 2 * kRowHeight);
    const auto memoAt = [&](size_t Text, size_t Style, bool Tagged) {
        return QRect(kLeft + int(Text) * kColumn, (int(Style) * 2 + int(Tagged)) * kRowHeight, kColumn - 15,
                     kRowHeight);
    };
    for (size_t t = 0; t < texts.size(); ++t)
        for (size_t s = 0; s < std::size(styles); ++s) {
            const QString text = QString::fromUtf8(texts[t].Text);
            for (const bool tagged : {false, true}) {
                const QRect at = memoAt(t, s, tagged);
                TlvxMemoView *m = r.Memo(r.Title, at.left(), at.top() / kRowHeight, QStringLiteral("Arial"),
                                         tagged ? styles[s].Open + text + styles[s].Close : text, false);
                m->SetWidth(at.width());
                if (tagged)
                    m->SetAllowHTMLTags(true);
                else
                    m->Font()->SetStyle(styles[s].Style);
            }
        }
    ASSERT_TRUE(r.Doc.PrepareReport());
    const std::vector<Output> outputs = PictureAndPdf(r);
    ASSERT_FALSE(outputs[0].Page.isNull());
    ASSERT_FALSE(outputs[1].Page.isNull());
    const std::vector<std::vector<shownwords::Glyph>> pages =
        shownwords::GlyphsOf(r.Dir.filePath(QStringLiteral("pagina.pdf")));
    ASSERT_EQ(pages.size(), 1u);
    for (size_t t = 0; t < texts.size(); ++t)
        for (size_t s = 0; s < std::size(styles); ++s)
            for (const bool tagged : {false, true}) {
                SCOPED_TRACE(testing::Message() << texts[t].Name << ", " << styles[s].Name
                                                << (tagged ? " by tags" : " by the font's style"));
                const QRect at = memoAt(t, s, tagged);
                const QRect picture = InkBox(outputs[0].Page, at), fromPdf = InkBox(outputs[1].Page, at);
                ASSERT_FALSE(picture.isEmpty());
                ASSERT_FALSE(fromPdf.isEmpty());
                EXPECT_NEAR(picture.left(), fromPdf.left(), 2);
                EXPECT_NEAR(picture.right(), fromPdf.right(), 2);
                EXPECT_NEAR(picture.top(), fromPdf.top(), 2);
                EXPECT_NEAR(picture.bottom(), fromPdf.bottom(), 2);
                // Each glyph of the PDF in a face that has it, slanted and
                // made bold by its face or by simulation, never by both.
                const bool italic = styles[s].Style.Contains(fsItalic), bold = styles[s].Style.Contains(fsBold);
                const std::vector<shownwords::Glyph> glyphs = GlyphsIn(pages[0], at);
                ASSERT_FALSE(glyphs.empty());
                for (const shownwords::Glyph &g : glyphs) {
                    SCOPED_TRACE(g.Font.toStdString() + " " + g.Text.toStdString());
                    EXPECT_FALSE(g.Id == QLatin1String("0") || g.Id == QLatin1String(".notdef")) << "a box";
                    // The trace cuts a name to 31 characters ("...-BoldItali").
                    const bool italicFace =
                        g.Font.contains(QLatin1String("Ital")) || g.Font.contains(QLatin1String("Obl"));
                    EXPECT_NEAR(g.Em.x() / std::abs(g.Em.y()), italic && !italicFace ? 0.25 : 0.0, 0.01)
                        << "the slant";
                    EXPECT_EQ(DrawnTwice(glyphs, g), bold && !g.Font.contains(QLatin1String("Bold"))) << "the weight";
                }
            }
}
