/*
 * Exercises the report model's pages, bands, subreports and dataset list through gtest cases that
 * build components in memory, sometimes under a TTestReport owner. The cases check paper sizing,
 * margins, columns, band alignment and mirroring, name-based cross references, fill objects, XML
 * round trips and drawing. The save and load helpers push a whole component tree through a stream,
 * so a test can compare the bytes of two saves. RecordingCanvas captures the rectangles and texts
 * a Draw call emits, so drawing is checked by coordinates rather than by pixels.
 */
#include "ModelFixtures.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/runtime/lvxPrinter.h"

#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Pictures.h"
#include <gtest/gtest.h>
#include <climits>
#include <memory>

namespace {

// Empty fixture; the aliases below reuse it so that band and dataset-list tests are reported under
// their own suite names.
class LvxPage : public ::testing::Test {};

using LvxBand = LvxPage;
using LvxReportDataSets = LvxPage;

// Serializes a component and everything it owns through SaveToStream into memory and returns the
// raw bytes, so that two saves can be compared byte for byte.
QByteArray save(TlvxComponent *root)
{
    TMemoryStream s;
    root->SaveToStream(&s);
    return s.Bytes();
}

// Feeds XML bytes to LoadFromStream on an existing root, which rebuilds its children and resolves
// references by name; a TTestReport records load problems in Errors.
void load(TlvxComponent *root, const QByteArray &xml)
{
    TStringStream s(xml);
    root->LoadFromStream(&s);
}

// A user dataset known to every report by its user name.
std::unique_ptr<TlvxUserDataSet> userDataSet(const QString &UserName, const QString &Name = QString())
{
    // The component name is set only when one is given, so EntriesBindByReferenceOrName can check
    // lookup by component name separately from lookup by user name.
    auto ds = std::make_unique<TlvxUserDataSet>();
    if (!Name.isEmpty())
        ds->SetName(Name);
    ds->SetUserName(UserName);
    return ds;
}

} // namespace


// ---------------------------------------------------------------- paper table

TEST(LvxPrinter, PaperTable)
{
    // Each row pairs a paper id with whether the table knows it and its size in millimetres; ids
    // the table lacks expect both outputs to stay at their preset -1.
    struct Case {
        int id;
        bool found;
        double width, height;
    } cases[] = {
        {1, true, 215.9, 279.4}, {9, true, 210, 297},      {4, true, 431.8, 279.4}, {47, true, 220, 220},
        {48, false, -1, -1},     {49, false, -1, -1},      {68, true, 322, 445},    {69, false, -1, -1},
        {0, false, -1, -1},      {256, false, -1, -1},
    };
    // Counts every id from -5 to 299 that the table recognises, so any added or dropped entry
    // changes the total.
    int found = 0;
    for (const auto &c : cases) {
        // Outputs start at -1 so the checks below prove that a failed lookup leaves them
        // untouched.
        long double w = -1, h = -1;
        EXPECT_EQ(lvxLookupPaperSize(c.id, w, h), c.found) << c.id;
        EXPECT_NEAR(double(w), c.width, 1e-9) << c.id;
        EXPECT_NEAR(double(h), c.height, 1e-9) << c.id;
    }
    for (int id = -5; id < 300; ++id) {
        long double w, h;
        found += lvxLookupPaperSize(id, w, h);
    }
    // The table holds exactly 66 ids in that range.
    EXPECT_EQ(found, 66);
}

// ---------------------------------------------------------------- report page

TEST_F(LvxPage, NewReportPageIsA4Portrait)
{
    // A new page uses id 9, which the paper table maps to 210 × 297 mm; at about 3.78 px/mm that
    // gives 794 × 1123 px.
    TlvxReportPage page;
    EXPECT_EQ(page.PaperSize(), 9);
    EXPECT_EQ(double(page.PaperWidth()), 210.0);
    EXPECT_EQ(double(page.PaperHeight()), 297.0);
    EXPECT_EQ(double(page.Width()), 794.0);
    EXPECT_EQ(double(page.Height()), 1123.0);
    EXPECT_EQ(page.Orientation(), poPortrait);
    EXPECT_EQ(double(page.LeftMargin() + page.RightMargin() + page.TopMargin() + page.BottomMargin()), 0.0);
    EXPECT_EQ(page.Bin(), 7);
    EXPECT_EQ(page.BinOtherPages(), 7);
    EXPECT_EQ(page.PageCount(), 1);
    EXPECT_TRUE(page.BackPictureVisible());
    EXPECT_TRUE(page.BackPicturePrintable());
    EXPECT_TRUE(page.BackPictureStretched());
    EXPECT_EQ(page.Color(), clNone);
    EXPECT_TRUE(page.Frame()->Typ().IsEmpty());
    EXPECT_EQ(page.BaseName(), "Page");
    EXPECT_TRUE(page.lvComponentStyle().Contains(csAcceptsLvxComponents));
    EXPECT_EQ(page.GetDescription(), lvxResources()->Get("obRepPage"));

    // A data page has no paper, so it takes a fixed 1000 × 1000 px area.
    TlvxDataPage data;
    EXPECT_EQ(double(data.Width()), 1000.0);
    EXPECT_EQ(double(data.Height()), 1000.0);
}

TEST_F(LvxPage, PaperSizeAndDimensions)
{
    TlvxReportPage page;
    // Setting a width by hand switches the page to the custom id 256 and stores the width after
    // lvxRoundTo8.
    page.SetPaperWidth(100.123456789L);
    EXPECT_EQ(page.PaperSize(), 256);
    EXPECT_EQ(page.PaperWidth(), lvxRoundTo8(100.12345679L));
    // 100.12345679 mm at about 3.78 px/mm is 378.42 px, stored as 378.
    EXPECT_EQ(double(page.Width()), 378.0); // 378.42… px
    // Re-selecting the custom id keeps the hand-entered width rather than looking it up.
    page.SetPaperSize(256);
    EXPECT_EQ(page.PaperWidth(), lvxRoundTo8(100.12345679L));

    // An id the table lacks keeps the size and still recomputes the pixels.
    page.SetPaperHeight(100);
    // The pixel width set here is overwritten when the paper size is set again, which the 378
    // below proves.
    page.SetWidth(5);
    page.SetPaperSize(48);
    EXPECT_EQ(page.PaperSize(), 48);
    EXPECT_EQ(double(page.Width()), 378.0);
    EXPECT_EQ(double(page.Height()), 378.0);

    // Landscape is set first, so selecting id 9 afterwards yields swapped dimensions: 297 × 210 mm
    // and 1123 × 794 px.
    page.SetOrientation(poLandscape);
    page.SetPaperSize(9);
    EXPECT_EQ(double(page.PaperWidth()), 297.0);
    EXPECT_EQ(double(page.PaperHeight()), 210.0);
    EXPECT_EQ(double(page.Width()), 1123.0);
    EXPECT_EQ(double(page.Height()), 794.0);

    // The extra 0.000000004 mm is dropped by rounding, and the 50 mm height gives 189 px.
    page.SetSizeAndDimensions(5, 100.000000004L, 50);
    EXPECT_EQ(page.PaperSize(), 5);
    EXPECT_EQ(double(page.PaperWidth()), 100.0);
    EXPECT_EQ(double(page.Height()), 189.0);

    // Only positive counts are accepted; 0 and -2 leave the earlier 3 in place.
    page.SetPageCount(3);
    page.SetPageCount(0);
    page.SetPageCount(-2);
    EXPECT_EQ(page.PageCount(), 3);
}

TEST_F(LvxPage, OrientationSwapsPaperAndRotatesMargins)
{
    TlvxReportPage page;
    page.SetLeftMargin(10);
    page.SetRightMargin(20);
    page.SetTopMargin(30);
    page.SetBottomMargin(40);
    // Reads the four margins as doubles in left, right, top, bottom order so each orientation can
    // be compared as one list.
    auto margins = [&] {
        return QList<double>{double(page.LeftMargin()), double(page.RightMargin()), double(page.TopMargin()),
                             double(page.BottomMargin())};
    };
    // Turning to landscape rotates the margins: the old top becomes left, bottom becomes right,
    // right becomes top, and left becomes bottom.
    page.SetOrientation(poLandscape);
    EXPECT_EQ(margins(), (QList<double>{30, 40, 20, 10}));
    EXPECT_EQ(double(page.PaperWidth()), 297.0);
    EXPECT_EQ(double(page.Width()), 1123.0);
    // Setting the same orientation again must neither rotate the margins a second time nor swap
    // the paper back.
    page.SetOrientation(poLandscape);
    EXPECT_EQ(margins(), (QList<double>{30, 40, 20, 10}));
    EXPECT_EQ(double(page.PaperWidth()), 297.0);
    // Returning to portrait reverses the rotation exactly, restoring the original margins and the
    // 210 mm width.
    page.SetOrientation(poPortrait);
    EXPECT_EQ(margins(), (QList<double>{10, 20, 30, 40}));
    EXPECT_EQ(double(page.PaperWidth()), 210.0);
}

TEST_F(LvxPage, ColumnsAndDefaults)
{
    TlvxReportPage page;
    // SetDefaults gives 10 mm margins on an A4 portrait sheet, leaving 190 mm of printable width.
    page.SetDefaults();
    EXPECT_EQ(double(page.LeftMargin()), 10.0);
    EXPECT_EQ(double(page.BottomMargin()), 10.0);
    EXPECT_EQ(page.PaperSize(), 9);
    EXPECT_EQ(double(page.Width()), 794.0);

    page.SetColumns(3);
    // Three columns split the 190 mm printable width, giving 63.33… mm each.
    const long double w = 190.0L / 3;
    EXPECT_EQ(page.ColumnWidth(), w);
    EXPECT_EQ(page.ColumnPositions()->Count(), 3);
    // Positions are stored as text offsets in millimetres from the left edge, the first always
    // "0".
    EXPECT_EQ(page.ColumnPositions()->Get(0), "0");
    EXPECT_EQ(page.ColumnPositions()->Get(1), FloatToStr(double(w)));
    EXPECT_EQ(page.ColumnPositions()->Get(2), FloatToStr(double(2 * w)));
    // The expected text uses a comma as the decimal separator, matching how FloatToStr formats
    // here.
    EXPECT_TRUE(page.ColumnPositions()->Get(1).startsWith("63,33")) << qPrintable(page.ColumnPositions()->Get(1));
    // Zero columns empties the position list but leaves ColumnWidth at its last computed value.
    page.SetColumns(0);
    EXPECT_EQ(page.ColumnPositions()->Count(), 0);
    EXPECT_EQ(page.ColumnWidth(), w);
}

TEST_F(LvxPage, ColumnsReadFromAFileAreKeptToWhatThePageHolds)
{
    // Two billion columns never finished loading; a hundred thousand made
    // every page rebuild read their list. A column is at least a millimetre
    // of the printable width (the page limit for absurd paper).
    struct Case {
        // Paper width in millimetres, the column count requested, and the count the page is
        // expected to keep.
        long double paperWidth;
        int asked, kept;
    } cases[] = {{210, 2000000000, 190}, {210, 100000, 190}, {210, 190, 190}, {210, 4, 4},
                 {1e95L, 2000000000, 5079}, {-1e95L, 50, 1}, {15, 3, 1}};
    // With 10 mm margins, 210 mm paper allows 190 one-millimetre columns; 1e95 mm is capped at
    // 5079 by the page limit; negative or 15 mm paper leaves no positive printable width, so one
    // column is kept.
    for (const Case &c : cases) {
        SCOPED_TRACE(double(c.paperWidth));
        SCOPED_TRACE(c.asked);
        TlvxReportPage page;
        page.SetDefaults();
        page.SetPaperWidth(c.paperWidth);
        page.SetColumns(c.asked);
        EXPECT_EQ(page.Columns(), c.kept);
        // The position list must match the kept count, not the requested one, so a huge request
        // never allocates that many entries.
        EXPECT_EQ(page.ColumnPositions()->Count(), c.kept);
    }
}

TEST_F(LvxPage, AlignChildrenSpansBandsOverThePrintableArea)
{
    TlvxReportPage page;
    page.SetDefaults();
    page.SetColumns(3);
    // Bands of different kinds are placed on one three-column page so that a single AlignChildren
    // call can show each width rule.
    auto *header = new TlvxPageHeader(&page);
    auto *data = new TlvxMasterData(&page);
    auto *vertical = new TlvxMasterData(&page);
    // A vertical band is sized in height instead of width, starting from its own top.
    vertical->SetVertical(true);
    vertical->SetTop(100);
    auto *indented = new TlvxReportTitle(&page);
    indented->SetLeft(20);
    // Headers and titles span the full printable width less any left indent, a data band takes one
    // column's width, and a vertical band fills the printable height below its top.
    page.AlignChildren(true, 0);

    const long double printableWidth = 190 * lvxMMToPixels;
    EXPECT_NEAR(double(header->Width()), double(printableWidth), 1e-9);
    EXPECT_NEAR(double(indented->Width()), double(printableWidth - 20), 1e-9);
    EXPECT_NEAR(double(data->Width()), double(page.ColumnWidth() * lvxMMToPixels), 1e-9);
    // 277 mm is the printable height left by the 10 mm top and bottom margins, minus the band's
    // top of 100 px.
    EXPECT_NEAR(double(vertical->Height()), double(277 * lvxMMToPixels - 100), 1e-9);
    // Aligning the children must not change the page's own pixel size.
    EXPECT_EQ(double(page.Width()), 794.0);
    EXPECT_EQ(double(page.Height()), 1123.0);

    // A band mirrors its position for a right-to-left page.
    page.SetColumns(1);
    // With one column the band is widened to the printable width less its 10 px indent. Mirroring
    // gives printable − left − width, which is 0 here.
    data->SetLeft(10);
    data->SetWidth(100);
    page.AlignChildren(true, int(TlvxMirrorControlModes{mcmRTLBands}.Bits()));
    EXPECT_NEAR(double(data->Left()), double(printableWidth - 10 - (printableWidth - 10)), 1e-9);

    // Each band, and each object in it, is mirrored once: a second mirror
    // would put them back where they were.
    data->SetTop(20);
    // Bottom-to-top mirroring maps top 20 and height 30 to the printable height minus 50.
    // Right-to-left mirroring of objects maps the shape at left 10, width 20 to band width minus
    // 30.
    data->SetHeight(30);
    auto *shape = new TlvxShapeView(data);
    shape->SetBounds(10, 0, 20, 10);
    page.AlignChildren(true, int(TlvxMirrorControlModes{mcmBTTBands, mcmRTLObjects}.Bits()));
    EXPECT_NEAR(double(data->Top()), double(277 * lvxMMToPixels - 50), 1e-9);
    EXPECT_NEAR(double(shape->Left()), double(data->Width() - 30), 1e-9);
}

TEST_F(LvxPage, FindBandAndSubreportLink)
{
    TTestReport report;
    auto *page = new TlvxReportPage(&report);
    auto *inner = new TlvxReportPage(&report);
    auto *data = new TlvxDetailData(page);
    // FindBand matches by class, including subclasses: a detail band is found when the base data
    // band class is asked for.
    EXPECT_EQ(page->FindBand(TlvxDataBand::StaticClass()), data);
    EXPECT_EQ(page->FindBand(TlvxPageHeader::StaticClass()), nullptr);

    // A new subreport gets a full frame, a fixed colour and a Tahoma 8 font, and is not shown in
    // preview.
    auto *sub = new TlvxSubreport(data);
    EXPECT_FALSE(sub->lvComponentStyle().Contains(csPreviewVisible));
    EXPECT_EQ(sub->Frame()->Typ(), (TlvxFrameTypes{ftLeft, ftRight, ftTop, ftBottom}));
    EXPECT_EQ(sub->Color(), TColor(12632256));
    EXPECT_EQ(sub->Font()->Name(), "Tahoma");
    EXPECT_EQ(sub->Font()->Size(), 8);
    EXPECT_FALSE(inner->IsSubReport());
    // Pointing a subreport at a page marks that page as a subreport page; deleting the subreport
    // clears the mark.
    sub->SetPage(inner);
    EXPECT_TRUE(inner->IsSubReport());
    EXPECT_EQ(inner->SubReport(), sub);
    delete sub;
    EXPECT_FALSE(inner->IsSubReport());

    sub = new TlvxSubreport(data);
    sub->SetPage(inner);
    // Deleting the target page clears the subreport's page reference instead of leaving it
    // dangling.
    delete inner;
    EXPECT_EQ(sub->Page(), nullptr);
}

// A page named by several subreports, one of them among its own objects,
// forgets and is forgotten by each whatever goes first (the sanitizers see
// a call into a page being destroyed or a subreport left pointing at a
// freed page).
TEST_F(LvxPage, EverySubreportNamingAPageLetsGoOfItWhicheverGoesFirst)
{
    TTestReport report;
    auto *outer = new TlvxReportPage(&report);
    auto *inner = new TlvxReportPage(&report);
    auto *title = new TlvxReportTitle(outer);
    auto *data = new TlvxMasterData(inner);
    // "own" lives in a band on inner itself, so deleting inner also deletes it.
    auto *first = new TlvxSubreport(title);
    auto *own = new TlvxSubreport(data);
    auto *last = new TlvxSubreport(title);
    first->SetPage(inner);
    own->SetPage(inner);
    last->SetPage(inner);
    // When several subreports name the page, SubReport reports the most recent one that is still
    // alive.
    EXPECT_EQ(inner->SubReport(), last);
    delete last;
    EXPECT_EQ(inner->SubReport(), own);
    // After first is gone, own still names inner, so the page stays a subreport.
    delete first;
    EXPECT_TRUE(inner->IsSubReport());

    auto *again = new TlvxSubreport(title);
    again->SetPage(inner);
    // Naming the same page twice must not register the subreport twice.
    again->SetPage(inner);
    // Moving own to outer, and back to inner, shows that each move drops the link to the page it
    // leaves.
    own->SetPage(outer);
    EXPECT_EQ(inner->SubReport(), again);
    EXPECT_EQ(outer->SubReport(), own);
    own->SetPage(inner);
    EXPECT_FALSE(outer->IsSubReport());
    // Destroying inner deletes own while it still names inner; again must still end up with no
    // page.
    delete inner; // and with it own, which names it
    EXPECT_EQ(again->Page(), nullptr);
}

TEST_F(LvxPage, DataSetByReferenceAndByName)
{
    // The dataset is never added to the report, so binding below relies only on lookup by user
    // name.
    auto receber = userDataSet("Receber");
    TTestReport report;
    auto *page = new TlvxReportPage(&report);
    auto *band = new TlvxMasterData(page);
    // Page and band publish the same pair of properties, so one loop drives both through the
    // property info instead of typed setters.
    for (TlvxComponent *c : {static_cast<TlvxComponent *>(page), static_cast<TlvxComponent *>(band)}) {
        const TPropInfo *name = GetPropInfo(c, "DataSetName");
        const TPropInfo *ref = GetPropInfo(c, "DataSet");
        ASSERT_TRUE(name && ref);
        // Name lookup ignores letter case, and reading the name back returns the dataset's own
        // spelling.
        name->SetStr(c, "receber");
        EXPECT_EQ(ref->GetObject(c), receber.get());
        EXPECT_EQ(name->GetStr(c), "Receber");
        name->SetStr(c, "Nenhum");
        EXPECT_EQ(ref->GetObject(c), receber.get()); // an unknown name keeps the dataset
        // Clearing the reference also clears the name, but a name given while no dataset is bound
        // is kept as typed.
        ref->SetObject(c, nullptr);
        EXPECT_EQ(name->GetStr(c), "");
        name->SetStr(c, "Nenhum");
        EXPECT_EQ(ref->GetObject(c), nullptr);
        EXPECT_EQ(name->GetStr(c), "Nenhum");
        ref->SetObject(c, receber.get());
    }
    // Destroying the dataset clears every reference that points to it.
    receber.reset();
    EXPECT_EQ(page->DataSet(), nullptr);
    EXPECT_EQ(band->DataSet(), nullptr);
}

// ---------------------------------------------------------------- bands

TEST_F(LvxBand, NumbersAndNames)
{
    // Class, expected BandNumber and BandName; the abstract data band and the null band both
    // report 0.
    struct Case {
        TClass cls;
        int number;
        const char *name;
    } cases[] = {
        {TlvxReportTitle::StaticClass(), 0, "ReportTitle"},   {TlvxReportSummary::StaticClass(), 1, "ReportSummary"},
        {TlvxPageHeader::StaticClass(), 2, "PageHeader"},     {TlvxPageFooter::StaticClass(), 3, "PageFooter"},
        {TlvxHeader::StaticClass(), 4, "Header"},             {TlvxFooter::StaticClass(), 5, "Footer"},
        {TlvxMasterData::StaticClass(), 6, "MasterData"},     {TlvxDetailData::StaticClass(), 7, "DetailData"},
        {TlvxSubdetailData::StaticClass(), 8, "SubdetailData"}, {TlvxDataBand4::StaticClass(), 9, "Data4"},
        {TlvxDataBand5::StaticClass(), 10, "Data5"},          {TlvxDataBand6::StaticClass(), 11, "Data6"},
        {TlvxGroupHeader::StaticClass(), 12, "GroupHeader"},  {TlvxGroupFooter::StaticClass(), 13, "GroupFooter"},
        {TlvxChild::StaticClass(), 14, "Child"},              {TlvxColumnHeader::StaticClass(), 15, "ColumnHeader"},
        {TlvxColumnFooter::StaticClass(), 16, "ColumnFooter"}, {TlvxOverlay::StaticClass(), 17, "Overlay"},
        {TlvxDataBand::StaticClass(), 0, "Data"},             {TlvxNullBand::StaticClass(), 0, "Null"},
    };
    for (const auto &c : cases) {
        // Each class must be registered by name, because loading creates bands through GetClass.
        ASSERT_EQ(GetClass(c.cls->ClassName()), c.cls);
        // The owner is null, so this pointer is the only owner of the band.
        std::unique_ptr<TlvxBand> band(static_cast<TlvxBand *>(c.cls->Create(nullptr)));
        EXPECT_EQ(band->BandNumber(), c.number) << qPrintable(c.cls->ClassName());
        EXPECT_EQ(band->BandName(), c.name);
        EXPECT_EQ(band->ShiftEngine(), seTree);
    }
    TlvxMasterData data;
    // The title colour depends on orientation: a vertical master band uses a different one.
    EXPECT_EQ(data.GetBandTitleColor(), TColor(3188704));
    data.SetVertical(true);
    EXPECT_EQ(data.GetBandTitleColor(), TColor(15645440));
    EXPECT_EQ(TlvxHeader().GetBandTitleColor(), clBtnFace);
    EXPECT_TRUE(TlvxPageHeader().PrintOnFirstPage);
    EXPECT_TRUE(TlvxPageFooter().PrintOnLastPage);
}

TEST_F(LvxBand, ReferencesInsideAReportAreReadByNameAndLetGoOfFreedElements)
{
    // The report owns every element; each reference is read back by name,
    // in any letter case, and is cleared when the element it names is freed.
    TTestReport report;
    // Child and FlowTo name other elements in a different letter case, and "Nenhum" names nothing,
    // so that reference stays null.
    load(&report, "<?xml version=\"1.0\" encoding=\"utf-8\"?><TTestReport><TlvxReportPage Name=\"Page1\">"
                  "<TlvxMasterData Name=\"Master\" Child=\"FILHO1\" DataSet=\"Dados\"/>"
                  "<TlvxChild Name=\"Filho1\" Child=\"filho2\"/><TlvxChild Name=\"Filho2\" Child=\"Nenhum\"/>"
                  "<TlvxMemoView Name=\"M1\" FlowTo=\"m2\"/><TlvxMemoView Name=\"M2\"/>"
                  "<TlvxUserDataSet Name=\"Dados\"/>"
                  "</TlvxReportPage></TTestReport>");
    auto find = [&](const char *name) { return report.FindObject(QString::fromLatin1(name)); };
    auto *master = dynamic_cast<TlvxMasterData *>(find("Master"));
    auto *child1 = dynamic_cast<TlvxChild *>(find("Filho1"));
    auto *child2 = dynamic_cast<TlvxChild *>(find("Filho2"));
    auto *m1 = dynamic_cast<TlvxMemoView *>(find("M1"));
    ASSERT_TRUE(master && child1 && child2 && m1);
    EXPECT_EQ(master->Owner(), &report);
    EXPECT_EQ(master->Child(), child1);
    EXPECT_EQ(child1->Child(), child2);
    EXPECT_EQ(child2->Child(), nullptr);
    EXPECT_EQ(m1->FlowTo(), find("M2"));
    EXPECT_EQ(master->DataSet(), find("Dados"));

    // Freeing the named elements must null the references to them, not leave dangling pointers.
    delete child1;
    delete find("M2");
    delete find("Dados");
    EXPECT_EQ(master->Child(), nullptr);
    EXPECT_EQ(m1->FlowTo(), nullptr);
    EXPECT_EQ(master->DataSet(), nullptr);
}

TEST_F(LvxBand, PublishedSetsPerKind)
{
    // True when the class publishes a property with that name, which is what the XML reader and
    // writer can see.
    auto published = [](TClass c, const char *name) { return GetPropInfo(c, name) != nullptr; };
    EXPECT_TRUE(published(TlvxReportTitle::StaticClass(), "KeepChild"));
    EXPECT_FALSE(published(TlvxPageHeader::StaticClass(), "AllowSplit"));
    EXPECT_TRUE(published(TlvxPageHeader::StaticClass(), "PrintOnFirstPage"));
    EXPECT_FALSE(published(TlvxPageFooter::StaticClass(), "Child"));
    EXPECT_FALSE(published(TlvxColumnFooter::StaticClass(), "Stretched"));
    EXPECT_TRUE(published(TlvxGroupHeader::StaticClass(), "DrillName"));
    EXPECT_TRUE(published(TlvxChild::StaticClass(), "ToNRowsMode"));
    EXPECT_TRUE(published(TlvxDataBand6::StaticClass(), "OnMasterDetail"));
    EXPECT_FALSE(published(TlvxDataBand6::StaticClass(), "CurColumn"));
    EXPECT_FALSE(published(TlvxOverlay::StaticClass(), "ShiftEngine"));
    EXPECT_TRUE(published(TlvxNullBand::StaticClass(), "FillGap"));
}

TEST_F(LvxBand, ChildChainsMayNotCloseACircle)
{
    TlvxReportPage page;
    auto *master = new TlvxMasterData(&page);
    auto *child1 = new TlvxChild(&page);
    auto *child2 = new TlvxChild(&page);
    // The expected message comes from the resource table, so the check follows whatever text the
    // table holds.
    const QString message = lvxResources()->Get("clCirRefNotAllow");
    master->SetChild(child1);
    child1->SetChild(child2);
    try {
        // child1 → child2 → child1 would close a circle, so SetChild throws and leaves child2
        // without a child.
        child2->SetChild(child1);
        FAIL() << "a circle was accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), message);
    }
    EXPECT_EQ(child2->Child(), nullptr);
    // A band naming itself is also a circle.
    EXPECT_THROW(child2->SetChild(child2), Exception);
    EXPECT_EQ(child2->Child(), nullptr);
    child1->SetChild(nullptr);
    EXPECT_EQ(child1->Child(), nullptr);
    // After child1 lets go of child2 the same link is legal.
    child2->SetChild(child1); // no longer a circle
    EXPECT_EQ(child2->Child(), child1);
    // Deleting a band clears every Child link that names it, both before and after it in the
    // chain.
    delete child1;
    EXPECT_EQ(master->Child(), nullptr);
    EXPECT_EQ(child2->Child(), nullptr);
}

TEST_F(LvxBand, BackgroundObject)
{
    TlvxReportPage page;
    auto *band = new TlvxMasterData(&page);
    band->SetBounds(0, 0, 100, 40);
    auto *view = new TlvxMemoView(band);
    // With no frame and the default fill there is nothing for a background object to draw, so none
    // is made.
    band->CreateFillMemo();
    EXPECT_EQ(band->FillMemo(), nullptr); // nothing to paint
    EXPECT_EQ(band->Objects().Count(), 1);

    band->Frame()->SetTyp({ftTop});
    band->FillGap()->Top = 2;
    band->FillGap()->Left = 3;
    band->FillGap()->Bottom = 4;
    band->FillGap()->Right = 5;
    band->CreateFillMemo();
    // The fill object is inserted at index 0, before the band's own views, so it is drawn beneath
    // them.
    TlvxView *fill = band->FillMemo();
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->Owner(), nullptr); // the band has no report
    EXPECT_EQ(band->Objects()[0], fill);
    EXPECT_EQ(band->Objects()[1], view);
    EXPECT_EQ(fill->Align(), baHidden);
    EXPECT_EQ(fill->Frame()->Typ(), TlvxFrameTypes{ftTop});
    // Each gap narrows its own side.
    EXPECT_EQ(double(fill->Left()), 3.0);
    EXPECT_EQ(double(fill->Top()), 2.0);
    EXPECT_EQ(double(fill->Width()), 92.0);
    EXPECT_EQ(double(fill->Height()), 34.0);

    band->SetFillType(ftGradient);
    // A second call updates the existing object, here its fill type, instead of adding another.
    band->CreateFillMemo();
    EXPECT_EQ(band->FillMemo(), fill); // made once
    EXPECT_EQ(fill->FillType(), ftGradient);
    EXPECT_EQ(band->Objects().Count(), 2);

    band->DisposeFillMemo();
    EXPECT_EQ(band->FillMemo(), nullptr);
    EXPECT_EQ(band->Objects().Count(), 1);
    band->CreateFillMemo();
    // Deleting the fill object directly also clears the band's pointer to it.
    delete band->FillMemo();
    EXPECT_EQ(band->FillMemo(), nullptr);

    TlvxNullBand null;
    null.Frame()->SetTyp({ftTop});
    // A null band never gets a fill object, even with a frame.
    null.CreateFillMemo();
    EXPECT_EQ(null.FillMemo(), nullptr);
}

TEST_F(LvxBand, ColumnsAndVirtualRows)
{
    TlvxMasterData band;
    EXPECT_EQ(band.VirtualDataSet()->RangeEnd(), reCount);
    // A row count switches the virtual dataset from its default end mode to a fixed count of 5
    // rows.
    band.SetRowCount(5);
    EXPECT_EQ(band.VirtualDataSet()->RangeEndCount(), 5);

    band.SetColumns(3);
    band.SetColumnWidth(100);
    band.SetColumnGap(10);
    // Column 2 starts one column width plus one gap from the left: (2 − 1) × (100 + 10) = 110.
    band.SetCurColumn(2);
    EXPECT_EQ(double(band.Left()), 110.0);
    band.FMaxY = 50;
    // Moving to another column inside the range keeps the running FMaxY.
    band.SetCurColumn(3);
    EXPECT_EQ(band.FMaxY, 50);
    // Column 4 is past the 3 columns, so it wraps to column 1, moves Left back to 0 and resets
    // FMaxY.
    band.SetCurColumn(4);
    EXPECT_EQ(band.CurColumn(), 1);
    EXPECT_EQ(double(band.Left()), 0.0);
    EXPECT_EQ(band.FMaxY, 0);

    // Counts read from a file are kept to what a page holds (one column per
    // pixel), and any column a count or a script names is placed without
    // overflowing: the engine moves the band to its last column.
    struct {
        // Requested count and kept count: negative counts become 0, and INT_MAX is capped at
        // lvxPageLimit.
        int Asked, Kept;
    } const counts[] = {{INT_MIN, 0}, {-1, 0}, {INT_MAX, int(lvxPageLimit)}};
    for (const auto &c : counts) {
        band.SetColumns(c.Asked);
        EXPECT_EQ(band.Columns(), c.Kept) << c.Asked;
        band.SetCurColumn(band.Columns());
        // The column index itself is not clamped; Left is computed in long double, so 110 ×
        // (INT_MIN − 1) does not overflow int.
        band.SetCurColumn(INT_MIN);
        EXPECT_EQ(band.CurColumn(), INT_MIN);
        EXPECT_EQ(band.Left(), 110.0L * (INT_MIN - 1.0L));
    }
}

TEST_F(LvxBand, DrillDownGroupDiffNamesItsState)
{
    TlvxGroupHeader a, b;
    a.DrillName = "g1";
    // DrillName is written only when DrillDown is on; otherwise the difference omits it.
    EXPECT_FALSE(a.Diff(&b).contains("DrillName"));
    a.DrillDown = true;
    EXPECT_TRUE(a.Diff(&b).endsWith(" DrillName=\"g1\"")) << qPrintable(a.Diff(&b));
}

// ---------------------------------------------------------------- templates

TEST_F(LvxPage, TemplateOfEveryElementKindRoundTrips)
{
    auto receber = userDataSet("Receber");
    TTestReport report;
    auto *page = new TlvxReportPage(&report);
    page->SetName("Page1");
    page->SetDefaults();
    page->SetOrientation(poLandscape);
    page->SetLeftMargin(15);
    page->SetColumns(2);
    page->SetColor(clWhite);
    page->Frame()->SetTyp({ftLeft});
    page->SetDuplex(dmHorizontal);
    page->SetMirrorMode({mcmRTLBands});
    page->HGuides()->Add("12");
    page->OnManualBuild = "Construir";
    // Every concrete band class, one of each, so the save covers each kind's published properties.
    const QList<TClass> kinds = {
        TlvxReportTitle::StaticClass(),  TlvxReportSummary::StaticClass(), TlvxPageHeader::StaticClass(),
        TlvxPageFooter::StaticClass(),   TlvxHeader::StaticClass(),        TlvxFooter::StaticClass(),
        TlvxMasterData::StaticClass(),   TlvxDetailData::StaticClass(),    TlvxSubdetailData::StaticClass(),
        TlvxDataBand4::StaticClass(),    TlvxDataBand5::StaticClass(),     TlvxDataBand6::StaticClass(),
        TlvxGroupHeader::StaticClass(),  TlvxGroupFooter::StaticClass(),   TlvxChild::StaticClass(),
        TlvxColumnHeader::StaticClass(), TlvxColumnFooter::StaticClass(),  TlvxOverlay::StaticClass(),
        TlvxNullBand::StaticClass()};
    for (TClass k : kinds) {
        auto *band = static_cast<TlvxBand *>(k->Create(page));
        band->CreateUniqueName();
        // Tops are spread by the running object count so the bands do not overlap on the page.
        band->SetTop(20 * page->Objects().Count());
        band->SetHeight(18);
    }
    auto *master = static_cast<TlvxMasterData *>(page->FindBand(TlvxMasterData::StaticClass()));
    auto *child = static_cast<TlvxChild *>(page->FindBand(TlvxChild::StaticClass()));
    auto *group = static_cast<TlvxGroupHeader *>(page->FindBand(TlvxGroupHeader::StaticClass()));
    master->SetDataSet(receber.get());
    master->SetChild(child);
    master->SetFillType(ftGlass);
    master->FillGap()->Right = 3;
    master->SetRowCount(4);
    child->ToNRowsMode = rmTillPageEnds;
    group->Condition = "Receber.\"REC_DOCUMENTO\"";
    group->DrillDown = true;
    // The inner page gets a hand-set width, so after loading it must come back as custom size 256.
    auto *inner = new TlvxReportPage(&report);
    inner->SetName("Page2");
    inner->SetPaperWidth(100);
    auto *sub = new TlvxSubreport(master);
    sub->SetName("Subreport1");
    sub->SetPage(inner);
    sub->SetPrintOnParent(true);
    auto *dataPage = new TlvxDataPage(&report);
    dataPage->SetName("Data");

    // Every kind of view in the master band.
    auto *memo = new TlvxMemoView(master);
    memo->CreateUniqueName();
    memo->SetText("Doc. [Receber.\"REC_DOCUMENTO\"]\r\n[Receber.\"REC_VALOR\" #n%2,2m]");
    memo->DisplayFormat()->Kind = fkNumeric;
    memo->DisplayFormat()->FormatStr = "%2.2f";
    memo->Highlight()->SetCondition("Value < 0");
    auto *line = new TlvxLineView(master);
    line->CreateUniqueName();
    line->SetDiagonal(true);
    line->SetArrowEnd(true);
    auto *picture = new TlvxPictureView(master);
    picture->CreateUniqueName();
    picture->SetFileLink("[Empresa.\"EMP_LOGO\"]");
    picture->SetCenter(true);
    picture->SetStretched(false);
    auto *check = new TlvxCheckBoxView(master);
    check->CreateUniqueName();
    check->SetExpression("Receber.\"REC_PAGO\" = 1");
    check->SetCheckStyle(csCheck);
    auto *shape = new TlvxShapeView(master);
    shape->CreateUniqueName();
    shape->SetShape(skEllipse);

    // Checks a few attributes in the saved text: references are stored by name and MirrorMode as a
    // number.
    const QByteArray saved = save(&report);
    for (const char *expected :
         {"<TlvxReportPage Name=\"Page1\" Orientation=\"poLandscape\"", "<TlvxOverlay Name=\"Overlay1\"",
          "DataSetName=\"Receber\"", "Child=\"Child1\"", "Page=\"Page2\"", "FillType=\"ftGlass\"",
          "HGuides.Text=\"12\"", "MirrorMode=\"1\"", "<TlvxDataPage Name=\"Data\""})
        EXPECT_TRUE(saved.contains(expected)) << expected << "\n" << saved.toStdString();

    TTestReport copy;
    load(&copy, saved);
    EXPECT_TRUE(copy.Errors.isEmpty()) << copy.Errors.join('|').toStdString();
    // Saving the loaded copy must give the same bytes, so nothing is lost or reordered on the way
    // back.
    EXPECT_EQ(save(&copy), saved);
    auto *page1 = dynamic_cast<TlvxReportPage *>(copy.FindObject("Page1"));
    auto *page2 = dynamic_cast<TlvxReportPage *>(copy.FindObject("Page2"));
    auto *master1 = dynamic_cast<TlvxMasterData *>(copy.FindObject("MasterData1"));
    auto *sub1 = dynamic_cast<TlvxSubreport *>(copy.FindObject("Subreport1"));
    ASSERT_TRUE(page1 && page2 && master1 && sub1);
    EXPECT_EQ(page1->Orientation(), poLandscape);
    EXPECT_EQ(page1->PaperSize(), 9);
    EXPECT_EQ(double(page1->PaperWidth()), 297.0);
    EXPECT_EQ(double(page1->LeftMargin()), 15.0);
    EXPECT_EQ(page1->Columns(), 2);
    EXPECT_EQ(page1->Color(), clWhite);
    EXPECT_EQ(page1->Objects().Count(), int(kinds.size()));
    EXPECT_EQ(page2->PaperSize(), 256);
    EXPECT_EQ(double(page2->Width()), 378.0);
    // The copy binds to the same dataset object because lookup by user name reaches datasets
    // outside the report.
    EXPECT_EQ(master1->DataSet(), receber.get());
    EXPECT_EQ(master1->Child(), copy.FindObject("Child1"));
    EXPECT_EQ(master1->FillType(), ftGlass);
    EXPECT_EQ(master1->FillGap()->Right, 3);
    EXPECT_EQ(master1->VirtualDataSet()->RangeEndCount(), 4);
    EXPECT_EQ(sub1->Page(), page2);
    EXPECT_TRUE(page2->IsSubReport());
    EXPECT_TRUE(sub1->PrintOnParent());
    EXPECT_EQ(static_cast<TlvxChild *>(copy.FindObject("Child1"))->ToNRowsMode, rmTillPageEnds);

    // Views are looked up by the names CreateUniqueName gave the originals.
    auto *memo1 = dynamic_cast<TlvxMemoView *>(copy.FindObject(memo->Name()));
    auto *line1 = dynamic_cast<TlvxLineView *>(copy.FindObject(line->Name()));
    auto *picture1 = dynamic_cast<TlvxPictureView *>(copy.FindObject(picture->Name()));
    auto *check1 = dynamic_cast<TlvxCheckBoxView *>(copy.FindObject(check->Name()));
    auto *shape1 = dynamic_cast<TlvxShapeView *>(copy.FindObject(shape->Name()));
    ASSERT_TRUE(memo1 && line1 && picture1 && check1 && shape1);
    EXPECT_EQ(memo1->Parent(), master1);
    EXPECT_EQ(memo1->Text(), memo->Text());
    EXPECT_EQ(memo1->DisplayFormat()->Kind, fkNumeric);
    EXPECT_EQ(memo1->DisplayFormat()->FormatStr, "%2.2f");
    EXPECT_EQ(memo1->Highlight()->Condition(), "Value < 0");
    EXPECT_TRUE(line1->Diagonal() && line1->ArrowEnd());
    EXPECT_EQ(picture1->FileLink(), picture->FileLink());
    EXPECT_TRUE(picture1->Center());
    EXPECT_EQ(check1->Expression(), check->Expression());
    EXPECT_EQ(check1->CheckStyle(), csCheck);
    EXPECT_EQ(shape1->Shape(), skEllipse);
}

// ---------------------------------------------------------------- dataset list

TEST_F(LvxReportDataSets, EntriesBindByReferenceOrName)
{
    // The component name "dsReceber" differs from the user name, so the two lookups can be told
    // apart.
    auto receber = userDataSet("Receber", "dsReceber");
    auto clientes = userDataSet("Clientes");
    TTestReport report;
    TlvxReportDataSets list(&report);
    list.Add(receber.get());
    EXPECT_EQ(list[0]->DataSetName(), "Receber");
    // The entry's name follows the dataset's current user name instead of a copy taken by Add.
    receber->SetUserName("Contas");
    EXPECT_EQ(list[0]->DataSetName(), "Contas");
    receber->SetUserName("Receber");

    // TCollection::Add makes an empty entry bound later by name; the lookup ignores letter case.
    auto *byName = static_cast<TlvxDataSetItem *>(list.TCollection::Add());
    byName->SetDataSetName("CLIENTES");
    EXPECT_EQ(byName->DataSet(), clientes.get());
    auto *unbound = static_cast<TlvxDataSetItem *>(list.TCollection::Add());
    unbound->SetDataSetName("Nenhum");
    EXPECT_EQ(unbound->DataSet(), nullptr);
    EXPECT_EQ(unbound->DataSetName(), "Nenhum");
    // The same dataset is added a second time, at index 3, so Delete below has two matches.
    list.Add(receber.get());

    EXPECT_EQ(list.Find(receber.get()), list[0]);
    EXPECT_EQ(list.Find("receber"), list[0]);
    EXPECT_EQ(list.Find("DSRECEBER"), list[0]); // the component name too
    EXPECT_EQ(list.Find("Nenhum"), nullptr);
    // Looking up a null dataset returns the first entry with nothing bound, here the unbound one.
    EXPECT_EQ(list.Find(static_cast<TlvxDataSet *>(nullptr)), unbound);

    byName->SetDataSetName("");
    EXPECT_EQ(byName->DataSet(), nullptr);
    byName->SetDataSet(clientes.get());

    // Initialize gives each bound dataset the report reference; Finalize is called after it.
    list.Initialize(); // the unbound entry is skipped
    EXPECT_EQ(receber->ReportRef(), &report);
    EXPECT_EQ(clientes->ReportRef(), &report);
    list.Finalize();

    // Delete removes only the first entry whose user name matches, so the later duplicate remains
    // at index 2.
    list.Delete("Receber");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], byName);
    EXPECT_EQ(list[2]->DataSet(), receber.get());
    list.Delete("dsReceber"); // only user names count here
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(LvxReportDataSets, TravelAsNestedElement)
{
    auto receber = userDataSet("Receber");
    TTestReport report;
    TlvxReportDataSets list(&report);
    list.Add(receber.get());
    static_cast<TlvxDataSetItem *>(list.TCollection::Add())->SetDataSetName("Sumido");

    TlvxXMLItem root;
    // The list is written as one child element named "Datasets" holding one item per entry.
    lvxWriteCollectionXML(&list, "Datasets", &root, nullptr, &report);
    ASSERT_EQ(root.Count(), 1);
    EXPECT_EQ(root[0]->Name(), "Datasets");
    EXPECT_EQ(root[0]->Count(), 2);
    // An entry with nothing bound is written with only its name.
    EXPECT_EQ(root[0]->Items(1)->Text().trimmed(), "DataSetName=\"Sumido\"");

    TlvxReportDataSets read(&report);
    // Reading back rebinds the first entry by name and keeps the unbound name as text.
    lvxReadCollectionXML(&read, root[0], &report);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read[0]->DataSet(), receber.get());
    EXPECT_EQ(read[1]->DataSet(), nullptr);
    EXPECT_EQ(read[1]->DataSetName(), "Sumido");
}

namespace {

// Records the rectangles filled and the texts written.
class RecordingCanvas : public TCanvas {
public:
    // Every rectangle passed to FillRect, in call order.
    QList<TRect> fills;
    QStringList texts;
    // Drawing calls other than fills and text are reduced to no-ops so the records hold only what
    // the tests check.
    void FillRect(const TRect &R) override { fills.append(R); }
    void LineTo(int X, int Y) override { m_pos = {X, Y}; }
    void Rectangle(int, int, int, int) override {}
    void Polygon(const std::vector<TPoint> &) override {}
    void ExtTextOut(const TTextOutParams &P) override { texts.append(P.Text); }
    using TCanvas::ExtTextOut;
};

} // namespace

TEST_F(LvxPage, BackPictureFillsThePrintableArea)
{
    TlvxReportPage page;
    page.SetDefaults();
    page.SetColor(clRed);
    // The background object is owned by the page itself rather than the report.
    EXPECT_EQ(page.BackPictureObject()->Name(), "_pagebackground");
    EXPECT_EQ(page.BackPictureObject()->Owner(), nullptr);

    RecordingCanvas canvas;
    // At scale 1 and offset 0 the fill covers the printable area: 10 mm is 38 px, 200 mm is 756
    // px, 287 mm is 1085 px.
    page.Draw(&canvas, 1, 1, 0, 0);
    ASSERT_EQ(canvas.fills.size(), 1);
    // 10 mm margins; 190 x 277 mm of printable area.
    EXPECT_EQ(canvas.fills[0].Left, 38);
    EXPECT_EQ(canvas.fills[0].Top, 38);
    EXPECT_EQ(canvas.fills[0].Right, 756);
    EXPECT_EQ(canvas.fills[0].Bottom, 1085);

    canvas.fills.clear();
    // At scale 2 the 38 px margin becomes 76 px, shifted right by the 5 px horizontal offset.
    page.Draw(&canvas, 2, 2, 5, 0);
    ASSERT_EQ(canvas.fills.size(), 1);
    EXPECT_EQ(canvas.fills[0].Left, 5 + 76);

    // Flags and fills expected: an invisible picture is never drawn, and a non-printable one is
    // drawn only when not printing.
    struct Case {
        bool visible, printable, printing;
        int fills;
    } cases[] = {{false, true, false, 0}, {true, false, true, 0}, {true, false, false, 1}, {true, true, true, 1}};
    for (const auto &c : cases) {
        canvas.fills.clear();
        page.SetBackPictureVisible(c.visible);
        page.SetBackPicturePrintable(c.printable);
        page.SetIsPrinting(c.printing);
        page.Draw(&canvas, 1, 1, 0, 0);
        EXPECT_EQ(canvas.fills.size(), c.fills) << c.visible << c.printable << c.printing;
    }
}

TEST_F(LvxPage, SubreportDrawsItsName)
{
    TlvxSubreport sub;
    sub.SetName("Subreport1");
    sub.SetBounds(10, 20, 100, 30);
    RecordingCanvas canvas;
    // A subreport draws its own name as text in Tahoma and fills its box starting at its left edge
    // of 10.
    sub.Draw(&canvas, 1, 1, 0, 0);
    EXPECT_EQ(canvas.texts, QStringList{"Subreport1"});
    EXPECT_EQ(canvas.Font()->Name(), "Tahoma");
    ASSERT_FALSE(canvas.fills.isEmpty());
    EXPECT_EQ(canvas.fills[0].Left, 10);
}
