/*
 * Tests view hyperlinks and two ways a view draws. Diff writes the hyperlink properties that
 * differ from a template as prefixed attributes. GetData fills Value from Expression or from
 * bracketed parts of Value. For detail-report and detail-page kinds it writes the result as a
 * string literal of the report's script language, and AfterPrint clears it again. AssignVariables
 * splits names and values and stores them in report variables. The view tests check that text
 * drawn into a vector canvas is recorded at the view's own origin, and that editors receive the
 * view's scaled and offset rectangle.
 */
#include "ViewFixtures.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxVariables.h"

#include "platform/core/Exceptions.h"
#include "report/runtime/lvxVectorCanvas.h"
#include <gtest/gtest.h>
#include <memory>

TEST(LvxHyperlink, DifferenceText)
{
    TTestReport report;
    auto *templ = new TlvxShapeView(&report);
    auto *copy = new TlvxShapeView(&report);
    copy->Hyperlink()->Value = "http://x";
    // Only Value differs from the template, so it is the only attribute written, prefixed with the
    // given owner name.
    EXPECT_EQ(copy->Diff(templ), " Hyperlink.Value=\"http://x\"");

    // Every property but the expression, in a fixed order, escaped.
    copy->Hyperlink()->Kind = hkDetailReport;
    copy->Hyperlink()->DetailReport = "det.lv3";
    copy->Hyperlink()->DetailPage = "Page2";
    copy->Hyperlink()->ReportVariable = "a;b";
    copy->Hyperlink()->TabCaption = "Aba \"1\"";
    copy->Hyperlink()->ValuesSeparator = "|";
    copy->Hyperlink()->Expression = "[x]";
    // Kind is written as its number, 3 for hkDetailReport, and the quotes in TabCaption become
    // &#34;.
    EXPECT_EQ(copy->Hyperlink()->Diff(templ->Hyperlink(), "Hyperlink"),
              " Hyperlink.Kind=\"3\" Hyperlink.DetailReport=\"det.lv3\" Hyperlink.DetailPage=\"Page2\""
              " Hyperlink.ReportVariable=\"a;b\" Hyperlink.TabCaption=\"Aba &#34;1&#34;\""
              " Hyperlink.Value=\"http://x\" Hyperlink.ValuesSeparator=\"|\"");
}

TEST(LvxHyperlink, ExpressionResultAsScriptLiteral)
{
    // Detail kinds quote the result for the script language: Pascal doubles the single quote and
    // leaves the backslash alone; C++ and JScript escape both the backslash and the double quote;
    // Basic escapes only the double quote. A URL keeps the raw text.
    struct Case {
        const char *language;
        TlvxHyperlinkKind kind;
        QString result;
    } cases[] = {
        {"PascalScript", hkDetailReport, "'it''s a\\b \"q\"'"},
        {"C++Script", hkDetailPage, "\"it's a\\\\b \\\"q\\\"\""},
        {"JScript", hkDetailReport, "\"it's a\\\\b \\\"q\\\"\""},
        {"BasicScript", hkDetailReport, "\"it's a\\b \\\"q\\\"\""},
        {"PascalScript", hkURL, "it's a\\b \"q\""},
    };
    for (const Case &c : cases) {
        TViewReport report;
        report.Language = c.language;
        report.Values["<Cli.NOME>"] = Variant(QStringLiteral("it's a\\b \"q\""));
        auto *v = new TlvxShapeView(&report);
        v->Hyperlink()->Kind = c.kind;
        v->Hyperlink()->Expression = "<Cli.NOME>";
        // BeforePrint, GetData and AfterPrint follow the order of a print pass.
        v->BeforePrint();
        v->GetData();
        EXPECT_EQ(v->Hyperlink()->Value, c.result) << c.language << " " << int(c.kind);
        // The next copy evaluates again from the template's value.
        v->AfterPrint();
        EXPECT_EQ(v->Hyperlink()->Value, "");
    }
}

TEST(LvxHyperlink, ValueAndExpressionLists)
{
    TViewReport report;
    report.Values["n"] = Variant(42);
    report.Values["s"] = Variant(QStringLiteral("x"));
    // Square brackets in Value are replaced by their evaluated content. A non-empty Expression
    // replaces Value entirely, and its parts are split and joined by the first character of
    // ValuesSeparator, so "|-" splits on '|'.
    struct Case {
        const char *what;
        QString value, expression, separator;
        QString want;
    } cases[] = {
        {"bracketed value", "p[n]", "", ";", "p42"},
        {"bracketed list", "a[n];b[s];c", "", ";", "a42;bx;c"},
        {"expression list", "old", "n;s", ";", "42;x"},
        {"null inside a list is empty", "", "n;nada;s", ";", "42;;x"},
        {"first character separates", "", "n|s", "|-", "42|x"},
        {"single number", "", "n", ";", "42"},
    };
    for (const Case &c : cases) {
        auto *v = new TlvxShapeView(&report);
        v->Hyperlink()->Value = c.value;
        v->Hyperlink()->Expression = c.expression;
        v->Hyperlink()->ValuesSeparator = c.separator;
        v->GetData();
        EXPECT_EQ(v->Hyperlink()->Value, c.want) << c.what;
    }
    // A single expression that gives null cannot become text.
    auto *v = new TlvxShapeView(&report);
    v->Hyperlink()->Expression = "nada";
    // A lone expression's null result is cast to text, so the cast error comes out; inside a list
    // the same null became an empty part.
    EXPECT_THROW(v->GetData(), EVariantTypeCastError);
}

TEST(LvxHyperlink, AssignVariables)
{
    // Names and values are split on ';'. Each name takes the value at its position or the last
    // value, and unknown names are skipped.
    struct Case {
        const char *what;
        QString names, value;
        QString a, b, c;
    } cases[] = {
        {"one to one", "a;b", "1;2", "1", "2", "z"},
        {"a value without separator goes to all", "a;b", "12", "12", "12", "z"},
        {"surplus names take the last", "a;b;c", "1;2", "1", "2", "2"},
        {"single name", "b", "7", "z", "7", "z"},
        {"unknown names are skipped", "a;nao;c", "1;2;3", "1", "z", "3"},
        {"unknown single name", "nao", "7", "z", "z", "z"},
    };
    for (const Case &c : cases) {
        TViewReport report;
        for (const char *name : {"a", "b", "c"})
            report.Vars.SetVariables(QLatin1String(name), Variant(QStringLiteral("z")));
        TlvxHyperlink h;
        h.ReportVariable = c.names;
        h.Value = c.value;
        h.AssignVariables(&report);
        EXPECT_EQ(report.Vars.Variables("a").ToString(), c.a) << c.what;
        EXPECT_EQ(report.Vars.Variables("b").ToString(), c.b) << c.what;
        EXPECT_EQ(report.Vars.Variables("c").ToString(), c.c) << c.what;
        // The count stays at 3, so an unknown name is never created as a new variable.
        EXPECT_EQ(report.Vars.Count(), 3) << c.what;
    }
}

namespace {

// A view that writes one text call and records its drawing canvas.
class TextView : public TlvxView {
public:
    using TlvxView::TlvxView;
    // Records the canvas passed to Draw, so a test can tell that drawing happened.
    TCanvas *drawnOn = nullptr;
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override
    {
        BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
        drawnOn = Canvas;
        // Only when VC() gives a vector canvas does the two-character text go to it at FX, FY.
        if (VC()) {
            const char16_t text[] = u"ab";
            VC()->ExtTextOutW(FX, FY, 0, nullptr, text, 2, nullptr);
        }
        DrawDecorations();
    }
    void DrawDecorations() { DrawFrame(); }
};

// Collects each rectangle it is asked to decorate and draws nothing.
class Decorations : public TlvxInPlaceEditor {
public:
    Decorations() : TlvxInPlaceEditor(nullptr, nullptr) {}
    std::vector<TRect> rects;
    void DrawCustomEditor(TCanvas *, const TRect &R) override { rects.push_back(R); }
};

} // namespace

TEST(LvxView, VectorCanvasRecordsTheTextCalls)
{
    TTestReport report;
    auto *v = new TextView(&report);
    v->SetBounds(30, 40, 0, 5);
    // The caller owns the returned vector canvas.
    std::unique_ptr<TVectorCanvas> vc(v->GetVectorCanvas());
    ASSERT_EQ(vc->Count(), 1);
    EXPECT_EQ(vc->Items(0)->Str(), "ab");
    EXPECT_EQ(vc->Items(0)->X(), 0); // drawn at its own origin
    EXPECT_EQ(vc->Items(0)->Y(), 0);
    // Once GetVectorCanvas returns, the view no longer holds a vector canvas, although Draw did
    // run.
    EXPECT_FALSE(v->VC());
    EXPECT_TRUE(v->drawnOn);
}

TEST(LvxView, EditorsDrawTheirDecorationsOverTheFrame)
{
    TTestReport report;
    auto *v = new TextView(&report);
    v->SetBounds(10, 20, 30, 40);
    TRecordingCanvas canvas;
    // This first draw has no editors manager, so the editor collects nothing from it.
    v->Draw(&canvas, 2, 2, 1, 1);
    Decorations editor;
    TlvxComponentEditorsManager editors;
    editors.FEditorsGlasses.append(&editor);
    v->SetEditorsManager(&editors);
    v->Draw(&canvas, 2, 2, 1, 1);
    ASSERT_EQ(editor.rects.size(), 1u);
    // Bounds 10,20 with size 30×40 at scale 2 and offset 1 give 10·2+1=21, 20·2+1=41, 40·2+1=81
    // and 60·2+1=121.
    EXPECT_EQ(editor.rects[0], TRect(21, 41, 81, 121));
    // Detached because editors and editor are destroyed before report, which still holds the view.
    v->SetEditorsManager(nullptr);
}
