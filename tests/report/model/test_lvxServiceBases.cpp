/*
 * Checks that the report service base classes raise EAbstractError for every operation a subclass
 * must supply, and that they handle the few operations they implement themselves. TServiceReport
 * is a minimal component that hands the bases preview options and records the Modified and
 * Terminated values they set, so each test can read back the effect of a base call. The first test
 * runs a table of lambdas through one loop. The other two tests cover the defaults
 * SetDefaultEventParams fills in, the designer forwarding its modified state to the report, and
 * how creating and destroying compressors updates the global lvxCompressorClass.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxReportOptions.h"
#include "platform/core/Lists.h"
#include <gtest/gtest.h>
#include <functional>

namespace {
// Minimal report component: preview options start with editing off, and the Modified and
// Terminated overrides only store values so the tests can inspect what the bases set.
class TServiceReport : public TlvxComponent {
public:
    // Editing in preview starts off; the guards test expects EditRestricted to turn true as soon
    // as this report is attached to a preview.
    TServiceReport() { m_preview.SetAllowPreviewEdit(false); }
    // The const_cast lets a const accessor hand out a pointer that callers change, as SetButtons
    // does in the guards test.
    TlvxPreviewOptions *PreviewOptions() const override { return const_cast<TlvxPreviewOptions *>(&m_preview); }
    void SetModified(bool Value) override { Modified = Value; }
    bool Terminated() const override { return m_terminated; }
    void SetTerminated(bool Value) override { m_terminated = Value; }
    bool Modified = false;

private:
    TlvxPreviewOptions m_preview;
    bool m_terminated = false;
};

// Registered compressor subclass, so the registration test can watch a derived class take over
// lvxCompressorClass and then hand it back.
class TTestCompressor : public TlvxCustomCompressor {
    QUIRAMOR_CLASS(TTestCompressor, TlvxCustomCompressor)
public:
    // The class passed to the base constructor is the one the base records in lvxCompressorClass.
    explicit TTestCompressor(TComponent *AOwner = nullptr) : TlvxCustomCompressor(AOwner, StaticClass()) {}
};
QUIRAMOR_IMPLEMENT_CLASS(TTestCompressor)
} // namespace

TEST(LvxServiceBases, AbstractOperationsRaise)
{
    TServiceReport report;
    TlvxCustomEngine engine(&report);
    TlvxCustomPreviewPages pages(&report);
    TlvxCustomOutline *outline = pages.Outline();
    TlvxCustomPreview preview;
    TlvxCustomDesigner designer(nullptr, &report);
    TlvxCustomCompressor compressor;
    TlvxCustomCrypter crypter;
    TlvxShapeView view;
    TlvxPreviewIntEventParams params;
    QString text, out;
    int page = 0, top = 0;
    // One entry per abstract operation; the arguments are null or empty because each call is
    // expected to raise before it does anything with them.
    const std::vector<std::function<void()>> calls = {
        [&] { engine.EndPage(); }, [&] { engine.NewColumn(); }, [&] { engine.NewPage(); },
        [&] { engine.ShowBand(static_cast<TlvxBand *>(nullptr)); }, [&] { engine.ShowBandByName(QStringLiteral("None")); },
        [&] { engine.FreeSpace(); }, [&] { engine.GetAggregateValue(QString(), QString(), nullptr, 0); },
        [&] { engine.ProcessObject(&view); }, [&] { engine.Run(true); },
        [&] { pages.Count(); }, [&] { pages.GetPage(0); }, [&] { pages.Clear(); }, [&] { pages.AddObject(&view); },
        [&] { pages.GetLastY(); }, [&] { pages.ObjectOver(0, 0, 0, 0, 0, 1, 0, 0, params); },
        [&] { pages.Print(); }, [&] { pages.Export(nullptr); }, [&] { pages.SaveToFile(QString()); },
        [&] { outline->Count(); }, [&] { outline->AddItem(text, 0); }, [&] { outline->GetItem(0, text, page, top); },
        [&] { outline->GetCurPosition(); },
        [&] { preview.Init(&report, &pages); }, [&] { preview.Lock(); }, [&] { preview.RefreshReport(); },
        [&] { preview.InternalOnProgress(&report, ptExporting, 1); },
        [&] { designer.GetCode(); }, [&] { designer.IsChangedExpression(text, out); }, [&] { designer.ReloadReport(); },
        [&] { compressor.Decompress(nullptr); }, [&] { crypter.Crypt(nullptr, QByteArray()); },
    };
    // The index goes into the failure message so a call that does not raise can be found in the
    // table.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_THROW(calls[i](), EAbstractError) << "call " << i;
    // What the bases do themselves.
    EXPECT_NO_THROW(engine.BreakAllKeep());
    // The outline comes from the pages and has no engine until the pages get one.
    EXPECT_EQ(outline->Engine(), nullptr);
    pages.SetEngine(&engine);
    EXPECT_EQ(outline->Engine(), &engine);
    // StopReport ends up in the report's SetTerminated override, which Terminated then reads back.
    engine.StopReport();
    EXPECT_TRUE(report.Terminated());
}

TEST(LvxServiceBases, PreviewEventParamsAndGuards)
{
    TlvxCustomPreview preview;
    TlvxInteractiveEventsParams params;
    // Both fields start with non-default values, so the checks show that EditRestricted is reset
    // and EditMode is kept.
    params.EditRestricted = true;
    params.EditMode = dtHand;
    preview.SetDefaultEventParams(params);
    EXPECT_FALSE(params.EditRestricted); // no report
    EXPECT_EQ(params.EditMode, dtHand);
    EXPECT_EQ(params.SelectionList, preview.SelectionList());
    EXPECT_EQ(params.Scale, 1);
    EXPECT_EQ(params.GridType, gtNone);

    TServiceReport report;
    preview.SetReport(&report);
    preview.SetDefaultEventParams(params);
    EXPECT_TRUE(params.EditRestricted);

    // The notice with Modified off leaves the (abstract) pages alone.
    TlvxCustomPreviewPages pages(&report);
    // SetDefaultEventParams installed OnFinish; when its last argument is true, the handler calls
    // into the abstract pages and so raises.
    preview.SetPreviewPages(&pages);
    EXPECT_NO_THROW(params.OnFinish(nullptr, true, false));
    EXPECT_THROW(params.OnFinish(nullptr, true, true), EAbstractError);

    EXPECT_FALSE(preview.InternalIsPasteAvailable()); // empty selection
    TlvxShapeView view;
    preview.SelectionList()->Add(&view);
    // The buttons are emptied before copying; copying a selected view then raises nothing and
    // still leaves paste unavailable.
    report.PreviewOptions()->SetButtons({});
    EXPECT_NO_THROW(preview.InternalCopy());
    EXPECT_FALSE(preview.InternalIsPasteAvailable());
    // The view is a local that is destroyed before the preview, so its pointer must leave the
    // selection list first.
    preview.SelectionList()->Clear();
}

TEST(LvxServiceBases, DesignerModifiedAndCompressorRegistration)
{
    TServiceReport report;
    {
        TlvxCustomDesigner designer(nullptr, &report);
        // The designer's SetModified reaches the report's Modified field in both directions.
        designer.SetModified(false);
        EXPECT_FALSE(report.Modified);
        designer.SetModified(true);
        EXPECT_TRUE(report.Modified);
        EXPECT_TRUE(designer.Objects() && designer.SelectedObjects());
    }
    // ASSERT rather than EXPECT, because every later check counts on no compressor being alive in
    // the process yet.
    ASSERT_EQ(lvxCompressorClass, nullptr);
    {
        TlvxCustomCompressor first;
        // Constructing a compressor records its own class in the global.
        EXPECT_EQ(lvxCompressorClass, TlvxCustomCompressor::StaticClass());
        {
            TTestCompressor second;
            // A nested derived compressor replaces the base's entry while it lives.
            EXPECT_EQ(lvxCompressorClass, TTestCompressor::StaticClass());
            // With the LV3 flag set, CreateStream gives a stream without a temporary file name.
            second.SetIsLV3File(true);
            second.CreateStream();
            EXPECT_NE(second.Stream(), nullptr);
            EXPECT_TRUE(second.TempFile().isEmpty());
        }
        // Destroying the inner compressor restores the outer one's class, and destroying the last
        // one clears the global.
        EXPECT_EQ(lvxCompressorClass, TlvxCustomCompressor::StaticClass());
    }
    EXPECT_EQ(lvxCompressorClass, nullptr);
}
