/*
 * Exercises the report element tree through small fixture classes: parenting and framework
 * ownership, naming rules and the per-report name index, anchoring, the print cycle, the compact
 * difference text against a template, font inheritance, selection marks, the drawing of children,
 * and saving a report whose elements are compared with ancestors. Most tests put a TTestReport or
 * TTestView on the stack and hang views created with new under it. Two local subclasses,
 * TDrawProbe and TLendingReport, override virtual hooks to record what the framework draws or to
 * supply what it asks for while saving and loading. Each test stands on its own. The one shared
 * state is TDrawProbe::Log, which is cleared before each drawing it checks.
 */
#include "ModelFixtures.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxXML.h"
#include "platform/core/Streams.h"
#include <QMap>
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include <QImage>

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
    // AllObjects lists every descendant with a parent before its children, so a precedes b.
    EXPECT_EQ(report.AllObjects(), (QList<TlvxComponent *>{a, b}));
    a->SetLeft(10);
    b->SetLeft(5);
    // AbsLeft adds up the lefts along the parent chain: 5 on b plus 10 on a gives 15.
    EXPECT_EQ(double(b->AbsLeft()), 15.0);
    // The base name of TTestView is TTest, the stem that CreateUniqueName numbers in the
    // UniqueNames test.
    EXPECT_EQ(a->BaseName(), "TTest");
    // b is moved under the report first, so deleting a removes only a and the count drops from 2
    // to 1.
    b->SetParent(&report);
    EXPECT_EQ(report.Objects().Count(), 2);
    delete a;
    EXPECT_EQ(report.Objects().Count(), 1);

    // Made as a palette makes it: in design mode, in the tree like any other.
    TlvxComponent *designed = TlvxComponent::DesignCreate(TTestView::StaticClass(), &report, 2);
    EXPECT_TRUE(designed->IsDesigning());
    EXPECT_EQ(designed->Parent(), &report);
    // A class that is not a report component, such as the font, is refused with EInvalidCast
    // instead of being created.
    EXPECT_THROW(TlvxComponent::DesignCreate(TTestFont::StaticClass(), &report), EInvalidCast);
}

TEST(LvxComponent, RenameRules)
{
    TTestReport r1, r2;
    auto *a = new TTestView(&r1);
    auto *b = new TTestView(&r1);
    a->SetName("Memo1");
    a->SetName("MEMO1");  // a change of case only is ignored
    EXPECT_EQ(a->Name(), "Memo1");
    // Names are unique within a report whatever their letter case, and the failed rename leaves b
    // with the empty name it had.
    EXPECT_THROW(b->SetName("memo1"), EDuplicateName);
    EXPECT_EQ(b->Name(), "");
    auto *c = new TTestView(&r2);
    c->SetName("Memo1");  // another report may use it
    // FindObject matches the name in any letter case.
    EXPECT_EQ(r1.FindObject("MEMO1"), a);
    // Once the element is flagged as coming from an ancestor, renaming throws an Exception whose
    // text names the old name; ADD_FAILURE marks the test failed if nothing is thrown.
    a->SetIsAncestor(true);
    try {
        a->SetName("Outro");
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Não foi possível renomear Memo1, foi introduzido no relatório ancestral "));
    }
}

// The first of a name in AllObjects' order (a parent before its children,
// any letter case), below the element asked only.
TEST(LvxComponent, FindObjectFollowsAllObjectsOrder)
{
    TTestReport report;
    auto *outer = new TTestView(&report);
    outer->SetName("Outer");
    auto *inner = new TTestView(outer);
    inner->SetName("Inner");
    auto *last = new TTestView(&report);
    last->SetName("Last");
    // This unnamed view is walked as well, which the empty last entry of walked records.
    new TTestView(last);
    QStringList walked;
    for (TlvxComponent *c : report.AllObjects()) {
        walked << c->Name();
        if (!c->Name().isEmpty()) {
            // The qualified call reaches the TlvxComponent version directly, bypassing any
            // override of FindObject in the report class; upper-casing the name checks that letter
            // case is ignored.
            EXPECT_EQ(report.TlvxComponent::FindObject(c->Name().toUpper()), c);
        }
    }
    EXPECT_EQ(walked, QStringList({"Outer", "Inner", "Last", ""}));
    EXPECT_EQ(outer->FindObject("inner"), inner);
    EXPECT_EQ(inner->FindObject("Outer"), nullptr);
    EXPECT_EQ(report.TlvxComponent::FindObject("Nenhum"), nullptr);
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
    // These two calls take TTest4 and TTest5, because TTest1 to TTest3 are held, so the next call
    // yields TTest6.
    make();
    make();
    EXPECT_EQ(make()->Name(), "TTest6");  // index past 4 names: markers appear
    // Besides the real names, IndexedNames holds these two entries for the base name; the test
    // checks only that they are present.
    EXPECT_TRUE(report.IndexedNames().contains("TTest0"));
    EXPECT_TRUE(report.IndexedNames().contains("TTestA"));
    // The markers are no elements: not found, and no obstacle to a rename.
    EXPECT_EQ(report.IndexedObject("TTest0"), nullptr);
    EXPECT_EQ(report.FindObject("TTest0"), nullptr);
    second->SetName("TTest0");
    // After the rename, the index entry for that name points at second itself.
    EXPECT_EQ(report.IndexedObject("TTest0"), second);

    // A base name nobody uses yet, in an index of 4 or more names, still
    // starts at 1: its "0" marker is taken.
    auto *band = new TTestView(&report);
    band->SetBaseName("Band");
    band->CreateUniqueName();
    EXPECT_EQ(band->Name(), "Band1");
}

// A tree outside any report (a rebuilt preview page) gets its name index
// only when asked, made from the tree as it is then, and kept up to date
// from there on.
TEST(LvxComponent, NameIndexOutsideAReportIsMadeWhenAsked)
{
    // The root is a plain view with no report, so no index exists until IndexedObject is first
    // called.
    TTestView page;
    page.SetName("Page1");
    auto *band = new TTestView(&page);
    band->SetName("Band1");
    auto *first = new TTestView(band);
    first->SetName("Memo1");
    auto *again = new TTestView(&page);
    again->SetName("memo1"); // a page holds many objects of one name
    // Of the two views named memo1 in some letter case, the lookup returns first, which comes
    // earlier in tree order because it sits under band and band was added before again.
    EXPECT_EQ(page.IndexedObject("MEMO1"), first);
    EXPECT_EQ(page.IndexedObject("band1"), band);
    // A view added after the index exists is entered straight away.
    auto *later = new TTestView(band);
    later->SetName("Memo2");
    EXPECT_EQ(page.IndexedObject("Memo2"), later);
    // Deleting band removes both its own entry and the entry of its child, later.
    delete band;
    EXPECT_EQ(page.IndexedObject("Memo2"), nullptr);
    EXPECT_EQ(page.IndexedObject("Band1"), nullptr);
}

TEST(LvxComponent, ClearKeepsInheritedChildrenInTheNameIndex)
{
    TTestReport report;
    report.SetName("Relatorio");
    auto *inherited = new TTestView(&report);
    inherited->SetName("Herdado");
    auto *own = new TTestView(&report);
    own->SetName("Proprio");
    // Marked as inherited, this child survives Clear while own is freed.
    inherited->SetAncestor(true);
    report.Clear();
    ASSERT_EQ(report.Objects().Count(), 1);
    EXPECT_EQ(report.Objects()[0], inherited);

    auto *added = new TTestView(&report);
    // The kept child's name and the report's own name both stay reserved, in any letter case.
    EXPECT_THROW(added->SetName("HERDADO"), EDuplicateName);
    EXPECT_THROW(added->SetName("relatorio"), EDuplicateName);
    added->SetName("Proprio");  // the freed element's name is free again
    EXPECT_EQ(report.IndexedObject("herdado"), inherited);
}

TEST(LvxComponent, AnchorsFollowTheParent)
{
    TTestView parent;
    // Each case gives the anchors and the left and width expected after the parent grows from 100
    // to 159, which is a change of 59.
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
        // Reset to 100 before each child, so that every case starts from the same parent width.
        parent.SetWidth(100);
        auto *child = new TTestView(&parent);
        child->SetAnchors(c.anchors);
        child->SetBounds(10, 0, 20, 5);
        // This second width change is the one that moves or stretches the child according to its
        // anchors.
        parent.SetWidth(159);
        EXPECT_EQ(double(child->Left()), c.left);
        EXPECT_EQ(double(child->Width()), c.width);
        // Each child is deleted so that the next case's child is the parent's only one.
        delete child;
    }
}

TEST(LvxComponent, PrintCycleRestoresBounds)
{
    TTestView v;
    v.SetBounds(1, 2, 3, 4);
    // BeforePrint records the bounds, and AfterPrint undoes the changes made in between, which
    // gives back height 4 and top 2.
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
    // Identical bounds give an empty difference.
    EXPECT_EQ(built->InternalDiff(tpl), "");
    built->SetLeft(12.5);
    built->SetHeight(8);
    built->SetVisible(false);
    built->SetTag(7);
    // Numbers are written with a decimal comma, and values equal to the template's, such as top 2
    // and width 3, are left out.
    EXPECT_EQ(built->InternalDiff(tpl), " l=\"12,5\" h=\"8\" Visible=\"0\" Tag=\"7\"");
    built->SetLeft(-3);
    built->SetTop(1e15); // beyond whole-number shortcut: general format
    EXPECT_TRUE(built->InternalDiff(tpl).startsWith(" l=\"-3\" t=\"1E15\" h=\"8\""));
    built->SetLeft(12.5);
    built->SetTop(2);
    // AllDiff first writes the differing published properties with their full names and True or
    // False text, then two spaces, then the compact form. Caption appears only in the published
    // part.
    built->Caption = "x";
    EXPECT_EQ(built->AllDiff(tpl), "Tag=\"7\" Left=\"12,5\" Height=\"8\" Visible=\"False\" Caption=\"x\"  l=\"12,5\" h=\"8\" Visible=\"0\" Tag=\"7\"");
}

TEST(LvxComponent, DifferenceAttributeOrder)
{
    TTestView tpl;
    TTestView built;
    TFont f;
    // The font starts as a copy of the view's current one, so only the fields changed below differ
    // from the template.
    f.Assign(built.Font());
    f.SetName("Courier New");
    f.SetSize(12);
    f.SetColor(clRed);
    f.SetStyle({fsBold, fsUnderline});
    f.SetCharset(0);
    built.SetFont(&f);
    built.SetBounds(1.5, 2, 3, 4);
    built.SetVisible(false);
    built.SetTag(-3);
    // The attribute order is fixed: bounds, Visible, the font fields, ParentFont, then Tag, each
    // one written only when it differs.
    EXPECT_EQ(built.InternalDiff(&tpl),
              " l=\"1,5\" t=\"2\" w=\"3\" h=\"4\" Visible=\"0\" Font.Name=\"Courier New\" Font.Size=\"12\""
              " Font.Color=\"255\" Font.Style=\"5\" Font.Charset=\"0\" ParentFont=\"0\" Tag=\"-3\"");
    // Differences below 0.0001 pixel are no differences.
    tpl.SetBounds(1.50005, 2, 3, 4);
    EXPECT_FALSE(built.InternalDiff(&tpl).contains(" l="));
}

TEST(LvxComponent, AssignCopiesProperties)
{
    TTestView a, b;
    a.Caption = "texto";
    a.SetBounds(1, 2, 3, 4);
    a.TestFont->Size = 20;
    // Assign carries over Caption, the bounds and the size held in TestFont.
    b.Assign(&a);
    EXPECT_EQ(b.Caption, "texto");
    EXPECT_EQ(double(b.Height()), 4.0);
    EXPECT_EQ(b.TestFont->Size, 20);
}

TEST(LvxComponent, FontInheritance)
{
    TTestView parent;
    auto *follows = new TTestView(&parent);
    auto *own = new TTestView(&parent);
    // A new child follows its parent's font, which starts as Arial here.
    EXPECT_TRUE(follows->ParentFont());
    EXPECT_EQ(follows->Font()->Name(), "Arial");
    TFont f;
    f.Assign(own->Font());
    f.SetName("Courier New");
    own->SetFont(&f);
    EXPECT_FALSE(own->ParentFont());
    // A change to the parent's font reaches only the children that follow it: follows now reads
    // 14, while own keeps the 10 it copied.
    parent.Font()->SetSize(14);
    EXPECT_EQ(follows->Font()->Size(), 14);
    EXPECT_EQ(own->Font()->Size(), 10);
    EXPECT_TRUE(follows->ParentFont());

    // The compact difference carries the font only when it is the element's own.
    TTestView tpl;
    // Zero bounds match the fresh template tpl, so only the font attributes remain in the
    // difference.
    own->SetBounds(0, 0, 0, 0);
    EXPECT_EQ(own->InternalDiff(&tpl), " Font.Name=\"Courier New\" ParentFont=\"0\"");
}

TEST(LvxComponent, SelectionMarksEraseThemselves)
{
    TTestView v;
    v.SetBounds(4, 4, 10, 10);
    // A white 20 by 20 image. The view's bounds cover pixels 4 to 13 on each axis.
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QImage before = img;
    {
        TPainterCanvas canvas(&img);
        v.DrawSelectionMarks(&canvas, 1, false);  // not selected: nothing
    }
    EXPECT_EQ(img, before);
    {
        TPainterCanvas canvas(&img);
        v.DrawSelectionMarks(&canvas, 1, true);
    }
    // Marks are drawn at the corner and at the middle of the top side; for left 4 and width 10 the
    // middle is x 9.
    EXPECT_NE(img.pixel(4, 4), qRgb(255, 255, 255));
    EXPECT_NE(img.pixel(9, 4), qRgb(255, 255, 255));  // middle of the top side
    {
        TPainterCanvas canvas(&img);
        // Drawing the same marks a second time gives back every original pixel.
        v.DrawSelectionMarks(&canvas, 1, true);
    }
    EXPECT_EQ(img, before);
}

namespace {

// Records how it was drawn.
class TDrawProbe : public TTestView {
public:
    using TTestView::TTestView;
    // Logs the element's name, with an asterisk when Highlighted is on at draw time, so that tests
    // can see the flag's state during drawing.
    void Draw(TCanvas *, long double, long double, long double, long double) override
    {
        Log << (Name() + (Highlighted() ? ":draw*" : ":draw"));
    }
    // Keeps the colour it was given so that tests can check it.
    void DrawHighlight(TCanvas *, long double, long double, long double, long double, quint32 Color) override
    {
        Log << (Name() + ":highlight");
        HighlightColor = Color;
    }
    bool IsOwnerDraw() const override { return OwnerDraw; }

    // Shared by every probe, so tests clear it before each drawing they check.
    static QStringList Log;
    bool OwnerDraw = false;
    quint32 HighlightColor = 0;
};
QStringList TDrawProbe::Log;

} // namespace

TEST(LvxReportComponent, DrawingChildren)
{
    TTestReport report;
    // The parent is on the stack with the report as owner, and the children below are created with
    // new.
    TDrawProbe parent(&report);
    parent.SetName("P");
    auto *a = new TDrawProbe(&parent);
    a->SetName("A");
    auto *owned = new TDrawProbe(&parent);
    owned->SetName("B");
    owned->OwnerDraw = true;
    auto *grandchild = new TDrawProbe(a);
    grandchild->SetName("G");

    TDrawProbe::Log.clear();
    // Draws the parent and its children at scale 1 with no offset. A null canvas is enough because
    // the probes never use it, and the two true flags lead to the highlighted drawing and design
    // mode that the checks below show.
    parent.DrawWithChilds(nullptr, 1, 1, 0, 0, true, true);
    // The owner-drawn child and the grandchild are not drawn here, but the
    // design flag reaches every child.
    EXPECT_EQ(TDrawProbe::Log, (QStringList{"P:draw*", "P:highlight", "A:draw*", "A:highlight"}));
    EXPECT_TRUE(owned->IsDesigning());
    // This is the colour that DrawWithChilds passes to DrawHighlight.
    EXPECT_EQ(a->HighlightColor, quint32(0x1FFFFFFF));
    // Highlighted is on only while drawing and is off again afterwards.
    EXPECT_FALSE(a->Highlighted());

    // Selected outside design mode: highlighted though not asked to be.
    TlvxSelectedObjectsList selection;
    selection.Add(a);
    a->SetIsDesigning(false);
    TDrawProbe::Log.clear();
    a->InteractiveDraw(nullptr, 1, 1, 0, 0, false, 0x00FF00);
    EXPECT_EQ(TDrawProbe::Log, (QStringList{"A:draw", "A:highlight"}));
    a->SetIsDesigning(true);
    TDrawProbe::Log.clear();
    a->InteractiveDraw(nullptr, 1, 1, 0, 0, false, 0x00FF00);
    // In design mode the same selected element is drawn without the highlight.
    EXPECT_EQ(TDrawProbe::Log, (QStringList{"A:draw"}));
}

namespace {

// A report that lends its elements' serializers what it knows.
class TLendingReport : public TTestReport {
public:
    using TTestReport::TTestReport;
    // QMap::value returns null for a name that is not in the map, so only V1 is compared with an
    // ancestor.
    void GetAncestor(const QString &Name, TPersistent *&Ancestor) override { Ancestor = Ancestors.value(Name); }
    std::function<void(TlvxXMLItem *)> GetCustomDataEvent() const override
    {
        // The event getter is const, so the lambda casts const away to record the v attribute that
        // was read back.
        return [this](TlvxXMLItem *Item) { const_cast<TLendingReport *>(this)->CustomIn = Item->Prop("v"); };
    }
    std::function<void(TlvxXMLItem *)> SaveCustomDataEvent() const override
    {
        // Writes a fixed v attribute into the custom data node when saving.
        return [](TlvxXMLItem *Item) { Item->SetProp("v", "dados"); };
    }
    bool EnableThreadSafe() const override { return ThreadSafe; }

    QMap<QString, TPersistent *> Ancestors;
    QString CustomIn;
    bool ThreadSafe = false;
};

} // namespace

TEST(LvxComponent, ReportLendsAncestorsAndCustomData)
{
    TTestReport parentReport;
    auto *ancestor = new TTestView(&parentReport);
    ancestor->Caption = "igual";
    TLendingReport report;
    auto *view = new TTestView(&report);
    view->SetName("V1");
    view->Caption = "igual";
    // Registered after creation, because the saver asks GetAncestor by name while writing.
    report.Ancestors.insert("V1", ancestor);

    TStringStream saved;
    report.SaveToStream(&saved);
    // A Caption equal to the ancestor's is left out of the saved text.
    EXPECT_FALSE(saved.DataString().contains("Caption")) << saved.DataString().toStdString();
    EXPECT_TRUE(saved.DataString().contains("<LvxCustomData v=\"dados\"/>")) << saved.DataString().toStdString();

    TLendingReport copy;
    // The copy loads with thread-safe mode on and still reads both the custom data and the single
    // view.
    copy.ThreadSafe = true;
    // Rewound because saving left the stream positioned at its end.
    saved.SetPosition(0);
    copy.LoadFromStream(&saved);
    EXPECT_EQ(copy.CustomIn, "dados");
    ASSERT_EQ(copy.Objects().Count(), 1);
    EXPECT_EQ(copy.Objects()[0]->Name(), "V1");

    // An element saved on its own is written against no ancestor.
    TStringStream single;
    view->SaveToStream(&single);
    EXPECT_TRUE(single.DataString().contains("Caption=\"igual\"")) << single.DataString().toStdString();
    EXPECT_FALSE(single.DataString().contains("LvxCustomData"));
}
