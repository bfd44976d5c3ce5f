#include "report/runtime/lvxPreviewPages.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxPreviewDesigner.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/Files.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Dialogs.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxZLib.h"
#include "report/model/lvxXML.h"
#include "report/runtime/lvxPictureCache.h"
#include "report/runtime/lvxPrinter.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <array>
#include <functional>

// A small stand-in for the report: its option groups and the published
// values the prepared report document carries.
namespace doubles {

class TPagesTestReport : public TlvxComponent {
    QUIRAMOR_CLASS(TPagesTestReport, TlvxComponent)
public:
    explicit TPagesTestReport(TComponent *AOwner = nullptr) : TlvxComponent(AOwner) {}
    TlvxEngineOptions *EngineOptions() const override { return m_engine.get(); }
    TlvxPreviewOptions *PreviewOptions() const override { return m_preview.get(); }
    TlvxReportOptions *ReportOptions() const { return m_report.get(); }
    void SetEngineOptions(TlvxEngineOptions *V) { m_engine->Assign(V); }
    void SetPreviewOptions(TlvxPreviewOptions *V) { m_preview->Assign(V); }
    void SetReportOptions(TlvxReportOptions *V) { m_report->Assign(V); }
    bool DotMatrixReport() const { return m_dmp; }
    void SetDotMatrixReport(bool V) { m_dmp = V; }
    TlvxCustomPreviewPages *PreviewPages() const override { return m_pages; }
    void SetPreviewPages(TlvxCustomPreviewPages *V) override { m_pages = V; }
    TlvxCustomPreview *Preview() const override { return m_previewControl; }
    TStringList *DrillState() const override { return m_drill.get(); }
    void SetProgressMessage(const QString &Value, bool Ishint, bool) override
    {
        (Ishint ? Hint : Message) = Value;
    }
    void DoPreviewClick(TlvxView *v, int, quint32, bool &Modified, TlvxInteractiveEventsParams &, bool) override
    {
        Clicks.append(v->Name());
        Modified = ModifyOnClick;
    }
    void DoPreviewMouseEnter(TlvxView *v, TlvxView *, TlvxInteractiveEventsParams &) override
    {
        Events.append("enter " + v->Name());
    }
    void DoPreviewMouseLeave(TlvxView *v, int, int, TlvxView *, TlvxInteractiveEventsParams &) override
    {
        Events.append("leave " + v->Name());
    }

    QStringList *ReportErrors() override { return &Errors; }

    TlvxCustomPreview *m_previewControl = nullptr;
    QStringList Errors;
    QString Message, Hint;
    QStringList Clicks, Events;
    bool ModifyOnClick = false;

private:
    static void Publish(TPublisher<TPagesTestReport> &P)
    {
        P.Bool("DotMatrixReport", &TPagesTestReport::DotMatrixReport, &TPagesTestReport::SetDotMatrixReport);
        P.Object("ReportOptions", &TPagesTestReport::ReportOptions, &TPagesTestReport::SetReportOptions);
    }
    std::unique_ptr<TlvxEngineOptions> m_engine{new TlvxEngineOptions};
    std::unique_ptr<TlvxPreviewOptions> m_preview{new TlvxPreviewOptions};
    std::unique_ptr<TlvxReportOptions> m_report{new TlvxReportOptions};
    std::unique_ptr<TStringList> m_drill{new TStringList};
    TlvxCustomPreviewPages *m_pages = nullptr;
    bool m_dmp = false;
};

// The preview as the store sees it: where it was sent.
class TPagesTestPreview : public TlvxCustomPreview {
public:
    void SetPageNo(int Value) override { PageNo = Value; }
    void SetPosition(int PageN, int Top) override { Position = {PageN, Top}; }
    void RefreshReport() override { ++Refreshes; }
    int PageNo = 0, Refreshes = 0;
    QPoint Position;
};

// A compressor as an application could register one: zlib streams; any
// other data is left to be read as it is.
class TZlibTestCompressor : public TlvxCustomCompressor {
    QUIRAMOR_CLASS(TZlibTestCompressor, TlvxCustomCompressor)
public:
    explicit TZlibTestCompressor(TComponent *AOwner = nullptr) : TlvxCustomCompressor(AOwner, StaticClass()) {}
    bool Decompress(TStream *Source) override
    {
        const qint64 start = Source->Position();
        const QByteArray bytes = Source->ReadRest();
        if (bytes.isEmpty() || uchar(bytes[0]) != 0x78) {
            Source->SetPosition(start);
            return false;
        }
        Stream()->WriteBuffer(lvxDecompressBuffer(bytes.constData(), bytes.size()));
        return true;
    }
    void Compress(TStream *Dest) override
    {
        Stream()->SetPosition(0);
        lvxCompressStream(Stream(), Dest);
    }
};

QUIRAMOR_IMPLEMENT_CLASS(TPagesTestReport)
QUIRAMOR_IMPLEMENT_CLASS(TZlibTestCompressor)

} // namespace doubles

using namespace doubles;

namespace {

// A scripted run: a template of one or two pages, each page holding one
// band with two shapes; pages are added and filled as an engine would.
struct TScriptedRun {
    TPagesTestReport report;
    TlvxCustomEngine engine{&report};
    TlvxPreviewPages pages{&report};
    std::vector<std::unique_ptr<TlvxReportPage>> templates;
    std::vector<TlvxBand *> bands;
    std::vector<TlvxShapeView *> shapes;

    explicit TScriptedRun(int TemplatePages = 1)
    {
        pages.SetEngine(&engine);
        report.SetPreviewPages(&pages);
        engine.SetFinalPass(true);
        for (int p = 0; p < TemplatePages; ++p) {
            auto page = std::make_unique<TlvxReportPage>();
            page->SetName(QStringLiteral("Page%1").arg(p + 1));
            page->SetSizeAndDimensions(9, 210, 297);
            page->SetLeftMargin(10);
            page->SetRightMargin(20);
            page->SetTopMargin(10);
            auto *band = new TlvxMasterData(page.get());
            band->SetName(QStringLiteral("Band%1").arg(p + 1));
            band->SetBounds(0, 0, 700, 40);
            for (int s = 0; s < 2; ++s) {
                auto *shape = new TlvxShapeView(band);
                shape->SetName(QStringLiteral("Shape%1").arg(p * 2 + s + 1));
                shape->SetBounds(10 + s * 100, 5, 80, 20);
                shapes.push_back(shape);
            }
            bands.push_back(band);
            templates.push_back(std::move(page));
        }
        Restart();
    }

    // Pages emptied and the templates taken again, as they are now.
    void Restart()
    {
        pages.Clear();
        pages.Initialize();
        for (auto &t : templates)
            pages.AddSourcePage(t.get());
        pages.BeginPass();
    }

    // One page of template P with Rows bands, each moved down.
    void AddPage(int P = 0, int Rows = 2)
    {
        pages.AddPage(templates[size_t(P)].get());
        TlvxBand *band = bands[size_t(P)];
        for (int r = 0; r < Rows; ++r) {
            band->SetTop(r * 40);
            pages.AddObject(band);
        }
        band->SetTop(0);
    }
};

QByteArray Saved(TlvxPreviewPages &Pages)
{
    TMemoryStream s;
    Pages.SaveToStream(&s);
    return s.Bytes();
}

void Load(TlvxPreviewPages &Pages, const QByteArray &Bytes)
{
    TStringStream s(Bytes);
    Pages.LoadFromStream(&s, false);
}

} // namespace

TEST(TlvxDictionary, AliasesTakeTheFirstFreeNumberOfTheirBase)
{
    TlvxDictionary d;
    EXPECT_EQ(d.AddUnique("m", "Page0.Memo1", nullptr), QStringLiteral("m1"));
    EXPECT_EQ(d.AddUnique("m", "Page0.Memo2", nullptr), QStringLiteral("m2"));
    EXPECT_EQ(d.AddUnique("b", "Page0.Band1", nullptr), QStringLiteral("b1"));
    // From four aliases on the count comes from the sorted list.
    for (int i = 3; i <= 12; ++i)
        EXPECT_EQ(d.AddUnique("m", QStringLiteral("Page1.Memo%1").arg(i), nullptr), QStringLiteral("m%1").arg(i));
    EXPECT_EQ(d.AddUnique("b", "Page1.Band1", nullptr), QStringLiteral("b2"));
    EXPECT_EQ(d.AddUnique("p", "Page1.Pic", nullptr), QStringLiteral("p1"));
    EXPECT_EQ(d.GetSourceName("m10"), QStringLiteral("Page1.Memo10"));
    EXPECT_EQ(d.Count(), 15); // the probe strings are not left behind
    EXPECT_TRUE(d.GetSourceName("x1").isEmpty());
    EXPECT_EQ(d.GetObject("x1"), nullptr);
}

// Aliases read from a file may leave gaps and differ in case: the next one
// of a base is still the smallest free number, an alias equal but for case
// is the one already there, and the names come out sorted as the file
// stores them.
TEST(TlvxDictionary, AliasesReadFromAFileKeepTheirNumbersAndOrder)
{
    struct Case {
        const char *what;
        QStringList loaded;
        QString base;
        QStringList made; // by AddUnique, in order
        QStringList sorted;
        QString asked, source; // an alias asked in another case and the source it finds
    };
    const Case cases[] = {
        {"a gap is filled first", {"m2", "m3", "m4", "m5"}, "m", {"m1", "m6", "m7"},
         {"m1", "m2", "m3", "m4", "m5", "m6", "m7"},
         "M3", "Page0.O2"},
        {"numbers sort as text", {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"}, "m", {"m10", "m11"},
         {"m1", "m10", "m11", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"}, "m11", "Page0.O11"},
        {"case does not tell aliases apart", {"M1", "m2", "M2"}, "m", {"m3"}, {"M1", "m2", "m3"}, "M2", "Page0.O2"},
        {"another base is apart", {"b1", "m1", "b2"}, "B", {"B3", "B4"}, {"b1", "b2", "B3", "B4", "m1"}, "b4",
         "Page0.O5"},
        {"a longer base is apart", {"mm1", "m1"}, "m", {"m2"}, {"m1", "m2", "mm1"}, "MM1", "Page0.O1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TlvxDictionary d;
        int source = 0;
        for (const QString &alias : c.loaded)
            d.Add(alias, QStringLiteral("Page0.O%1").arg(++source), nullptr);
        for (const QString &expected : c.made)
            EXPECT_EQ(d.AddUnique(c.base, QStringLiteral("Page0.O%1").arg(++source), nullptr), expected);
        EXPECT_EQ(d.Names()->Count(), c.sorted.size());
        EXPECT_EQ(d.Count(), c.sorted.size());
        for (int i = 0; i < c.sorted.size() && i < d.Names()->Count(); ++i)
            EXPECT_EQ(d.Names()->Strings(i), c.sorted[i]);
        EXPECT_EQ(d.GetSourceName(c.asked), c.source);
        d.Clear();
        EXPECT_EQ(d.Count(), 0);
        EXPECT_EQ(d.AddUnique(c.base, "Page1.O1", nullptr), c.base + QLatin1Char('1'));
    }
}

// An alias asked again with the same text is answered from what was found
// last; the dictionary read anew must not answer with the old object.
TEST(TlvxDictionary, AnAliasAskedAgainFollowsTheDictionary)
{
    TlvxDictionary d;
    TObject first, second;
    const QString alias = d.AddUnique("m", "Page0.Memo1", &first);
    EXPECT_EQ(d.GetObject(alias), &first);
    EXPECT_EQ(d.GetObject(alias), &first);
    EXPECT_EQ(d.GetObject(QStringLiteral("M1")), &first);
    d.Clear();
    EXPECT_EQ(d.GetObject(alias), nullptr);
    d.Add(alias, "Page0.Memo1", &second);
    EXPECT_EQ(d.GetObject(alias), &second);
    // Another text of the same characters finds the same.
    EXPECT_EQ(d.GetObject(QString(alias.constData(), alias.size())), &second);
}

TEST(TlvxPreviewPages, SourcePagesGetAliasesAndBandsGetB)
{
    TScriptedRun run(2);
    EXPECT_EQ(run.bands[0]->AliasName(), QStringLiteral("b1"));
    EXPECT_EQ(run.shapes[0]->AliasName(), QStringLiteral("s1"));
    // A shape of the second template page takes the next free number.
    EXPECT_EQ(run.shapes[2]->AliasName(), QStringLiteral("s3"));
    EXPECT_EQ(run.pages.Dictionary()->GetSourceName("s3"), QStringLiteral("Page1.Shape3"));
    TlvxComponent *copy = run.shapes[0]->OriginalComponent();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->OriginalComponent(), run.shapes[0]);
    EXPECT_TRUE(copy->BaseName().startsWith(QStringLiteral("TlvxShapeView ")));
}

TEST(TlvxPreviewPages, ObjectsAreWrittenAsDifferencesAndInvisibleOnesNotAtAll)
{
    TScriptedRun run;
    run.shapes[1]->SetVisible(false);
    run.AddPage(0, 2);
    TlvxXMLItem *page = run.pages.XMLDoc()->Root()->FindItem("previewpages")->Items(0);
    EXPECT_EQ(page->Name(), QStringLiteral("page0"));
    ASSERT_EQ(page->Count(), 2);
    EXPECT_EQ(page->Items(0)->Name(), QStringLiteral("b1"));
    ASSERT_EQ(page->Items(0)->Count(), 1);
    EXPECT_EQ(page->Items(0)->Items(0)->Name(), QStringLiteral("s1"));
    EXPECT_EQ(page->Items(1)->Prop("t"), QStringLiteral("40"));
}

TEST(TlvxPreviewPages, RebuiltPagesCarryTheSourceObjectsWithTheirDifferences)
{
    TScriptedRun run;
    run.AddPage(0, 3);
    run.pages.Finish();
    TlvxReportPage *page = run.pages.GetPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Objects().Count(), 3);
    EXPECT_EQ(page->Objects()[2]->Top(), 80);
    EXPECT_EQ(page->Objects()[2]->Objects().Count(), 2);
    EXPECT_EQ(page->Objects()[2]->Objects()[1]->Name(), QStringLiteral("Shape2"));
    EXPECT_EQ(page->Objects()[2]->Objects()[1]->Left(), 110);
    EXPECT_EQ(run.pages.GetPage(1), nullptr);
    EXPECT_EQ(run.pages.GetPage(-1), nullptr);
    EXPECT_EQ(run.pages.GetPageSize(0).X, 794);
    EXPECT_EQ(run.pages.GetPageSize(0).Y, 1123);
    EXPECT_EQ(run.pages.GetPageSize(5).X, 0);
    run.pages.UpdatePageDimension(0, 100, 50);
    EXPECT_EQ(run.pages.GetPageSize(0).X, 378);
    EXPECT_EQ(run.pages.GetPageSize(0).Y, 189);
}

// A rebuilt page copies its source page as the source is at that time,
// also after the run gave the source a size of its own.
TEST(TlvxPreviewPages, RebuiltPagesFollowTheirSourcePagesSize)
{
    TScriptedRun run;
    run.AddPage();
    TlvxReportPage *page = run.pages.GetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Width(), 794);
    EXPECT_EQ(page->Name(), QStringLiteral("Page1"));
    run.pages.UpdatePageDimensions(run.templates[0].get(), 100 * lvxMMToPixels, 50 * lvxMMToPixels);
    run.pages.Finish();
    page = run.pages.GetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_NEAR(double(page->PaperWidth()), 100.0, 1e-9);
    EXPECT_NEAR(double(page->PaperHeight()), 50.0, 1e-9);
    EXPECT_NEAR(double(page->Width()), 378, 0.5);
    EXPECT_EQ(page->Name(), QStringLiteral("Page1"));
    EXPECT_EQ(page->Objects().Count(), 2);
}

TEST(TlvxPreviewPages, PageCacheKeepsMostRecentFirstPinsOneAndEvictsTheOldest)
{
    TScriptedRun run;
    for (int i = 0; i < 5; ++i)
        run.AddPage();
    run.pages.Finish();
    run.report.PreviewOptions()->SetPagesInCache(3);
    TlvxReportPage *p0 = run.pages.GetPage(0);
    run.pages.GetPage(1);
    run.pages.GetPage(2);
    EXPECT_EQ(run.pages.CachedPageKeys(), QStringList({"2", "1", "0"}));
    EXPECT_EQ(run.pages.GetPage(0), p0); // same object, moved to the front
    EXPECT_EQ(run.pages.CachedPageKeys(), QStringList({"0", "2", "1"}));
    run.pages.LockPage();
    run.pages.GetPage(3);
    run.pages.GetPage(4);
    EXPECT_EQ(run.pages.CachedPageKeys(), QStringList({"0", "4", "3"}));
    run.pages.GetPage(1);
    EXPECT_EQ(run.pages.CachedPageKeys(), QStringList({"0", "1", "4"}));
    run.pages.AddEmptyPage(4); // clears the cache but for the pinned page
    EXPECT_EQ(run.pages.CachedPageKeys(), QStringList({"0"}));
    run.pages.UnlockPage();
    run.report.PreviewOptions()->SetPagesInCache(0);
    run.pages.GetPage(2);
    run.pages.GetPage(3);
    EXPECT_EQ(run.pages.CachedPageKeys(), QStringList({"3"}));
}

TEST(TlvxPreviewPages, DoublePassRestartGivesLogicalNumbersAndTotals)
{
    TScriptedRun run;
    run.report.EngineOptions()->SetDoublePass(true);
    run.engine.SetFinalPass(false);
    for (int i = 0; i < 5; ++i) {
        if (i == 2) { // the third page restarts numbering
            run.pages.SetCurPage(1);
            run.pages.ResetLogicalPageNumber();
        }
        run.AddPage();
    }
    run.pages.SetCurPage(run.pages.Count() - 1);
    run.pages.ClearFirstPassPages();
    EXPECT_EQ(run.pages.Count(), 0);
    run.engine.SetFinalPass(true);
    for (int i = 0; i < 5; ++i)
        run.AddPage();
    std::vector<int> n, t;
    for (int i = 0; i < 5; ++i) {
        run.pages.SetCurPage(i);
        n.push_back(run.pages.GetLogicalPageNo());
        t.push_back(run.pages.GetLogicalTotalPages());
    }
    EXPECT_EQ(n, std::vector<int>({1, 2, 1, 2, 3}));
    EXPECT_EQ(t, std::vector<int>({2, 2, 3, 3, 3}));
}

TEST(TlvxPreviewPages, AnchorsLaterDuplicateWinsAndTheLastShiftsNothing)
{
    TScriptedRun run;
    run.AddPage();
    run.engine.SetCurY(10.6);
    run.pages.AddAnchor("a");
    run.AddPage();
    run.engine.SetCurY(30);
    run.pages.AddAnchor("A");
    run.pages.AddAnchor("b");
    EXPECT_EQ(run.pages.GetAnchorPage("a"), 2);
    EXPECT_EQ(run.pages.GetAnchorPage("missing"), 1);
    EXPECT_EQ(run.pages.FindAnchor("a")->Prop("top"), QStringLiteral("30"));
    EXPECT_EQ(run.pages.FindAnchorRoot()->Items(0)->Prop("top"), QStringLiteral("11"));
    run.pages.ShiftAnchors(2, 0); // the last: nothing follows
    EXPECT_EQ(run.pages.GetAnchorPage("b"), 2);
    run.pages.DeleteAnchors(0);
    EXPECT_EQ(run.pages.GetAnchorCurPosition(), 0);
    // Found through an index that follows the list: what went is gone, the
    // earlier duplicate is found again, what came is found.
    EXPECT_EQ(run.pages.FindAnchor("b"), nullptr);
    EXPECT_EQ(run.pages.FindAnchor("A")->Prop("top"), QStringLiteral("11"));
    run.pages.AddAnchor("b");
    run.pages.AddAnchor("a");
    EXPECT_EQ(run.pages.FindAnchor("B"), run.pages.FindAnchorRoot()->Items(1));
    EXPECT_EQ(run.pages.FindAnchor("a"), run.pages.FindAnchorRoot()->Items(2));
}

// Shifted anchors lie on the page being built: the next one when their block
// moved past a page break, the same one when it only moved down the page.
TEST(TlvxPreviewPages, ShiftedAnchorsLieOnThePageBeingBuilt)
{
    for (const bool pageBreak : {true, false}) {
        TScriptedRun run;
        run.AddPage();
        run.pages.AddAnchor("a");
        run.engine.SetCurY(40);
        run.pages.AddAnchor("b");
        run.pages.AddAnchor("c");
        if (pageBreak)
            run.AddPage();
        run.pages.ShiftAnchors(0, 70);
        EXPECT_EQ(run.pages.GetAnchorPage("a"), 1);
        EXPECT_EQ(run.pages.GetAnchorPage("b"), pageBreak ? 2 : 1);
        EXPECT_EQ(run.pages.GetAnchorPage("c"), pageBreak ? 2 : 1);
        EXPECT_EQ(run.pages.FindAnchor("c")->Prop("top"), QStringLiteral("70"));
    }
}

TEST(TlvxPreviewPages, OutlineLevelsShiftAndDelete)
{
    TScriptedRun run;
    run.AddPage();
    TlvxOutline &o = *run.pages.PagesOutline();
    o.LevelRoot();
    o.LevelUp(); // at the root stays there
    o.AddItem("Chapter <1>", 5);
    o.AddItem("Section", 7);
    o.LevelRoot();
    o.AddItem("Chapter 2", 100);
    o.LevelRoot();
    ASSERT_EQ(o.Count(), 2);
    QString text;
    int page = -1, top = -1;
    o.GetItem(0, text, page, top);
    EXPECT_EQ(text, QStringLiteral("Chapter <1>"));
    EXPECT_EQ(page, 0);
    EXPECT_EQ(top, 5);
    // The items after a position move to the page being built, the first
    // to the new top: here all that follows Section, which is Chapter 2.
    TlvxXMLItem *section = o.Root()->Items(0)->Items(0);
    run.AddPage();
    o.ShiftItems(section, 20);
    o.GetItem(1, text, page, top);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(top, 20);
    o.GetItem(0, text, page, top);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(top, 5);
    // The position to shift from is the last item below the current one.
    EXPECT_EQ(o.GetCurPosition()->Prop("text"), QStringLiteral("Chapter 2"));
    o.LevelDown(0);
    EXPECT_EQ(o.GetCurPosition(), section);
    o.LevelRoot();
    o.DeleteItems(nullptr);
    o.ShiftItems(nullptr, 0);
    o.DeleteItems(o.Root()->Items(0));
    EXPECT_EQ(o.Count(), 1);
}

TEST(TlvxPreviewPages, CutPasteAndLastY)
{
    TScriptedRun run;
    run.AddPage(0, 3);
    EXPECT_EQ(run.pages.GetLastY(), 120);
    run.pages.CutObjects(1);
    EXPECT_EQ(run.pages.GetCurPosition(), 1);
    run.pages.PasteObjects(0, 200);
    TlvxXMLItem *page = run.pages.XMLDoc()->Root()->FindItem("previewpages")->Items(0);
    EXPECT_EQ(page->Count(), 3);
    EXPECT_FALSE(page->Items(1)->PropExists("l"));
    EXPECT_EQ(page->Items(1)->Prop("t"), QStringLiteral("200"));
    EXPECT_EQ(page->Items(2)->Prop("t"), QStringLiteral("240"));
    EXPECT_EQ(run.pages.XMLDoc()->Root()->Find("cutted"), -1);
    run.pages.DeleteObjects(1);
    EXPECT_EQ(run.pages.GetCurPosition(), 1);
    EXPECT_TRUE(run.pages.BandExists(run.bands[0]));
}

// Whether a band is on the current page follows every change of the page,
// whoever makes it: objects added, cut, pasted, deleted, elements taken
// out or renamed by hand, and the move to another page. A page footer is
// there when any page footer is.
TEST(TlvxPreviewPages, BandExistsFollowsThePage)
{
    TScriptedRun run(2);
    auto *footer = new TlvxPageFooter(run.templates[1].get());
    footer->SetName(QStringLiteral("Footer2"));
    footer->SetBounds(0, 200, 700, 20);
    run.Restart();
    TlvxBand *first = run.bands[0], *second = run.bands[1];
    TlvxPageFooter otherFooter(nullptr);
    const auto page = [&] { return run.pages.XMLDoc()->Root()->FindItem("previewpages")->Items(run.pages.CurPage()); };
    const std::vector<std::pair<std::function<void()>, std::array<bool, 3>>> steps = {
        {[&] { run.AddPage(0, 0); }, {false, false, false}},
        {[&] { run.pages.AddObject(first); }, {true, false, false}},
        {[&] { run.pages.AddObject(second); }, {true, true, false}},
        {[&] { run.pages.CutObjects(0); }, {false, false, false}},
        {[&] { run.pages.PasteObjects(0, 10); }, {true, true, false}},
        {[&] { run.pages.DeleteObjects(1); }, {true, false, false}},
        {[&] { delete page()->Items(0); }, {false, false, false}},
        {[&] { run.pages.AddObject(footer); }, {false, false, true}},
        {[&] { page()->Items(0)->SetName(first->AliasName()); }, {true, false, false}},
        {[&] { run.AddPage(1, 1); }, {false, true, false}},
        {[&] { run.pages.SetCurPage(0); }, {true, false, false}},
        {[&] { run.pages.Clear(); }, {false, false, false}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        const std::array<bool, 3> found = {run.pages.BandExists(first), run.pages.BandExists(second),
                                           run.pages.BandExists(&otherFooter)};
        EXPECT_EQ(found, steps[i].second) << "step " << i;
    }
}

// Where the next band goes, over all columns and in the column at 300,
// follows every change of the page as a scan of it would: bands added, cut
// and pasted back lower, deleted, elements taken out or renamed by hand, an
// object edited in the preview, and the move to another page. A page header
// counts in every column; a page footer and what is not a band never do.
TEST(TlvxPreviewPages, GetLastYFollowsThePage)
{
    TScriptedRun run(2);
    auto *header = new TlvxPageHeader(run.templates[0].get());
    header->SetName(QStringLiteral("Header1"));
    header->SetBounds(0, 0, 700, 20);
    auto *footer = new TlvxPageFooter(run.templates[0].get());
    footer->SetName(QStringLiteral("Footer1"));
    footer->SetBounds(0, 900, 700, 20);
    run.Restart();
    TlvxBand *band = run.bands[0];
    const auto add = [&](TlvxComponent *Obj, long double Left, long double Top) {
        Obj->SetLeft(Left);
        Obj->SetTop(Top);
        run.pages.AddObject(Obj);
    };
    const auto page = [&] { return run.pages.XMLDoc()->Root()->FindItem("previewpages")->Items(run.pages.CurPage()); };
    TlvxReportPage *rebuilt = nullptr;
    const std::vector<std::pair<std::function<void()>, std::array<long double, 2>>> steps = {
        {[&] { run.AddPage(0, 0); }, {0, 0}},
        {[&] { add(band, 0, 0); }, {40, 0}},
        {[&] { add(band, 300, 100); }, {140, 140}},
        {[&] { add(band, 0, 200); }, {240, 140}},
        {[&] { add(footer, 0, 900); }, {240, 140}},
        {[&] { add(run.shapes[0], 300, 800); }, {240, 140}},
        {[&] { add(header, 0, 500); }, {520, 520}},
        // Elements 1 on: the bands at 300 and 0, the footer, the shape and the header.
        {[&] { run.pages.CutObjects(1); }, {40, 0}},
        {[&] { run.pages.PasteObjects(0, 1000); }, {1420, 1420}},
        {[&] { run.pages.DeleteObjects(5); }, {1140, 1040}},
        {[&] { delete page()->Items(1); }, {1140, 0}},
        // The band's element read as the header: its top, the header's height.
        {[&] { page()->Items(1)->SetName(header->AliasName()); }, {1120, 1120}},
        {[&] { add(band, 300, 2000); }, {2040, 2040}},
        {[&] {
             rebuilt = run.pages.GetPage(0);
             for (TlvxComponent *c : rebuilt->Objects().List())
                 if (c->Top() == 2000) {
                     c->SetTop(1500);
                     run.pages.ModifyObject(c);
                 }
         },
         {1540, 1540}},
        {[&] { run.AddPage(1, 1); }, {40, 0}},
        {[&] { add(run.bands[1], 300, 60); }, {100, 100}},
        {[&] { run.pages.SetCurPage(0); }, {1540, 1540}},
        {[&] { run.pages.Clear(); }, {0, 0}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        const std::array<long double, 2> y = {run.pages.GetLastY(0), run.pages.GetLastY(300)};
        EXPECT_EQ(y, steps[i].second) << "step " << i;
    }
}

TEST(TlvxPreviewPages, Lp3SaveAndReloadGiveTheSamePagesAndPictures)
{
    TScriptedRun run;
    run.report.ReportOptions()->SetName("Relatório \"A\" & B");
    auto *pic = new TlvxPictureView(run.bands[0]);
    pic->SetName("Picture1");
    pic->SetBounds(300, 2, 30, 30);
    run.pages.Clear();
    run.pages.AddSourcePage(run.templates[0].get());
    TBitmap bmp;
    bmp.SetSize(7, 3);
    pic->Picture()->SetGraphic(&bmp);
    run.pages.AddPage(run.templates[0].get());
    run.pages.AddPicture(pic);
    EXPECT_EQ(pic->ImageIndex(), 1);
    run.pages.AddObject(run.bands[0]);
    run.AddPage(0, 2);
    run.pages.AddAnchor("x");
    run.pages.Outline()->AddItem("o", 3);
    run.pages.Finish();

    const QByteArray first = Saved(run.pages);
    const QByteArray second = Saved(run.pages);
    EXPECT_EQ(first, second); // sections are emptied before being refilled
    EXPECT_TRUE(first.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><preparedreport>"));
    EXPECT_FALSE(first.contains('\n'));
    for (const char *section : {"<previewpages", "<report>", "<sourcepages>", "<dictionary>", "<picturecache>",
                                "<anchors>", "<outline>", "<logicalpagenumbers>"})
        EXPECT_EQ(first.count(section), 1) << section;
    EXPECT_TRUE(first.contains("ReportOptions.Name=\"Relat\xc3\xb3rio &#34;A&#34; &#38; B\""));

    TPagesTestReport other;
    TlvxPreviewPages loaded(&other);
    Load(loaded, first);
    EXPECT_EQ(other.ReportOptions()->Name(), QStringLiteral("Relatório \"A\" & B"));
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetAnchorPage("x"), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.GetPageSize(i).X, run.pages.GetPageSize(i).X);
        TlvxReportPage *a = run.pages.GetPage(i);
        TlvxReportPage *b = loaded.GetPage(i);
        ASSERT_EQ(a->AllObjects().size(), b->AllObjects().size());
        for (qsizetype k = 0; k < a->AllObjects().size(); ++k) {
            EXPECT_EQ(a->AllObjects()[k]->Name(), b->AllObjects()[k]->Name());
            EXPECT_EQ(a->AllObjects()[k]->Top(), b->AllObjects()[k]->Top());
        }
    }
    auto *back = dynamic_cast<TlvxPictureView *>(loaded.GetPage(0)->FindObject("Picture1"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->Picture()->Graphic(), nullptr);
    EXPECT_EQ(back->Picture()->Graphic()->SaveToData(), bmp.SaveToData());
    EXPECT_EQ(loaded.PictureCache()->PictureBytes(1), run.pages.PictureCache()->PictureBytes(1));
    EXPECT_EQ(Saved(loaded).count("<page0"), 2);
}

TEST(TlvxPreviewPages, Lp3IsCompressedWhenTheReportAsksAndAReaderTellsEitherKind)
{
    TScriptedRun run;
    run.AddPage();
    run.AddPage();
    run.pages.Finish();
    run.report.ReportOptions()->SetCompressed(true);
    // Without a registered compressor the document stays plain XML.
    EXPECT_TRUE(Saved(run.pages).startsWith("<?xml"));

    TZlibTestCompressor registration;
    const QByteArray packed = Saved(run.pages);
    EXPECT_FALSE(packed.startsWith("<?xml"));
    EXPECT_TRUE(lvxDecompressBuffer(packed.constData(), packed.size()).startsWith("<?xml"));
    run.report.ReportOptions()->SetCompressed(false);
    const QByteArray plain = Saved(run.pages);
    ASSERT_TRUE(plain.startsWith("<?xml"));
    for (const QByteArray &bytes : {packed, plain}) {
        TPagesTestReport other;
        TlvxPreviewPages loaded(&other);
        Load(loaded, bytes);
        ASSERT_EQ(loaded.Count(), 2);
        EXPECT_EQ(loaded.GetPage(1)->AllObjects().size(), run.pages.GetPage(1)->AllObjects().size());
    }

    // Damaged compressed data: one error box, nothing loaded.
    QStringList boxes;
    SetMessageBoxHook([&boxes](const QString &Text, const QString &, unsigned) {
        boxes << Text;
        return 1;
    });
    TPagesTestReport other;
    TlvxPreviewPages loaded(&other);
    Load(loaded, packed.left(packed.size() / 2));
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(other.Errors, QStringList{QStringLiteral("Erro de descompressão de fluxo")});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("Erro(s) encontrado(s):\r\nErro de descompressão de fluxo\r\n"));
}

TEST(TlvxPreviewPages, FileCacheUnloadsPagesFromTheThirdOnAndDeletesItsFile)
{
    QTemporaryDir dir;
    TScriptedRun run;
    run.report.EngineOptions()->SetUseFileCache(true);
    run.report.EngineOptions()->SetMaxMemSize(1);
    run.report.EngineOptions()->SetTempDir(dir.path());
    run.pages.Initialize();
    for (int i = 0; i < 400; ++i)
        run.AddPage(0, 20);
    run.pages.Finish();
    TlvxXMLItem *pages = run.pages.XMLDoc()->Root()->FindItem("previewpages");
    EXPECT_TRUE(pages->Items(0)->Loaded());
    EXPECT_TRUE(pages->Items(1)->Loaded());
    EXPECT_FALSE(pages->Items(0)->Unloadable());
    EXPECT_TRUE(pages->Items(2)->Unloadable());
    EXPECT_FALSE(pages->Items(2)->Loaded());
    EXPECT_TRUE(pages->Items(399)->Loaded());
    EXPECT_EQ(QDir(dir.path()).entryList({"lv*"}, QDir::Files).size(), 1);
    // Unloaded pages still rebuild and are saved in full.
    EXPECT_EQ(run.pages.GetPage(2)->Objects().Count(), 20);
    TlvxPreviewPages loaded(&run.report);
    Load(loaded, Saved(run.pages));
    EXPECT_EQ(loaded.GetPage(5)->Objects().Count(), 20);
    run.pages.Clear();
    EXPECT_TRUE(QDir(dir.path()).entryList({"lv*"}, QDir::Files).isEmpty());
}

// The memory bound counts the texts in bytes, as it counts the elements:
// pages go to the file once what they hold passes the limit, not twice that.
TEST(TlvxPreviewPages, FileCacheCountsTheTextsInBytes)
{
    QTemporaryDir dir;
    TScriptedRun run;
    run.report.EngineOptions()->SetUseFileCache(true);
    run.report.EngineOptions()->SetMaxMemSize(1);
    run.report.EngineOptions()->SetTempDir(dir.path());
    run.pages.Initialize();
    run.AddPage(0, 20);
    TlvxXMLItem *pages = run.pages.XMLDoc()->Root()->FindItem("previewpages");
    qint64 bytes = 0;
    std::function<void(TlvxXMLItem *)> count = [&](TlvxXMLItem *Item) {
        for (int i = 0; i < Item->Count(); ++i) {
            TlvxXMLItem *o = Item->Items(i);
            bytes += (o->Name().size() + o->Text().size()) * qint64(sizeof(QChar)) + qint64(sizeof(TlvxXMLItem)) + 16;
            count(o);
        }
    };
    count(pages->Items(0));
    while (bytes <= 1048576) {
        run.AddPage(0, 20);
        count(pages->Items(pages->Count() - 1));
    }
    ASSERT_TRUE(pages->Items(2)->Loaded());
    run.AddPage(0, 20);
    EXPECT_FALSE(pages->Items(2)->Loaded()) << pages->Count() << " pages";
}

TEST(TlvxPreviewPages, WithoutTheFileCacheNothingIsUnloaded)
{
    // The run of the test above, memory limit and all, with the cache off.
    QTemporaryDir dir;
    TScriptedRun run;
    run.report.EngineOptions()->SetUseFileCache(false);
    run.report.EngineOptions()->SetMaxMemSize(1);
    run.report.EngineOptions()->SetTempDir(dir.path());
    run.pages.Initialize();
    for (int i = 0; i < 400; ++i)
        run.AddPage(0, 20);
    run.pages.Finish();
    TlvxXMLItem *pages = run.pages.XMLDoc()->Root()->FindItem("previewpages");
    ASSERT_EQ(pages->Count(), 400);
    for (int i = 0; i < pages->Count(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(pages->Items(i)->Loaded());
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(TlvxPreviewPages, MalformedDocumentsFailCleanly)
{
    TScriptedRun run;
    run.AddPage();
    run.pages.Finish();
    const QString good = QString::fromUtf8(Saved(run.pages));
    struct Case {
        const char *what;
        QString text;
    };
    const std::vector<Case> cases = {
        {"page index past the source pages", QString(good).replace("<page0", "<page7").replace("</page0>", "</page7>")},
        {"page index not a number", QString(good).replace("<page0", "<pagex").replace("</page0>", "</pagex>")},
        {"odd picture text", QString(good).replace("<picturecache/>", "<picturecache><item stream=\"ABC\"/></picturecache>")},
        {"non-hex picture text", QString(good).replace("<picturecache/>", "<picturecache><item stream=\"ZZ\"/></picturecache>")},
        {"dictionary naming a missing page", QString(good).replace("name=\"Page0.", "name=\"Page9.")},
        {"dictionary without a page", QString(good).replace("name=\"Page0.", "name=\"X")},
        {"bad numeric reference", QString(good).replace("name=\"Page0.", "name=\"&#99999999999;")},
        // Only a class an element can be made of: the bases are known by
        // name but are no element.
        {"band base on a page", QString(good).replace("</page0>", "<TlvxBand/></page0>")},
        {"view base on a page", QString(good).replace("</page0>", "<TlvxView/></page0>")},
        {"report on a page", QString(good).replace("</page0>", "<TlvxReport/></page0>")},
        {"truncated", good.left(good.size() / 2)},
        {"empty", QString()},
    };
    for (const Case &c : cases) {
        TPagesTestReport report;
        TlvxPreviewPages pages(&report);
        bool loaded = false;
        try {
            Load(pages, c.text.toUtf8());
            loaded = true;
            // A damaged object part may still load; reading its pages must fail, not crash.
            for (int i = 0; i < pages.Count(); ++i)
                pages.GetPage(i);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const Exception &e) {
            EXPECT_FALSE(e.Message().isEmpty()) << c.what;
        }
        if (!loaded) {
            EXPECT_EQ(pages.Count(), 0) << c.what;
        }
    }
}

TEST(TlvxPreviewPages, LoadFromFileOfAMissingFileLeavesTheStoreAlone)
{
    TScriptedRun run;
    run.AddPage();
    const QString missing = QDir::tempPath() + "/no-such-prepared-report.lp3";
    EXPECT_FALSE(run.pages.LoadFromFile(missing, false));
    EXPECT_EQ(run.pages.Count(), 1);
    EXPECT_THROW(run.pages.LoadFromFile(missing, true), EFOpenError);

    QTemporaryDir dir;
    const QString file = dir.path() + "/r.lp3";
    run.pages.Finish();
    run.pages.SaveToFile(file);
    TPagesTestReport other;
    TlvxPreviewPages loaded(&other);
    EXPECT_TRUE(loaded.LoadFromFile(file, false));
    EXPECT_EQ(loaded.Count(), 1);
}

TEST(TlvxPreviewPages, EditingPages)
{
    TScriptedRun run;
    run.AddPage();
    run.pages.DeletePage(0); // the only page stays
    EXPECT_EQ(run.pages.Count(), 1);
    run.AddPage();
    run.pages.Finish();
    run.pages.AddEmptyPage(1);
    ASSERT_EQ(run.pages.Count(), 3);
    EXPECT_EQ(run.pages.GetPage(1)->Objects().Count(), 0);
    run.pages.DeletePage(1);
    TlvxReportPage *page = run.pages.GetPage(1);
    TlvxComponent *shape = page->Objects()[0]->Objects()[0];
    shape->SetLeft(333);
    run.pages.ModifyObject(shape);
    run.pages.ModifyPage(0, run.pages.GetPage(1));
    EXPECT_EQ(run.pages.GetPage(1)->Objects()[0]->Objects()[0]->Left(), 333);
    EXPECT_EQ(run.pages.GetPage(0)->Objects()[0]->Objects()[0]->Left(), 333);
    EXPECT_EQ(run.pages.XMLDoc()->Root()->FindItem("previewpages")->Items(0)->Name(),
              QStringLiteral("TlvxReportPage"));
}

TEST(lvxIsOpenableURL, OnlyWebAndMailAddresses)
{
    for (const char *yes : {"http://example.com/a?b=1", "https://example.com", "mailto:a@b.com", "HTTPS://X.ORG"})
        EXPECT_TRUE(lvxIsOpenableURL(yes)) << yes;
    for (const char *no : {"", "file:///etc/passwd", "/usr/bin/xterm", "calc.exe", "javascript:alert(1)",
                           "ftp://example.com", "http://", "smb://host/share", "C:\\Windows\\notepad.exe"})
        EXPECT_FALSE(lvxIsOpenableURL(no)) << no;
}

TEST(TlvxPreviewPages, DrawPageShowsPreviewObjectsInsideThePageOnly)
{
    TScriptedRun run;
    run.shapes[0]->SetColor(clRed);
    run.shapes[1]->SetColor(clBlue);
    run.shapes[1]->SetVisibility(TlvxVisibilityTypes{vsPrint});
    run.pages.Clear();
    run.pages.AddSourcePage(run.templates[0].get());
    run.AddPage(0, 1);
    run.pages.Finish();
    TBitmap bmp;
    bmp.SetSize(900, 200);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(TRect(0, 0, 900, 200));
    run.pages.DrawPage(0, bmp.Canvas(), 1, 1, 0, 0, false);
    EXPECT_FALSE(bmp.Canvas()->HasClip()); // the clip is put back
    const QImage image = bmp.ToImage();
    // Margins: left 10 mm, top 10 mm (37.8 pixels).
    EXPECT_EQ(image.pixelColor(38 + 10 + 40, 38 + 5 + 10), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(38 + 110 + 40, 38 + 5 + 10), QColor(Qt::white)); // print only
    run.pages.DrawPage(7, bmp.Canvas(), 1, 1, 0, 0, false); // no such page: nothing

    // On the printer's canvas the print-only object shows and the
    // preview-only one does not.
    run.shapes[0]->SetVisibility(TlvxVisibilityTypes{vsPreview});
    run.pages.Clear();
    run.pages.AddSourcePage(run.templates[0].get());
    run.AddPage(0, 1);
    run.pages.Finish();
    TlvxVirtualPrinter printer(QStringLiteral("Virtual"), QString());
    printer.Init();
    QImage sheet(900, 200, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    printer.Canvas()->Bind(&sheet, 96);
    run.pages.DrawPage(0, printer.Canvas(), 1, 1, 0, 0, false);
    printer.Canvas()->Bind(nullptr, 96);
    EXPECT_EQ(sheet.pixelColor(38 + 10 + 40, 38 + 5 + 10), QColor(Qt::white));
    EXPECT_EQ(sheet.pixelColor(38 + 110 + 40, 38 + 5 + 10), QColor(Qt::blue));
}

// Objects wholly outside the surface or the clip are left out of the
// drawing; what shows of a page through a window of it (a small canvas
// with the page moved, or a clip) is the same as the page drawn whole:
// objects cut by the window edge, their frames, shadows and text that runs
// past the object still show.
TEST(TlvxPreviewPages, APageSeenThroughAWindowShowsWhatTheWholePageShows)
{
    QString objects;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            objects += QStringLiteral("<m%1 l=\"%2\" t=\"%3\"/>").arg(1 + (row + col) % 2).arg(col * 75).arg(row * 40);
    const QString lp3 =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><preparedreport><previewpages><page0>") + objects +
        QStringLiteral("</page0></previewpages><sourcepages>"
                       "<TlvxReportPage Name=\"Page1\" PaperWidth=\"62\" PaperHeight=\"52\" LeftMargin=\"3\" "
                       "TopMargin=\"4\" RightMargin=\"0\" BottomMargin=\"0\">"
                       "<TlvxMemoView Name=\"V\" Width=\"62\" Height=\"26\" Frame.Typ=\"15\" Frame.Width=\"3\" "
                       "Frame.DropShadow=\"1\" Frame.ShadowWidth=\"6\" Color=\"65535\" Text=\"Quiramor\"/>"
                       "<TlvxMemoView Name=\"W\" Width=\"40\" Height=\"14\" Clipped=\"0\" WordWrap=\"0\" "
                       "Frame.Typ=\"5\" Text=\"Quiramor Quiramor\"/>"
                       "</TlvxReportPage></sourcepages><dictionary><m1 name=\"Page0.V\"/><m2 name=\"Page0.W\"/>"
                       "</dictionary></preparedreport>");
    TPagesTestReport report;
    TlvxPreviewPages pages(&report);
    report.SetPreviewPages(&pages);
    Load(pages, lp3.toUtf8());
    ASSERT_EQ(pages.Count(), 1);
    auto blank = [](TBitmap &Bmp, int W, int H) {
        Bmp.SetSize(W, H);
        Bmp.Canvas()->Brush()->SetColor(clWhite);
        Bmp.Canvas()->FillRect(TRect(0, 0, W, H));
    };
    struct Window {
        int X, Y, W, H;
    };
    // Edges through objects, frames, shadows and the overhanging text.
    const std::vector<Window> windows = {{0, 0, 40, 40}, {37, 30, 50, 33}, {100, 58, 90, 70},
                                         {150, 120, 80, 80}, {60, 0, 30, 200}};
    for (const int scale : {1, 2}) {
        const int w = 240 * scale, h = 200 * scale;
        TBitmap whole;
        blank(whole, w, h);
        pages.DrawPage(0, whole.Canvas(), scale, scale, 0, 0, false);
        const QImage reference = whole.ToImage();
        for (const Window &win : windows) {
            const Window r{win.X * scale, win.Y * scale, win.W * scale, win.H * scale};
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", window at " << r.X << "," << r.Y);
            TBitmap small;
            blank(small, r.W, r.H);
            pages.DrawPage(0, small.Canvas(), scale, scale, -r.X, -r.Y, false);
            TBitmap clipped;
            blank(clipped, w, h);
            clipped.Canvas()->IntersectClipRect(TRect(r.X, r.Y, r.X + r.W, r.Y + r.H));
            pages.DrawPage(0, clipped.Canvas(), scale, scale, 0, 0, false);
            clipped.Canvas()->ClearClip();
            const QImage smallImage = small.ToImage(), clippedImage = clipped.ToImage();
            int differ = 0, leaked = 0, shown = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool inside = x >= r.X && x < r.X + r.W && y >= r.Y && y < r.Y + r.H;
                    if (!inside) {
                        leaked += clippedImage.pixel(x, y) != qRgb(255, 255, 255);
                        continue;
                    }
                    shown += reference.pixel(x, y) != qRgb(255, 255, 255);
                    differ += smallImage.pixel(x - r.X, y - r.Y) != reference.pixel(x, y);
                    differ += clippedImage.pixel(x, y) != reference.pixel(x, y);
                }
            EXPECT_GT(shown, 0); // the window is not blank
            EXPECT_EQ(differ, 0);
            EXPECT_EQ(leaked, 0);
        }
    }
}

TEST(TlvxPreviewPages, RepeatedMemoValuesAreHiddenWhenRebuilt)
{
    TScriptedRun run;
    auto *memo = new TlvxMemoView(run.bands[0]);
    memo->SetName("Memo1");
    memo->SetBounds(400, 2, 60, 16);
    memo->SetDuplicates(dmHide);
    run.pages.Clear();
    run.pages.AddSourcePage(run.templates[0].get());
    run.pages.AddPage(run.templates[0].get());
    for (const char *value : {"A", "A", "B"}) {
        memo->SetText(value);
        run.pages.AddObject(run.bands[0]);
    }
    run.pages.Finish();
    TlvxReportPage *page = run.pages.GetPage(0);
    QStringList texts;
    for (TlvxComponent *c : page->AllObjects())
        if (auto *m = dynamic_cast<TlvxMemoView *>(c))
            texts.append(m->Text().trimmed());
    EXPECT_EQ(texts, QStringList({"A", "B"}));
    // The values travel with the document.
    TPagesTestReport other;
    TlvxPreviewPages loaded(&other);
    Load(loaded, Saved(run.pages));
    EXPECT_EQ(loaded.GetPage(0)->AllObjects().size(), page->AllObjects().size());
}

namespace {

// What an export sees of each memo (place, size, text and font) and of
// each band (place, size and what it holds).
QString MemoState(TlvxComponent *C)
{
    if (auto *b = dynamic_cast<TlvxBand *>(C)) {
        QStringList held;
        for (TlvxComponent *o : b->Objects().List())
            held.append(o->Name());
        return QStringLiteral("%1 %2,%3 %4x%5 [%6]")
            .arg(b->Name())
            .arg(double(b->Left()))
            .arg(double(b->Top()))
            .arg(double(b->Width()))
            .arg(double(b->Height()))
            .arg(held.join(' '));
    }
    auto *m = dynamic_cast<TlvxMemoView *>(C);
    if (!m)
        return QString();
    const TFont *f = m->Font();
    return QStringLiteral("%1 %2,%3 %4x%5 '%6' %7 %8 %9 %10")
        .arg(m->Name())
        .arg(double(m->Left()))
        .arg(double(m->Top()))
        .arg(double(m->Width()))
        .arg(double(m->Height()))
        .arg(m->Text().trimmed())
        .arg(f->Name())
        .arg(f->Height())
        .arg(qint32(f->Color()))
        .arg(int(f->Style().Contains(fsBold)));
}

class TOpenTransport : public TlvxCustomIOTransport {
public:
    bool OpenFilter() override { return true; }
};

class TMemoRecordingFilter : public TlvxCustomExportFilter {
public:
    TMemoRecordingFilter() { SetShowDialog(false); }
    bool Start() override { return true; }
    void StartPage(TlvxReportPage *, int Index) override { Seen.append(QStringLiteral("page %1").arg(Index)); }
    void ExportObject(TlvxComponent *Obj) override
    {
        if (const QString state = MemoState(Obj); !state.isEmpty())
            Seen.append(state);
    }
    void Finish() override {}
    QStringList Seen;
};

// What an export would see of each page rebuilt alone, the cache emptied
// after each.
std::string RebuiltAlone(TlvxPreviewPages &Pages)
{
    QStringList seen;
    for (int i = 0; i < Pages.Count(); ++i) {
        seen.append(QStringLiteral("page %1").arg(i));
        TlvxReportPage *page = Pages.GetPage(i);
        for (TlvxComponent *c : page->AllObjects()) {
            c->PrepareForExport(Pages.Count());
            if (const QString state = MemoState(c); !state.isEmpty())
                seen.append(state);
        }
        Pages.ClearPageCache();
    }
    return seen.join('\n').toStdString();
}

// What the export loop shows a filter of the pages.
std::string Exported(TlvxPreviewPages &Pages)
{
    TOpenTransport transport;
    TMemoRecordingFilter filter;
    filter.SetIOTransport(&transport);
    filter.SetFileName(QStringLiteral("saida.txt"));
    EXPECT_TRUE(Pages.Export(&filter));
    return filter.Seen.join('\n').toStdString();
}

} // namespace

// The export takes each page's memos and bands over for the next page:
// whatever one page changed on them (text, place, size, font, a macro
// filled in by the export itself, what a band holds) must not show on a
// later page, which looks as if rebuilt on its own.
TEST(TlvxPreviewPages, ExportedPagesLookAsIfEachWereRebuiltAlone)
{
    TScriptedRun run;
    TlvxBand *band = run.bands[0];
    // A band holding a shape, which is made anew on every page, is not
    // taken over; without it, it is.
    delete run.shapes[1];
    TlvxShapeView *shape = run.shapes[0];
    shape->SetVisible(false);
    auto *memo = new TlvxMemoView(band);
    memo->SetName("Memo1");
    memo->SetBounds(400, 2, 60, 16);
    memo->SetText("modelo");
    memo->Font()->SetColor(clBlack);
    auto *total = new TlvxMemoView(band);
    total->SetName("Memo2");
    total->SetBounds(500, 2, 60, 16);
    total->SetText("de [TOTALPAGES#]");
    total->Font()->SetColor(clBlue);
    run.pages.Clear();
    run.pages.AddSourcePage(run.templates[0].get());
    auto addRows = [&](const std::function<void(int)> &Change) {
        run.pages.AddPage(run.templates[0].get());
        for (int r = 0; r < 3; ++r) {
            band->SetTop(r * 40);
            Change(r);
            run.pages.AddObject(band);
            memo->SetText("modelo");
            memo->SetBounds(400, 2, 60, 16);
            memo->Font()->SetColor(clBlack);
            total->SetText("de [TOTALPAGES#]");
        }
        band->SetTop(0);
    };
    // Text, place and size of their own.
    addRows([&](int r) {
        memo->SetText(QStringLiteral("linha %1").arg(r));
        memo->SetBounds(410, 4, 70, 30 + r);
        total->SetText(QStringLiteral("outro %1").arg(r));
    });
    // The source's own values back.
    addRows([](int) {});
    // A band taller on one row, and holding a shape on another.
    addRows([&](int r) {
        band->SetHeight(r == 0 ? 60 : 40);
        shape->SetVisible(r == 2);
    });
    shape->SetVisible(false);
    band->SetHeight(40);
    addRows([](int) {});
    // A colour of its own on one row, more rows than any page before.
    addRows([&](int r) {
        if (r == 1)
            memo->Font()->SetColor(clRed);
    });
    addRows([](int) {});
    // A band in bold: a memo made under it takes the band's font.
    band->Font()->SetStyle(TFontStyles{fsBold});
    addRows([](int) {});
    band->Font()->SetStyle(TFontStyles{});
    addRows([](int) {});
    run.pages.Finish();

    // Each page rebuilt alone, as the export fills it in.
    const std::string wanted = RebuiltAlone(run.pages);
    // The export's own macro, filled in on a page that leaves the text as
    // its source has it.
    ASSERT_NE(wanted.find("'de 8'"), std::string::npos) << wanted;

    EXPECT_EQ(Exported(run.pages), wanted);
    // And once more: nothing kept from the first run.
    EXPECT_EQ(Exported(run.pages), wanted);
}

// A band of more memos than the pages keep parses of their sources for:
// the parses let go and made again on the way must leave every page, read
// back alone, rebuilt again or exported, as it was written.
TEST(TlvxPreviewPages, PagesOfVeryManySourcesComeBackTheSameEveryWay)
{
    TScriptedRun run;
    TlvxBand *band = run.bands[0];
    delete run.shapes[1];
    delete run.shapes[0];
    constexpr int kMemos = 4200;
    QList<TlvxMemoView *> memos;
    for (int i = 0; i < kMemos; ++i) {
        auto *memo = new TlvxMemoView(band);
        memo->SetName(QStringLiteral("Memo%1").arg(i + 1));
        memo->SetBounds(i % 100 * 7, i / 100 * 7, 5, 5);
        memo->SetText(QString::number(i));
        memos.append(memo);
    }
    run.pages.Clear();
    run.pages.AddSourcePage(run.templates[0].get());
    for (int p = 0; p < 3; ++p) {
        run.pages.AddPage(run.templates[0].get());
        // The first page keeps the texts, the others change every third.
        for (int i = 0; i < kMemos; ++i)
            memos[i]->SetText(p > 0 && i % 3 == p ? QStringLiteral("p%1 %2").arg(p).arg(i) : QString::number(i));
        run.pages.AddObject(band);
    }
    run.pages.Finish();

    const std::string first = RebuiltAlone(run.pages);
    ASSERT_NE(first.find("Memo4200 693,287 5x5 '4199'"), std::string::npos);
    ASSERT_NE(first.find("Memo4200 693,287 5x5 'p2 4199'"), std::string::npos);
    EXPECT_EQ(RebuiltAlone(run.pages), first);
    EXPECT_EQ(Exported(run.pages), first);
    EXPECT_EQ(RebuiltAlone(run.pages), first);
}

namespace {

// A run whose first shape is a hyperlink and whose page shows a preview.
struct TClickRun : TScriptedRun {
    TPagesTestPreview preview;
    TlvxPreviewIntEventParams params;

    TClickRun(TlvxHyperlinkKind Kind, const QString &Value)
    {
        report.m_previewControl = &preview;
        shapes[0]->Hyperlink()->Kind = Kind;
        shapes[0]->Hyperlink()->Value = Value;
        pages.Clear();
        pages.AddSourcePage(templates[0].get());
        AddPage(0, 1);
        engine.SetCurY(30);
        pages.AddAnchor("there");
        AddPage(0, 1);
        pages.Finish();
    }
    // Page 1 at scale 1: margins 10 mm; the first shape at (10, 5) in the band.
    void Event(TlvxMouseEventType Type, int X = 38 + 10 + 40, int Y = 38 + 5 + 10, int Page = 0)
    {
        params.MouseEventType = Type;
        pages.ObjectOver(Page, X, Y, 0, 0, 1, 0, 0, params);
    }
};

} // namespace

TEST(TlvxPreviewPages, ObjectOverFollowsHyperlinks)
{
    {
        TClickRun run(hkPageNumber, "3");
        run.Event(meClick);
        EXPECT_EQ(run.report.Clicks, QStringList({"Shape1"}));
        EXPECT_EQ(run.preview.PageNo, 3);
        EXPECT_EQ(run.params.Cursor, -21); // the hand over a hyperlink
        EXPECT_EQ(run.report.Message, QStringLiteral("3"));
    }
    {
        TClickRun run(hkAnchor, "there");
        run.Event(meClick);
        EXPECT_EQ(run.preview.Position, QPoint(1, 30));
    }
    {
        TClickRun run(hkAnchor, "nowhere");
        run.Event(meClick);
        EXPECT_EQ(run.preview.Position, QPoint(0, 0));
    }
    {
        TClickRun run(hkPageNumber, "");
        run.Event(meClick);
        EXPECT_EQ(run.preview.PageNo, 0);
    }
    {
        // Events while the engine runs are ignored.
        TClickRun run(hkPageNumber, "2");
        run.engine.SetRunning(true);
        run.Event(meClick);
        EXPECT_TRUE(run.report.Clicks.isEmpty());
    }
}

TEST(TlvxPreviewPages, ObjectOverEntersLeavesAndStoresEdits)
{
    TClickRun run(hkCustom, "");
    run.Event(meMouseMove);
    run.Event(meMouseMove, 5, 5); // outside every object
    EXPECT_EQ(run.report.Events, QStringList({"enter Shape1", "leave Shape1"}));
    EXPECT_TRUE(run.report.Message.isEmpty());
    // An edit made by the click handler is written back into the page.
    run.report.ModifyOnClick = true;
    run.Event(meClick);
    TlvxXMLItem *page = run.pages.XMLDoc()->Root()->FindItem("previewpages")->Items(0);
    EXPECT_FALSE(page->Unloadable());
    EXPECT_EQ(run.report.Clicks, QStringList({"Shape1"}));
}

TEST(TlvxPreviewPages, ClickingADrillDownHeaderTogglesItsState)
{
    TScriptedRun run;
    TPagesTestPreview preview;
    run.report.m_previewControl = &preview;
    auto *header = new TlvxGroupHeader(run.templates[0].get());
    header->SetName("GroupHeader1");
    header->SetBounds(0, 100, 700, 20);
    header->DrillDown = true;
    header->DrillName = "g1";
    run.pages.Clear();
    run.pages.AddSourcePage(run.templates[0].get());
    run.pages.AddPage(run.templates[0].get());
    run.pages.AddObject(header);
    run.pages.Finish();
    TlvxPreviewIntEventParams params;
    for (int i = 0; i < 2; ++i) {
        params.MouseEventType = meClick;
        run.pages.ObjectOver(0, 38 + 300, 38 + 110, 0, 0, 1, 0, 0, params);
        EXPECT_EQ(run.report.DrillState()->Count(), i == 0 ? 1 : 0);
    }
    EXPECT_EQ(preview.Refreshes, 2);
}

TEST(TlvxPreviewPages, AddFromAppendsAnotherReportsPagesAnchorsAndOutline)
{
    TScriptedRun run;
    run.AddPage(0, 1);
    TScriptedRun other;
    other.AddPage(0, 2);
    other.engine.SetCurY(7);
    other.pages.AddAnchor("far");
    other.pages.Outline()->AddItem("chapter", 7);
    other.pages.Finish();
    run.pages.AddFrom(&other.report);
    ASSERT_EQ(run.pages.Count(), 2);
    EXPECT_EQ(run.pages.GetAnchorPage("far"), 2);
    EXPECT_EQ(run.pages.GetPage(1)->Objects().Count(), 2);
    EXPECT_EQ(run.pages.XMLDoc()->Root()->FindItem("previewpages")->Items(1)->Name(),
              QStringLiteral("TlvxReportPage"));
    run.pages.Outline()->LevelRoot();
    QString text;
    int page = -1, top = -1;
    run.pages.Outline()->GetItem(0, text, page, top);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(text, QStringLiteral("chapter"));
}
