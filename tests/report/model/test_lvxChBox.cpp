/*
 * Tests the check box view: its defaults, and which lines or glyph it draws for each state and
 * style on a recording canvas. It also checks that its mark font has both glyphs and paints inside
 * the box, and how GetData picks a value from a field, an expression or the design. Clicks must
 * flip it only outside design mode, and a saved template must load back and save to the same
 * bytes.
 */
#include "ViewFixtures.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"

#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontService.h"
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Serialises the component tree under root into the bytes of a memory stream.
QByteArray save(TlvxComponent *root)
{
    TMemoryStream s;
    root->SaveToStream(&s);
    return s.Bytes();
}

// Counts pixels whose grey level is below 128, so any dark mark on a white image counts.
int darkPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

} // namespace

TEST(LvxCheckBox, NewObject)
{
    TTestReport report;
    auto *c = new TlvxCheckBoxView(&report);
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(c->CheckStyle(), csCross);
    EXPECT_EQ(c->UncheckStyle(), usEmpty);
    EXPECT_EQ(c->CheckColor(), clBlack);
    // Both sides default to 5 times this factor, checked to within 1e-9.
    EXPECT_NEAR(double(c->Width()), 5 * 3.77953, 1e-9);
    EXPECT_NEAR(double(c->Height()), 5 * 3.77953, 1e-9);
    EXPECT_EQ(c->GetDescription(), lvxResources()->Get("obChBox"));
    EXPECT_EQ(GetClass("TlvxCheckBoxView"), TlvxCheckBoxView::StaticClass());
}

TEST(LvxCheckBox, MarksByStateAndStyle)
{
    // A 19 x 19 device rectangle at the origin; lines one pixel wide.
    struct Case {
        const char *what;
        bool checked;
        TlvxCheckStyle check;
        TlvxUncheckStyle uncheck;
        // Each line is X1, Y1, X2, Y2 as recorded; the cross and check styles draw one glyph
        // instead of lines.
        std::vector<std::vector<int>> lines;
        QString symbol;
    } cases[] = {
        {"plus", true, csPlus, usEmpty, {{3, 9, 17, 9}, {9, 3, 9, 17}}, {}},
        {"line cross", true, csLineCross, usEmpty, {{0, 0, 19, 19}, {0, 19, 19, 0}}, {}},
        {"cross", true, csCross, usEmpty, {}, QString(QChar(0x2717))},
        {"check", true, csCheck, usEmpty, {}, QString(QChar(0x2713))},
        {"unchecked empty", false, csCheck, usEmpty, {}, {}},
        {"unchecked minus", false, csCheck, usMinus, {{3, 9, 17, 9}}, {}},
        {"unchecked line cross", false, csCheck, usLineCross, {{0, 0, 19, 19}, {0, 19, 19, 0}}, {}},
        {"unchecked cross", false, csCheck, usCross, {}, QString(QChar(0x2717))},
    };
    for (const Case &c : cases) {
        TTestReport report;
        auto *box = new TlvxCheckBoxView(&report);
        box->SetBounds(0, 0, 19, 19);
        box->SetChecked(c.checked);
        box->SetCheckStyle(c.check);
        box->SetUncheckStyle(c.uncheck);
        box->SetCheckColor(clRed);
        TRecordingCanvas canvas;
        // Scale 1 and offset 0, so recorded coordinates equal the box's own.
        box->Draw(&canvas, 1, 1, 0, 0);
        std::vector<std::vector<int>> lines;
        for (const TRecordedFigure &f : canvas.Of("line")) {
            lines.push_back(f.Points);
            // Every line must use the check colour set above, red here.
            EXPECT_EQ(f.PenColor, clRed) << c.what;
        }
        EXPECT_EQ(lines, c.lines) << c.what;
        const auto texts = canvas.Of("text");
        if (c.symbol.isEmpty()) {
            EXPECT_TRUE(texts.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_EQ(texts[0].Text, c.symbol) << c.what;
        // The glyph is placed at the box's top, with a negative font height of 19, the box's
        // height.
        EXPECT_EQ(texts[0].Points[1], 0) << c.what;
        EXPECT_EQ(texts[0].FontHeight, -19) << c.what;
        EXPECT_EQ(texts[0].FontName, TlvxCheckBoxView::MarkFontName()) << c.what;
    }
}

TEST(LvxCheckBox, MarkFontHasBothGlyphs)
{
    const TResolvedFont &f = TFontService::Instance().Resolve(TlvxCheckBoxView::MarkFontName(), false, false);
    ASSERT_TRUE(f.Face);
    // A glyph index of 0 would mean the face lacks the character.
    EXPECT_NE(f.Face->GlyphIndex(0x2713), 0u);
    EXPECT_NE(f.Face->GlyphIndex(0x2717), 0u);

    // Drawn for real: the mark's ink lies inside the box.
    TTestReport report;
    auto *box = new TlvxCheckBoxView(&report);
    // The area whitened below, 10 to 50 on each axis, is taken as the box.
    box->SetBounds(10, 10, 40, 40);
    QImage img(60, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TPainterCanvas canvas(&img);
        box->Draw(&canvas, 1, 1, 0, 0);
    }
    QImage outside = img.copy();
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 50; ++x)
            outside.setPixel(x, y, qRgb(255, 255, 255));
    // More than 40 dark pixels inside, none left outside once the box area is painted white.
    EXPECT_GT(darkPixels(img), 40);
    EXPECT_EQ(darkPixels(outside), 0);

    box->SetChecked(false);
    img.fill(Qt::white);
    {
        TPainterCanvas canvas(&img);
        box->Draw(&canvas, 1, 1, 0, 0);
    }
    // Unchecked with the default empty style, the image stays entirely white.
    EXPECT_EQ(darkPixels(img), 0);
}

TEST(LvxCheckBox, GetDataFromFieldOrExpression)
{
    TViewReport report;
    auto *ds = new TlvxUserDataSet(nullptr);
    // The data set has no owner, so the unique_ptr deletes it at the end of the test.
    std::unique_ptr<TlvxUserDataSet> owner(ds);
    Variant field = Variant::Null();
    // The handler answers only PAGO, with whatever the current case put in field.
    ds->OnGetValue = [&](const QString &Name, Variant &Value) {
        if (Name == "PAGO")
            Value = field;
    };
    struct Case {
        const char *what;
        bool bound;
        Variant field;
        QString expression;
        bool designed;
        bool want;
    } cases[] = {
        {"null field", true, Variant::Null(), {}, true, false},
        {"field 1", true, Variant(1), {}, false, true},
        {"field true", true, Variant(true), {}, false, true},
        {"field 0", true, Variant(0), {}, true, false},
        {"expression", false, {}, "sim", false, true},
        {"expression false", false, {}, "nao", true, false},
        {"field wins over expression", true, Variant(false), "sim", true, false},
        {"neither keeps the design", false, {}, {}, true, true},
    };
    report.Values["sim"] = Variant(true);
    report.Values["nao"] = Variant(false);
    // Wherever a source should decide, designed is the opposite of want, so a result that merely
    // kept the design would fail; only the last case expects the design to stay.
    for (const Case &c : cases) {
        auto *box = new TlvxCheckBoxView(&report);
        box->SetChecked(c.designed);
        // The handler reads field during GetData, so it must be set before that call.
        field = c.field;
        if (c.bound) {
            box->SetDataSet(ds);
            box->SetDataField("PAGO");
        }
        box->SetExpression(c.expression);
        box->GetData();
        EXPECT_EQ(box->Checked(), c.want) << c.what;
    }
}

TEST(LvxCheckBox, ClickFlipsOnlyInPreview)
{
    TTestReport report;
    auto *box = new TlvxCheckBoxView(&report);
    TlvxInteractiveEventsParams params;
    EXPECT_TRUE(box->DoMouseDown(0, 0, 0, 0, params));
    EXPECT_FALSE(box->Checked());
    // The same params object is reused for the second click, which flips the box back to checked.
    EXPECT_TRUE(params.Refresh && params.Modified);
    EXPECT_TRUE(box->DoMouseDown(0, 0, 0, 0, params));
    EXPECT_TRUE(box->Checked());
    box->SetIsDesigning(true);
    TlvxInteractiveEventsParams designing;
    // In design mode the click is not handled: the state and both flags stay unchanged.
    EXPECT_FALSE(box->DoMouseDown(0, 0, 0, 0, designing));
    EXPECT_TRUE(box->Checked());
    EXPECT_FALSE(designing.Refresh || designing.Modified);
}

TEST(LvxCheckBox, TemplateRoundTrip)
{
    TTestReport report;
    auto *box = new TlvxCheckBoxView(&report);
    box->SetName("CheckBox1");
    box->SetChecked(false);
    box->SetCheckStyle(csCheck);
    box->SetUncheckStyle(usMinus);
    box->SetCheckColor(clBlue);
    box->SetExpression("<Receber.\"PAGO\"> = 1");
    box->SetColor(clYellow);
    box->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    const QByteArray xml = save(&report);
    // BrushStyle is not written for this view, even with a colour set.
    EXPECT_FALSE(xml.contains("BrushStyle")) << xml.toStdString();

    TTestReport copy;
    TStringStream s(xml);
    copy.LoadFromStream(&s);
    ASSERT_EQ(copy.Objects().Count(), 1);
    auto *r = dynamic_cast<TlvxCheckBoxView *>(copy.Objects()[0]);
    ASSERT_TRUE(r) << xml.toStdString();
    EXPECT_FALSE(r->Checked());
    EXPECT_EQ(r->CheckStyle(), csCheck);
    EXPECT_EQ(r->UncheckStyle(), usMinus);
    EXPECT_EQ(r->CheckColor(), clBlue);
    EXPECT_EQ(r->Expression(), "<Receber.\"PAGO\"> = 1");
    EXPECT_EQ(r->Color(), clYellow);
    EXPECT_EQ(r->Frame()->Typ(), (TlvxFrameTypes{ftLeft, ftRight, ftTop, ftBottom}));
    // Saving the loaded copy must give the same bytes, so nothing is lost or added on the way.
    EXPECT_EQ(save(&copy), xml);
}
