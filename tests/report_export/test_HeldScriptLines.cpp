// Lines in a face that holds their scripts (DejaVu Sans has Arabic and
// Hebrew): what needs the shaper is measured, wrapped and drawn by the
// face's own shaped advances, in the picture export and in the PDF alike,
// and Latin, Greek, Cyrillic and Georgian lines as before.
#include "report_export/ScriptLines.h"
#include <map>
#include <string>

using namespace scriptlines;

namespace {

const QString &Family()
{
    static const QString family = QStringLiteral("DejaVu Sans");
    return family;
}

// The width the face's shaper gives a line at 12 points (16 pixels), in a
// paragraph of its direction.
double ShapedWidth(const QString &Text, bool RightToLeft)
{
    const TFontFace &face = *TFontService::Instance().Resolve(Family(), false, false).Face;
    int units = 0;
    for (const TShapedGlyph &g : face.Shape(Text, RightToLeft, false))
        units += g.XAdvance;
    return units * 16.0 / face.Metrics().UnitsPerEm;
}

const Line &Sentence()
{
    return HeldLines()[1];
}

} // namespace

TEST(HeldScriptLines, PictureAndPdfInkEachLineAsItsFacesShaperLaysItOut)
{
    REQUIRE_TOOL("pdftoppm");
    ASSERT_FALSE(TFontService::Instance().Resolve(Family(), false, false).Substituted);
    Report r(HeldLines(), Family(), false, 2 * kRowHeight);
    // The sentence in a memo 200 pixels wide that wraps: it fits one line.
    const int narrowRow = int(HeldLines().size());
    TlvxMemoView *narrow = r.Memo(r.Title, kLeft, narrowRow, Family(), QString::fromUtf8(Sentence().Text), false);
    narrow->SetWidth(200);
    narrow->SetHeight(2 * kRowHeight);
    narrow->SetWordWrap(true);
    ASSERT_TRUE(r.Doc.PrepareReport());
    const std::vector<Output> outputs = PictureAndPdf(r);
    std::map<std::string, int> sentencePieces, rightEdges;
    for (const auto &out : outputs) {
        SCOPED_TRACE(out.What);
        ASSERT_FALSE(out.Page.isNull());
        for (size_t row = 0; row < HeldLines().size(); ++row) {
            const Line &line = HeldLines()[row];
            SCOPED_TRACE(line.Name);
            const QRect ink = InkBox(out.Page, QRect(kLeft, int(row) * kRowHeight, kWidth, kRowHeight));
            ASSERT_FALSE(ink.isEmpty());
            // Ink is the advances less the outer glyphs' side bearings.
            const double shaped = ShapedWidth(QString::fromUtf8(line.Text), line.RightToLeft);
            EXPECT_NEAR(ink.width(), shaped, std::max(3.0, 0.05 * shaped));
            if (row == 0) {
                EXPECT_EQ(InkPieces(out.Page, ink), 1) << "the word's letters come apart";
            }
            if (&line == &Sentence())
                sentencePieces[out.What] = InkPieces(out.Page, ink);
            if (line.RightToLeft) {
                // The memo's edge less its 2-pixel gap, less the bearing.
                EXPECT_NEAR(ink.right(), kLeft + kWidth - 2, 3) << "the line ends short of the memo's edge";
                rightEdges[out.What] = ink.right();
            }
        }
        const std::vector<QRect> narrowLines =
            InkLines(out.Page.copy(QRect(kLeft, narrowRow * kRowHeight, 200, 2 * kRowHeight)), 0, 200);
        ASSERT_EQ(narrowLines.size(), 1u) << "the sentence wraps in a memo it fits";
        const double shaped = ShapedWidth(QString::fromUtf8(Sentence().Text), false);
        EXPECT_NEAR(narrowLines[0].width(), shaped, 0.05 * shaped) << "a word of the sentence is cut off";
    }
    // The picture's letters joined as the PDF's shaped text joins them.
    EXPECT_NEAR(sentencePieces["picture"], sentencePieces["PDF"], 1);
    EXPECT_NEAR(rightEdges["picture"], rightEdges["PDF"], 2) << "the picture and the PDF end the line apart";
}

TEST(HeldScriptLines, ATaggedLineIsDrawnInThePdfAsInThePicture)
{
    // A memo with tags reaches the PDF as the recording of its drawing: the
    // record's shaped text keeps its glyphs' own advances, and a right-to-
    // left record of characters is not turned around.
    REQUIRE_TOOL("pdftoppm");
    static const std::vector<Line> lines = {
        {"tagged", "<b>Cliente:</b> \u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F \u0628\u0646 "
                   "\u0639\u0628\u062F \u0627\u0644\u0644\u0647"},
        {"tagged right to left",
         "<b>Cliente:</b> \u0627\u0644\u0639\u0645\u064A\u0644: \u0645\u062D\u0645\u062F \u0628\u0646 "
         "\u0639\u0628\u062F \u0627\u0644\u0644\u0647",
         true},
    };
    Report r(lines, Family());
    for (int i = 0; i < r.Title->Objects().Count(); ++i)
        static_cast<TlvxMemoView *>(r.Title->Objects().Items(i))->SetAllowHTMLTags(true);
    ASSERT_TRUE(r.Doc.PrepareReport());
    const std::vector<Output> outputs = PictureAndPdf(r);
    ASSERT_FALSE(outputs[0].Page.isNull());
    ASSERT_FALSE(outputs[1].Page.isNull());
    for (size_t row = 0; row < lines.size(); ++row) {
        SCOPED_TRACE(lines[row].Name);
        const QRect region(kLeft, int(row) * kRowHeight, kWidth, kRowHeight);
        const QRect picture = InkBox(outputs[0].Page, region), pdf = InkBox(outputs[1].Page, region);
        EXPECT_NEAR(pdf.left(), picture.left(), 2);
        EXPECT_NEAR(pdf.right(), picture.right(), 2);
        EXPECT_NEAR(InkPieces(outputs[1].Page, pdf), InkPieces(outputs[0].Page, picture), 1)
            << "the PDF draws the letters apart";
    }
}

namespace {

// The blanks of a line's ink: the runs of columns without ink at least
// four pixels wide (a blank between words at 12 points; letters that do
// not join leave less), as offsets from the ink's left edge.
std::vector<QPoint> InkGaps(const QImage &Image, const QRect &Ink)
{
    std::vector<QPoint> gaps;
    int start = -1;
    for (int x = Ink.left(); x <= Ink.right() + 1; ++x) {
        const bool empty = x > Ink.right() ? false : InkBox(Image, QRect(x, Ink.top(), 1, Ink.height())).isEmpty();
        if (empty && start < 0)
            start = x;
        if (!empty && start >= 0) {
            if (x - start >= 4)
                gaps.push_back(QPoint(start - Ink.left(), x - Ink.left()));
            start = -1;
        }
    }
    return gaps;
}

} // namespace

TEST(HeldScriptLines, ATaggedLineThatMixesDirectionsHasItsUntaggedTwinsBlanks)
{
    // A tag that changes nothing drawn cuts each line in pieces across its
    // runs of both directions: every piece is laid out in its own run's
    // direction, so a blank at a piece's edge stays where the untagged
    // line has it.
    REQUIRE_TOOL("pdftoppm");
    static const std::vector<Line> lines = {
        {"left to right", "Nome: <font color=\"#C00000\">\u0627\u0644\u0639\u0645\u064A\u0644</font> \u0645\u062D\u0645\u062F"},
        {"left to right, twin", "Nome: \u0627\u0644\u0639\u0645\u064A\u0644 \u0645\u062D\u0645\u062F"},
        {"right to left", "<font color=\"#C00000\">Nome</font> Jo\u00E3o Silva", true},
        {"right to left, twin", "Nome Jo\u00E3o Silva", true},
        {"right to left, Arabic", "<font color=\"#C00000\">\u0627\u0644\u0639\u0645\u064A\u0644</font> Jo\u00E3o \u0645\u062D\u0645\u062F", true},
        {"right to left, Arabic, twin", "\u0627\u0644\u0639\u0645\u064A\u0644 Jo\u00E3o \u0645\u062D\u0645\u062F", true},
    };
    Report r(lines, Family());
    for (int i = 0; i < r.Title->Objects().Count(); ++i)
        static_cast<TlvxMemoView *>(r.Title->Objects().Items(i))->SetAllowHTMLTags(true);
    ASSERT_TRUE(r.Doc.PrepareReport());
    for (const Output &out : PictureAndPdf(r)) {
        SCOPED_TRACE(out.What);
        ASSERT_FALSE(out.Page.isNull());
        for (size_t row = 0; row < lines.size(); row += 2) {
            SCOPED_TRACE(lines[row].Name);
            const QRect tagged = InkBox(out.Page, QRect(kLeft, int(row) * kRowHeight, kWidth, kRowHeight));
            const QRect twin = InkBox(out.Page, QRect(kLeft, int(row + 1) * kRowHeight, kWidth, kRowHeight));
            ASSERT_FALSE(tagged.isEmpty());
            // The PDF draws the untagged line by its own advances, the
            // tagged one by the recording's: a pixel or two apart.
            EXPECT_NEAR(tagged.left(), twin.left(), 2);
            EXPECT_NEAR(tagged.right(), twin.right(), 3);
            const std::vector<QPoint> a = InkGaps(out.Page, tagged), b = InkGaps(out.Page, twin);
            ASSERT_EQ(a.size(), b.size()) << "the blanks moved";
            for (size_t k = 0; k < a.size(); ++k) {
                EXPECT_NEAR(a[k].x(), b[k].x(), 3) << "blank " << k;
                EXPECT_NEAR(a[k].y() - a[k].x(), b[k].y() - b[k].x(), 1) << "blank " << k << " is wider";
            }
        }
    }
}

TEST(HeldScriptLines, JustifiedArabicLinesWidenTheirBlanksAsInThePicture)
{
    // Justified lines of Arabic, read right to left and not, tagged and
    // not, in a face that holds it and one that takes it from another: the
    // room of each line goes into its blanks alike in the picture and the
    // PDF, whose lines start and end at the same place.
    REQUIRE_TOOL("pdftoppm");
    const QString plain = QString::fromUtf8("\u0627\u0644\u0639\u0645\u064A\u0644 \u0645\u062D\u0645\u062F \u0628\u0646 \u0639\u0628\u062F \u0627\u0644\u0644\u0647 \u062F\u0641\u0639 \u0627\u0644\u0645\u0628\u0644\u063A \u0643\u0627\u0645\u0644\u0627 \u0641\u064A \u0627\u0644\u0645\u0648\u0639\u062F \u0627\u0644\u0645\u062D\u062F\u062F \u0648\u0634\u0643\u0631\u0627 \u0644\u0643\u0645 \u0639\u0644\u0649 \u0627\u0644\u062B\u0642\u0629 \u0627\u0644\u0643\u0628\u064A\u0631\u0629");
    const QString tagged = QString::fromUtf8("\u0627\u0644\u0639\u0645\u064A\u0644 \u0645\u062D\u0645\u062F \u0628\u0646 <b>\u0639\u0628\u062F</b> \u0627\u0644\u0644\u0647 \u062F\u0641\u0639 \u0627\u0644\u0645\u0628\u0644\u063A \u0643\u0627\u0645\u0644\u0627 \u0641\u064A \u0627\u0644\u0645\u0648\u0639\u062F \u0627\u0644\u0645\u062D\u062F\u062F \u0648\u0634\u0643\u0631\u0627 \u0644\u0643\u0645 \u0639\u0644\u0649 \u0627\u0644\u062B\u0642\u0629 \u0627\u0644\u0643\u0628\u064A\u0631\u0629");
    struct Case { const char *Family; bool RightToLeft, Tags; };
    const Case cases[] = {{"DejaVu Sans", false, false}, {"DejaVu Sans", true, false}, {"DejaVu Sans", true, true},
                          {"DejaVu Sans", false, true},  {"Arial", false, false},      {"Arial", true, true}};
    constexpr int memoWidth = 230, memoHeight = 110; // three lines; six memos fit the page
    static const std::vector<Line> none;
    Report r(none, Family(), false, memoHeight * int(std::size(cases)));
    int top = 0;
    for (const Case &c : cases) {
        TlvxMemoView *m = r.Memo(r.Title, kLeft, 0, QString::fromLatin1(c.Family), c.Tags ? tagged : plain,
                                 c.RightToLeft);
        m->SetTop(top);
        m->SetWidth(memoWidth);
        m->SetHeight(memoHeight);
        m->SetWordWrap(true);
        m->SetAllowHTMLTags(c.Tags);
        m->SetHAlign(haBlock);
        m->SetLineSpacing(12); // lines of Arabic apart enough to tell them
        top += memoHeight;
    }
    ASSERT_TRUE(r.Doc.PrepareReport());
    const std::vector<Output> outputs = PictureAndPdf(r);
    ASSERT_FALSE(outputs[0].Page.isNull());
    ASSERT_FALSE(outputs[1].Page.isNull());
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(std::string(cases[k].Family) + (cases[k].RightToLeft ? ", right to left" : "")
                     + (cases[k].Tags ? ", tagged" : ""));
        const QRect box(kLeft, int(k) * memoHeight, memoWidth, memoHeight);
        const std::vector<QRect> picture = InkLines(outputs[0].Page.copy(box), 0, memoWidth);
        const std::vector<QRect> pdf = InkLines(outputs[1].Page.copy(box), 0, memoWidth);
        ASSERT_EQ(picture.size(), pdf.size());
        ASSERT_GE(picture.size(), 3u);
        // Every line but the last fills the memo.
        for (size_t line = 0; line + 1 < picture.size(); ++line) {
            SCOPED_TRACE(line);
            EXPECT_NEAR(pdf[line].left(), picture[line].left(), 2) << "the line starts apart";
            EXPECT_NEAR(pdf[line].right(), picture[line].right(), 2) << "the line ends apart";
            EXPECT_GE(picture[line].width(), memoWidth - 10) << "the line is ragged";
            const QImage pictureLine = outputs[0].Page.copy(box), pdfLine = outputs[1].Page.copy(box);
            const std::vector<QPoint> a = InkGaps(pictureLine, picture[line]), b = InkGaps(pdfLine, pdf[line]);
            ASSERT_EQ(a.size(), b.size()) << "room went inside a word";
            for (size_t g = 0; g < a.size(); ++g) {
                EXPECT_NEAR(a[g].x(), b[g].x(), 3) << "blank " << g;
                EXPECT_NEAR(a[g].y(), b[g].y(), 3) << "blank " << g;
            }
        }
    }
}
