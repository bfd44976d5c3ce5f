#include "ModelFixtures.h"

#include <gtest/gtest.h>
#include <functional>

TEST(LvxLists, SelectionList)
{
    TTestReport report;
    auto *a = new TTestView(&report);
    TTestFont plain;  // persistent, not a report element
    {
        TlvxSelectedObjectsList sel;
        sel.Add(&plain);
        EXPECT_EQ(sel.Count(), 0);
        EXPECT_EQ(sel.InspSelectedObjects(), (QList<TObject *>{&plain}));
        sel.ClearInspectorList();
        sel.Add(a);
        EXPECT_EQ(a->SelectList(), &sel);
        EXPECT_TRUE(sel.Updated());
        sel.Remove(a);  // the last one: the inspector list is emptied
        EXPECT_FALSE(a->IsSelected());
        EXPECT_TRUE(sel.InspSelectedObjects().isEmpty());
    }
}

TEST(LvxLists, NotifyListReportsChanges)
{
    TlvxObjectsNotifyList list;
    QList<TlvxListAction> seen;
    list.OnNotifyList = [&](TlvxComponent *, TlvxListAction a) { seen << a; };
    TTestView v;
    list.Add(&v);
    list.Extract(&v);
    list.Add(&v);
    list.Remove(&v);
    EXPECT_EQ(seen, (QList<TlvxListAction>{TlvxListAction::Added, TlvxListAction::Extracted, TlvxListAction::Added,
                                           TlvxListAction::Deleted}));
}

TEST(LvxLists, ChangeCounterMovesOnEveryChangeOnly)
{
    TlvxObjectsNotifyList list;
    TTestView a, b, c;
    const struct {
        const char *what;
        std::function<void()> run;
        bool changes;
    } steps[] = {
        {"add", [&] { list.Add(&a); }, true},
        {"add again", [&] { list.Add(&b); }, true},
        {"insert", [&] { list.Insert(0, &c); }, true},
        {"move", [&] { list.Move(0, 2); }, true},
        {"read", [&] { (void)list.IndexOf(&b), (void)list.Items(1), (void)list.Count(); }, false},
        {"extract", [&] { list.Extract(&a); }, true},
        {"extract a stranger", [&] { list.Extract(&a); }, false},
        {"delete", [&] { list.Delete(0); }, true},
        {"remove", [&] { list.Remove(&c); }, true},
        {"remove a stranger", [&] { list.Remove(&c); }, false},
        {"clear", [&] { list.Add(&a), list.Clear(); }, true},
    };
    for (const auto &step : steps) {
        const quint64 before = list.Changes();
        step.run();
        EXPECT_EQ(list.Changes() != before, step.changes) << step.what;
    }
}

TEST(LvxLists, PathNodes)
{
    TlvxNode root;
    TlvxNode *dir = root.Add("Pasta");
    TlvxNode *b = root.Add("b");
    auto *data = new TTestFont;
    TlvxNode *file = dir->Add("arquivo.txt", data);
    EXPECT_EQ(root.FilesCount(), 1);
    EXPECT_EQ(root.Find("PASTA"), dir);
    EXPECT_EQ(root.Find("ARQUIVO.TXT"), nullptr);
    EXPECT_EQ(root.Find("ARQUIVO.TXT", true), file);
    EXPECT_EQ(root.Find(data, true), file);  // a grandchild before a later sibling
    EXPECT_EQ(file->GetRoot(), &root);
    b->SetOriginalName("c:/x");
    b->SetOriginalName("c:/y");  // counted once
    EXPECT_EQ(root.FilesCount(), 2);
    b->SetName("Z");  // renamed past its sibling: found by its new name
    EXPECT_EQ(root.Find("z"), b);
    EXPECT_EQ(root.Find("pasta"), dir);
    root.RemoveNode(dir);
    EXPECT_EQ(root.Count(), 1);
    EXPECT_EQ(root.FilesCount(), 1);  // the removed folder's file left the count
    EXPECT_EQ(dir->Parent(), nullptr);
    delete dir;  // frees its file node and the owned data
}

// Removals start their search where the last one was found: items before
// that place, after it and at the ends are still found, and a stranger
// is not.
TEST(LvxLists, RemovalsFindTheirItemWhereverTheLastOneWas)
{
    TlvxObjectsNotifyList list;
    TTestView v[6];
    for (TTestView &x : v)
        list.Add(&x);
    const struct {
        int item;
        int index;  // where it is found; -1: not in the list
    } steps[] = {{3, 3}, {4, 3}, {0, 0}, {5, 2}, {5, -1}, {1, 0}, {2, 0}, {2, -1}};
    for (const auto &step : steps) {
        EXPECT_EQ(list.Remove(&v[step.item]), step.index) << "item " << step.item;
        EXPECT_EQ(list.IndexOf(&v[step.item]), -1) << "item " << step.item;
    }
    EXPECT_EQ(list.Count(), 0);
}
