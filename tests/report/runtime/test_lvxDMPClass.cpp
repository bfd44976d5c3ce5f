/*
 * Tests for the dot-matrix report objects: how positions and sizes snap to a character grid, how a
 * command's text turns into bytes, how memo text is cut to an object's cells, how font styles pass
 * from page to object, and how a page becomes the byte stream sent to the printer. Each test
 * builds its own page or object, so no state is shared between tests except the global object
 * registry, which lvxDMPClassStartup fills.
 */
#include "report/runtime/lvxDMPClass.h"
#include "report/model/lvxBands.h"
#include "report/runtime/lvxDsgnIntf.h"
#include "report/model/lvxUnicodeUtils.h"
#include "platform/core/Exceptions.h"
#include <gtest/gtest.h>
#include <string_view>

namespace {

// One snapping case: the same In value is passed for all four bounds, and the remaining fields
// hold the expected results.
struct TSnapCase {
    const char *What;
    TlvxComponent *(*Make)(TlvxComponent *Parent);
    TlvxAlign Align;
    long double In;
    // Code compares these against keep (-1), which means "expect In back unchanged".
    long double Left, Top, Width, Height; // expected; NAN = not snapped
};

TlvxComponent *MakeText(TlvxComponent *P) { return new TlvxDMPMemoView(P); }
TlvxComponent *MakeLine(TlvxComponent *P) { return new TlvxDMPLineView(P); }
TlvxComponent *MakeCommand(TlvxComponent *P) { return new TlvxDMPCommand(P); }

} // namespace

TEST(LvxDMPClass, PositionsAndSizesSnapToTheCellGrid)
{
    // A sentinel that a real expected coordinate never equals, so == against it is exact.
    const long double keep = -1; // the value is stored as given
    // Text snaps to the nearest cell of 9.6 by 17: In 20 gives 2.08 columns, so Left 19.2, and
    // 1.18 rows, so Top 17; In 30 gives 3.125 columns (28.8) and 1.76 rows (34). Lines land half a
    // cell further: 24 is 2.5 columns and 25.5 is 1.5 rows, negatives included (-24, -8.5).
    const TSnapCase cases[] = {
        {"text", MakeText, baNone, 20, 19.2L, 17, 19.2L, 17},
        {"text", MakeText, baNone, 30, 28.8L, 34, 28.8L, 34},
        {"text right", MakeText, baRight, 28, 19.2L, 34, 28.8L, 34},
        {"line", MakeLine, baNone, 20, 24, 25.5L, 19.2L, keep},
        {"line", MakeLine, baNone, -20, -24, -8.5L, -19.2L, keep},
        {"line right", MakeLine, baRight, 28, 24, 25.5L, 28.8L, keep},
        {"line width", MakeLine, baWidth, 57, 52.8L, 59.5L, 48, keep},
        {"command", MakeCommand, baNone, 20, 19.2L, 17, keep, keep},
    };
    for (const TSnapCase &c : cases) {
        SCOPED_TRACE(std::string(c.What) + " " + std::to_string(double(c.In)));
        TlvxDMPPage page;
        auto *o = c.Make(&page);
        // Only objects that cast to TlvxView take an alignment; the others are placed with the
        // default.
        if (auto *v = dynamic_cast<TlvxView *>(o))
            v->SetAlign(c.Align);
        // The page is the parent, so snapping happens in the parent's grid.
        o->SetBounds(c.In, c.In, c.In, c.In);
        EXPECT_NEAR(double(o->Left()), double(c.Left), 1e-9);
        EXPECT_NEAR(double(o->Top()), double(c.Top), 1e-9);
        EXPECT_NEAR(double(o->Width()), double(c.Width == keep ? c.In : c.Width), 1e-9);
        EXPECT_NEAR(double(o->Height()), double(c.Height == keep ? c.In : c.Height), 1e-9);
    }
    // A memo with no parent, to show that SetBoundsDirect stores 20 and 20 exactly where SetBounds
    // would have snapped them.
    TlvxDMPMemoView m;
    m.SetBoundsDirect(20, 30, 50, 20);
    EXPECT_EQ(double(m.Left()), 20);
    EXPECT_EQ(double(m.Height()), 20);
}

TEST(LvxDMPClass, CommandBytes)
{
    TlvxDMPCommand c;
    const QByteArray esc("\x1b\x40", 2);
    // Decimal codes after '#' and hex pairs in either case describe the same two bytes, 27 and 64
    // being 0x1B and 0x40.
    for (const char *text : {"#27#64", "1B40", "1b40"}) {
        c.SetCommand(QString::fromLatin1(text));
        EXPECT_EQ(c.ToChr(), esc) << text;
    }
    // An odd trailing hex digit is dropped, so only the complete pair 1B is produced.
    c.SetCommand(QStringLiteral("1B4"));
    EXPECT_EQ(c.ToChr(), QByteArray("\x1b"));
    c.SetCommand(QString());
    EXPECT_TRUE(c.ToChr().isEmpty());
    // 300 does not fit a byte, "x" is not a number and "G" is not a hex digit; each one raises
    // EConvertError when ToChr runs, not when SetCommand runs.
    for (const char *bad : {"#27#300", "#27#x", "1G40"}) {
        c.SetCommand(QString::fromLatin1(bad));
        EXPECT_THROW(c.ToChr(), EConvertError) << bad;
    }
}

TEST(LvxDMPClass, OutboundTextIsCutToTheObjectsCells)
{
    TlvxDMPMemoView m;
    m.Memo()->Add(QStringLiteral("abcdefghij"));
    m.Memo()->Add(QStringLiteral("klm"));
    m.Memo()->Add(QStringLiteral("nop"));
    // 48 by 34 is 5 columns and 2 rows, so the first line is cut to five characters, the third
    // line is dropped, and each kept line ends in CRLF.
    m.SetBounds(0, 0, 48, 34);
    EXPECT_EQ(m.GetoutBoundText(), QStringLiteral("abcde\r\nklm\r\n"));
}

TEST(LvxDMPClass, FontStylesAndThePagesFont)
{
    TlvxDMPPage page;
    auto *m = new TlvxDMPMemoView(&page);
    EXPECT_EQ(m->Font()->Name(), QStringLiteral("Courier New"));
    EXPECT_EQ(m->Font()->Size(), 12);
    EXPECT_EQ(double(m->GapX()), 0);
    EXPECT_EQ(double(m->LineSpacing()), 1);
    m->SetParentFont(true);
    // With ParentFont set, the memo reports the page's styles and maps bold onto the Qt-style
    // font.
    page.SetFontStyle({fsxBold, fsxCondensed});
    EXPECT_EQ(m->FontStyle(), (TlvxDMPFontStyles{fsxBold, fsxCondensed}));
    EXPECT_TRUE(m->Font()->Style().Contains(fsBold));
    // Setting its own style clears ParentFont but keeps the font's name.
    m->SetFontStyle({fsxItalic, fsxUnderline});
    EXPECT_FALSE(m->ParentFont());
    EXPECT_EQ(m->Font()->Style(), (TFontStyles{fsItalic, fsUnderline}));
    EXPECT_EQ(m->Font()->Name(), QStringLiteral("Courier New"));
    // The object keeps its own style when the page's changes.
    page.SetFontStyle({});
    EXPECT_EQ(m->FontStyle(), (TlvxDMPFontStyles{fsxItalic, fsxUnderline}));
}

TEST(LvxDMPClass, PaperHoldsWholeCells)
{
    // True when a length in mm, converted to pixels, is a whole number of cells to within 1e-5.
    auto whole = [](long double Mm, long double Cell) {
        const long double cells = Mm * lvxMMToPixels / Cell;
        return std::fabs(double(cells - std::nearbyint(cells))) < 1e-5;
    };
    TlvxDMPPage page;
    page.SetPaperSize(9); // A4
    EXPECT_TRUE(whole(page.PaperWidth(), lv1CharX)) << double(page.PaperWidth());
    EXPECT_TRUE(whole(page.PaperHeight(), lv1CharY)) << double(page.PaperHeight());
    // 210 mm is about 82.7 cells of 9.6 and becomes 83 cells, 796.8 px.
    EXPECT_NEAR(double(page.PaperWidth() * lvxMMToPixels), 83 * 9.6, 1e-4); // 210 mm rounds to 83 cells
    page.SetPaperWidth(100);
    EXPECT_TRUE(whole(page.PaperWidth(), lv1CharX));
    page.SetDefaults();
    // The default margins are one cell each: one column on the left and one row on top.
    EXPECT_NEAR(double(page.LeftMargin() * lvxMMToPixels), 9.6, 1e-6);
    EXPECT_NEAR(double(page.TopMargin() * lvxMMToPixels), 17, 1e-6);
    EXPECT_TRUE(whole(page.PaperWidth(), lv1CharX));
    EXPECT_TRUE(whole(page.PaperHeight(), lv1CharY));
}

TEST(LvxDMPClass, RegisteredInTheDotMatrixCategory)
{
    lvxDMPClassStartup();
    TlvxObjectCollection *objects = lvxRegisteredObjects();
    QStringList found;
    for (int i = 0; i < objects->Count(); ++i) {
        TlvxObjectItem *item = objects->Items(i);
        // Entries without a class reference are skipped before the category is read.
        if (item->ClassRef && item->Category.Contains(ctDMP))
            found << QStringLiteral("%1:%2").arg(item->ClassRef->ClassName()).arg(item->ButtonImageIndex);
    }
    // The order and button image indexes are part of the expected registration.
    EXPECT_EQ(found.join(QLatin1Char(' ')).toStdString(), "TlvxDMPMemoView:2 TlvxDMPLineView:5 TlvxDMPCommand:21");
    EXPECT_NE(GetClass(QStringLiteral("TlvxDMPPage")), nullptr);
    EXPECT_EQ(TlvxDMPCommand().GetDescription(), QStringLiteral("obDMPCmd"));
}

TEST(LvxDMPClass, PageBytesPlaceTextOnTheGridAfterTheRowsCommands)
{
    TlvxDMPPage page;
    auto *band = new TlvxMasterData(&page);
    // The band starts on row 1 and is 3 rows tall, and the memo's bounds are relative to it:
    // column 2, 10 cells wide, 2 rows.
    band->SetBounds(0, 17, 600, 51);
    auto *m = new TlvxDMPMemoView(band);
    m->SetBounds(19.2L, 0, 96, 34);
    m->Memo()->Add(QStringLiteral("Olá"));
    m->Memo()->Add(QStringLiteral("segunda linha longa"));
    // A command sits on the page at row 0, so its bytes come first, before the band's rows.
    auto *c = new TlvxDMPCommand(&page);
    c->SetBounds(0, 0, 10, 10);
    c->SetCommand(QStringLiteral("#27#69"));
    // Row 0: the command; rows 1 and 2: the text from column 2, cut to ten
    // cells, in the printer's code page.
    const QByteArray want = QByteArray("\x1b\x45\r\n  Ol\xa0\r\n  segunda li\r\n\f");
    // The accented letter becomes a single byte, the long line is cut at ten cells, and the page
    // ends with a form feed.
    EXPECT_EQ(lvxDMPPageBytes(&page), want);
}

// The objects' styles reach the printer as its codes around their text:
// each run of cells of one style starts with the codes of the styles it
// adds and every row ends plain; ParentFont takes the page's styles.
TEST(LvxDMPClass, PageBytesCarryThePrinterCodesOfTheStyles)
{
    using namespace std::string_view_literals;
    struct Case {
        const char *Name;
        TlvxDMPFontStyles Style;
        // string_view literals keep embedded zero bytes that a plain char pointer would cut off.
        std::string_view Want; // some codes hold a zero byte
    };
    const Case cases[] = {
        {"bold", {fsxBold}, "\x1b" "Eab\x1b" "F"sv},
        {"italic", {fsxItalic}, "\x1b" "4ab\x1b" "5"sv},
        {"underline", {fsxUnderline}, "\x1b-\x01" "ab\x1b-\x00"sv},
        {"superscript", {fsxSuperScript}, "\x1bS\x00" "ab\x1bT"sv},
        {"subscript", {fsxSubScript}, "\x1bS\x01" "ab\x1bT"sv},
        {"condensed", {fsxCondensed}, "\x0f" "ab\x12"sv},
        {"wide", {fsxWide}, "\x1bW\x01" "ab\x1bW\x00"sv},
        {"12 cpi", {fsx12cpi}, "\x1bM" "ab\x1bP"sv},
        {"15 cpi", {fsx15cpi}, "\x1bg" "ab\x1bP"sv},
        {"bold and condensed", {fsxBold, fsxCondensed}, "\x1b" "E\x0f" "ab\x1b" "F\x12"sv},
        {"plain", {}, "ab"sv},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TlvxDMPPage page;
        auto *m = new TlvxDMPMemoView(&page);
        // Two columns by one row, exactly enough for "ab".
        m->SetBounds(0, 0, 19.2L, 17);
        m->Memo()->Add(QStringLiteral("ab"));
        m->SetFontStyle(c.Style);
        const QByteArray want = QByteArray(c.Want.data(), qsizetype(c.Want.size())) + "\r\n\f";
        // Compared as spaced hex so that a differing code byte is visible in the failure message.
        EXPECT_EQ(lvxDMPPageBytes(&page).toHex(' ').toStdString(), want.toHex(' ').toStdString());
    }

    // Two objects on one row, the second taking the page's styles; an
    // underlined line below them.
    TlvxDMPPage page;
    // Condensed on the page reaches only the object that takes the parent font.
    page.SetFontStyle({fsxCondensed});
    auto *bold = new TlvxDMPMemoView(&page);
    bold->SetBounds(0, 0, 19.2L, 17);
    bold->Memo()->Add(QStringLiteral("ab"));
    bold->SetFontStyle({fsxBold});
    auto *inherited = new TlvxDMPMemoView(&page);
    // Column 4, so columns 2 and 3 come out as plain spaces between the two runs.
    inherited->SetBounds(38.4L, 0, 19.2L, 17);
    inherited->Memo()->Add(QStringLiteral("cd"));
    inherited->SetParentFont(true);
    auto *line = new TlvxDMPLineView(&page);
    line->SetBounds(0, 17, 19.2L, 0);
    line->SetFontStyle({fsxUnderline});
    // Each run opens with its own codes and closes them before the next cells, and the row ends
    // plain before CRLF.
    const QByteArray want = QByteArray("\x1b" "Eab\x1b" "F  \x0f" "cd\x12\r\n")
                            + QByteArray("\x1b-\x01---\x1b-\x00\r\n\f", 12);
    EXPECT_EQ(lvxDMPPageBytes(&page).toHex(' ').toStdString(), want.toHex(' ').toStdString());
}
