#include "ModelFixtures.h"
#include "report/model/lvxRes.h"

#include <gtest/gtest.h>

TEST(LvxComponent, TreeAndOwnership)
{
    TTestReport report;
    auto *a = new TTestView(&report);
    auto *b = new TTestView(a);
    EXPECT_EQ(b->Owner(), &report);  // the framework owner is the report
    EXPECT_EQ(b->Parent(), a);
    EXPECT_EQ(b->Report(), &report);
    EXPECT_EQ(b->TopParent(), &report);
    EXPECT_EQ(report.AllObjects(), (QList<TlvxComponent *>{a, b}));
    a->SetLeft(10);
    b->SetLeft(5);
    EXPECT_EQ(double(b->AbsLeft()), 15.0);
    EXPECT_EQ(a->BaseName(), "TTest");
    b->SetParent(&report);
    EXPECT_EQ(report.Objects().Count(), 2);
    delete a;
    EXPECT_EQ(report.Objects().Count(), 1);
}

TEST(LvxComponent, RenameRules)
{
    TTestReport r1, r2;
    auto *a = new TTestView(&r1);
    auto *b = new TTestView(&r1);
    a->SetName("Memo1");
    a->SetName("MEMO1");  // a change of case only is ignored
    EXPECT_EQ(a->Name(), "Memo1");
    EXPECT_THROW(b->SetName("memo1"), EDuplicateName);
    EXPECT_EQ(b->Name(), "");
    auto *c = new TTestView(&r2);
    c->SetName("Memo1");  // another report may use it
    EXPECT_EQ(r1.FindObject("MEMO1"), a);
    a->SetIsAncestor(true);
    try {
        a->SetName("Outro");
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Não foi possível renomear Memo1, foi introduzido no relatório ancestral "));
    }
}

TEST(LvxComponent, UniqueNames)
{
    TTestReport report;
    auto make = [&] {
        auto *v = new TTestView(&report);
        v->CreateUniqueName();
        return v;
    };
    EXPECT_EQ(make()->Name(), "TTest1");
    TTestView *second = make();
    EXPECT_EQ(second->Name(), "TTest2");
    second->SetName("TTest3");
    EXPECT_EQ(make()->Name(), "TTest2");  // the first free number
    make();
    make();
    EXPECT_EQ(make()->Name(), "TTest6");  // index past 4 names: markers appear
    EXPECT_TRUE(report.IndexedNames().contains("TTest0"));
    EXPECT_TRUE(report.IndexedNames().contains("TTestA"));
    // The markers are no elements: not found, and no obstacle to a rename.
    EXPECT_EQ(report.IndexedObject("TTest0"), nullptr);
    EXPECT_EQ(report.FindObject("TTest0"), nullptr);
    second->SetName("TTest0");
    EXPECT_EQ(report.IndexedObject("TTest0"), second);
}

TEST(LvxComponent, AnchorsFollowTheParent)
{
    TTestView parent;
    struct Case {
        TlvxAnchors anchors;
        double left, width;
    } cases[] = {
        {{lvaRight}, 10 + 59, 20},
        {{lvaLeft, lvaRight}, 10, 20 + 59},
        {{}, 10 + 50, 20},  // 59 / 1.18 = 50
        {{lvaLeft}, 10, 20},
    };
    for (const auto &c : cases) {
        parent.SetWidth(100);
        auto *child = new TTestView(&parent);
        child->SetAnchors(c.anchors);
        child->SetBounds(10, 0, 20, 5);
        parent.SetWidth(159);
        EXPECT_EQ(double(child->Left()), c.left);
        EXPECT_EQ(double(child->Width()), c.width);
        delete child;
    }
}

TEST(LvxComponent, PrintCycleRestoresBounds)
{
    TTestView v;
    v.SetBounds(1, 2, 3, 4);
    v.BeforePrint();
    v.SetHeight(40);
    v.SetTop(9);
    v.AfterPrint();
    EXPECT_EQ(double(v.Height()), 4.0);
    EXPECT_EQ(double(v.Top()), 2.0);
}

TEST(LvxComponent, DifferenceText)
{
    TTestReport report;
    auto *tpl = new TTestView(&report);
    auto *built = new TTestView(&report);
    tpl->SetBounds(1, 2, 3, 4);
    built->SetBounds(1, 2, 3, 4);
    EXPECT_EQ(built->InternalDiff(tpl), "");
    built->SetLeft(12.5);
    built->SetHeight(8);
    built->SetVisible(false);
    built->SetTag(7);
    EXPECT_EQ(built->InternalDiff(tpl), " l=\"12,5\" h=\"8\" Visible=\"0\" Tag=\"7\"");
    built->Caption = "x";
    EXPECT_EQ(built->AllDiff(tpl), "Tag=\"7\" Left=\"12,5\" Height=\"8\" Visible=\"False\" Caption=\"x\"  l=\"12,5\" h=\"8\" Visible=\"0\" Tag=\"7\"");
}

TEST(LvxComponent, AssignCopiesProperties)
{
    TTestView a, b;
    a.Caption = "texto";
    a.SetBounds(1, 2, 3, 4);
    a.Font->Size = 20;
    b.Assign(&a);
    EXPECT_EQ(b.Caption, "texto");
    EXPECT_EQ(double(b.Height()), 4.0);
    EXPECT_EQ(b.Font->Size, 20);
}
