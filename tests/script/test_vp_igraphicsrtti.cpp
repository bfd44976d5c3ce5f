/*
 * Runs scripts against the graphics bindings and checks what they return. The fixture registers
 * the system, classes and graphics modules on one TvpScript and exposes a temporary directory to
 * scripts as the constant Dir. Each test runs a script through RunForR and compares the value left
 * in r. The tests cover colour constants against the ColorIdents table, font, pen, brush, bitmap,
 * canvas, picture and metafile objects in PascalScript, compile-time rejection of read-only
 * properties, and drawing from JScript.
 */
#include "ScriptTestUtil.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Colors.h"
#include "script/vp_iclassesrtti.h"
#include "script/vp_igraphicsrtti.h"
#include "script/vp_isysrtti.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Each test gets a new script and a new temporary directory, and QTemporaryDir removes the
// directory when the fixture is destroyed.
struct GraphicsFixture : ::testing::Test {
    TvpScript S;
    QTemporaryDir Dir;
    GraphicsFixture()
    {
        // Modules and the constant registered while AddedBy is set carry vpBindingTag. Clearing it
        // afterwards leaves anything added later untagged.
        S.AddedBy = vpBindingTag;
        S.AddModule(new TvpSysFunctions(&S));
        S.AddModule(new TvpClassesFunctions(&S));
        S.AddModule(new TvpGraphicsFunctions(&S));
        // The trailing slash lets scripts build file paths as Dir + 'p.bmp'.
        S.AddConst(QStringLiteral("Dir"), QStringLiteral("String"), Variant(Dir.path() + QLatin1Char('/')));
        S.AddedBy = nullptr;
    }
    // The language defaults to PascalScript. The result is the text RunForR reports for r, or a
    // message prefixed with 'compile: ' when compilation fails, as the read-only test expects.
    QString Run(const QString &Text, const QString &Language = QStringLiteral("PascalScript"))
    { return RunForR(S, Text, Language); }
};
} // namespace

TEST_F(GraphicsFixture, ColourConstantsInTheFrameworkOrder)
{
    // The table holds 52 identifiers, and each one must be visible to scripts as a variable with
    // the same value. The streamed name labels any mismatch.
    EXPECT_EQ(ColorIdents().size(), 52);
    for (const TColorIdent &c : ColorIdents())
        EXPECT_EQ(S.GetVariables(QString::fromLatin1(c.Name)).ToInt32(), c.Value) << c.Name;
    // Covers a plain RGB colour, system colours stored as negative numbers, and the special values
    // clNone and clDefault, joined by commas.
    EXPECT_EQ(Run(QStringLiteral("var r: String; begin r := IntToStr(clRed) + ',' + IntToStr(clBtnFace) + ',' + IntToStr(clNone)"
                                 " + ',' + IntToStr(clDefault) + ',' + IntToStr(cl3DDkShadow); end.")),
              QStringLiteral("255,-16777201,536870911,536870912,-16777195"));
}

TEST_F(GraphicsFixture, PascalScriptCases)
{
    // Each case runs one PascalScript text. The expected strings are concatenations. For example,
    // the set case joins 8, 2, 2, 6, 15 and 7 into 8226157, and in the font case fsBold +
    // fsUnderline reads back as 5. Pixel reads give 255 for clRed, 16711680 for clBlue, 65280 for
    // clLime and 16777215 for white. BoolToStr yields -1 for true. Expected is decoded as UTF-8
    // because one message is localised.
    struct Case {
        const char *Name;
        const char *Text;
        const char *Expected;
    } cases[] = {
        {"enumerations and sets",
         "var r: String; begin r := IntToStr(fsStrikeout) + IntToStr(fsItalic) + IntToStr(fpFixed) + IntToStr(psInsideFrame)\n"
         "+ IntToStr(pmNotXor) + IntToStr(bsDiagCross); end.",
         "8226157"},
        {"font, pen and brush objects with their published properties",
         "var r: String; f: TFont; p: TPen; b: TBrush;\n"
         "begin f := TFont.Create; p := TPen.Create; b := TBrush.Create; f.Name := 'Arial'; f.Size := 12; f.Color := clRed;\n"
         "f.Style := fsBold + fsUnderline; p.Width := 3; p.Style := psDot; p.Mode := pmXor; b.Color := clBlue; b.Style := bsCross;\n"
         "r := f.Name + IntToStr(f.Size) + IntToStr(f.Color) + IntToStr(f.Style) + IntToStr(p.Width) + IntToStr(p.Style)\n"
         "+ IntToStr(p.Mode) + IntToStr(b.Color) + IntToStr(b.Style) + f.ClassName; f.Free; p.Free; b.Free; end.",
         "Arial122555321416711680" "6TFont"},
        {"a bitmap made through the picture constructor draws on its canvas",
         "var r: String; b: TBitmap; c: TCanvas;\n"
         "begin b := TBitmap.Create; b.Width := 20; b.Height := 10; c := b.Canvas; c.Brush.Color := clWhite;\n"
         "c.Pen.Color := clWhite; c.Rectangle(0, 0, 20, 10); c.Pixels[2, 3] := clRed; c.Pen.Color := clBlue; c.MoveTo(0, 9);\n"
         "c.LineTo(20, 9); c.Brush.Color := clLime; c.Pen.Color := clLime; c.Ellipse(10, 0, 14, 4); c.RoundRect(15, 0, 19, 4, 1, 1);\n"
         "r := b.ClassName + IntToStr(b.Width) + 'x' + IntToStr(b.Height) + ',' + IntToStr(c.Pixels[2, 3]) + ','\n"
         "+ IntToStr(c.Pixels[5, 9]) + ',' + IntToStr(c.Pixels[12, 2]) + ',' + IntToStr(c.Pixels[5, 5]); b.Free; end.",
         "TBitmap20x10,255,16711680,65280,16777215"},
        {"text measures grow with the text",
         "var r: String; b: TBitmap; c: TCanvas; w1, w2: Integer;\n"
         "begin b := TBitmap.Create; b.Width := 50; b.Height := 20; c := b.Canvas; c.Font.Name := 'Arial'; c.Font.Size := 10;\n"
         "w1 := c.TextWidth('i'); w2 := c.TextWidth('iiii'); c.TextOut(0, 0, 'x');\n"
         "r := BoolToStr(w2 > w1) + BoolToStr(w1 > 0) + BoolToStr(c.TextHeight('x') > 5); b.Free; end.",
         "-1-1-1"},
        {"draw and stretch draw a picture",
         "var r: String; a, b: TBitmap;\n"
         "begin a := TBitmap.Create; a.Width := 2; a.Height := 2; a.Canvas.Pixels[0, 0] := clRed; a.Canvas.Pixels[1, 0] := clRed;\n"
         "a.Canvas.Pixels[0, 1] := clRed; a.Canvas.Pixels[1, 1] := clRed;\n"
         "b := TBitmap.Create; b.Width := 10; b.Height := 10; b.Canvas.Draw(0, 0, a); b.Canvas.StretchDraw(4, 4, 10, 10, a);\n"
         "r := IntToStr(b.Canvas.Pixels[1, 1]) + IntToStr(b.Canvas.Pixels[8, 8]) + IntToStr(b.Canvas.Pixels[3, 3]); a.Free; b.Free; end.",
         "25525516777215"},
        {"pictures load and save through files",
         "var r: String; b: TBitmap; p: TPicture; g: TGraphic;\n"
         "begin b := TBitmap.Create; b.Width := 7; b.Height := 5; b.SaveToFile(Dir + 'p.bmp'); p := TPicture.Create;\n"
         "p.LoadFromFile(Dir + 'p.bmp'); r := IntToStr(p.Width) + 'x' + IntToStr(p.Height); p.SaveToFile(Dir + 'q.bmp');\n"
         "g := TBitmap.Create; g.LoadFromFile(Dir + 'q.bmp'); r := r + ',' + IntToStr(g.Width); b.Free; p.Free; g.Free; end.",
         "7x5,7"},
        {"an unreadable picture raises",
         "var r: String; p: TPicture; begin p := TPicture.Create; try p.LoadFromFile(Dir + 'none.png'); except r := ExceptionClassName;\n"
         "end; p.Free; end.",
         "EFOpenError"},
        {"a metafile canvas records into its metafile",
         "var r: String; m: TMetafile; c: TMetafileCanvas; b: TBitmap;\n"
         "begin m := TMetafile.Create; m.Width := 40; m.Height := 30; c := TMetafileCanvas.Create(m, 0); c.Rectangle(0, 0, 30, 20);\n"
         "r := c.ClassName; c.Free; r := r + m.ClassName + IntToStr(m.Width) + 'x' + IntToStr(m.Height);\n"
         "m.SaveToFile(Dir + 'm.emf'); m.Free; m := TMetafile.Create; m.LoadFromFile(Dir + 'm.emf');\n"
         "b := TBitmap.Create; b.Width := 40; b.Height := 30; b.Canvas.Draw(0, 0, m);\n"
         "r := r + ',' + IntToStr(b.Canvas.Pixels[0, 5]) + ',' + IntToStr(b.Canvas.Pixels[35, 25]); m.Free; b.Free; end.",
         "TMetafileCanvasTMetafile40x30,0,16777215"},
        {"a metafile canvas needs a metafile",
         "var r: String; c: TMetafileCanvas; begin try c := TMetafileCanvas.Create(nil, 0); except r := ExceptionMessage; end; end.",
         "Não é possível passar um objeto nulo ao método Create"},
        {"the abstract picture cannot be made",
         "var r: String; g: TGraphic; begin try g := TGraphic.Create; except r := ExceptionClassName; end; end.", "EAbstractError"},
    };
    // All cases share one fixture, so files written to Dir by an earlier case still exist for
    // later ones. The streamed Name identifies the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(Run(QString::fromLatin1(c.Text)), QString::fromUtf8(c.Expected)) << c.Name;
}

TEST_F(GraphicsFixture, PictureSizeIsReadOnly)
{
    // Assigning Width or Height of a TPicture, or Canvas of a TBitmap, is rejected while
    // compiling, so the uninitialised variable is never reached at run time.
    for (const char *t : {"var p: TPicture; begin p.Width := 1; end.", "var p: TPicture; begin p.Height := 1; end.",
                          "var b: TBitmap; begin b.Canvas := nil; end."})
        EXPECT_EQ(Run(QString::fromLatin1(t)), QStringLiteral("compile: Left side cannot be assigned to")) << t;
}

TEST_F(GraphicsFixture, JScriptDrawsToo)
{
    // JScript creates the bitmap with new and no parentheses. The pixel read back must equal the
    // host's clYellow value.
    EXPECT_EQ(Run(QStringLiteral("var r, b = new TBitmap; b.Width = 3; b.Height = 3; b.Canvas.Pixels[1, 1] = clYellow;\n"
                                 "r = b.Canvas.Pixels[1, 1]; b.Free;"),
                  QStringLiteral("JScript")),
              QString::number(clYellow));
}
