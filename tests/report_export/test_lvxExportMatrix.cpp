/*
 * Tests TlvxIEMatrix, which turns a page's views into a grid of column and row boundaries. Each
 * cell of the grid points to an export object and a shared style. Views are added with AddObject
 * and pages with AddPage; Prepare builds the grid, and the getters are read only after it.
 * MatrixTest feeds every page of its Pages fixture into one matrix. Cases that need a fresh grid
 * each time build their own matrix. The number and date parsers used for cell values are tested
 * here too.
 */
#include "ExportFixture.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/export/lvxExportMatrix.h"
#include "report/model/lvxUnicodeUtils.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Pictures.h"
#include <QColor>
#include <set>

using exportfixture::Pages;

namespace {

// Frame sides of a full border.
const TlvxFrameTypes kAllSides{ftLeft, ftRight, ftTop, ftBottom};

// The grid of the first page's views, with a row at least every
// MaxCellHeight pixels.
void PrepareOnePage(TlvxIEMatrix &Matrix, const Pages &Source, long double MaxCellHeight)
{
    // A vertical gap longer than MaxCellHeight is split into several rows.
    Matrix.ShowProgress = false;
    Matrix.MaxCellHeight = MaxCellHeight;
    for (const auto &v : Source.views[0])
        Matrix.AddObject(v.get());
    Matrix.Prepare();
}

class MatrixTest : public ::testing::Test {
protected:
    // Every matrix in these tests is built with these two arguments and with progress off.
    MatrixTest() : m(false, QString()) { m.ShowProgress = false; }

    void Feed()
    {
        // Each page's views are added before its AddPage call, which takes the page index as its
        // last argument.
        for (size_t i = 0; i < p.pages.size(); ++i) {
            for (const auto &v : p.views[i])
                m.AddObject(v.get());
            TlvxReportPage *page = p.pages[i].get();
            m.AddPage(page->Orientation(), page->Width(), page->Height(), page->LeftMargin(), page->TopMargin(),
                      page->RightMargin(), page->BottomMargin(), page->MirrorMargins(), int(i));
        }
        m.Prepare();
    }
    // Column boundaries in grid order; Width() of them.
    std::vector<long double> XPos() const
    {
        std::vector<long double> v;
        for (int i = 0; i < m.Width(); ++i)
            v.push_back(m.GetXPosById(i));
        return v;
    }
    std::vector<long double> YPos() const
    {
        std::vector<long double> v;
        for (int i = 0; i < m.Height(); ++i)
            v.push_back(m.GetYPosById(i));
        return v;
    }
    // The text objects the grid shows, each once, with their cell rectangles.
    struct Cell {
        TlvxIEMObject *Obj;
        int x, y, dx, dy;
    };
    // Walks the grid row by row and records each object id the first time it is met. An object
    // spanning many grid cells is therefore listed once, found at its top-left cell. A negative id
    // marks an empty cell.
    std::vector<Cell> Cells()
    {
        std::vector<Cell> out;
        std::vector<int> seen;
        for (int y = 0; y < m.Height(); ++y)
            for (int x = 0; x < m.Width(); ++x) {
                const int id = m.GetCell(x, y);
                if (id < 0 || std::find(seen.begin(), seen.end(), id) != seen.end())
                    continue;
                seen.push_back(id);
                Cell c{m.GetObjectById(id), 0, 0, 0, 0};
                m.GetObjectPos(id, c.x, c.y, c.dx, c.dy);
                out.push_back(c);
            }
        return out;
    }

    Pages p;
    TlvxIEMatrix m;
};

} // namespace

// The memos' left edges are 10 and 10.4. With an inaccuracy of 0.5 they merge into one column at
// the higher value, 10.4. With 0 both columns stay. The right edges are 10 + 50 = 60 and 10.4 +
// 59.6 = 70.
TEST_F(MatrixTest, CloseEdgesShareTheHigherBoundaryWithinInaccuracy)
{
    struct Case {
        long double inaccuracy;
        std::vector<long double> columns;
    } cases[] = {{0.5L, {10.4L, 60, 70}}, {0, {10, 10.4L, 60, 70}}};
    for (const Case &c : cases) {
        Pages pages;
        pages.Memo(10, 0, 50, 20, QStringLiteral("a"));
        pages.Memo(10.4L, 20, 59.6L, 20, QStringLiteral("b"));
        TlvxIEMatrix matrix(false, QString());
        matrix.ShowProgress = false;
        matrix.Inaccuracy = c.inaccuracy;
        for (const auto &v : pages.views[0])
            matrix.AddObject(v.get());
        matrix.Prepare();
        std::vector<long double> xs;
        for (int i = 0; i < matrix.Width(); ++i)
            xs.push_back(matrix.GetXPosById(i));
        EXPECT_EQ(xs, c.columns) << double(c.inaccuracy);
    }
}

// The small memo splits the columns at 100 and 150. The big memo is cut around it into one piece
// with text, spanning three columns across the top, and three empty pieces. Every piece keeps the
// colour and points to its Parent.
TEST_F(MatrixTest, CoveredObjectIsCutAndItsTextGoesToTheUpperLeftPiece)
{
    TlvxMemoView *big = p.Memo(0, 0, 300, 300, QStringLiteral("BIG"));
    big->SetColor(clYellow);
    big->Frame()->SetTyp(kAllSides);
    big->SetURL(QStringLiteral("http://x.example/"));
    p.Memo(100, 100, 50, 50, QStringLiteral("small"));
    Feed();
    EXPECT_EQ(XPos(), (std::vector<long double>{0, 100, 150, 300}));
    int withText = 0, empty = 0;
    for (const Cell &c : Cells()) {
        // Skips the small memo; memo texts end in CRLF.
        if (c.Obj->Memo()->Text() == QLatin1String("small\r\n"))
            continue;
        ASSERT_NE(c.Obj->Parent, nullptr);
        EXPECT_EQ(c.Obj->Style->Color, clYellow);
        if (c.Obj->Memo()->Count() > 0) {
            ++withText;
            EXPECT_EQ(c.x, 0);
            EXPECT_EQ(c.y, 0);
            EXPECT_EQ(c.dx, 3);
            EXPECT_EQ(c.Obj->Memo()->Text(), QStringLiteral("BIG\r\n"));
            EXPECT_EQ(c.Obj->URL, QStringLiteral("http://x.example/"));
            // The top piece keeps the left, top and right sides; its bottom side is not kept.
            EXPECT_EQ(c.Obj->Style->FrameTyp, (TlvxFrameTypes{ftLeft, ftTop, ftRight}));
        } else {
            ++empty;
            EXPECT_TRUE(c.Obj->URL.isEmpty());
            // The empty pieces drop the link and the top side.
            EXPECT_FALSE(c.Obj->Style->FrameTyp.Contains(ftTop));
        }
    }
    EXPECT_EQ(withText, 1);
    EXPECT_EQ(empty, 3);
}

// Pieces cut from a view whose parent is the page header band are flagged as Header.
TEST_F(MatrixTest, CutPiecesKeepHeaderAndFooterFlags)
{
    TlvxBand header;
    TlvxMemoView *big = p.Memo(0, 0, 300, 300, QStringLiteral("BIG"));
    big->SetParent(&header);
    p.Memo(100, 100, 50, 50, QStringLiteral("small"));
    m.SetPageHeader(&header);
    Feed();
    int pieces = 0;
    for (const Cell &c : Cells())
        if (c.Obj->Parent) {
            ++pieces;
            EXPECT_TRUE(c.Obj->Header);
            EXPECT_FALSE(c.Obj->Footer);
        }
    EXPECT_EQ(pieces, 4);
    // big belongs to the fixture and outlives the local header, so the link is removed before
    // header goes out of scope.
    big->SetParent(nullptr);
}

// A transparent text memo over a filled one takes the fill colour. When the fill equals the font
// colour, the cell gets clNone, so the text stays visible.
TEST_F(MatrixTest, TransparentTextTakesTheColourBelowUnlessItIsItsFontColour)
{
    struct Case {
        TColor background, font, expected;
    } cases[] = {{clYellow, clBlack, clYellow}, {clRed, clRed, clNone}};
    for (const Case &c : cases) {
        Pages pages;
        pages.Memo(0, 0, 200, 100, QString())->SetColor(c.background);
        TlvxMemoView *text = pages.Memo(0, 0, 100, 50, QStringLiteral("t"));
        text->Font()->SetColor(c.font);
        TlvxIEMatrix matrix(false, QString());
        matrix.ShowProgress = false;
        for (const auto &v : pages.views[0])
            matrix.AddObject(v.get());
        matrix.Prepare();
        // Cell (0,0) is the text memo's cell.
        EXPECT_EQ(matrix.GetStyle(0, 0)->Color, c.expected);
    }
}

// The space from 20 to 50 is empty. With EmptyLines off that gap row goes, b moves up to 20, and
// the boundaries become 0, 20 and 40.
TEST_F(MatrixTest, EmptyRowsGoAndLaterRowsMoveUpWhenEmptyLinesIsOff)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("a"));
    p.Memo(0, 50, 100, 20, QStringLiteral("b"));
    m.EmptyLines = false;
    Feed();
    EXPECT_EQ(YPos(), (std::vector<long double>{0, 20, 40}));
    EXPECT_EQ(m.GetObject(0, 1)->Memo()->Text(), QStringLiteral("b\r\n"));
}

// A horizontal line of height 0 and a vertical line of width 0 become text cells one unit thick.
// Each is drawn by a single frame side: top for the horizontal line, left for the vertical one.
TEST_F(MatrixTest, LinesBecomeOneUnitCellsWithOneSide)
{
    p.Add<TlvxLineView>(10, 10, 100, 0);
    p.Add<TlvxLineView>(10, 40, 0, 30);
    Feed();
    const std::vector<Cell> cells = Cells();
    ASSERT_EQ(cells.size(), 2u);
    for (const Cell &c : cells) {
        const bool horizontal = c.Obj->Width == 100;
        EXPECT_EQ(horizontal ? c.Obj->Height : c.Obj->Width, 1);
        EXPECT_EQ(c.Obj->Style->FrameTyp, horizontal ? TlvxFrameTypes{ftTop} : TlvxFrameTypes{ftLeft});
        EXPECT_TRUE(c.Obj->IsText);
    }
}

// An unfilled rectangle becomes four line cells; a filled one becomes one cell framed on all
// sides.
TEST_F(MatrixTest, RectanglesBecomeFourLinesOrOneFramedCell)
{
    struct Case {
        TColor color;
        size_t cells;
    } cases[] = {{clNone, 4}, {clBlue, 1}};
    for (const Case &c : cases) {
        Pages pages;
        pages.Add<TlvxShapeView>(0, 0, 100, 60)->SetColor(c.color);
        TlvxIEMatrix matrix(false, QString());
        matrix.ShowProgress = false;
        matrix.AddObject(pages.views[0][0].get());
        matrix.Prepare();
        std::set<int> shown;
        for (int y = 0; y < matrix.Height(); ++y)
            for (int x = 0; x < matrix.Width(); ++x)
                if (matrix.GetCell(x, y) >= 0)
                    shown.insert(matrix.GetCell(x, y));
        EXPECT_EQ(shown.size(), c.cells);
        if (c.cells == 1) {
            EXPECT_EQ(matrix.GetObjectById(0)->Style->FrameTyp, kAllSides);
        }
    }
}

// With mirror margins, odd page 1 swaps its left and right margins (10 and 20), and only odd pages
// report mirroring. Indexes outside 0 to 2 give 0.
TEST_F(MatrixTest, MirrorMarginsSwapOnOddPages)
{
    for (int i = 0; i < 3; ++i)
        m.AddPage(poPortrait, 800, 1100, 10, 5, 20, 7, true, i);
    EXPECT_EQ(m.GetPageLMargin(0), 10);
    EXPECT_EQ(m.GetPageLMargin(1), 20);
    EXPECT_EQ(m.GetPageRMargin(1), 10);
    EXPECT_TRUE(m.GetPageMirrorMargin(1));
    EXPECT_FALSE(m.GetPageMirrorMargin(2));
    EXPECT_EQ(m.GetPageLMargin(3), 0);
    EXPECT_EQ(m.GetPageLMargin(-1), 0);
}

// With MaxCellHeight 100 and a gap of 250 from 10 to 260, boundaries are added at 110 and 210, and
// the gap ends at 260. A gap of 200 ends at 210, which is already a step, so no extra boundary is
// added.
TEST_F(MatrixTest, LargeRowGapsAreSplitAtMaxCellHeight)
{
    struct Case {
        long double gap;
        std::vector<long double> rows;
    } cases[] = {{250, {0, 10, 110, 210, 260}}, {200, {0, 10, 110, 210}}};
    for (const Case &c : cases) {
        Pages pages;
        pages.Memo(0, 0, 50, 10, QStringLiteral("a"));
        // The empty zero-height memo only marks where the gap ends.
        pages.Memo(0, 10 + c.gap, 50, 0.0L, QString());
        TlvxIEMatrix matrix(false, QString());
        PrepareOnePage(matrix, pages, 100);
        std::vector<long double> ys;
        for (int i = 0; i < matrix.Height(); ++i)
            ys.push_back(matrix.GetYPosById(i));
        EXPECT_EQ(ys, c.rows) << double(c.gap);
    }
}

// The zero-width memo adds no cell; only "a" shows.
TEST_F(MatrixTest, ZeroWidthObjectOccupiesNoCell)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("a"));
    p.Memo(50, 30, 0, 20, QStringLiteral("b"));
    Feed();
    const std::vector<Cell> cells = Cells();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].Obj->Memo()->Text(), QStringLiteral("a\r\n"));
}

// a and b look alike and share one style; the bold c gets a second one.
TEST_F(MatrixTest, EqualLooksShareOneStyle)
{
    p.Memo(0, 0, 100, 20, QStringLiteral("a"));
    p.Memo(0, 20, 100, 20, QStringLiteral("b"));
    p.Memo(0, 40, 100, 20, QStringLiteral("c"))->Font()->SetStyle({fsBold});
    Feed();
    EXPECT_EQ(m.StylesCount(), 2);
    EXPECT_EQ(m.GetObject(0, 0)->StyleIndex, m.GetObject(0, 1)->StyleIndex);
}

// Shapes become pictures one pixel larger than the view: 40x30 gives 41x31. Only one picture is
// loaded at a time; the others are parked and reloaded on demand.
TEST_F(MatrixTest, PicturesAreParkedAndOneIsLoadedAtATime)
{
    auto *shape = p.Add<TlvxShapeView>(0, 0, 40, 30);
    shape->SetShape(skEllipse);
    shape->SetColor(clRed);
    p.Add<TlvxShapeView>(0, 40, 40, 30)->SetShape(skEllipse);
    Feed();
    TlvxIEMObject *a = m.GetObject(0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->IsText);
    ASSERT_NE(a->Image(), nullptr);
    EXPECT_EQ(a->Image()->Width(), 41);
    EXPECT_EQ(a->Image()->Height(), 31);
    // (20,15) is the middle of the filled ellipse.
    EXPECT_EQ(QColor(a->Image()->Image().pixel(20, 15)), QColor(Qt::red));
    TlvxIEMObject *b = m.GetObject(0, 2);
    ASSERT_NE(b, a);
    // Reading b parked a again; reading a reloads it from the cache.
    EXPECT_EQ(QColor(m.GetObject(0, 0)->Image()->Image().pixel(20, 15)), QColor(Qt::red));
}

// A picture is drawn only as large as the cell that keeps it: a shape
// 700,000 pixels high was painted and stored whole for a cell cut to the
// page limit, one far right for a cell of no width.
TEST_F(MatrixTest, APictureFarBeyondThePageIsDrawnAsItsCellKeepsIt)
{
    // One shape is 700000 pixels high starting at y = 10; the other lies at x = 5000000.
    for (TlvxShapeView *shape : {p.Add<TlvxShapeView>(0, 10, 40, 700000), p.Add<TlvxShapeView>(5000000, 0, 40, 30)}) {
        shape->SetShape(skEllipse);
        shape->SetColor(clRed);
    }
    Feed();
    ASSERT_EQ(m.ObjectsCount(), 2);
    for (int i = 0; i < m.ObjectsCount(); ++i) {
        TlvxIEMObject *o = m.GetObjectById(i);
        // An object with no picture has been cut to zero width.
        if (!o->Image()) {
            EXPECT_EQ(double(o->Width), 0) << i; // nothing of it on the page
            continue;
        }
        // Each picture is at most its cell size plus one pixel, and at most twice lvxPageLimit
        // high.
        EXPECT_LE(o->Image()->Height(), int(o->Height) + 1) << i;
        EXPECT_LE(o->Image()->Width(), int(o->Width) + 1) << i;
        EXPECT_LE(o->Image()->Height(), int(2 * lvxPageLimit) + 1) << i;
    }
    TlvxIEMObject *kept = m.GetObjectById(0);
    // The middle of the kept picture is red, so the drawn part is the shape and not blank space.
    EXPECT_EQ(QColor(kept->Image()->Image().pixel(20, kept->Image()->Height() / 2)), QColor(Qt::red));
}

// A picture as large as the page limit both ways would be a bitmap of
// 1.4 GB: it is drawn smaller, whole, and its cell keeps its size.
TEST_F(MatrixTest, APictureAsLargeAsThePageLimitBothWaysIsDrawnSmaller)
{
    auto *shape = p.Add<TlvxShapeView>(0, 0, lvxPageLimit, lvxPageLimit);
    shape->SetShape(skEllipse);
    shape->SetColor(clRed);
    Feed();
    ASSERT_EQ(m.ObjectsCount(), 1);
    TlvxIEMObject *o = m.GetObjectById(0);
    ASSERT_NE(o->Image(), nullptr);
    EXPECT_EQ(double(o->Width), double(lvxPageLimit));
    EXPECT_EQ(double(o->Height), double(lvxPageLimit));
    const QImage image = o->Image()->Image();
    // The bitmap is at most 2050 by 2050 yet at least 2000 wide: it is scaled down, not cropped,
    // while the object keeps its full size.
    EXPECT_LE(qint64(image.width()) * image.height(), qint64(2050) * 2050);
    EXPECT_GE(image.width(), 2000);
    // The whole ellipse: red in the middle and near each edge's middle,
    // white in a corner.
    const int w = image.width(), h = image.height();
    // Points 12 pixels inside the middle of each edge are red, so the whole ellipse is drawn; the
    // corner at (4,4) lies outside it and is white.
    for (const QPoint at : {QPoint(w / 2, h / 2), QPoint(w / 2, h - 12), QPoint(w - 12, h / 2), QPoint(12, h / 2)})
        EXPECT_EQ(QColor(image.pixel(at)), QColor(Qt::red)) << at.x() << ',' << at.y();
    EXPECT_EQ(QColor(image.pixel(4, 4)), QColor(Qt::white));
}

// On an empty grid, GetCell out of range gives -1 and GetObjectById gives null, while the style,
// position and object-position getters throw EListError.
TEST_F(MatrixTest, IndexErrorsOfTheGettersPropagate)
{
    Feed();
    EXPECT_EQ(m.GetCell(5, 5), -1);
    EXPECT_EQ(m.GetObjectById(3), nullptr);
    EXPECT_THROW(m.GetStyleById(0), EListError);
    EXPECT_THROW(m.GetXPosById(0), EListError);
    int x, y, dx, dy;
    EXPECT_THROW(m.GetObjectPos(0, x, y, dx, dy), EListError);
}

// With ',' as the decimal separator and '.' for thousands, groups must be three digits, so
// "1.23,4" fails. A trailing decimal separator fails, an exponent is accepted, and surrounding
// spaces are ignored.
TEST(MatrixNumbers, TextToNumberAcceptsOnlyRealNumbers)
{
    struct Case {
        const char *text;
        bool ok;
        double value;
    } cases[] = {{"1.234,56", true, 1234.56}, {"-12", true, -12},   {"1234,5", true, 1234.5},
                 {"1,5E3", true, 1500},       {" 7 ", true, 7},     {"", false, 0},
                 {"-", false, 0},             {"1.2.3", false, 0},  {"12,", false, 0},
                 {"1.23,4", false, 0},        {"abc", false, 0}};
    for (const Case &c : cases) {
        double v = 0;
        // The decimal separator comes before the thousands separator, as "1.234,56" giving 1234.56
        // shows.
        EXPECT_EQ(lvxTextToNumber(QString::fromUtf8(c.text), QStringLiteral(","), QStringLiteral("."), v), c.ok)
            << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// A date reads in the order and digits of its format, and only as the very
// text that format gives; formats that show more than day, month and year
// make no date.
TEST(MatrixDates, TextToDateReadsByTheFormat)
{
    struct Case {
        const char *format, *text;
        bool ok;
        int year, month, day;
    } cases[] = {
        {"dd/mm/yyyy", "02/01/2026", true, 2026, 1, 2},
        {"dd/mm/yyyy", " 29/02/2024\r\n", true, 2024, 2, 29},
        {"mm/dd/yyyy", "01/02/2026", true, 2026, 1, 2},
        {"mm/dd/yyyy", "12/31/2026", true, 2026, 12, 31},
        {"mm/dd/yyyy", "31/12/2026", false, 0, 0, 0},
        {"yyyy-mm-dd", "2026-03-15", true, 2026, 3, 15},
        {"d/m/yyyy", "2/1/2026", true, 2026, 1, 2},
        {"dd/mm/yyyy", "2/1/2026", false, 0, 0, 0},
        {"d/m/yyyy", "02/01/2026", false, 0, 0, 0},
        {"dd/mm/yy", "02/01/26", true, 2026, 1, 2},
        {"dd/mm/yy", "02/01/2026", false, 0, 0, 0},
        {"dd 'de' mm 'de' yyyy", "02 de 01 de 2026", true, 2026, 1, 2},
        {"ddddd", "02/01/2026", true, 2026, 1, 2},
        {"dd/mm/yyyy", "29/02/2026", false, 0, 0, 0},
        {"dd/mm/yyyy", "Venc. 02/01/2026", false, 0, 0, 0},
        {"dd/mm/yyyy", "", false, 0, 0, 0},
        {"dd/mm/yyyy hh:nn", "02/01/2026 10:30", false, 0, 0, 0},
        {"dd 'de' mmmm 'de' yyyy", "02 de janeiro de 2026", false, 0, 0, 0},
        {"mm/yyyy", "01/2026", false, 0, 0, 0},
        {"", "02/01/2026", false, 0, 0, 0},
    };
    // v is compared only when parsing succeeded.
    for (const Case &c : cases) {
        TDateTime v = 0;
        EXPECT_EQ(lvxTextToDate(QString::fromUtf8(c.text), QLatin1String(c.format), v), c.ok) << c.format << " " << c.text;
        if (c.ok) {
            EXPECT_EQ(v, EncodeDate(c.year, c.month, c.day)) << c.format << " " << c.text;
        }
    }
}

// A view's own date format says how its text reads as a date; a text
// without one reads day first, in the digits it shows; other texts and
// numbers make no date.
TEST_F(MatrixTest, DateCellsReadByTheViewsFormat)
{
    // Each case gives the view's format kind, format and text, the expected date, and the format
    // the cell's style should carry.
    struct Case {
        TlvxFormatKind kind;
        const char *format, *text;
        int year, month, day; // 0: no date
        const char *cellFormat;
    } const cases[] = {
        {fkDateTime, "mm/dd/yyyy", "01/02/2026", 2026, 1, 2, "mm/dd/yyyy"},
        {fkDateTime, "mm/dd/yyyy", "13/01/2026", 0, 0, 0, ""},
        {fkDateTime, "dd/mm/yy", "02/01/26", 2026, 1, 2, "dd/mm/yy"},
        {fkDateTime, "", "02/01/2026", 2026, 1, 2, "dd/mm/yyyy"},
        {fkText, "", "15/03/2026", 2026, 3, 15, "dd/mm/yyyy"},
        {fkText, "", "5/3/2026", 2026, 3, 5, "d/m/yyyy"},
        {fkText, "", "   15/03/2026   ", 2026, 3, 15, "dd/mm/yyyy"},
        {fkText, "", "15/03/2026 1", 0, 0, 0, ""},
        {fkText, "", "Janeiro 2026", 0, 0, 0, ""},
        {fkNumeric, "", "02/01/2026", 0, 0, 0, ""},
    };
    // With DateCells on, texts that read as dates become date cells with a format.
    m.DateCells = true;
    long double top = 0;
    for (const Case &c : cases) {
        // One memo per 20-pixel row, so the order of Cells matches the order of the cases.
        TlvxMemoView *v = p.Memo(0, top, 100, 20, QLatin1String(c.text));
        v->DisplayFormat()->Kind = c.kind;
        v->DisplayFormat()->FormatStr = QLatin1String(c.format);
        top += 20;
    }
    Feed();
    const std::vector<Cell> cells = Cells();
    ASSERT_EQ(cells.size(), std::size(cases));
    for (size_t i = 0; i < cells.size(); ++i) {
        const Case &c = cases[i];
        const TlvxIEMStyle *s = cells[i].Obj->Style;
        TDateTime v = 0;
        // A cell counts as a date when its style is a date and its text parses by the style's own
        // format.
        const bool date = s->IsDate() && lvxTextToDate(cells[i].Obj->Memo()->Text(), s->DisplayFormat()->FormatStr, v);
        EXPECT_EQ(date, c.year != 0) << c.text;
        if (c.year != 0) {
            EXPECT_EQ(v, EncodeDate(c.year, c.month, c.day)) << c.text;
            EXPECT_EQ(s->DisplayFormat()->FormatStr, QLatin1String(c.cellFormat)) << c.text;
        }
    }
}

TEST_F(MatrixTest, ObjectsFarOffThePageKeepTheGridToThePage)
{
    // With a row at least every 100 pixels, a memo 1e8 pixels down (or one
    // 1e8 high) made a million rows; the grid ends at the page limit.
    struct Case {
        // Each case puts b far below, very tall, or far above the page.
        long double top, height;
    } cases[] = {{1e8L, 20}, {0, 1e8L}, {-1e8L, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(double(c.top));
        Pages pages;
        pages.Memo(0, 0, 50, 10, QStringLiteral("a"));
        pages.Memo(0, c.top, 50, c.height, QStringLiteral("b"));
        TlvxIEMatrix matrix(false, QString());
        PrepareOnePage(matrix, pages, 100);
        // The bound allows at most 2 * 19200 / 100 + 4 = 388 rows.
        EXPECT_LE(matrix.Height(), 2 * 19200 / 100 + 4);
        // Both memos remain objects even though the grid is clipped.
        EXPECT_EQ(matrix.ObjectsCount(), 2);
    }
}
