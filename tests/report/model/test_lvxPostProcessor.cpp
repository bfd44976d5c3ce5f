/*
 * Tests the post-processor, which keeps named lists of values (macro items) for views whose final
 * text may only be known later. Add appends a value and returns its index. A value registered for
 * a moment other than paDefault reads empty until ProcessExpressions or ProcessObject runs the
 * view's ProcessDictionary at that moment. TTestDeferredView plays such a view: it counts
 * completions, can fail on demand and writes a fixed final text. The tests also cover duplicate
 * suppression, group levels, cleanup after a failure and XML round trips.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxXML.h"
#include "platform/core/Streams.h"
#include <gtest/gtest.h>
#include <memory>

namespace {
// A view that completes its value with a fixed text, or fails.
class TTestDeferredView : public TlvxView {
public:
    // Sets the name and the processing moment and group level that the view exposes through
    // Processing().
    explicit TTestDeferredView(const QString &AName, TlvxProcessAtMode Mode, int GroupLevel = 0)
    {
        SetName(AName);
        Processing()->ProcessAt = Mode;
        Processing()->GroupLevel = GroupLevel;
    }
    // The count goes up before the possible throw, so failing completions are counted too.
    void ProcessDictionary(TObject *Item, TlvxComponent *, TObject *) override
    {
        ++Completed;
        if (Fail)
            throw Exception(QStringLiteral("no total"));
        auto *item = static_cast<TlvxMacrosItem *>(Item);
        // Overwrites the item's last value, so tests that complete a value keep one value per
        // item.
        item->SetItem(item->Count() - 1, FinalText);
    }
    // LoadValue passes this answer back, so Hidden makes it report success.
    bool LoadContentFromDictionary(TlvxComponent *, TObject *) override { return Hidden; }

    QString FinalText = QStringLiteral("final");
    bool Fail = false;
    bool Hidden = false;
    int Completed = 0;
};
} // namespace

TEST(LvxPostProcessor, SuppressedRepeatsShareAnIndexUntilReset)
{
    TlvxPostProcessor pp;
    TTestDeferredView memo(QStringLiteral("Memo1"), paDefault);
    // The last argument asks that a repeat of the same band, name and value reuse the index
    // already given.
    EXPECT_EQ(pp.Add(QStringLiteral("MasterData1"), QStringLiteral("Memo1"), QStringLiteral("A"), paDefault, &memo, true), 0);
    EXPECT_EQ(pp.Add(QStringLiteral("MasterData1"), QStringLiteral("Memo1"), QStringLiteral("A"), paDefault, &memo, true), 0);
    // Resetting another band leaves MasterData1's repeat in force, even for a later Add that names
    // no band.
    pp.ResetDuplicates(QStringLiteral("Other"));
    EXPECT_EQ(pp.Add(QString(), QStringLiteral("Memo1"), QStringLiteral("A"), paDefault, &memo, true), 0);
    pp.ResetDuplicates(QStringLiteral("MasterData1"));
    // Once that band is reset, the same value gets a new index.
    EXPECT_EQ(pp.Add(QString(), QStringLiteral("Memo1"), QStringLiteral("A"), paDefault, &memo, true), 1);
    pp.ResetDuplicates();
    // After all bands are reset, a lowercase name still reaches the Memo1 item, since names match
    // without regard to case.
    EXPECT_EQ(pp.Add(QString(), QStringLiteral("memo1"), QStringLiteral("A"), paDefault, &memo, true), 2);
    // A default item is final at once and never waits.
    EXPECT_EQ(pp.GetItem(QStringLiteral("Memo1"))->Item(2), QStringLiteral("A"));
    EXPECT_EQ(pp.WaitingCount(), 0);
    EXPECT_EQ(pp.GetMacroList(QStringLiteral("Nothing")), nullptr);
}

TEST(LvxPostProcessor, DeferredValueReadsEmptyUntilCompleted)
{
    TlvxPostProcessor pp;
    TTestDeferredView total(QStringLiteral("PageTotal"), paPageFinished);
    const int i = pp.Add(QString(), QStringLiteral("PageTotal"), QStringLiteral("[SUM]"), paPageFinished, &total);
    TlvxMacrosItem *item = pp.GetItem(QStringLiteral("PageTotal"));
    EXPECT_EQ(item->Item(i), QString());
    // A group-end pass leaves a page-finished value alone; only the matching moment runs the view.
    pp.ProcessExpressions(nullptr, nullptr, paGroupFinished);
    EXPECT_EQ(total.Completed, 0);
    pp.ProcessExpressions(nullptr, nullptr, paPageFinished);
    EXPECT_EQ(total.Completed, 1);
    EXPECT_EQ(item->Item(i), QStringLiteral("final"));
    EXPECT_EQ(pp.WaitingCount(), 0);
}

// The item is added at group level 2 and must be completed only by a group-end pass at that level.
// Each group-end pass also leaves one level, never going below 0.
TEST(LvxPostProcessor, GroupFooterCompletesItsOwnLevel)
{
    TlvxPostProcessor pp;
    TTestDeferredView sum(QStringLiteral("GroupSum"), paGroupFinished);
    pp.EnterGroup();
    pp.EnterGroup();
    pp.Add(QString(), QStringLiteral("GroupSum"), QStringLiteral("x"), paGroupFinished, &sum);
    pp.LeaveGroup();
    pp.ProcessExpressions(nullptr, nullptr, paGroupFinished); // level 1: not this one
    EXPECT_EQ(sum.Completed, 0);
    // The pass at level 1 left that level, and the next pass at 0 stays at 0.
    EXPECT_EQ(pp.GroupLevel(), 0);
    pp.ProcessExpressions(nullptr, nullptr, paGroupFinished);
    EXPECT_EQ(pp.GroupLevel(), 0);
    pp.EnterGroup();
    pp.EnterGroup();
    pp.ProcessExpressions(nullptr, nullptr, paGroupFinished); // level 2
    EXPECT_EQ(sum.Completed, 1);
    EXPECT_EQ(pp.GroupLevel(), 1);
}

TEST(LvxPostProcessor, FailedCompletionClearsTheProcessingFlag)
{
    TlvxPostProcessor pp;
    TTestDeferredView total(QStringLiteral("Total"), paReportPageFinished);
    total.Fail = true;
    pp.Add(QString(), QStringLiteral("Total"), QStringLiteral("partial"), paReportPageFinished, &total);
    EXPECT_THROW(pp.ProcessExpressions(nullptr, nullptr, paReportPageFinished), Exception);
    // The flag is cleared even though the exception escaped the pass.
    EXPECT_FALSE(pp.Processing());
    // The unfinished value does not leak out as if it were final.
    EXPECT_EQ(pp.GetItem(QStringLiteral("Total"))->Item(0), QString());

    TTestDeferredView custom(QStringLiteral("Custom"), paCustom);
    custom.Fail = true;
    pp.Add(QString(), QStringLiteral("Custom"), QStringLiteral("c"), paCustom, &custom);
    // ProcessObject, which completes one custom-moment view, keeps the same rule.
    EXPECT_THROW(pp.ProcessObject(nullptr, &custom), Exception);
    EXPECT_FALSE(pp.Processing());
}

TEST(LvxPostProcessor, HiddenDuplicateStaysWithItsOwner)
{
    TlvxPostProcessor pp;
    auto view = std::make_unique<TTestDeferredView>(QStringLiteral("Memo7"), paDefault);
    pp.Add(QString(), QStringLiteral("Memo7"), QStringLiteral("v"), paDefault, view.get());
    view->Hidden = true;
    // A named view that reports itself hidden makes LoadValue succeed.
    EXPECT_TRUE(pp.LoadValue(view.get()));
    // Still alive: its owner frees it (the sanitizer would catch a double free).
    EXPECT_EQ(view->Name(), QStringLiteral("Memo7"));
    // A view without a name finds no item and loads nothing.
    TTestDeferredView unnamed(QString(), paDefault);
    EXPECT_FALSE(pp.LoadValue(&unnamed));
}

TEST(LvxPostProcessor, ValuesSurviveSaveAndLoad)
{
    TlvxPostProcessor pp;
    TTestDeferredView memo(QStringLiteral("Memo12"), paDefault);
    // Quotes, ampersand, angle brackets and both line-end forms must come back through XML
    // escaping unchanged.
    const QString tricky = QStringLiteral("say \"hi\" & <go>\r\nline two\nthree");
    pp.Add(QString(), QStringLiteral("Memo12"), tricky, paDefault, &memo);
    pp.Add(QString(), QStringLiteral("Memo12"), QStringLiteral("plain"), paDefault, &memo);
    pp.Add(QString(), QStringLiteral("A1"), QStringLiteral("first"), paDefault, &memo);

    TlvxXMLDocument doc;
    doc.Root()->SetName(QStringLiteral("preparedreport"));
    pp.SaveToXML(doc.Root()->Add(QStringLiteral("postprocessing")));
    TMemoryStream bytes;
    doc.SaveToStream(&bytes);
    bytes.SetPosition(0);
    TlvxXMLDocument back;
    back.LoadFromStream(&bytes);
    TlvxXMLItem *saved = back.Root()->FindItem(QStringLiteral("postprocessing"));
    // Two entries are written, one per name, with Memo12's two values inside its own entry.
    ASSERT_EQ(saved->Count(), 2);
    EXPECT_EQ(saved->Items(0)->Name(), QStringLiteral("A1")); // name order

    TlvxPostProcessor loaded;
    loaded.LoadFromXML(saved);
    // LoadFromXML takes the entries out of the element, leaving it empty.
    EXPECT_EQ(saved->Count(), 0);
    const TlvxMacrosItem *item = loaded.GetItem(QStringLiteral("Memo12"));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->Count(), 2);
    EXPECT_EQ(item->Item(0), tricky);
    EXPECT_EQ(item->Item(1), QStringLiteral("plain"));

    // An element with no children gives a post-processor with no items.
    TlvxXMLItem empty;
    TlvxPostProcessor none;
    none.LoadFromXML(&empty);
    EXPECT_EQ(none.Macroses()->Count(), 0);
}
