/*
 * Tests for hit testing, child alignment and mirroring of views, the chain that carries mouse and
 * drag events from a view's in-place editors to the view and on to its parent, and the registry
 * that maps component classes to in-place editor classes. TRecordingView and TRecordingEditor
 * append to a shared QStringList, so a test compares the exact order of calls.
 * TRecordingEditor::Log is static and must point at a live list before any editor logs. TChain
 * builds a page holding Outer with Inner inside it, registers TRecordingEditor for TRecordingView
 * and hands the preview editors list to the event params.
 */
#include "ModelFixtures.h"
#include "report/model/lvxClass.h"

#include "platform/core/Streams.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

// A view that records which of its own handlers ran.
class TRecordingView : public TlvxView {
public:
    explicit TRecordingView(TComponent *AOwner = nullptr) : TlvxView(AOwner) {}
    // Each handler dereferences Log without a check, so it must be set before any event reaches
    // the view.
    QStringList *Log = nullptr;
    // What DoMouseDown answers; true ends the event chain at this view.
    bool HandleDown = false;
    bool DoMouseDown(int, int, int, quint32, TlvxInteractiveEventsParams &) override
    {
        Log->append(Name() + " down");
        return HandleDown;
    }
    void DoMouseClick(bool, TlvxInteractiveEventsParams &) override { Log->append(Name() + " click"); }
    void DoMouseEnter(TlvxComponent *, TlvxInteractiveEventsParams &) override { Log->append(Name() + " enter"); }
    bool DoDragOver(TObject *, int, int, TlvxDragState, bool &, TlvxInteractiveEventsParams &) override
    {
        Log->append(Name() + " drag");
        return true;
    }
};

// An editor that records the calls its manager makes.
class TRecordingEditor : public TlvxInPlaceEditor {
    QUIRAMOR_CLASS(TRecordingEditor, TlvxInPlaceEditor)
public:
    TRecordingEditor(TClass aClassRef, QWidget *aOwner) : TlvxInPlaceEditor(aClassRef, aOwner) {}
    // Shared by every editor instance; each test points it at its own list before editors run.
    static inline QStringList *Log = nullptr;
    static inline TlvxCopyPasteType DefaultType = cptText;
    // The area GetActiveRect returns, relative to the element; a rect without width adds nothing.
    TRect Active;
    bool DoMouseDown(int, int, int, quint32, TlvxInteractiveEventsParams &) override
    {
        Log->append(ClassName() + " down");
        return false;
    }
    void CopyContent(TlvxComponent *From, TlvxInteractiveEventsParams &, TStream *, TlvxCopyPasteType As) override
    {
        // Logs the editor class, the element's name and the copy type as a number.
        Log->append(ClassName() + " copy " + From->Name() + " " + QString::number(int(As)));
    }
    void CopyGoupContent(TlvxComponent *From, TlvxInteractiveEventsParams &, TStream *, TlvxCopyPasteType) override
    {
        Log->append(ClassName() + " group " + From->Name());
    }
    TlvxCopyPasteType DefaultContentType() override { return DefaultType; }
    TRect GetActiveRect() override { return Active; }
    // Once locked, SetComponent keeps the current element and only lets go on nullptr.
    void Lock() { FLocked = true; }
};

class TOtherEditor : public TRecordingEditor {
    QUIRAMOR_CLASS(TOtherEditor, TRecordingEditor)
public:
    using TRecordingEditor::TRecordingEditor;
    // Differs from its base only in the default content type.
    TlvxCopyPasteType DefaultContentType() override { return cptImage; }
};

// A separate class so that a designer-only registration can be told apart.
class TDesignerEditor : public TRecordingEditor {
    QUIRAMOR_CLASS(TDesignerEditor, TRecordingEditor)
public:
    using TRecordingEditor::TRecordingEditor;
};

QUIRAMOR_IMPLEMENT_CLASS(TRecordingEditor)
QUIRAMOR_IMPLEMENT_CLASS(TOtherEditor)
QUIRAMOR_IMPLEMENT_CLASS(TDesignerEditor)

TlvxView *view(TlvxComponent *Parent, const QString &Name, long double L, long double T, long double W, long double H)
{
    // The view is owned by Parent and also placed in it; it is returned as TlvxView, so TChain
    // casts it back.
    auto *v = new TRecordingView(Parent);
    v->SetParent(Parent);
    v->SetName(Name);
    v->SetBounds(L, T, W, H);
    return v;
}

} // namespace

TEST(LvxHitTest, ToleranceOfLinesAndTheTopmostChild)
{
    TTestReport report;
    TlvxReportPage page(&report);
    page.SetBounds(0, 0, 500, 500);
    // A vertical line with no width at x=100, from y=10 to y=60.
    TlvxView *vertical = view(&page, "V", 100, 10, 0, 50);
    TlvxView *box = view(&page, "B", 200, 200, 40, 40);
    TlvxView *over = view(&page, "O", 220, 220, 40, 40);
    struct Case {
        TlvxView *v;
        long double x, y;
        bool in;
    } cases[] = {
        {vertical, 96, 30, true},   {vertical, 104, 30, true}, {vertical, 95, 30, false},
        {vertical, 100, 5, false},  {box, 240, 240, true},     {box, 241, 220, false},
        {box, 199.5L, 220, false},
    };
    // The line takes points up to 4 units either side (96 and 104 in, 95 out) but not above its
    // top. The box includes its edge at 240 and excludes 241 and 199.5.
    for (const Case &c : cases)
        EXPECT_EQ(c.v->IsContain(c.x, c.y), c.in) << c.v->Name().toStdString() << " " << double(c.x);
    // Of two overlapping children the later one is found; outside every
    // view the page itself answers.
    EXPECT_EQ(page.GetContainedComponent(230, 230), over);
    EXPECT_EQ(page.GetContainedComponent(210, 210), box);
    EXPECT_EQ(page.GetContainedComponent(400, 10), &page);
    // A drop target must accept the element: the page does not take itself.
    EXPECT_EQ(page.GetContainedComponent(400, 10, &page), nullptr);

    QList<TlvxComponent *> found;
    // The rect reaches B (200 to 240) but not O, which starts at 220.
    page.GetContainedComponents(lvxRect(190, 190, 215, 215), TlvxView::StaticClass(), &found);
    EXPECT_EQ(found, QList<TlvxComponent *>({box}));
    // O ends at 260, where the rect starts, and touching edges count as inside.
    EXPECT_TRUE(over->IsInRect(lvxRect(260, 260, 300, 300))); // edges touch
}

TEST(LvxAlignment, ChildrenFollowTheirAlign)
{
    // Each case lays out views on a 200 by 100 band and checks left and width; wantTop stays -1
    // when the top is not checked.
    struct Case {
        const char *what;
        QList<std::tuple<TlvxAlign, long double, long double, long double, long double>> views; // align, l, t, w, h
        QList<std::pair<long double, long double>> want;                                      // left, width
        long double wantTop = -1;
    } cases[] = {
        {"client fills the area", {{baClient, 30, 30, 10, 10}}, {{0, 200}}, 0},
        {"centre", {{baCenter, 5, 0, 50, 10}}, {{75, 50}}},
        {"bottom", {{baBottom, 5, 0, 50, 10}}, {{5, 50}}, 90},
        {"left packs in former order", {{baLeft, 80, 0, 20, 10}, {baLeft, 40, 5, 30, 10}}, {{30, 20}, {0, 30}}},
        {"left alone moves to the edge", {{baLeft, 80, 0, 20, 10}, {baLeft, 40, 50, 30, 10}}, {{0, 20}, {0, 30}}},
        {"right packs from the right", {{baRight, 10, 0, 20, 10}, {baRight, 50, 0, 30, 10}}, {{150, 20}, {170, 30}}},
        {"width stretches to the neighbour", {{baWidth, 10, 0, 20, 10}, {baNone, 120, 0, 30, 10}}, {{0, 120}, {120, 30}}},
    };
    for (const Case &c : cases) {
        TTestReport report;
        TlvxReportPage band(&report);
        band.SetBounds(0, 0, 200, 100);
        QList<TlvxView *> views;
        for (const auto &[align, l, t, w, h] : c.views) {
            TlvxView *v = view(&band, QStringLiteral("V%1").arg(views.size()), l, t, w, h);
            v->SetAlign(align);
            views.append(v);
        }
        // Calls the base class's AlignChildren directly.
        band.TlvxComponent::AlignChildren(false, 0);
        for (qsizetype i = 0; i < views.size(); ++i) {
            EXPECT_EQ(double(views[i]->Left()), double(c.want[i].first)) << c.what << " #" << i;
            EXPECT_EQ(double(views[i]->Width()), double(c.want[i].second)) << c.what << " #" << i;
        }
        if (c.wantTop >= 0) {
            EXPECT_EQ(double(views[0]->Top()), double(c.wantTop)) << c.what;
        }
    }
}

TEST(LvxAlignment, MirroringMovesLeavesOnly)
{
    TTestReport report;
    TlvxReportPage parent(&report);
    parent.SetBounds(0, 0, 200, 100);
    TlvxView *leaf = view(&parent, "Leaf", 10, 5, 20, 10);
    TlvxView *holder = view(&parent, "Holder", 40, 5, 50, 50);
    view(holder, "Inner", 0, 0, 5, 5);
    const int modes = int(TlvxMirrorControlModes{mcmRTLObjects, mcmBTTObjects}.Bits());
    leaf->DoMirror(modes);
    holder->DoMirror(modes);
    // Mirrored in both directions within 200 by 100: left 200-10-20=170, top 100-5-10=85. The
    // holder has a child and stays at 40.
    EXPECT_EQ(double(leaf->Left()), 170.0);
    EXPECT_EQ(double(leaf->Top()), 85.0);
    EXPECT_EQ(double(holder->Left()), 40.0);
    // Only selected elements move when asked so.
    leaf->DoMirror(int(TlvxMirrorControlModes{mcmRTLObjects, mcmOnlySelected}.Bits()));
    // With mcmOnlySelected an unselected leaf stays at 170 instead of mirroring back to 10.
    EXPECT_EQ(double(leaf->Left()), 170.0);
}

namespace {

struct TChain {
    QStringList log;
    TTestReport report;
    // The report is declared before the page, so it is built first and freed last.
    TlvxReportPage page{&report};
    TRecordingView *outer, *inner;
    std::unique_ptr<TlvxComponentEditorsList> editors;
    TlvxComponentEditorsClasses registry;
    TlvxInteractiveEventsParams params;

    TChain()
    {
        // Points every recording editor's static log at this chain's list.
        TRecordingEditor::Log = &log;
        page.SetBounds(0, 0, 500, 500);
        outer = static_cast<TRecordingView *>(view(&page, "Outer", 0, 0, 100, 100));
        inner = static_cast<TRecordingView *>(view(outer, "Inner", 10, 10, 20, 20));
        outer->Log = inner->Log = &log;
        registry.Register(TRecordingView::StaticClass(), {lvxInPlaceEditorClass<TRecordingEditor>()});
        // Only editors visible in the preview are created.
        editors.reset(registry.CreateEditorsInstances(evPreview, nullptr));
        params.EditorsList = editors.get();
    }
};

} // namespace

TEST(LvxEventChain, EditorsFirstThenTheElementThenItsParentOnRequest)
{
    TChain c;
    c.params.FireParentEvent = true;
    // Trace: the editor and Inner see the press; Inner answers false, so the editors move to Outer
    // and both see it there, and FireParentEvent is cleared.
    c.inner->MouseDown(15, 15, 0, 0, c.params);
    EXPECT_EQ(c.log, QStringList({"TRecordingEditor down", "Inner down", "TRecordingEditor down", "Outer down"}));
    EXPECT_FALSE(c.params.FireParentEvent);
    EXPECT_EQ(c.inner->EditorsManager(), nullptr); // the editors moved on to the parent
    EXPECT_EQ(c.outer->EditorsManager(), c.editors->FindEditors(c.outer));

    // The element's own answer ends the chain when it handles the press.
    c.log.clear();
    c.inner->HandleDown = true;
    EXPECT_TRUE(c.inner->MouseDown(15, 15, 0, 0, c.params));
    EXPECT_EQ(c.log, QStringList({"TRecordingEditor down", "Inner down"}));
}

TEST(LvxEventChain, RestrictedElementsAndHosts)
{
    {
        // Not editable in the preview: neither the editors nor the element
        // see the press, but a drag still arrives.
        TChain c;
        // With this restriction the press and the click reach neither the editors nor the view,
        // while DragOver still runs.
        c.inner->SetRestrictions(TlvxRestrictions{rfDontEditInPreview});
        EXPECT_FALSE(c.inner->MouseDown(15, 15, 0, 0, c.params));
        c.inner->MouseClick(false, c.params);
        bool accept = false;
        EXPECT_TRUE(c.inner->DragOver(nullptr, 15, 15, dsDragMove, accept, c.params));
        EXPECT_EQ(c.log, QStringList({"Inner drag"}));
    }
    {
        // A host that forbids editing still passes presses, not the rest.
        TChain c;
        // The press passes to the editors and the view; the click and the enter reach neither.
        c.params.EditRestricted = true;
        c.inner->MouseDown(15, 15, 0, 0, c.params);
        c.inner->MouseClick(false, c.params);
        c.inner->MouseEnter(nullptr, c.params);
        EXPECT_EQ(c.log, QStringList({"TRecordingEditor down", "Inner down"}));
        // The pointer-over flags are kept even so, the parent's first.
        EXPECT_TRUE(c.inner->MouseInView() && c.outer->MouseInView());
        c.inner->MouseLeave(200, 200, nullptr, c.params);
        EXPECT_FALSE(c.inner->MouseInView() || c.outer->MouseInView());
    }
}

TEST(LvxComponentEditors, RegistryVisibilityAndSharing)
{
    TlvxComponentEditorsClasses registry;
    const TlvxComponentEditorVisibility designer{evDesigner};
    // Only the first editor gets a visibility here; the second one, without an entry, gets both
    // preview and designer.
    registry.Register(TlvxMemoView::StaticClass(),
                      {lvxInPlaceEditorClass<TRecordingEditor>(), lvxInPlaceEditorClass<TOtherEditor>()},
                      {designer});
    registry.Register(TlvxPictureView::StaticClass(), {lvxInPlaceEditorClass<TOtherEditor>()});
    registry.Register(TlvxShapeView::StaticClass(), {lvxInPlaceEditorClass<TDesignerEditor>()}, {designer});
    // Registering the class again with no editors adds no fourth entry.
    registry.Register(TlvxShapeView::StaticClass(), {});
    ASSERT_EQ(registry.Count(), 3);
    TlvxComponentEditorsRegItem *memo = registry.EditorsClasses(0);
    EXPECT_EQ(memo->FEditorsVisibility[0], designer);
    EXPECT_EQ(memo->FEditorsVisibility[1], (TlvxComponentEditorVisibility{evPreview, evDesigner}));

    std::unique_ptr<TlvxComponentEditorsList> list(registry.CreateEditorsInstances(evPreview, nullptr));
    // One manager per registered class, but only TOtherEditor is visible in the preview, and memo
    // and picture share one instance of it.
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->EditorsInstances().size(), 1); // one shared TOtherEditor
    TlvxMemoView memoView;
    TlvxPictureView pictureView;
    TlvxShapeView shape;
    TlvxComponentEditorsManager *m = list->FindEditors(&memoView);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FEditorsGlasses, list->FindEditors(&pictureView)->FEditorsGlasses);
    // The shape's manager has no editors, so FindEditors returns null for it, although the list
    // still holds it.
    EXPECT_EQ(list->FindEditors(&shape), nullptr); // designer-only editors: an empty manager
    EXPECT_EQ(list->Editors(2)->FEditorsGlasses.size(), 0);

    // Removes the editor class from every entry together with its visibility entry, leaving memo
    // with TRecordingEditor and designer.
    registry.UnRegisterEditor(lvxInPlaceEditorClass<TOtherEditor>());
    EXPECT_EQ(registry.EditorsClasses(0)->FEditorsGlasses.size(), 1);
    EXPECT_EQ(registry.EditorsClasses(0)->FEditorsVisibility, QList<TlvxComponentEditorVisibility>({designer}));
    registry.UnRegister(TlvxPictureView::StaticClass());
    EXPECT_EQ(registry.IndexOf("TlvxPictureView"), -1);
}

TEST(LvxComponentEditors, ExactClassOnly)
{
    TlvxComponentEditorsClasses registry;
    registry.Register(TlvxView::StaticClass(), {lvxInPlaceEditorClass<TRecordingEditor>()});
    std::unique_ptr<TlvxComponentEditorsList> list(registry.CreateEditorsInstances(evPreview, nullptr));
    TlvxMemoView memo;
    // A registration for TlvxView gives no manager for a TlvxMemoView.
    EXPECT_EQ(list->FindEditors(&memo), nullptr);
}

TEST(LvxComponentEditors, ManagerCopyTypesGroupsAndRestrictions)
{
    QStringList log;
    TRecordingEditor::Log = &log;
    TRecordingEditor first(nullptr, nullptr);
    TOtherEditor second(nullptr, nullptr);
    TlvxComponentEditorsManager manager;
    manager.FEditorsGlasses = {&first, &second};
    TTestReport report;
    TlvxMemoView memo(&report);
    memo.SetName("M");
    TlvxInteractiveEventsParams params;
    // The first editor's default type holds for both.
    manager.CopyContent(&memo, params, nullptr, cptDefault);
    // Both editors were given the first editor's type, even though TOtherEditor's own default is
    // cptImage.
    EXPECT_EQ(log, QStringList({"TRecordingEditor copy M 1", "TOtherEditor copy M 1"}));

    // A restricted object copies nothing alone, but in a group every
    // editor's group copy runs (the group checks its objects itself).
    log.clear();
    memo.SetRestrictions(TlvxRestrictions{rfDontEditInPreview});
    manager.CopyContent(&memo, params, nullptr, cptDefault);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(manager.IsPasteAvailable(&memo, params, cptDefault));
    TlvxSelectedObjectsList selection;
    TlvxMemoView other(&report);
    selection.Add(&memo);
    selection.Add(&other);
    params.SelectionList = &selection;
    // With two objects selected, every editor's group copy runs, even for the restricted memo.
    manager.CopyContent(&memo, params, nullptr, cptDefault);
    EXPECT_EQ(log, QStringList({"TRecordingEditor group M", "TOtherEditor group M"}));
    selection.Clear();
}

TEST(LvxComponentEditors, ActiveAreasFinishOnceAndLocking)
{
    QStringList log;
    TRecordingEditor::Log = &log;
    TRecordingEditor editor(nullptr, nullptr), flat(nullptr, nullptr);
    flat.Active = TRect(0, 0, 0, 50); // no width: ignored
    editor.Active = TRect(90, 0, 100, 10);
    TlvxComponentEditorsManager manager;
    manager.FEditorsGlasses = {&flat, &editor};
    TTestReport report;
    TlvxMemoView memo(&report);
    memo.SetBounds(10, 20, 80, 30);
    EXPECT_FALSE(memo.IsContain(95, 25));
    memo.SetEditorsManager(&manager);
    // The editor's area is moved by the memo's origin (10,20): (90,0,100,10) becomes
    // (100,20,110,30), so x=105 hits it.
    EXPECT_TRUE(memo.IsContain(105, 25));  // the editor's area right of the memo
    EXPECT_TRUE(memo.IsContain(110, 30));  // edges included
    // The flat editor's area would span this point, but it has no width and is ignored.
    EXPECT_FALSE(memo.IsContain(10, 60));  // the empty area counts for nothing
    // Index 1 is the second editor in FEditorsGlasses.
    EXPECT_EQ(manager.EditorsActiveRects(&memo)[1], TRect(100, 20, 110, 30));
    memo.SetEditorsManager(nullptr);

    int finished = 0;
    editor.SetOnFinishInPlace([&](TObject *, bool, bool) { ++finished; });
    editor.DoFinishInPlace(nullptr, true, true);
    editor.DoFinishInPlace(nullptr, true, true);
    // The handler runs on the first finish only.
    EXPECT_EQ(finished, 1);

    TlvxMemoView other(&report);
    editor.SetComponent(&memo);
    editor.Lock();
    editor.SetComponent(&other);
    EXPECT_EQ(editor.Component(), &memo);
    EXPECT_EQ(other.EditorsManager(), nullptr);
    // Clearing the element works even while locked.
    editor.SetComponent(nullptr); // letting go is always possible
    EXPECT_EQ(editor.Component(), nullptr);
}

TEST(LvxComponentEditors, FreedElementIsForgotten)
{
    TlvxComponentEditorsClasses registry;
    registry.Register(TlvxMemoView::StaticClass(), {lvxInPlaceEditorClass<TOtherEditor>()});
    std::unique_ptr<TlvxComponentEditorsList> list(registry.CreateEditorsInstances(evPreview, nullptr));
    TlvxInteractiveEventsParams params;
    params.EditorsList = list.get();
    QStringList log;
    TRecordingEditor::Log = &log;
    auto memo = std::make_unique<TlvxMemoView>();
    // The press attaches the memo's manager from the list to the memo.
    memo->MouseDown(1, 1, 0, 0, params);
    TlvxComponentEditorsManager *m = list->FindEditors(memo.get());
    EXPECT_EQ(m->Component(), memo.get());
    memo.reset();
    // Freeing the element clears the manager's pointer to it.
    EXPECT_EQ(m->Component(), nullptr);
}
