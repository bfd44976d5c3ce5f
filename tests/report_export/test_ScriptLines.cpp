// Lines in scripts the memo's face lacks, in the picture export and in the
// PDF: each line as wide as the face that draws it lays it out, joined
// letters joined, a right-aligned line ending at the memo's right edge.
#include "report_export/ScriptLines.h"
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
