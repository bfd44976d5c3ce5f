/*
 * Tests the resource store in several areas: the built-in string tables and their lookup rules,
 * adding strings from text, from pairs and from XML, help paths, cutting image strips into image
 * lists, the grey level used for disabled images, two-state button glyphs, and the packed preview
 * button strip. Most tests build their own TlvxResources, while BuiltInTables reads the shared one
 * returned by lvxResources(). Loading a table also passes its messages to the script compiler's
 * vpMsg, so the order of loads decides what vpMsg returns.
 */
#include "report/model/lvxRes.h"
#include "report/model/lvxGZip.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Pictures.h"
#include "script/vp_iconst.h"

#include <QToolButton>
#include <gtest/gtest.h>

TEST(LvxRes, BuiltInTables)
{
    // A missing key comes back as itself, and a leading ! is dropped, so "!xyz" gives "xyz".
    TlvxResources *r = lvxResources();
    struct Case {
        const char *key, *text;
    } cases[] = {
        {"MBERROR", "Erro"},
        {"mbConfirm", "Confirmação"},
        {"xrCantFindClass", "Classe não encontrada"},
        {"clDSNotExist", "Dataset \"%s\" não existe"},  // stored escaped twice
        {"clDupName", "Nome duplicado "},
        {"SLangNotFound", "Linguagem%snão encontrada"},
        {"expMailAddr", "Endereço ou endereços separados por vírgula "},
        {"ODSExport", "Planilha Open Document "},
        {"702", "Highlight"},
        {"SVGFilter", "Arquivo SVG (*.svg)|*.svg"},  // attributes set apart by several blanks
        {"!xyz", "xyz"},
        {"semChave", "semChave"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(r->Get(c.key), QString::fromUtf8(c.text)) << c.key;
    // lvxGet looks up numeric keys: 8000 and 1 have entries, while 5000 has none and comes back as
    // its digits.
    EXPECT_EQ(lvxGet(8000), "Exportar para Excel");
    EXPECT_EQ(lvxGet(1), "OK");
    EXPECT_EQ(lvxGet(5000), "5000");
    // The compiler speaks Portuguese once the table is loaded.
    EXPECT_EQ(vpMsg(TvpMsg::STooManyParams), QString::fromUtf8("Parâmetros demais"));
}

TEST(LvxRes, AddingAndLoading)
{
    TlvxResources r;
    // Only the first line makes a usable entry: the line with an empty key adds nothing useful,
    // and b's empty value reads back as b.
    r.AddStrings("a=1\r\n=2\r\nb=\r\nc\r\n");
    EXPECT_EQ(r.Get("a"), "1");
    EXPECT_EQ(r.Get("b"), "b");
    // A value that starts with ! loses the mark on lookup, and keys match regardless of case, so t
    // is added and T is read.
    r.Add("t", "!escondido");
    EXPECT_EQ(r.Get("T"), "escondido");
    r.AddW("a", "novo");  // replaced in place
    EXPECT_EQ(r.Get("a"), "novo");
    // An XML table whose root element is not Resources adds no strings, so x still reads as its
    // key.
    r.AddXML("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><Outro CodePage=\"1\"><StrRes Name=\"x\" Text=\"y\"/></Outro>");
    EXPECT_EQ(r.Get("x"), "x");
    // Even a table that adds nothing hands its messages to the compiler (this
    // one has none, so each message becomes its key).
    EXPECT_EQ(vpMsg(TvpMsg::STooManyParams), "STooManyParams");
    lvxResources()->UpdateFSResources();
    // This Resources document raises EConvertError, and x is still absent afterwards.
    EXPECT_THROW(r.AddXML("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><Resources><StrRes Name=\"x\" Text=\"y\"/></Resources>"),
                 EConvertError);
    EXPECT_EQ(r.Get("x"), "x");
    // Clear drops every added string, so a reads as its own key again.
    r.Clear();
    EXPECT_EQ(r.Get("a"), "a");
    // A known form name maps to a topic page inside the help file, while an unknown name gives the
    // file alone.
    EXPECT_TRUE(r.HelpPath("TlvxVarEditorForm").endsWith("LVUser.chm::/Variables.htm"));
    EXPECT_TRUE(r.HelpPath("Nada").endsWith("LVUser.chm"));
}

namespace {

// A strip of W x H cells of size Cell, cell i painted with colour 10 * (i + 1)
// in red, its bottom-left pixel magenta (the transparent colour), plus a
// ragged margin that must not become a cell.
QImage makeStrip(int W, int H, int Cell)
{
    // The extra half cell on each side is the ragged margin: with W=3, H=2 and Cell=16 the strip
    // is 56 x 40, and cutting it must still yield exactly 3 x 2 = 6 cells.
    QImage strip(W * Cell + Cell / 2, H * Cell + Cell / 2, QImage::Format_RGB32);
    strip.fill(Qt::white);
    for (int i = 0; i < W * H; ++i) {
        const int x = (i % W) * Cell, y = (i / W) * Cell;
        for (int yy = 0; yy < Cell; ++yy)
            for (int xx = 0; xx < Cell; ++xx)
                strip.setPixel(x + xx, y + yy, qRgb(10 * (i + 1), 0, 0));
        strip.setPixel(x, y + Cell - 1, qRgb(255, 0, 255));
    }
    return strip;
}

} // namespace

TEST(LvxRes, ImageStripsAreCutRowByRow)
{
    struct Case {
        const char *name;
        void (TlvxResources::*set)(TBitmap *, bool);
        TlvxImageList *(TlvxResources::*list)();
        int cell;
    } cases[] = {
        {"main", &TlvxResources::SetButtonImages, &TlvxResources::MainButtonImages, 16},
        {"object", &TlvxResources::SetObjectImages, &TlvxResources::ObjectImages, 16},
        {"preview", &TlvxResources::SetPreviewButtonImages, &TlvxResources::PreviewButtonImages, 16},
        {"wizard", &TlvxResources::SetWizardImages, &TlvxResources::WizardImages, 32},
    };
    for (const auto &c : cases) {
        TlvxResources r;
        TBitmap bmp;
        bmp.SetImage(makeStrip(3, 2, c.cell));
        // Only the preview's strip is carried by the program.
        if (c.list == &TlvxResources::PreviewButtonImages)
            EXPECT_EQ((r.*c.list)()->Count(), 56);
        else
            EXPECT_THROW((r.*c.list)(), EResNotFound) << c.name;
        (r.*c.set)(&bmp, true);
        // A true flag replaces the list. Below, false appends a second cut of the strip (12
        // images), and true again replaces it (6 images).
        TlvxImageList *list = (r.*c.list)();
        ASSERT_EQ(list->Count(), 6) << c.name;
        for (int i = 0; i < 6; ++i) {
            const QImage img = list->Image(i);
            EXPECT_EQ(img.size(), QSize(c.cell, c.cell)) << c.name;
            // Pixel (1,0) avoids the masked corner, and its red value identifies the cell: 10 for
            // the first and 60 for the sixth, which shows the cells were cut row by row.
            EXPECT_EQ(qRed(img.pixel(1, 0)), 10 * (i + 1)) << c.name << i;
            EXPECT_EQ(qAlpha(img.pixel(0, c.cell - 1)), 0) << c.name << i;  // masked
            EXPECT_EQ(qAlpha(img.pixel(1, c.cell - 1)), 255) << c.name << i;
        }
        (r.*c.set)(&bmp, false);
        EXPECT_EQ(list->Count(), 12) << c.name;
        (r.*c.set)(&bmp, true);
        EXPECT_EQ(list->Count(), 6) << c.name;
        // Only SetButtonImages also fills the disabled list, with one image per cell.
        EXPECT_EQ(r.DisabledButtonImages()->Count(), c.set == &TlvxResources::SetButtonImages ? 6 : 0) << c.name;
        // Indexes out of range, whether too high or negative, give a null image.
        EXPECT_TRUE(list->Image(6).isNull()) << c.name;
        EXPECT_TRUE(list->Image(-1).isNull()) << c.name;
    }
}

TEST(LvxRes, GreyLevels)
{
    struct Case {
        QRgb in;
        int level;
    } cases[] = {
        {qRgb(0, 0, 0), 150},
        {qRgb(255, 255, 255), 235},
        {qRgb(10, 20, 30), 157},  // mean 20, thirded 6.67 -> 7
        {qRgb(4, 4, 5), 151},     // mean 4 (integer), thirded 1.33 -> 1
        {qRgb(255, 0, 0), 178},   // mean 85, thirded 28.33 -> 28
    };
    for (const auto &c : cases) {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setPixel(0, 0, c.in);
        // Each channel becomes 150 plus the integer mean of red, green and blue divided by three
        // and rounded, so the levels run from 150 for black to 235 for white.
        const QRgb g = lvxGreyImage(img).pixel(0, 0);
        EXPECT_EQ(qRed(g), c.level);
        EXPECT_EQ(qGreen(g), c.level);
        EXPECT_EQ(qBlue(g), c.level);
    }
}

TEST(LvxRes, GlyphHoldsBothStates)
{
    TlvxResources r;
    TBitmap bmp;
    bmp.SetImage(makeStrip(2, 1, 16));
    // The strip has two cells: index 0 is red 10 and index 1 is red 20.
    r.SetButtonImages(&bmp);
    const QRgb olive = qRgb(0x80, 0x80, 0);
    struct Case {
        int index;
        QRgb enabled, disabled;  // at (1, 1) of each half: the cell's top row
    } cases[] = {
        {0, qRgb(10, 0, 0), qRgb(151, 151, 151)},
        {1, qRgb(20, 0, 0), qRgb(152, 152, 152)},
        {2, olive, olive},   // no such image: the ground alone
        {-1, olive, olive},
    };
    for (const auto &c : cases) {
        // A glyph is 32 x 16, with the enabled image in the left half and its grey version in the
        // right half, both on an olive ground. For index 0, red 10 has an integer mean of 3, a
        // third of that rounds to 1, and the grey level is 150 + 1 = 151.
        const QImage g = r.Glyph(c.index);
        ASSERT_EQ(g.size(), QSize(32, 16));
        EXPECT_EQ(g.pixel(1, 0), olive) << c.index;  // row 0 is above the images
        EXPECT_EQ(g.pixel(1, 1), c.enabled) << c.index;
        EXPECT_EQ(g.pixel(17, 1), c.disabled) << c.index;
    }
    QToolButton button;
    // SetGlyph gives the button an icon whose normal and disabled modes come from the two halves
    // of the glyph, with the olive ground made transparent.
    r.SetGlyph(&button, 1);
    const QIcon icon = button.icon();
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixel(1, 1), qRgb(20, 0, 0));
    EXPECT_EQ(icon.pixmap(16, 16, QIcon::Disabled).toImage().pixel(1, 1), qRgb(152, 152, 152));
    EXPECT_EQ(qAlpha(icon.pixmap(16, 16).toImage().pixel(1, 0)), 0);  // olive ground
}

TEST(LvxRes, PreviewButtonStripIsPackedInTheProgram)
{
    // The preview strip is stored gzip-compressed under its name. Unpacked, it is a 43062-byte
    // bitmap of 448 x 32, that is 448/16 = 28 columns by 32/16 = 2 rows, which gives the 56
    // images.
    TStringStream packed(lvxResourceData("PreviewButtons"));
    TMemoryStream bmp;
    lvxGZipToStream(&packed, &bmp);
    EXPECT_EQ(bmp.Size(), 43062);
    bmp.SetPosition(0);
    TBitmap picture;
    picture.LoadFromStream(&bmp);
    EXPECT_EQ(picture.Image().size(), QSize(448, 32));
    // A name with no packed data raises EResNotFound.
    EXPECT_THROW(lvxResourceData("DesgnButtons"), EResNotFound);

    // 28 by 2 cells, each with its ground (its bottom-left colour) masked.
    TlvxResources r;
    TlvxImageList *list = r.PreviewButtonImages();
    ASSERT_EQ(list->Count(), 56);
    // Pixel (0,15) is the cell's bottom-left corner, which holds the ground colour, so it is
    // transparent.
    EXPECT_EQ(qAlpha(list->Image(2).pixel(0, 15)), 0);
    EXPECT_EQ(qAlpha(list->Image(2).pixel(4, 1)), 255);  // the printer's paper
}
