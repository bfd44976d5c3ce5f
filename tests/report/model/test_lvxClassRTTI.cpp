/*
 * Runs scripts against a small report to check what the script engine exposes of the report model:
 * objects by name, constants and enumerations, date helpers, exceptions, variables, wide-string
 * lists, and the classes registered by the runtime start-up. The ClassRTTITest fixture calls
 * lvxRuntimeStartup once for the suite and, before each test, builds a page, a master band and a
 * memo with fixed names. Run sets the language and the text, prepares the script, executes it and
 * reads one script variable back, so a variable can be read only after a successful prepare and
 * execute. Tests then check the variable and the objects the script changed.
 */
#include "report/model/lvxClassRTTI.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxVariables.h"
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxRuntimeStartup.h"
#include <gtest/gtest.h>

namespace {

class ClassRTTITest : public ::testing::Test {
protected:
    // Called once per suite so that the registered classes are in place before any report prepares
    // a script.
    static void SetUpTestSuite() { lvxRuntimeStartup(); }

    // A report with one page, one band and one memo.
    void SetUp() override
    {
        // Each object is created with its parent as owner and then placed with SetParent, and
        // scripts find them by these names.
        Page = new TlvxReportPage(&Report);
        Page->SetParent(&Report);
        Page->SetName(QStringLiteral("Page1"));
        Band = new TlvxMasterData(Page);
        Band->SetParent(Page);
        Band->SetName(QStringLiteral("MasterData1"));
        Memo = new TlvxMemoView(Band);
        Memo->SetParent(Band);
        Memo->SetName(QStringLiteral("Memo1"));
        Memo->SetText(QStringLiteral("antes"));
    }

    // A failed prepare is recorded with the report's errors joined by a vertical bar, and the run
    // still goes on to Execute.
    Variant Run(const QString &Language, const QString &Text, const QString &ResultVar)
    {
        Report.SetScriptLanguage(Language);
        Report.ScriptText()->SetText(Text);
        EXPECT_TRUE(Report.PrepareScript()) << Language.toStdString() << ": "
                                            << Report.Errors().join(QLatin1Char('|')).toStdString();
        Report.Script()->Execute();
        return Report.Script()->GetVariables(ResultVar);
    }

    TlvxReport Report;
    TlvxReportPage *Page = nullptr;
    TlvxBand *Band = nullptr;
    TlvxMemoView *Memo = nullptr;
};

// The report's objects are read and changed by name in each language.
TEST_F(ClassRTTITest, MemoTextAndBandVisibilityInEachLanguage)
{
    struct Case {
        const char *Language;
        const char *Text;
    };
    for (const Case &c : {
             Case{"PascalScript", "var R: String;\r\nbegin\r\n  R := Memo1.Text;\r\n  Memo1.Text := 'depois';\r\n"
                                  "  MasterData1.Visible := False;\r\nend."},
             Case{"C++Script", "string R;\r\n{\r\n  R = Memo1.Text;\r\n  Memo1.Text = \"depois\";\r\n"
                               "  MasterData1.Visible = false;\r\n}"},
             Case{"BasicScript", "Dim R\r\nR = Memo1.Text\r\nMemo1.Text = \"depois\"\r\nMasterData1.Visible = False"},
             Case{"JScript", "var R;\r\nR = Memo1.Text;\r\nMemo1.Text = \"depois\";\r\nMasterData1.Visible = false;"},
         }) {
        // Reset before each language, because SetUp runs only once for the whole loop.
        Memo->SetText(QStringLiteral("antes"));
        Band->SetVisible(true);
        const Variant r = Run(QLatin1String(c.Language), QString::fromUtf8(c.Text), QStringLiteral("R"));
        // The text read back ends with CR LF, and so does the text after the script's assignment.
        EXPECT_EQ(r.ToString(), QStringLiteral("antes\r\n")) << c.Language;
        EXPECT_EQ(Memo->Text(), QStringLiteral("depois\r\n")) << c.Language;
        EXPECT_FALSE(Band->Visible()) << c.Language;
    }
}

TEST_F(ClassRTTITest, ConstantsEnumerationsAndDateParts)
{
    struct Case {
        const char *Expr;
        double Expected;
    };
    for (const Case &c : {Case{"lv1cm", 37.7953}, Case{"lv1in", 96}, Case{"lv01cm", 3.77953}, Case{"crHand", 150},
                          Case{"crFormat", 152}, Case{"clTransparent", 536870911}, Case{"fsDouble", 5},
                          Case{"ftBottom", 8}, Case{"pbInplaceEdit", 262144}, Case{"fftBoolean", 2},
                          Case{"YearOf(EncodeDate(2024, 3, 1))", 2024}, Case{"MonthOf(EncodeDate(2024, 3, 1))", 3},
                          Case{"DayOf(EncodeDate(2024, 3, 1))", 1}}) {
        // Each expression is assigned to a Variant and compared as a double; EncodeDate(2024, 3,
        // 1) is taken apart again by YearOf, MonthOf and DayOf.
        const Variant r = Run(QStringLiteral("PascalScript"),
                              QStringLiteral("var R: Variant;\r\nbegin\r\n  R := %1;\r\nend.").arg(QLatin1String(c.Expr)),
                              QStringLiteral("R"));
        EXPECT_DOUBLE_EQ(r.ToDouble(), c.Expected) << c.Expr;
    }
}

TEST_F(ClassRTTITest, CalcOfBadSyntaxRaisesTheLocalizedText)
{
    // The exception from Calc is caught inside the script, so its message reaches R and nothing
    // lands in Report.Errors.
    const Variant r = Run(QStringLiteral("PascalScript"),
                          QStringLiteral("var R: String;\r\nbegin\r\n  try\r\n    Report.Calc('1 +* (');\r\n"
                                         "  except\r\n    R := ExceptionMessage;\r\n  end;\r\nend."),
                          QStringLiteral("R"));
    EXPECT_TRUE(r.ToString().startsWith(QStringLiteral("Erro na expressão Calc:"))) << r.ToString().toStdString();
    EXPECT_TRUE(Report.Errors().isEmpty());
}

// Children, parents, indexed variables and wide-string lists made by the
// script.
TEST_F(ClassRTTITest, TreeVariablesAndWideStrings)
{
    // Set before the run so that the script's lvxGlobalVariables['G'] reads 7.
    lvxGlobalVariables()->SetVariables(QStringLiteral("G"), int32_t(7));
    const Variant r = Run(
        QStringLiteral("PascalScript"),
        QStringLiteral("var R: String; L: TWideStrings;\r\nbegin\r\n"
                       "  R := IntToStr(MasterData1.Objects.Count) + IntToStr(Page1.AllObjects.Count);\r\n"
                       "  R := R + TlvxComponent(Memo1.Parent).Name;\r\n"
                       "  Report.Variables['N'] := 3;\r\n"
                       "  R := R + IntToStr(Report.Variables['N']) + IntToStr(lvxGlobalVariables['G']);\r\n"
                       "  L := TWideStrings.Create;\r\n  L.Add('um'); L.Add('dois');\r\n"
                       "  Memo1.Lines := L;\r\n  R := R + L[1] + IntToStr(Memo1.Lines.Count);\r\n"
                       "  try R := R + L[5]; except R := R + ExceptionClassName; end;\r\n"
                       "  L.Free;\r\nend."),
        QStringLiteral("R"));
    // Taken piece by piece: 1 child under the band, 2 objects in the page, the memo's parent
    // MasterData1, N as 3, G as 7, L[1] as dois, 2 memo lines, then EListError from L[5].
    EXPECT_EQ(r.ToString(), QStringLiteral("12MasterData137dois2EListError"));
    EXPECT_EQ(Report.Variables()->Variables(QStringLiteral("N")).ToInt32(), 3);
    EXPECT_EQ(Memo->Lines()->Count(), 2);
}

} // namespace

// Classes that live in another unit (the dot-matrix objects) are known to
// scripts once that unit is in the program.
TEST_F(ClassRTTITest, DotMatrixClassesReachScripts)
{
    // Created like the fixture's memo, with the band as both owner and parent.
    auto *dmp = new TlvxDMPMemoView(Band);
    dmp->SetParent(Band);
    dmp->SetName(QStringLiteral("DMPMemo1"));
    // It starts as true, so a false value afterwards shows that the script wrote it.
    ASSERT_TRUE(dmp->TruncOutboundText());
    // The class tests tell the dot-matrix memo from the others, and its own
    // published property is written through a variable of its type.
    const Variant r = Run(QStringLiteral("PascalScript"),
                          QStringLiteral("var R: String;\r\n  M: TlvxDMPMemoView;\r\n"
                                         "begin\r\n  M := DMPMemo1;\r\n  M.TruncOutboundText := False;\r\n"
                                         "  R := BoolToStr(M is TlvxCustomMemoView) + BoolToStr(Memo1 is TlvxDMPMemoView)"
                                         " + BoolToStr(Page1 is TlvxDMPPage) + BoolToStr(M is TlvxDMPMemoView);\r\nend."),
                          QStringLiteral("R"));
    // BoolToStr gives -1 for true and 0 for false, so the four class tests read true, false,
    // false, true.
    EXPECT_EQ(r.ToString(), QStringLiteral("-100-1"));
    EXPECT_FALSE(dmp->TruncOutboundText());
}

// The preview control's class is known by name, as a window control.
TEST_F(ClassRTTITest, PreviewControlClassIsKnownAsAWindowControl)
{
    const Variant r = Run(QStringLiteral("PascalScript"),
                          QStringLiteral("var R: Integer;\r\n  P: TlvxCustomPreview;\r\n"
                                         "begin\r\n  P := nil;\r\n  R := 1;\r\nend."),
                          QStringLiteral("R"));
    EXPECT_EQ(r.ToInt32(), 1);
    // FindClass looks up the class that the prepared script knows by this name.
    TvpClassVariable *c = Report.Script()->FindClass(QStringLiteral("TlvxCustomPreview"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ClassRef()->ClassParent()->ClassName(), QStringLiteral("TCustomControl"));
    // Scripts cannot create this class.
    EXPECT_FALSE(c->ClassRef()->CanCreate());
}

// The runtime's classes reach scripts through the list its start-up sets,
// each with its script ancestor; the prepared pages with their base's members.
TEST_F(ClassRTTITest, RuntimeClassesAreKnownWithTheirAncestors)
{
    // A trivial run prepares the script so that its class list can be searched.
    Run(QStringLiteral("PascalScript"), QStringLiteral("var R: Integer;\r\nbegin\r\n  R := 1;\r\nend."),
        QStringLiteral("R"));
    struct Case {
        const char *Name, *Ancestor;
    };
    const Case cases[] = {
        {"TlvxDMPMemoView", "TlvxCustomMemoView"},
        {"TlvxDMPLineView", "TlvxCustomLineView"},
        {"TlvxDMPCommand", "TlvxView"},
        {"TlvxPreviewPages", "TlvxCustomPreviewPages"},
        {"TlvxDMPPage", "TlvxReportPage"},
        {"TlvxEngine", "TlvxCustomEngine"},
        {"TlvxOutline", "TlvxCustomOutline"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        TvpClassVariable *c = Report.Script()->FindClass(QLatin1String(k.Name));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Ancestor(), QLatin1String(k.Ancestor));
    }
    TvpClassVariable *pages = Report.Script()->FindClass(QStringLiteral("TlvxPreviewPages"));
    ASSERT_NE(pages, nullptr);
    // The prepared pages class also exposes these members through Find.
    for (const char *member : {"ModifyObject", "Count", "CurPage", "Page"})
        EXPECT_NE(pages->Find(QLatin1String(member)), nullptr) << member;
}

// A band on a dot-matrix page snaps to its character grid, one on a report
// page stays where it is put.
TEST_F(ClassRTTITest, OnlyADotMatrixPageSnapsItsBands)
{
    auto *dmp = new TlvxDMPPage(&Report);
    dmp->SetParent(&Report);
    auto *onDmp = new TlvxMasterData(dmp);
    onDmp->SetParent(dmp);
    onDmp->SetLeft(10);
    onDmp->SetTop(10);
    auto *onPage = new TlvxMasterData(Page);
    onPage->SetParent(Page);
    onPage->SetLeft(10);
    onPage->SetTop(10);
    // Both bands are placed at 10, 10; only the one on the dot-matrix page moves, to 9.6 and 17.
    EXPECT_NEAR(double(onDmp->Left()), 9.6, 1e-9);
    EXPECT_NEAR(double(onDmp->Top()), 17, 1e-9);
    EXPECT_NEAR(double(onPage->Left()), 10, 1e-9);
    EXPECT_NEAR(double(onPage->Top()), 10, 1e-9);
}
