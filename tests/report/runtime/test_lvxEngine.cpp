/*
 * Drives the report engine through small subclasses of its bases. TEngineReport supplies options,
 * expression results through the Eval callback, variables, an error list and an event log.
 * TRecordingPages records each band placed on a page together with its named children, and serves
 * the cut, paste and last-Y calls the engine makes when moving parts. TTallView is a stretchable
 * view of a given content height. TFixture links the engine and the pages both ways and creates a
 * zero-margin page 600 pixels wide; tests then add bands and views, call Run (or Initialize and
 * Finalize) and compare the recorded layout, events and errors.
 */
#include "report/runtime/lvxEngine.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxServiceBases.h"
#include "report/runtime/lvxAggregate.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxVariables.h"
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <random>

// The engine is driven here through its bases: a small report that
// evaluates expressions through a table, and prepared pages that record
// each placed band as "alias top height".
namespace {

class TEngineReport : public TlvxComponent {
public:
    TEngineReport() { m_options.SetPrintIfEmpty(true); }
    bool IsReport() const override { return true; }
    QStringList *ReportErrors() override { return &Errors; }
    // The options live in the report and are returned as mutable, so a test can switch on double
    // pass.
    TlvxEngineOptions *EngineOptions() const override { return const_cast<TlvxEngineOptions *>(&m_options); }
    bool Terminated() const override { return m_terminated; }
    void SetTerminated(bool Value) override { m_terminated = Value; }
    bool EnableThreadSafe() const override { return true; }
    // With no Eval callback set, every expression evaluates to null.
    Variant Calc(const QString &Expr) override { return Eval ? Eval(Expr) : Variant::Null(); }
    void SetCurObject(const QString &Value) override { CurObjectName = Value; }
    TlvxVariables *ReportVariables() const override { return Vars; }
    void DoNotifyEvent(TObject *, const QString &EventName, bool = false) override
    {
        // Empty names are skipped, and EventHandlerName names only start and stop, so the tests
        // see only Start and Stop.
        if (!EventName.isEmpty())
            Events.append(EventName);
    }
    QString EventHandlerName(const QString &Event) const override
    {
        return Event == QLatin1String("OnStartReport") ? QStringLiteral("Start")
               : Event == QLatin1String("OnStopReport") ? QStringLiteral("Stop")
                                                        : QString();
    }
    QStringList Errors, Events;
    QString CurObjectName;
    std::function<Variant(const QString &)> Eval;
    TlvxVariables *Vars = nullptr;
    TlvxEngineOptions m_options;
    bool m_terminated = false;
};

class TNullOutline : public TlvxCustomOutline {
public:
    using TlvxCustomOutline::TlvxCustomOutline;
    // The outline records nothing, so the pages need not track outline positions.
    void AddItem(const QString &, int) override {}
    void LevelRoot() override {}
    void LevelUp() override {}
    void ShiftItems(TlvxXMLItem *, int) override {}
    TlvxXMLItem *GetCurPosition() override { return nullptr; }
};

struct TRecord {
    QString Name;
    long double Top, Height;
};

class TRecordingPages : public TlvxCustomPreviewPages {
public:
    explicit TRecordingPages(TlvxComponent *AReport) : TlvxCustomPreviewPages(AReport) { InitOutline(); }
    int GetCount() override { return int(Pages.size()); }
    void Initialize() override {}
    void BeginPass() override {}
    void Finish() override { ++Finished; }
    void AddSourcePage(TlvxReportPage *) override {}
    // Clearing here discards the first pass's pages, so only the final pass stays recorded.
    void ClearFirstPassPages() override { Pages.clear(); }
    void ResetLogicalPageNumber() override {}
    void ShiftAnchors(int, int) override {}
    int GetAnchorCurPosition() override { return 0; }
    bool BandExists(TlvxBand *) override { return false; }
    void AddPage(TlvxReportPage *) override
    {
        // When writing over, an existing next page is reused instead of appending a new one.
        if (AddPageAction() == apWriteOver && CurPage() + 1 < GetCount()) {
            SetCurPage(CurPage() + 1);
            return;
        }
        Pages.emplace_back();
        SetCurPage(GetCount() - 1);
        // Each new page keeps the engine's TotalPages at that moment, or -1 when no engine is set.
        Totals.append(Engine ? Engine->TotalPages() : -1);
    }
    void AddObject(TlvxComponent *Obj) override
    {
        // Children are recorded at the band's top plus their own top, with a two-space indent;
        // unnamed children are skipped.
        Pages[CurPage()].push_back({Obj->Name(), Obj->Top(), Obj->Height()});
        for (int i = 0; i < Obj->Objects().Count(); ++i) {
            TlvxComponent *o = Obj->Objects()[i];
            if (!o->Name().isEmpty())
                Pages[CurPage()].push_back({QStringLiteral("  ") + o->Name(), Obj->Top() + o->Top(), o->Height()});
        }
    }
    // The position is the number of records on the current page, which is the index CutObjects
    // later cuts from.
    int GetCurPosition() override { return int(Pages.empty() ? 0 : Pages[CurPage()].size()); }
    void CutObjects(int APosition) override
    {
        auto &p = Pages[CurPage()];
        // Records from APosition to the end move to Clip; for example, position 3 on a page of 5
        // records moves the last two.
        Clip.assign(p.begin() + APosition, p.end());
        p.erase(p.begin() + APosition, p.end());
    }
    void PasteObjects(long double, long double Y) override
    {
        if (Clip.empty())
            return;
        // Pasted records keep their spacing from the first one: a clip at tops 40 and 60 pasted at
        // Y 0 lands at 0 and 20.
        const long double base = Clip.front().Top;
        for (TRecord r : Clip) {
            r.Top = r.Top - base + Y;
            Pages[CurPage()].push_back(r);
        }
        Clip.clear();
    }
    // A moved paste ignores X as well.
    void PasteObjectsMoved(long double, long double Y) override { PasteObjects(0, Y); }
    long double GetLastY(long double) override
    {
        long double y = 0;
        // Only band records, whose names do not start with a space, count; bands at 0+20 and 20+40
        // give 60.
        for (const TRecord &r : Pages[CurPage()])
            if (!r.Name.startsWith(QLatin1Char(' ')))
                y = std::max(y, r.Top + r.Height);
        return y;
    }
    // One line per page: "name@top+height" for each band, children indented.
    std::string Dump() const
    {
        QStringList out;
        for (const auto &p : Pages) {
            QStringList line;
            for (const TRecord &r : p)
                line << QStringLiteral("%1@%2+%3").arg(r.Name).arg(double(r.Top)).arg(double(r.Height));
            out << line.join(QLatin1Char(' '));
        }
        return out.join(QStringLiteral(" | ")).toStdString();
    }
    std::vector<std::vector<TRecord>> Pages;
    std::vector<TRecord> Clip;
    QList<int> Totals;
    int Finished = 0;
    // Set by TFixture so that AddPage can read TotalPages.
    TlvxCustomEngine *Engine = nullptr;

protected:
    TlvxCustomOutline *CreateOutline() override { return new TNullOutline(this); }
};

// A view whose content is Content pixels tall and splits at any height.
class TTallView : public TlvxStretcheable {
public:
    using TlvxStretcheable::TlvxStretcheable;
    void Draw(TCanvas *, long double, long double, long double, long double) override {}
    // The full content height is asked for; InitPart resets what remains to draw.
    long double CalcHeight() override { return Content; }
    void InitPart() override { Remaining = Content; }
    long double DrawPart() override
    {
        // Each part shows at most the view's height and returns the height left unused. For
        // example, 250 of content in a view 100 high shows 100, 100, then 50, and returns 0, 0,
        // then 50.
        const long double shown = std::min(Remaining, Height());
        Remaining -= shown;
        return Height() - shown;
    }
    // A small tolerance keeps float leftovers from asking for another part.
    bool HasNextDataPart(long double) override { return Remaining > 0.0001L; }
    long double Content = 0, Remaining = 0;
};

// Joins pages with " | " as Dump does, so a list of expected pages compares to the dump.
std::string Joined(const QStringList &Pages) { return Pages.join(QStringLiteral(" | ")).toStdString(); }

struct TFixture {
    TEngineReport Report;
    TRecordingPages Pages{&Report};
    TlvxEngine Engine{&Report};
    TlvxReportPage *Page;

    // A page whose printable area is Height pixels tall and 600 wide.
    explicit TFixture(long double Height = 300)
    {
        // The engine gets the pages and the pages get the engine, so AddPage can read TotalPages.
        Engine.SetPreviewPages(&Pages);
        Pages.Engine = &Engine;
        Page = new TlvxReportPage(&Report);
        Page->SetName(QStringLiteral("Page1"));
        Page->SetLeftMargin(0);
        Page->SetRightMargin(0);
        Page->SetTopMargin(0);
        Page->SetBottomMargin(0);
        // Paper size is set in millimetres; dividing by lvxMMToPixels with zero margins makes the
        // printable area exactly Height by 600 pixels.
        Page->SetPaperWidth(600 / lvxMMToPixels);
        Page->SetPaperHeight(Height / lvxMMToPixels);
    }
    template <class T> T *Band(const QString &Name, long double Top, long double Height)
    {
        auto *b = new T(Page);
        b->SetName(Name);
        // SetBounds takes left, top, width and height; a band's top sets its order, not where it
        // prints.
        b->SetBounds(0, Top, 600, Height);
        return b;
    }
    template <class T> T *View(TlvxComponent *Parent, const QString &Name, long double Top, long double Height,
                               long double Left = 0, long double Width = 100)
    {
        auto *v = new T(Parent);
        v->SetName(Name);
        v->SetBounds(Left, Top, Width, Height);
        return v;
    }
};

} // namespace

TEST(LvxEngine, PageBreaksRepeatPageHeaderAndFooter)
{
    // The footer goes to the page bottom at 300 - 20 = 280, and rows start under the header at 20.
    // Six 40-pixel rows end at 260, and a seventh would pass 280, so 14 rows fill pages of 6, 6
    // and 2.
    TFixture f(300);
    f.Band<TlvxPageHeader>(QStringLiteral("PH"), 0, 20);
    auto *md = f.Band<TlvxMasterData>(QStringLiteral("MD"), 40, 40);
    md->SetRowCount(14);
    f.Band<TlvxPageFooter>(QStringLiteral("PF"), 200, 20);
    ASSERT_TRUE(f.Engine.Run(false));
    EXPECT_EQ(f.Pages.Dump(), Joined({"PH@0+20 MD@20+40 MD@60+40 MD@100+40 MD@140+40 MD@180+40 MD@220+40 PF@280+20",
                           "PH@0+20 MD@20+40 MD@60+40 MD@100+40 MD@140+40 MD@180+40 MD@220+40 PF@280+20",
                           "PH@0+20 MD@20+40 MD@60+40 PF@280+20"}));
    // Finish is called once per run, and each of the start and stop handlers fires once across all
    // pages.
    EXPECT_EQ(f.Pages.Finished, 1);
    EXPECT_EQ(f.Report.Events, QStringList({"Start", "Stop"}));
}

TEST(LvxEngine, DoublePassKnowsTotalPagesOnlyInTheFinalPass)
{
    TFixture f(300);
    auto *md = f.Band<TlvxMasterData>(QStringLiteral("MD"), 40, 100);
    // Three 100-pixel rows fit on a 300-pixel page, so seven rows take 3 pages.
    md->SetRowCount(7);
    f.Report.EngineOptions()->SetDoublePass(true);
    ASSERT_TRUE(f.Engine.Run(false));
    // The first pass's pages were cleared, so only the final pass's three remain.
    EXPECT_EQ(f.Pages.Count(), 3);
    // Three pages of the first pass saw 0, the final pass's three saw 3.
    EXPECT_EQ(f.Pages.Totals, QList<int>({0, 0, 0, 3, 3, 3}));
    EXPECT_EQ(f.Engine.TotalPages(), 3);
}

TEST(LvxEngine, RowCountsAndFilters)
{
    struct Case {
        int RowCount;
        QString Filter;
        QStringList Expected;
    };
    const Case cases[] = {
        {5, QString(), {"H@0+10 MD@10+20 MD@30+20 MD@50+20 MD@70+20 MD@90+20 F@110+10"}},
        // A filter that never passes prints no header and no footer either.
        {5, QStringLiteral("False"), {""}},
    };
    for (const Case &c : cases) {
        // The header prints at 0, five 20-pixel rows run from 10 to 110, and the footer follows at
        // 110; the band tops 20, 40 and 80 only set their order.
        TFixture f(400);
        f.Band<TlvxHeader>(QStringLiteral("H"), 20, 10);
        auto *md = f.Band<TlvxMasterData>(QStringLiteral("MD"), 40, 20);
        md->SetRowCount(c.RowCount);
        md->SetFilter(c.Filter);
        f.Band<TlvxFooter>(QStringLiteral("F"), 80, 10);
        // Every expression except the literal text False is true, so the filter False rejects
        // every row.
        f.Report.Eval = [](const QString &e) { return Variant(e != QLatin1String("False")); };
        ASSERT_TRUE(f.Engine.Run(false));
        EXPECT_EQ(f.Pages.Dump(), Joined(c.Expected)) << c.Filter.toStdString();
    }
}

TEST(LvxEngine, BandTreeErrorsStopTheRun)
{
    struct Case {
        std::function<void(TFixture &)> Build;
        QString Expected;
    };
    // Each band lacks its partner: a group footer with no group header, a group header with no
    // data band, and a header with no data band to belong to.
    const Case cases[] = {
        {[](TFixture &f) { f.Band<TlvxGroupFooter>(QStringLiteral("GroupFooter1"), 10, 10); },
         QStringLiteral("Sem cabeçalho de grupo para GroupFooter1")},
        {[](TFixture &f) { f.Band<TlvxGroupHeader>(QStringLiteral("GroupHeader1"), 10, 10); },
         QStringLiteral("Grupo sem banda de dados GroupHeader1")},
        {[](TFixture &f) { f.Band<TlvxHeader>(QStringLiteral("Header1"), 10, 10); },
         QStringLiteral("Cabeçalho/Rodapé desconectado Header1")},
    };
    for (const Case &c : cases) {
        TFixture f;
        c.Build(f);
        EXPECT_FALSE(f.Engine.Run(false));
        EXPECT_TRUE(f.Report.Errors.contains(c.Expected)) << f.Report.Errors.join(QLatin1Char('|')).toStdString();
        // The run fails before any page is added, yet Finish still runs once.
        EXPECT_EQ(f.Pages.Count(), 0);
        EXPECT_EQ(f.Pages.Finished, 1);
    }
}

// A group footer closes the nearest group header above it that none has
// closed: the inner group first. A footer left over stops the run.
TEST(LvxEngine, GroupFootersCloseTheInnerGroupFirst)
{
    TFixture f;
    // By top the order is GH1, GH2, MD, GF1, GF2, GF3, so GF1 closes GH2, GF2 closes GH1, and GF3
    // finds no open header.
    auto *outer = f.Band<TlvxGroupHeader>(QStringLiteral("GH1"), 10, 10);
    auto *inner = f.Band<TlvxGroupHeader>(QStringLiteral("GH2"), 20, 10);
    f.Band<TlvxMasterData>(QStringLiteral("MD"), 30, 10)->SetRowCount(1);
    auto *first = f.Band<TlvxGroupFooter>(QStringLiteral("GF1"), 40, 10);
    auto *second = f.Band<TlvxGroupFooter>(QStringLiteral("GF2"), 50, 10);
    f.Band<TlvxGroupFooter>(QStringLiteral("GF3"), 60, 10);
    EXPECT_FALSE(f.Engine.Run(false));
    EXPECT_EQ(inner->FFooter, first);
    EXPECT_EQ(outer->FFooter, second);
    // The failed run reports only that one message.
    EXPECT_EQ(f.Report.Errors, QStringList({QStringLiteral("Sem cabeçalho de grupo para GF3")}));
}

TEST(LvxEngine, BandsAtOneTopAllRunInObjectOrderWithAWarningEach)
{
    TFixture f(400);
    // A, B and D share top 40 and C is at 10, so C prints first, then the three at 40 in creation
    // order.
    for (const auto &[name, top] : {std::pair{"A", 40}, {"C", 10}, {"B", 40}, {"D", 40}})
        f.Band<TlvxMasterData>(QString::fromLatin1(name), top, 20)->SetRowCount(1);
    ASSERT_TRUE(f.Engine.Run(false));
    EXPECT_EQ(f.Pages.Dump(), Joined({"C@0+20 A@20+20 B@40+20 D@60+20"}));
    // The warnings do not stop the run; each later band at A's top gets one, naming A with it.
    EXPECT_EQ(f.Report.Errors, QStringList({QStringLiteral("Aviso: bandas na mesma posição: A, B"),
                                            QStringLiteral("Aviso: bandas na mesma posição: A, D")}));
}

TEST(LvxEngine, MemoSplitsOverThreePagesAndTheObjectBelowFollows)
{
    // On a 100-pixel page the 250 of content splits into 100, 100 and 50. Below lies 10 under the
    // memo's original bottom, so it lands at 50 + 10 = 60 on the last page, and the band ends at
    // 70.
    TFixture f(100);
    auto *md = f.Band<TlvxMasterData>(QStringLiteral("MD"), 0, 30);
    md->SetRowCount(1);
    // Splitting lets the band continue on the next page; stretching lets it grow to its content.
    md->SetAllowSplit(true);
    md->SetStretched(true);
    auto *memo = f.View<TTallView>(md, QStringLiteral("Memo"), 0, 10);
    memo->SetStretchMode(smActualHeight);
    memo->Content = 250;
    f.View<TTallView>(md, QStringLiteral("Below"), 20, 10);
    ASSERT_TRUE(f.Engine.Run(false));
    EXPECT_EQ(f.Pages.Dump(), Joined({"MD@0+100   Memo@0+100", "MD@0+100   Memo@0+100",
                                           "MD@0+70   Memo@0+50   Below@60+10"}));
}

TEST(LvxEngine, EmptyPartOnAFreshPageIsCutInsteadOfLoopingForever)
{
    TFixture f(100);
    auto *md = f.Band<TlvxMasterData>(QStringLiteral("MD"), 0, 30);
    md->SetRowCount(1);
    md->SetAllowSplit(true);
    md->SetStretched(true);
    // A view that never yields a part and is not taller than the page.
    class TStubborn : public TTallView {
    public:
        using TTallView::TTallView;
        // Returning the whole height means none of the view was placed in this part.
        long double DrawPart() override { return Height(); }
        bool HasNextDataPart(long double) override { return true; }
    };
    auto *v = f.View<TStubborn>(md, QStringLiteral("V"), 0, 10);
    v->SetStretchMode(smActualHeight);
    v->Content = 90;
    // V fills 90 of the 100-pixel page, and W at 95 would end at 105, past the page, so W moves to
    // page 2 and starts at 0.
    f.View<TTallView>(md, QStringLiteral("W"), 95, 10);
    ASSERT_TRUE(f.Engine.Run(false));
    // Two pages, each view printed once and inside its page: pushed past the
    // page as a whole, a view starts the next part.
    EXPECT_EQ(f.Pages.Dump(), Joined({"MD@0+90   V@0+90", "MD@0+10   W@0+10"}));
}

TEST(LvxEngine, ShiftEngines)
{
    struct Case {
        TlvxShiftEngineKind Kind;
        TlvxShiftMode Mode;
        long double BesideTop;
        QString Expected;
    };
    // A memo grows by 30: the memo below it moves down by 30; the one
    // beside it (no horizontal overlap) moves only when always shifted.
    const Case cases[] = {
        {seLinear, smAlways, 40, "MD@0+90   Grow@0+40   Below@60+20   Beside@70+20"},
        {seLinear, smWhenOverlapped, 40, "MD@0+80   Grow@0+40   Below@60+20   Beside@40+20"},
        {seTree, smAlways, 40, "MD@0+80   Grow@0+40   Below@60+20   Beside@40+20"},
        {seDontShift, smAlways, 40, "MD@0+60   Grow@0+40   Below@30+20   Beside@40+20"},
    };
    // Grow goes from 10 to 40, so Below moves from 30 to 60 under linear shifting. The band ends
    // at 90 only when Beside is also moved, from 40 to 70. The tree engine moves Below alone, and
    // seDontShift leaves Below at 30 with the band ending at 60.
    for (const Case &c : cases) {
        TFixture f(400);
        auto *md = f.Band<TlvxMasterData>(QStringLiteral("MD"), 0, 60);
        md->SetRowCount(1);
        md->SetStretched(true);
        md->SetShiftEngine(c.Kind);
        auto *grow = f.View<TTallView>(md, QStringLiteral("Grow"), 0, 10, 0, 100);
        grow->SetStretchMode(smActualHeight);
        grow->Content = 40;
        f.View<TTallView>(md, QStringLiteral("Below"), 30, 20, 0, 100);
        auto *beside = f.View<TTallView>(md, QStringLiteral("Beside"), c.BesideTop, 20, 200, 100);
        // Beside spans 200 to 300 and Grow spans 0 to 100, so they share no horizontal span.
        beside->SetShiftMode(c.Mode);
        ASSERT_TRUE(f.Engine.Run(false));
        EXPECT_EQ(f.Pages.Dump(), Joined({c.Expected})) << int(c.Kind) << " " << int(c.Mode);
    }
}

TEST(LvxEngine, TreeShiftMovesByTheLargerOfTwoGrowthsOnce)
{
    TFixture f(400);
    auto *md = f.Band<TlvxMasterData>(QStringLiteral("MD"), 0, 60);
    md->SetRowCount(1);
    md->SetStretched(true);
    auto *a = f.View<TTallView>(md, QStringLiteral("A"), 0, 10, 0, 100);
    a->SetStretchMode(smActualHeight);
    a->Content = 30;
    auto *b = f.View<TTallView>(md, QStringLiteral("B"), 0, 10, 100, 100);
    b->SetStretchMode(smActualHeight);
    b->Content = 50;
    // A grows by 20 and B by 40, and Below spans both at width 200. Below moves by the larger
    // growth, from 20 to 60, and the band ends at 70.
    f.View<TTallView>(md, QStringLiteral("Below"), 20, 10, 0, 200);
    ASSERT_TRUE(f.Engine.Run(false));
    EXPECT_EQ(f.Pages.Dump(), Joined({"MD@0+70   A@0+30   B@0+50   Below@60+10"}));
}

namespace {

struct TBox {
    long double Left, Top, Width, Height;
};

// The tree as "parent: children" lines, parents in top order.
std::string TreeDump(const std::vector<QString> &Names, const std::vector<std::vector<size_t>> &Children)
{
    // Only parents that have children get a line, and indexes are positions in top order, so both
    // trees print alike.
    std::string out;
    for (size_t i = 0; i < Children.size(); ++i)
        if (!Children[i].empty()) {
            out += Names[i].toStdString() + ":";
            for (size_t c : Children[i])
                out += " " + Names[c].toStdString();
            out += "\n";
        }
    return out;
}

// The tree by its definition: every pair, and every object between them.
std::string ReferenceTree(const std::vector<TBox> &Boxes, long double Width)
{
    const long double tol = 0.0001L;
    std::vector<size_t> order;
    for (size_t k = 0; k < Boxes.size(); ++k) {
        const long double l = Boxes[k].Left, r = Boxes[k].Left + Boxes[k].Width;
        // An object with neither edge inside 0 to Width is left out; for example, left -10 and
        // right 690 with width 600 is dropped.
        if ((l >= 0 && l <= Width) || (r >= 0 && r <= Width))
            order.push_back(k);
    }
    // The stable sort keeps creation order among equal tops.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Boxes[a].Top < Boxes[b].Top; });
    // The root is a box one pixel high that ends at 0 and spans the band, so every kept object
    // with a top of 0 or more lies below it.
    std::vector<TBox> all{{0, -1, Width + 1, 1}};
    std::vector<QString> names{QStringLiteral("root")};
    for (size_t k : order) {
        all.push_back(Boxes[k]);
        names.push_back(QStringLiteral("V%1").arg(k));
    }
    auto vOverlap = [&](const TBox &a, const TBox &b) {
        // Two boxes overlap only if each reaches more than tol into the other; touching edges, or
        // an overlap of 0.00005, count as apart.
        return !(a.Top + a.Height <= b.Top + tol || b.Top + b.Height <= a.Top + tol);
    };
    std::vector<std::vector<size_t>> children(all.size());
    std::vector<bool> reached(all.size(), false);
    reached[0] = true;
    // Only reached boxes can be parents, so a box never linked from the root's descendants gets no
    // children.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size() && reached[i]; ++j) {
            const TBox &a = all[i], &b = all[j];
            const long double l = std::max(a.Left, b.Left), r = std::min(a.Left + a.Width, b.Left + b.Width);
            // j can be a child of i only if they do not overlap vertically, j starts lower, and
            // their shared horizontal span l to r is wider than tol.
            if (vOverlap(a, b) || !(b.Top > a.Top) || !(r - l > tol))
                continue;
            bool blocked = false;
            for (size_t k = i + 1; k < j; ++k) {
                const TBox &c = all[k];
                // A box between them in top order is ignored if it overlaps either one vertically.
                if (vOverlap(c, a) || vOverlap(c, b))
                    continue;
                // When c or j has no positive height (a line, or a NaN), c blocks only if its top
                // is above j's by more than tol, so a line level with j does not stand between
                // them.
                if (!(c.Height > 0 && b.Height > 0) && !(c.Top < b.Top - tol))
                    continue;
                // c blocks when it covers more than tol of the span i and j share.
                if (std::min(r, c.Left + c.Width) - std::max(l, c.Left) > tol)
                    blocked = true;
            }
            if (!blocked) {
                children[i].push_back(j);
                reached[j] = true;
            }
        }
    return TreeDump(names, children);
}

std::string EngineTree(const std::vector<TBox> &Boxes, long double Width)
{
    TFixture f(400);
    auto *band = f.Band<TlvxMasterData>(QStringLiteral("MD"), 0, 60);
    band->SetWidth(Width);
    std::vector<TlvxComponent *> views;
    for (size_t k = 0; k < Boxes.size(); ++k)
        views.push_back(f.View<TTallView>(band, QStringLiteral("V%1").arg(k), Boxes[k].Top, Boxes[k].Height,
                                          Boxes[k].Left, Boxes[k].Width));
    // Only the tree is prepared and no run happens, so the views stay where they were placed.
    TlvxShiftEngine *engine = f.Engine.ShiftEngine();
    engine->PrepareShiftTree(band);
    TlvxShiftStructure *s = engine->Find(band);
    if (!s || !s->FRoot)
        return "no tree";
    // Walk the tree, naming each item by its object.
    std::vector<TlvxShiftItem *> items{s->FRoot};
    std::vector<QString> names{QStringLiteral("root")};
    // A breadth-first walk; an item reached from two parents is listed once, at the first time it
    // is seen.
    for (size_t i = 0; i < items.size(); ++i)
        for (int c = 0; c < items[i]->Count(); ++c)
            if (std::find(items.begin(), items.end(), items[i]->Items(c)) == items.end()) {
                items.push_back(items[i]->Items(c));
                // Items take their view's name, V0, V1 and so on, as the reference names boxes.
                names.push_back(items.back()->FReportObject->Name());
            }
    // In top order, as the reference lists them.
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The root stays first; the other items sort by top, with ties broken by the creation order of
    // their views, as in the reference's stable sort.
    std::stable_sort(order.begin() + 1, order.end(), [&](size_t a, size_t b) {
        const auto ia = std::find(views.begin(), views.end(), items[a]->FReportObject) - views.begin();
        const auto ib = std::find(views.begin(), views.end(), items[b]->FReportObject) - views.begin();
        return items[a]->Top() < items[b]->Top() || (!(items[b]->Top() < items[a]->Top()) && ia < ib);
    });
    std::vector<size_t> rank(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[order[i]] = i;
    std::vector<QString> sortedNames(items.size());
    std::vector<std::vector<size_t>> children(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        sortedNames[rank[i]] = names[i];
        // Children are renumbered by rank, so both dumps give an object the same position.
        for (int c = 0; c < items[i]->Count(); ++c)
            children[rank[i]].push_back(rank[std::find(items.begin(), items.end(), items[i]->Items(c)) - items.begin()]);
    }
    return TreeDump(sortedNames, children);
}

} // namespace

TEST(LvxEngine, ShiftTreeLinksEachObjectToTheObjectsDirectlyBelowIt)
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Case {
        const char *What;
        std::vector<TBox> Boxes;
        std::string Expected; // empty: only compared with the reference
    };
    const Case cases[] = {
        {"stacked", {{0, 0, 100, 10}, {0, 20, 100, 10}, {0, 40, 100, 10}}, "root: V0\nV0: V1\nV1: V2\n"},
        {"side by side, one below both",
         {{0, 0, 100, 10}, {200, 0, 100, 10}, {0, 20, 300, 10}},
         "root: V0 V1\nV0: V2\nV1: V2\n"},
        {"overlapping", {{0, 0, 100, 20}, {0, 10, 100, 20}, {0, 40, 100, 10}}, "root: V0 V1\nV0: V2\nV1: V2\n"},
        {"touching and within the tolerance",
         {{0, 0, 100, 10}, {0, 10, 100, 10}, {0, 19.99995L, 100, 10}},
         "root: V0\nV0: V1\nV1: V2\n"},
        {"nested", {{0, 0, 300, 100}, {10, 10, 50, 10}, {10, 30, 50, 10}, {0, 120, 300, 10}},
         "root: V0 V1\nV0: V3\nV1: V2\nV2: V3\n"},
        {"horizontal overlap within the tolerance", {{0, 0, 100, 10}, {99.99995L, 20, 100, 10}}, "root: V0 V1\n"},
        {"lines of no height", {{0, 10, 300, 0}, {0, 10.00005L, 300, 0}, {0, 20, 300, 0}, {50, 0, 0, 40}}, ""},
        {"wide over narrow over wide",
         {{0, 0, 600, 10}, {0, 20, 50, 10}, {100, 20, 50, 10}, {400, 25, 100, 10}, {0, 50, 600, 10}}, ""},
        {"negative sizes and objects partly outside",
         {{0, 0, 100, -10}, {50, 20, -30, 10}, {-50, 30, 100, 10}, {550, 40, 100, 10}, {-10, 60, 700, 10}}, ""},
        {"a height that is not a number", {{0, 0, 100, nan}, {0, 20, 100, 10}, {0, 40, 100, 10}}, ""},
        {"a line at an object's top stands between it and what lies below",
         {{0, 0, 100, 10}, {0, 0, 100, 0}, {0, 20, 100, 10}}, "root: V0 V1\nV1: V2\n"},
    };
    // When a case gives the expected tree, the reference is checked against it; the engine is then
    // checked against the reference.
    for (const Case &c : cases) {
        const std::string expected = ReferenceTree(c.Boxes, 600);
        if (!c.Expected.empty()) {
            EXPECT_EQ(expected, c.Expected) << c.What;
        }
        EXPECT_EQ(EngineTree(c.Boxes, 600), expected) << c.What;
    }
    // Between an object and one below: objects that reach down past the
    // lower one's top, then a run of short ones that end above it (none as
    // wide as the upper one). The short ones overlap each other, so none
    // blocks another and only the run's own bottoms can stop the link.
    {
        // Sorted by top, the short boxes V16 to V31 run from 10.6 to 10.75, so V31 comes just
        // before V32 at 14 with nothing between them.
        std::vector<TBox> boxes{{0, 0, 20, 10}};
        for (int k = 0; k < 15; ++k)
            boxes.push_back({0, 10.5L, 10, 20});
        for (int k = 0; k < 16; ++k)
            boxes.push_back({0, 10.6L + k * 0.01L, 10, 1});
        boxes.push_back({0, 14, 10, 10});
        const std::string tree = EngineTree(boxes, 600);
        EXPECT_EQ(tree, ReferenceTree(boxes, 600));
        EXPECT_NE(tree.find("V31: V32"), std::string::npos) << tree;
    }
    // Layouts of many objects on a coarse grid, so that edges meet, touch
    // and overlap by the tolerance; narrow and full-width objects mixed.
    std::mt19937 random(7);
    // The generator is seeded with 7, so the forty layouts are the same on every run.
    for (int round = 0; round < 40; ++round) {
        std::vector<TBox> boxes;
        const int n = 20 + int(random() % 150);
        // Offsets of up to 1.5 times the tolerance either way push edges just inside or just
        // outside it.
        const long double grid[] = {0, 0.00005L, 0.0001L, 0.00015L};
        for (int k = 0; k < n; ++k) {
            const auto pick = [&](int Steps, long double Step) {
                return static_cast<long double>(random() % Steps) * Step + grid[random() % 4] * (random() % 2 ? 1 : -1);
            };
            const int kind = int(random() % 10);
            // Every other round narrow objects, which the wide ones cross.
            const long double width = round % 2 ? pick(6, 4) : pick(6, 50);
            // Kind 0 spans the band, kind 1 is a line of no height, and kind 2 gets a negative
            // height; lefts reach 550 and tops reach 195.
            TBox b{pick(12, 50), pick(40, 5), kind == 0 ? 600 : width, kind == 1 ? 0 : pick(5, 5)};
            if (kind == 2)
                b.Height = -b.Height;
            boxes.push_back(b);
        }
        EXPECT_EQ(EngineTree(boxes, 600), ReferenceTree(boxes, 600)) << "round " << round;
    }
    // Copies of a few objects, in any order among the others of their top:
    // stacked copies, lines among them, and tops so far down that a short
    // height is lost in rounding.
    for (int round = 0; round < 40; ++round) {
        // At 1e20 a step is 8: a height of 3 is lost, 8 and 16 are kept.
        const long double far = round % 4 == 3 ? 1e20L : 0;
        const long double heights[] = {0, far ? 3.0L : 5.0L, far ? 8.0L : 10.0L, far ? 16.0L : 15.0L};
        std::vector<TBox> kinds;
        for (int k = 0; k < 3 + int(random() % 10); ++k) {
            const int kind = int(random() % 8);
            // Tops step by 5 from far, so many copies share a top; kind 2 adds 0.00005 to the
            // height, half the tolerance.
            kinds.push_back({static_cast<long double>(random() % 12) * 50, far + (random() % 10) * 5,
                             kind == 0 ? 600 : static_cast<long double>(1 + random() % 6) * 25,
                             kind == 1 ? 0 : heights[random() % 4] + (kind == 2 ? 0.00005L : 0)});
        }
        std::vector<TBox> boxes;
        // Copies are picked at random, so the same box repeats at one top in any order.
        for (int k = 0; k < 20 + int(random() % 100); ++k)
            boxes.push_back(kinds[random() % kinds.size()]);
        EXPECT_EQ(EngineTree(boxes, 600), ReferenceTree(boxes, 600)) << "copies, round " << round;
    }
}

TEST(LvxEngine, CancelStopsAndStillFinalizes)
{
    TFixture f(300);
    auto *md = f.Band<TlvxMasterData>(QStringLiteral("MD"), 0, 40);
    md->SetRowCount(100);
    md->OnBeforePrint = QStringLiteral("x");
    int rows = 0;
    f.Report.Eval = [](const QString &) { return Variant(true); };
    md->SetFilter(QStringLiteral("Row"));
    // This callback replaces the one above: every filter check counts a row, and the tenth sets
    // Terminated.
    f.Report.Eval = [&](const QString &) {
        if (++rows == 10)
            f.Report.SetTerminated(true);
        return Variant(true);
    };
    // A cancelled run still returns true; Finish and the stop handler still run, and fewer than 3
    // of the 100 rows' pages appear.
    EXPECT_TRUE(f.Engine.Run(false));
    EXPECT_EQ(f.Pages.Finished, 1);
    EXPECT_FALSE(f.Engine.Running());
    EXPECT_LT(f.Pages.Count(), 3);
    EXPECT_EQ(f.Report.Events, QStringList({"Start", "Stop"}));
}

// A template may chain thousands of child bands: a cancel while they print
// ends the chain at the band that saw it.
TEST(LvxEngine, CancelEndsAChainOfChildBands)
{
    TFixture f(600);
    // Fifty child bands are chained from the title, each holding a memo whose text is an
    // expression.
    TlvxBand *last = f.Band<TlvxReportTitle>(QStringLiteral("T"), 0, 5);
    for (int i = 0; i < 50; ++i) {
        auto *child = f.Band<TlvxChild>(QStringLiteral("C%1").arg(i), 10 + 10 * i, 5);
        f.View<TlvxMemoView>(child, QStringLiteral("M%1").arg(i), 0, 5)->SetText(QStringLiteral("[x]"));
        last->SetChild(child);
        last = child;
    }
    int shown = 0;
    f.Report.Eval = [&](const QString &) {
        if (++shown == 10)
            f.Report.SetTerminated(true);
        return Variant(1);
    };
    EXPECT_TRUE(f.Engine.Run(false));
    // Exactly 10 evaluations take place, so no band later in the chain evaluates after the cancel.
    EXPECT_EQ(shown, 10);
    EXPECT_EQ(f.Pages.Finished, 1);
}

TEST(LvxAggregates, AverageSkipsNullCountCountsRowsAndNoRowsGiveZero)
{
    TFixture f(400);
    auto *md = f.Band<TlvxMasterData>(QStringLiteral("MasterData1"), 0, 20);
    md->SetRowCount(3);
    auto *footer = f.Band<TlvxFooter>(QStringLiteral("Footer1"), 40, 20);
    auto *memo = new TlvxMemoView(footer);
    memo->SetName(QStringLiteral("Total"));
    // Three aggregates share one memo: AVG and COUNT name MasterData1, and SUM names no band.
    memo->SetText(QStringLiteral("[AVG(<V>,MasterData1)] [COUNT(MasterData1)] [SUM(<V>)]"));
    const Variant values[] = {Variant(10), Variant::Null(), Variant(20)};
    int row = 0;
    // The rows give 10, null and 20 in turn; every other expression is null.
    f.Report.Eval = [&](const QString &e) { return e == QLatin1String("<V>") ? values[row++ % 3] : Variant::Null(); };
    // Initialize without Run sets up the aggregate list, so values can be fed in by hand.
    ASSERT_TRUE(f.Engine.Initialize());
    TlvxAggregateList &agg = *f.Engine.Aggregates();
    agg.AddItems(f.Page);
    ASSERT_EQ(agg.Count(), 3);
    for (int i = 0; i < 3; ++i)
        agg.AddValue(md);
    // AVG skips the null row, giving (10 + 20) / 2 = 15, while COUNT counts all three rows and SUM
    // gives 30.
    EXPECT_EQ(agg.GetValue(footer, 0, QStringLiteral("AVG"), QStringLiteral("<V>"), nullptr, 0).ToDouble(), 15);
    EXPECT_EQ(agg.GetValue(footer, 0, QStringLiteral("COUNT"), QString(), nullptr, 0).ToInt32(), 3);
    EXPECT_EQ(agg.GetValue(footer, 0, QStringLiteral("SUM"), QStringLiteral("<V>"), nullptr, 0).ToDouble(), 30);
    // After Reset no rows remain, and both SUM and AVG give 0.
    agg.Reset(footer);
    EXPECT_EQ(agg.GetValue(footer, 0, QStringLiteral("SUM"), QStringLiteral("<V>"), nullptr, 0).ToDouble(), 0);
    EXPECT_EQ(agg.GetValue(footer, 0, QStringLiteral("AVG"), QStringLiteral("<V>"), nullptr, 0).ToDouble(), 0);
    f.Engine.Finalize();
}

TEST(LvxAggregates, SelfReferencingVariableAndBadFlagsAreReported)
{
    TFixture f(400);
    TlvxVariables vars;
    // Loop's value names Loop itself.
    vars.SetVariables(QStringLiteral("Loop"), Variant(QStringLiteral("Loop + SUM(<X>)")));
    f.Report.Vars = &vars;
    auto *md = f.Band<TlvxMasterData>(QStringLiteral("MasterData1"), 0, 20);
    md->SetRowCount(1);
    auto *footer = f.Band<TlvxFooter>(QStringLiteral("Footer1"), 40, 20);
    auto *memo = new TlvxMemoView(footer);
    memo->SetName(QStringLiteral("Total"));
    // x is passed as the flags argument of SUM.
    memo->SetText(QStringLiteral("[Loop] [SUM(<Y>,MasterData1,x)]"));
    ASSERT_TRUE(f.Engine.Initialize());
    f.Engine.Aggregates()->AddItems(f.Page);
    EXPECT_EQ(f.Engine.Aggregates()->Count(), 2);
    EXPECT_EQ(f.Report.Errors.size(), 2) << f.Report.Errors.join(QLatin1Char('|')).toStdString();
    f.Engine.Finalize();
}

// Objects that register in the engine's notify list are told of every
// printed data row, of the outer band and of its detail band alike.
TEST(LvxEngine, RegisteredObjectsAreToldOfEachPrintedRow)
{
    class TListener : public TlvxView {
    public:
        using TlvxView::TlvxView;
        void Draw(TCanvas *, long double, long double, long double, long double) override {}
        void OnNotify(TObject *Sender) override
        {
            auto *band = dynamic_cast<TlvxBand *>(Sender);
            // A sender that is not a band casts to null and is logged as ?.
            Told << QStringLiteral("%1:%2").arg(band ? band->Name() : QStringLiteral("?")).arg(Engine->CurLine());
        }
        TlvxCustomEngine *Engine = nullptr;
        QStringList Told;
    };
    TFixture f(400);
    auto *md = f.Band<TlvxMasterData>(QStringLiteral("MD"), 0, 20);
    md->SetRowCount(2);
    auto *dd = f.Band<TlvxDetailData>(QStringLiteral("DD"), 40, 20);
    dd->SetRowCount(2);
    TListener listener;
    listener.Engine = &f.Engine;
    f.Engine.NotifyList()->Add(&listener);
    ASSERT_TRUE(f.Engine.Run(false));
    // Each master row is followed by its two detail rows, and the detail line restarts at 1 under
    // each master row.
    EXPECT_EQ(listener.Told, QStringList({"MD:1", "DD:1", "DD:2", "MD:2", "DD:1", "DD:2"}));
}
