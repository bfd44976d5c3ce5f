/*
 * Defines report pages, every band kind, the subreport object and the report's list of datasets,
 * and registers each class with the class system. A report page keeps its paper size and margins
 * in millimetres and derives its pixel width and height through UpdateDimensions, which the size
 * and orientation setters call last. AlignChildren sizes the page to its printable area, lets the
 * base align, then stretches each band to one column, the full width or the full height, and
 * mirrors it. Bands publish their properties through small shared helpers, own a fill, frame and
 * gap object, and can build a hidden memo that paints that fill. Pages, bands and dataset items
 * bind a dataset by object or by name, and a subreport and the page it names keep each other's
 * links through SetPage.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxClassPrivate.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxVariables.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/TypInfo.h"
#include <atomic>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Report pages, bands, the subreport object and the report's dataset list
// ---------------------------------------------------------------------------


QUIRAMOR_IMPLEMENT_CLASS(TlvxPage)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportPage)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataPage)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFillGaps)
QUIRAMOR_IMPLEMENT_CLASS(TlvxBand)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataBand)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportTitle)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportSummary)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPageHeader)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPageFooter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxHeader)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFooter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxMasterData)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDetailData)
QUIRAMOR_IMPLEMENT_CLASS(TlvxSubdetailData)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataBand4)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataBand5)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataBand6)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGroupHeader)
QUIRAMOR_IMPLEMENT_CLASS(TlvxGroupFooter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxChild)
QUIRAMOR_IMPLEMENT_CLASS(TlvxColumnHeader)
QUIRAMOR_IMPLEMENT_CLASS(TlvxColumnFooter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxOverlay)
QUIRAMOR_IMPLEMENT_CLASS(TlvxNullBand)
QUIRAMOR_IMPLEMENT_CLASS(TlvxSubreport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxDataSetItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxReportDataSets)

const TEnumInfo &TlvxShiftEngineKindInfo()
{
    // A function-local static, built on the first call (thread-safely under C++11) and shared by
    // every later caller.
    static const TEnumInfo info(QStringLiteral("TlvxShiftEngineKind"), {"seLinear", "seTree", "seDontShift"});
    return info;
}

const TEnumInfo &TlvxToNRowsModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxToNRowsMode"), {"rmCount", "rmAddToCount", "rmTillPageEnds"});
    return info;
}

void TlvxPage::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY)
{
    // The editors manager may be absent, and then nothing is drawn. Both the offset and the far
    // edge are scaled: with OffsetX 10, ScaleX 2 and Width 100 the rectangle runs from 20 to 220.
    if (TlvxComponentEditorsManager *editors = EditorsManager())
        editors->DrawCustomEditor(Canvas, TRect(RoundPx(OffsetX * ScaleX), RoundPx(OffsetY * ScaleY),
                                                RoundPx(ScaleX * (OffsetX + Width())),
                                                RoundPx(ScaleY * (OffsetY + Height()))));
}

namespace {

// Atomic so that a class stored on one thread is read on another without a data race; relaxed
// order guards only the pointer value itself. It is null until lvxSetDMPPageClass runs, and
// isDMPPage is false until then.
std::atomic<TClass> g_dmpPageClass = nullptr;

bool isDMPPage(const TObject *o)
{
    const TClass c = g_dmpPageClass.load(std::memory_order_relaxed);
    // False for a null object or before any class is registered; otherwise true for the registered
    // class and its descendants.
    return o && c && o->InheritsFrom(c);
}

// The nearest multiple of Step, halves to even.
long double snapTo(long double Value, long double Step)
{
    // With Step 17, 25 gives 25/17 ≈ 1.47, which rounds to 1, so 17; 26 gives ≈ 1.53, so 34. With
    // Step 9.6, 30 gives 3.125, so 28.8.
    return std::nearbyint(Value / Step) * Step;
}

void copyLines(TStringList *To, TStrings *From)
{
    // A null source empties the list instead of leaving its old lines.
    if (From)
        To->Assign(From);
    else
        To->Clear();
}

} // namespace

void lvxSetDMPPageClass(TClass Class)
{
    // Bands consult this class on each SetLeft, SetTop and SetHeight, so snapping applies from the
    // next call on, not to bands already placed.
    g_dmpPageClass.store(Class, std::memory_order_relaxed);
}

// ----- pages

TlvxPage::TlvxPage(TComponent *AOwner) : TlvxComponent(AOwner)
{
    // Lets the page take report components as children.
    SetLvComponentStyle(lvComponentStyle() + TlvxComponentStyle{csAcceptsLvxComponents});
}

void TlvxPage::Publish(TPublisher<TlvxPage> &P)
{
    P.Object("Font", &TlvxComponent::Font, &TlvxComponent::SetFont).Stored(&TlvxComponent::IsFontStored);
    P.Bool("Visible", &TlvxComponent::Visible, &TlvxComponent::SetVisible).Default(true);
}

TlvxReportPage::TlvxReportPage(TComponent *AOwner)
    : TlvxPage(AOwner), m_columnPositions(new TStringList), m_hGuides(new TStringList),
      m_vGuides(new TStringList)
{
    // The page owns its background picture view; it starts with no colour, does not keep aspect,
    // and is named so it can be told apart from user objects.
    SetBaseName(QStringLiteral("Page"));
    m_backPicture = std::make_unique<TlvxPictureView>();
    m_backPicture->SetName(QStringLiteral("_pagebackground"));
    m_backPicture->SetColor(clNone);
    m_backPicture->SetKeepAspectRatio(false);
    // Runs last, after the picture exists, so the page gets A4 width, height and pixel dimensions;
    // SetPaperSize reads m_orientation, so that must already hold its initial value.
    SetPaperSize(DMPAPER_A4);
}

TlvxReportPage::~TlvxReportPage()
{
    // SetPage(nullptr) removes the subreport from m_subReports, so the list shrinks by one each
    // pass and no subreport keeps a pointer to the page being destroyed.
    while (!m_subReports.isEmpty())
        m_subReports.last()->SetPage(nullptr);
    // Withdraws the free notification so the dataset does not notify a page that is gone.
    if (m_dataSet)
        m_dataSet->RemoveFreeNotification(this);
}

TlvxReportPage *TlvxReportPage::CreateInPreview(TComponent *AOwner, TlvxComponent *AReport)
{
    // The page gets its owner as usual and is tied to the given report right away.
    auto *page = new TlvxReportPage(AOwner);
    page->SetParentReport(AReport);
    return page;
}

void TlvxReportPage::Publish(TPublisher<TlvxReportPage> &P)
{
    using T = TlvxReportPage;
    // Orientation comes before PaperSize because SetPaperSize swaps the looked-up width and height
    // for landscape.
    P.Enum("Orientation", TPrinterOrientationInfo(), &T::Orientation, &T::SetOrientation).Default(poPortrait);
    // Width and height are read before PaperSize: their setters mark the size as custom, and the
    // later PaperSize read then stores the saved number, looking a standard size up again.
    P.Float("PaperWidth", &T::PaperWidth, &T::SetPaperWidth);
    P.Float("PaperHeight", &T::PaperHeight, &T::SetPaperHeight);
    P.Integer("PaperSize", &T::PaperSize, &T::SetPaperSize);
    P.Float("LeftMargin", &T::LeftMargin, &T::SetLeftMargin);
    P.Float("RightMargin", &T::RightMargin, &T::SetRightMargin);
    P.Float("TopMargin", &T::TopMargin, &T::SetTopMargin);
    P.Float("BottomMargin", &T::BottomMargin, &T::SetBottomMargin);
    P.Bool("MirrorMargins", &T::MirrorMargins, &T::SetMirrorMargins).Default(false);
    P.Integer("Columns", &T::Columns, &T::SetColumns).Default(0);
    P.Float("ColumnWidth", &T::ColumnWidth, &T::SetColumnWidth);
    P.Object("ColumnPositions", &T::ColumnPositions, &T::SetColumnPositions);
    P.Integer("Bin", &T::Bin, &T::SetBin).Default(7);
    P.Integer("BinOtherPages", &T::BinOtherPages, &T::SetBinOtherPages).Default(7);
    P.Object("BackPicture", &T::BackPicture, &T::SetBackPicture);
    P.Bool("BackPictureVisible", &T::BackPictureVisible, &T::SetBackPictureVisible).Default(true);
    P.Bool("BackPicturePrintable", &T::BackPicturePrintable, &T::SetBackPicturePrintable).Default(true);
    P.Bool("BackPictureStretched", &T::BackPictureStretched, &T::SetBackPictureStretched).Default(true);
    P.Integer("Color", &T::Color, &T::SetColor).Default(clNone);
    P.Object("Frame", &T::Frame, &T::SetFrame);
    P.Integer("PageCount", &T::PageCount, &T::SetPageCount).Default(1);
    P.Reference("DataSet", &T::DataSet, &T::SetDataSet);
    P.String("DataSetName", &T::DataSetName, &T::SetDataSetName);
    P.Enum("Duplex", TlvxDuplexModeInfo(), &T::Duplex, &T::SetDuplex).Default(dmNone);
    P.Bool("EndlessHeight", &T::EndlessHeight, &T::SetEndlessHeight).Default(false);
    P.Bool("EndlessWidth", &T::EndlessWidth, &T::SetEndlessWidth).Default(false);
    P.Bool("LargeDesignHeight", &T::LargeDesignHeight, &T::SetLargeDesignHeight).Default(false);
    P.Set("MirrorMode", TlvxMirrorControlModeInfo(), &T::MirrorMode, &T::SetMirrorMode)
        .Default(TlvxMirrorControlModes{});
    P.String("OutlineText", &T::OutlineText, &T::SetOutlineText);
    P.Bool("PrintIfEmpty", &T::PrintIfEmpty, &T::SetPrintIfEmpty).Default(true);
    P.Bool("PrintOnPreviousPage", &T::PrintOnPreviousPage, &T::SetPrintOnPreviousPage).Default(false);
    P.Bool("ShowTitleOnPreviousPage", &T::ShowTitleOnPreviousPage, &T::SetShowTitleOnPreviousPage)
        .Default(true);
    P.Bool("ResetPageNumbers", &T::ResetPageNumbers, &T::SetResetPageNumbers).Default(false);
    P.Bool("TitleBeforeHeader", &T::TitleBeforeHeader, &T::SetTitleBeforeHeader).Default(true);
    P.Object("HGuides", &T::HGuides, &T::SetHGuides);
    P.Object("VGuides", &T::VGuides, &T::SetVGuides);
    P.String("OnBeforePrint", &T::OnBeforePrint, &T::OnBeforePrint);
    P.String("OnAfterPrint", &T::OnAfterPrint, &T::OnAfterPrint);
    P.String("OnManualBuild", &T::OnManualBuild, &T::OnManualBuild);
}

QString TlvxReportPage::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obRepPage"));
}

void TlvxReportPage::UpdateDimensions()
{
    // Millimetres to pixels, rounded to the nearest whole pixel with halves to even.
    SetWidth(std::nearbyint(m_paperWidth * lvxMMToPixels));
    SetHeight(std::nearbyint(m_paperHeight * lvxMMToPixels));
}

void TlvxReportPage::SetPaperSize(int Value)
{
    m_paperSize = Value;
    // A custom size (DMPAPER_USER or above) keeps the current width and height and skips
    // UpdateDimensions; an unknown standard size keeps them too, but the pixel size is still
    // refreshed.
    if (Value >= DMPAPER_USER)
        return;
    long double w = 0, h = 0;
    if (lvxLookupPaperSize(Value, w, h)) {
        // Turns the looked-up width and height around for a landscape page.
        if (m_orientation == poLandscape)
            std::swap(w, h);
        m_paperWidth = w;
        m_paperHeight = h;
    }
    UpdateDimensions();
}

void TlvxReportPage::SetPaperWidth(long double Value)
{
    // Setting either dimension makes the size custom, so a later orientation change does not look
    // the paper up again.
    m_paperWidth = lvxRoundTo8(Value);
    m_paperSize = DMPAPER_USER;
    UpdateDimensions();
}

void TlvxReportPage::SetPaperHeight(long double Value)
{
    m_paperHeight = lvxRoundTo8(Value);
    m_paperSize = DMPAPER_USER;
    UpdateDimensions();
}

// Stores size and dimensions as given, with no lookup and no orientation swap.
void TlvxReportPage::SetSizeAndDimensions(int ASize, long double AWidth, long double AHeight)
{
    m_paperSize = ASize;
    m_paperWidth = lvxRoundTo8(AWidth);
    m_paperHeight = lvxRoundTo8(AHeight);
    UpdateDimensions();
}

void TlvxReportPage::SetOrientation(TPrinterOrientation Value)
{
    // Width and height swap and the margins rotate only on an actual change. From portrait l10 r20
    // t30 b40, landscape gives l30 r40 t20 b10, and going back gives l10 r20 t30 b40 again, so a
    // round trip restores the margins.
    if (Value != m_orientation) {
        std::swap(m_paperWidth, m_paperHeight);
        const long double l = m_leftMargin, r = m_rightMargin, t = m_topMargin, b = m_bottomMargin;
        if (Value == poLandscape) {
            m_leftMargin = t;
            m_rightMargin = b;
            m_topMargin = r;
            m_bottomMargin = l;
        } else {
            m_leftMargin = b;
            m_rightMargin = t;
            m_topMargin = l;
            m_bottomMargin = r;
        }
    }
    // Stored and the dimensions refreshed even when the value is unchanged.
    m_orientation = Value;
    UpdateDimensions();
}

void TlvxReportPage::SetDefaults()
{
    // All margins become 10 and the paper comes from the current printer's defaults; the
    // orientation is stored directly, so unlike SetOrientation nothing is swapped or rotated.
    m_leftMargin = m_rightMargin = m_topMargin = m_bottomMargin = 10;
    const TlvxPrinterDefaults printer = lvxCurrentPrinterDefaults();
    m_paperSize = printer.DefPaper;
    m_paperWidth = printer.DefPaperWidth;
    m_paperHeight = printer.DefPaperHeight;
    m_orientation = printer.DefOrientation;
    UpdateDimensions();
}

void TlvxReportPage::SetColumns(int Value)
{
    // A column narrower than a millimetre holds nothing: a count read from a
    // file is kept to what the printable width (within the page limit)
    // holds, or every build and page rebuild would go through its list.
    const long double printable = m_paperWidth - m_leftMargin - m_rightMargin;
    // NaN margins or paper give 1. Otherwise the printable width is clamped to between 1 and the
    // page limit in millimetres; with 190.5 mm printable, 500 columns becomes 190, the truncated
    // bound.
    const long double most = std::isnan(printable) ? 1 : std::clamp(printable, 1.0L, lvxPageLimit / lvxMMToPixels);
    Value = std::min(Value, int(most));
    // A count below 1 is stored as given, the position list is cleared, and the column width keeps
    // its earlier value.
    m_columns = Value;
    m_columnPositions->Clear();
    if (Value < 1)
        return;
    // Columns share the printable width equally: 190 mm and 2 columns give a width of 95 and
    // positions "0" and "95".
    m_columnWidth = (m_paperWidth - m_leftMargin - m_rightMargin) / Value;
    for (int i = 0; i < Value; ++i)
        m_columnPositions->Add(FloatToStr(double(i * m_columnWidth)));
}

TStrings *TlvxReportPage::ColumnPositions() const
{
    // The list is owned by the page; callers get a pointer that lives as long as the page.
    return m_columnPositions.get();
}

void TlvxReportPage::SetColumnPositions(TStrings *Value)
{
    // Copies the lines into the page's own list, so the caller keeps ownership of Value.
    copyLines(m_columnPositions.get(), Value);
}

TStrings *TlvxReportPage::HGuides() const
{
    return m_hGuides.get();
}

void TlvxReportPage::SetHGuides(TStrings *Value)
{
    copyLines(m_hGuides.get(), Value);
}

TStrings *TlvxReportPage::VGuides() const
{
    return m_vGuides.get();
}

void TlvxReportPage::SetVGuides(TStrings *Value)
{
    copyLines(m_vGuides.get(), Value);
}

void TlvxReportPage::ClearGuides()
{
    m_hGuides->Clear();
    m_vGuides->Clear();
}

TPicture *TlvxReportPage::BackPicture() const
{
    // The page's background is the picture of its owned picture view.
    return m_backPicture->Picture();
}

void TlvxReportPage::SetBackPicture(TPicture *Value)
{
    // Copies only when the view has a picture; otherwise the call does nothing.
    if (TPicture *picture = BackPicture())
        picture->Assign(Value);
}

TColor TlvxReportPage::Color() const
{
    // The page colour is stored as the background view's colour, which the constructor sets to
    // clNone.
    return m_backPicture->Color();
}

void TlvxReportPage::SetColor(TColor Value)
{
    m_backPicture->SetColor(Value);
}

void TlvxReportPage::SetDataSet(TlvxDataSet *Value)
{
    rebindNotified(this, m_dataSet, Value);
    // The stored name follows the binding: a null dataset clears it, a bound one records its user
    // name.
    m_dataSetName = m_dataSet ? m_dataSet->UserName() : QString();
}

QString TlvxReportPage::DataSetName() const
{
    // A bound dataset's current user name wins, so renaming the dataset shows through; unbound,
    // the last stored name is returned.
    return m_dataSet ? m_dataSet->UserName() : m_dataSetName;
}

void TlvxReportPage::SetDataSetName(const QString &Value)
{
    // The name is kept as given, so DataSetName still returns it while no dataset is bound.
    m_dataSetName = Value;
    rebindNotified(this, m_dataSet, FindDataSet(m_dataSet, Value));
}

void TlvxReportPage::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxPage::Notification(AComponent, Operation);
    // When the bound dataset is destroyed the pointer is cleared; the name recorded at binding
    // stays, so DataSetName still reports it.
    if (Operation == opRemove && AComponent && AComponent == m_dataSet)
        m_dataSet = nullptr;
}

TlvxComponent *TlvxReportPage::FindBand(TClass BandClass) const
{
    // Returns the first object in Objects order whose class inherits BandClass, so asking for a
    // base class also matches its descendants.
    for (TlvxComponent *c : Objects())
        if (c->InheritsFrom(BandClass))
            return c;
    return nullptr;
}

void TlvxReportPage::AlignChildren(bool IgnoreInvisible, int MirrorModes)
{
    // The printable area in pixels, from paper size less margins.
    const long double printableWidth = (m_paperWidth - m_leftMargin - m_rightMargin) * lvxMMToPixels;
    const long double printableHeight = (m_paperHeight - m_topMargin - m_bottomMargin) * lvxMMToPixels;
    SetWidth(printableWidth);
    SetHeight(printableHeight);
    // The base aligns children while the page has the printable size.
    TlvxPage::AlignChildren(IgnoreInvisible, MirrorModes);
    for (TlvxComponent *c : Objects()) {
        auto *band = dynamic_cast<TlvxBand *>(c);
        if (!band)
            continue;
        // Bands that belong to the whole page span it; the others take one
        // column when the page has several.
        // Asked only of a page with columns: every rebuilt page passes here.
        const auto pageWide = [band] {
            return dynamic_cast<TlvxNullBand *>(band) || dynamic_cast<TlvxReportSummary *>(band)
                || dynamic_cast<TlvxPageHeader *>(band) || dynamic_cast<TlvxPageFooter *>(band)
                || dynamic_cast<TlvxReportTitle *>(band) || dynamic_cast<TlvxOverlay *>(band);
        };
        // A vertical band fills the height below its top. On a page with 2 columns of 95 mm, a
        // data band becomes 95 mm wide in pixels; page-wide kinds and single-column pages span
        // from the band's left to the page's right edge.
        if (band->Vertical())
            band->SetHeight(printableHeight - band->Top());
        else if (m_columns > 1 && !pageWide())
            band->SetWidth(m_columnWidth * lvxMMToPixels);
        else
            band->SetWidth(Width() - band->Left());
        // Each band is mirrored before its own children are aligned.
        band->DoMirror(MirrorModes);
        band->AlignChildren(IgnoreInvisible, MirrorModes);
    }
    // Resets the page to the full paper size in pixels, so after alignment the page is paper-sized
    // again while bands keep widths taken from the printable area.
    UpdateDimensions();
}

void TlvxReportPage::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                          long double OffsetY)
{
    // The base draws the custom editor, if any, under the background picture.
    TlvxPage::Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    TlvxPictureView *back = m_backPicture.get();
    // The view is sized before the visibility test, so its size is current even when it is not
    // drawn: stretched, it covers the printable area; otherwise it takes the picture's own size.
    if (m_backPictureStretched) {
        back->SetWidth((m_paperWidth - m_leftMargin - m_rightMargin) * lvxMMToPixels);
        back->SetHeight((m_paperHeight - m_topMargin - m_bottomMargin) * lvxMMToPixels);
    } else if (TPicture *picture = BackPicture()) {
        back->SetWidth(picture->Width());
        back->SetHeight(picture->Height());
    }
    // Not drawn when hidden, nor while printing when the picture is marked not printable.
    if (!m_backPictureVisible || (IsPrinting() && !m_backPicturePrintable))
        return;
    // The picture fills the area it is given.
    back->SetKeepAspectRatio(false);
    back->SetStretched(true);
    // Drawn at the top-left margin: with a 10 mm left margin, the picture starts 10 mm in pixels
    // times ScaleX right of OffsetX.
    back->Draw(Canvas, ScaleX, ScaleY, OffsetX + ScaleX * m_leftMargin * lvxMMToPixels,
               OffsetY + ScaleY * m_topMargin * lvxMMToPixels);
}

TlvxDataPage::TlvxDataPage(TComponent *AOwner) : TlvxPage(AOwner)
{
    // A data page has no paper, so it starts at a fixed 1000 by 1000.
    SetWidth(1000);
    SetHeight(1000);
}

void TlvxDataPage::Publish(TPublisher<TlvxDataPage> &P)
{
    // Without paper properties, a data page publishes its own position and size.
    P.Float("Left", &TlvxComponent::Left, &TlvxComponent::SetLeft);
    P.Float("Top", &TlvxComponent::Top, &TlvxComponent::SetTop);
    P.Float("Width", &TlvxComponent::Width, &TlvxComponent::SetWidth);
    P.Float("Height", &TlvxComponent::Height, &TlvxComponent::SetHeight);
}

QString TlvxDataPage::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obDataPage"));
}

// ----- bands

void TlvxFillGaps::Publish(TPublisher<TlvxFillGaps> &P)
{
    P.Integer("Top", &TlvxFillGaps::Top, &TlvxFillGaps::Top).Default(0);
    P.Integer("Left", &TlvxFillGaps::Left, &TlvxFillGaps::Left).Default(0);
    P.Integer("Bottom", &TlvxFillGaps::Bottom, &TlvxFillGaps::Bottom).Default(0);
    P.Integer("Right", &TlvxFillGaps::Right, &TlvxFillGaps::Right).Default(0);
}

void TlvxFillGaps::Assign(TPersistent *Source)
{
    // Any other source is passed to the base Assign.
    auto *s = dynamic_cast<TlvxFillGaps *>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    Top = s->Top;
    Left = s->Left;
    Bottom = s->Bottom;
    Right = s->Right;
}

TlvxBand::TlvxBand(TComponent *AOwner)
    : TlvxReportComponent(AOwner), m_fill(new TlvxBrushFill), m_fillGap(new TlvxFillGaps), m_frame(new TlvxFrame)
{
    SetLvComponentStyle(lvComponentStyle() + TlvxComponentStyle{csAcceptsLvxComponents});
}

TlvxBand::~TlvxBand()
{
    // Withdraws the free notification from the child band.
    if (m_child)
        m_child->RemoveFreeNotification(this);
}

void TlvxBand::Publish(TPublisher<TlvxBand> &P)
{
    using T = TlvxBand;
    P.Object("Font", &TlvxComponent::Font, &TlvxComponent::SetFont).Stored(&TlvxComponent::IsFontStored);
    P.Bool("ParentFont", &TlvxComponent::ParentFont, &TlvxComponent::SetParentFont).Default(true);
    P.Float("Left", &TlvxComponent::Left, &TlvxComponent::SetLeft);
    P.Float("Top", &TlvxComponent::Top, &TlvxComponent::SetTop);
    P.Float("Width", &TlvxComponent::Width, &TlvxComponent::SetWidth);
    P.Float("Height", &TlvxComponent::Height, &TlvxComponent::SetHeight);
    P.Set("Restrictions", TlvxRestrictionInfo(), &TlvxComponent::Restrictions, &TlvxComponent::SetRestrictions)
        .Default(TlvxRestrictions{});
    P.Bool("Visible", &TlvxComponent::Visible, &TlvxComponent::SetVisible).Default(true);
    P.String("OnBeforePrint", &T::OnBeforePrint, &T::OnBeforePrint);
    P.String("OnAfterPrint", &T::OnAfterPrint, &T::OnAfterPrint);
    P.String("OnAfterCalcHeight", &T::OnAfterCalcHeight, &T::OnAfterCalcHeight);
    P.Bool("Vertical", &T::Vertical, &T::SetVertical).Default(false);
    // The kind of fill comes before the fill, so a reader has the right
    // kind of fill when the fill's own attributes arrive.
    P.Enum("FillType", TlvxFillTypeInfo(), &T::FillType, &T::SetFillType).Default(ftBrush);
    P.Object("Fill", &T::Fill, &T::SetFill);
    P.Object("FillGap", &T::FillGap, &T::SetFillGap);
    P.Object("Frame", &T::Frame, &T::SetFrame);
}

// The properties a band kind publishes beyond the base's, one line each.
namespace {

template <class T> void publishAllowSplit(TPublisher<T> &P)
{
    // Templates, so each band class's publisher binds the same TlvxBand accessors under its own
    // type.
    P.Bool("AllowSplit", &TlvxBand::AllowSplit, &TlvxBand::SetAllowSplit).Default(false);
}
template <class T> void publishChild(TPublisher<T> &P)
{
    P.Reference("Child", &TlvxBand::Child, &TlvxBand::SetChild);
}
template <class T> void publishKeepChild(TPublisher<T> &P)
{
    P.Bool("KeepChild", &TlvxBand::KeepChild, &TlvxBand::SetKeepChild).Default(false);
}
template <class T> void publishOutlineText(TPublisher<T> &P)
{
    P.String("OutlineText", &TlvxBand::OutlineText, &TlvxBand::SetOutlineText);
}
template <class T> void publishPrintChildIfInvisible(TPublisher<T> &P)
{
    P.Bool("PrintChildIfInvisible", &TlvxBand::PrintChildIfInvisible, &TlvxBand::SetPrintChildIfInvisible)
        .Default(false);
}
template <class T> void publishStartNewPage(TPublisher<T> &P)
{
    P.Bool("StartNewPage", &TlvxBand::StartNewPage, &TlvxBand::SetStartNewPage).Default(false);
}
template <class T> void publishStretched(TPublisher<T> &P)
{
    P.Bool("Stretched", &TlvxBand::Stretched, &TlvxBand::SetStretched).Default(false);
}
template <class T> void publishShiftEngine(TPublisher<T> &P)
{
    P.Enum("ShiftEngine", TlvxShiftEngineKindInfo(), &TlvxBand::ShiftEngine, &TlvxBand::SetShiftEngine)
        .Default(seTree);
}

// The set of the report title, the summary, the child band and others.
template <class T> void publishTitleSet(TPublisher<T> &P)
{
    // Published in this order for each band kind that uses the set.
    publishAllowSplit(P);
    publishChild(P);
    publishKeepChild(P);
    publishPrintChildIfInvisible(P);
    publishStartNewPage(P);
    publishStretched(P);
    publishShiftEngine(P);
}

const TClass *bandNumberTable()
{
    // The index of a class is its band number. BandNumber keeps the last match, so a listed class
    // must follow any listed class it inherits from, or it would report its ancestor's number.
    static const TClass table[18] = {
        TlvxReportTitle::StaticClass(),   TlvxReportSummary::StaticClass(), TlvxPageHeader::StaticClass(),
        TlvxPageFooter::StaticClass(),    TlvxHeader::StaticClass(),        TlvxFooter::StaticClass(),
        TlvxMasterData::StaticClass(),    TlvxDetailData::StaticClass(),    TlvxSubdetailData::StaticClass(),
        TlvxDataBand4::StaticClass(),     TlvxDataBand5::StaticClass(),     TlvxDataBand6::StaticClass(),
        TlvxGroupHeader::StaticClass(),   TlvxGroupFooter::StaticClass(),   TlvxChild::StaticClass(),
        TlvxColumnHeader::StaticClass(),  TlvxColumnFooter::StaticClass(),  TlvxOverlay::StaticClass(),
    };
    return table;
}

} // namespace

void TlvxReportTitle::Publish(TPublisher<TlvxReportTitle> &P)
{
    publishTitleSet(P);
}

void TlvxReportSummary::Publish(TPublisher<TlvxReportSummary> &P)
{
    publishTitleSet(P);
}

void TlvxPageHeader::Publish(TPublisher<TlvxPageHeader> &P)
{
    publishChild(P);
    publishPrintChildIfInvisible(P);
    P.Bool("PrintOnFirstPage", &TlvxPageHeader::PrintOnFirstPage, &TlvxPageHeader::PrintOnFirstPage).Default(true);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxPageFooter::Publish(TPublisher<TlvxPageFooter> &P)
{
    P.Bool("PrintOnFirstPage", &TlvxPageFooter::PrintOnFirstPage, &TlvxPageFooter::PrintOnFirstPage).Default(true);
    P.Bool("PrintOnLastPage", &TlvxPageFooter::PrintOnLastPage, &TlvxPageFooter::PrintOnLastPage).Default(true);
}

void TlvxHeader::Publish(TPublisher<TlvxHeader> &P)
{
    publishAllowSplit(P);
    publishChild(P);
    publishKeepChild(P);
    publishPrintChildIfInvisible(P);
    P.Bool("ReprintOnNewPage", &TlvxHeader::ReprintOnNewPage, &TlvxHeader::ReprintOnNewPage).Default(false);
    publishStartNewPage(P);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxFooter::Publish(TPublisher<TlvxFooter> &P)
{
    publishAllowSplit(P);
    publishChild(P);
    publishKeepChild(P);
    publishPrintChildIfInvisible(P);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxGroupHeader::Publish(TPublisher<TlvxGroupHeader> &P)
{
    using T = TlvxGroupHeader;
    publishAllowSplit(P);
    publishChild(P);
    P.String("Condition", &T::Condition, &T::Condition);
    P.Bool("DrillDown", &T::DrillDown, &T::DrillDown).Default(false);
    P.Bool("ExpandDrillDown", &T::ExpandDrillDown, &T::ExpandDrillDown).Default(false);
    publishKeepChild(P);
    P.Bool("KeepTogether", &T::KeepTogether, &T::KeepTogether).Default(false);
    P.Bool("ReprintOnNewPage", &T::ReprintOnNewPage, &T::ReprintOnNewPage).Default(false);
    publishOutlineText(P);
    publishPrintChildIfInvisible(P);
    P.Bool("ResetPageNumbers", &T::ResetPageNumbers, &T::ResetPageNumbers).Default(false);
    P.Bool("ShowFooterIfDrillDown", &T::ShowFooterIfDrillDown, &T::ShowFooterIfDrillDown).Default(false);
    P.Bool("ShowChildIfDrillDown", &T::ShowChildIfDrillDown, &T::ShowChildIfDrillDown).Default(false);
    publishStartNewPage(P);
    publishStretched(P);
    publishShiftEngine(P);
    P.String("DrillName", &T::DrillName, &T::DrillName);
}

void TlvxGroupFooter::Publish(TPublisher<TlvxGroupFooter> &P)
{
    publishAllowSplit(P);
    publishChild(P);
    P.Bool("HideIfSingleDataRecord", &TlvxGroupFooter::HideIfSingleDataRecord,
           &TlvxGroupFooter::HideIfSingleDataRecord)
        .Default(false);
    publishKeepChild(P);
    publishPrintChildIfInvisible(P);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxChild::Publish(TPublisher<TlvxChild> &P)
{
    publishTitleSet(P);
    P.Integer("ToNRows", &TlvxChild::ToNRows, &TlvxChild::ToNRows).Default(0);
    P.Enum("ToNRowsMode", TlvxToNRowsModeInfo(), &TlvxChild::ToNRowsMode, &TlvxChild::ToNRowsMode).Default(rmCount);
}

void TlvxColumnHeader::Publish(TPublisher<TlvxColumnHeader> &P)
{
    publishChild(P);
    publishStretched(P);
    publishShiftEngine(P);
}

void TlvxOverlay::Publish(TPublisher<TlvxOverlay> &P)
{
    P.Bool("PrintOnTop", &TlvxOverlay::PrintOnTop, &TlvxOverlay::PrintOnTop).Default(false);
}

QString TlvxBand::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obBand"));
}

int TlvxBand::BandNumber() const
{
    const TClass *table = bandNumberTable();
    int number = 0;
    // A band matching no listed class gets 0, the same as a report title.
    for (int i = 0; i < 18; ++i)
        if (InheritsFrom(table[i]))
            number = i;
    return number;
}

QString TlvxBand::BandName() const
{
    // "TlvxDataBand4" becomes "Data4" and "TlvxNullBand" becomes "Null": the prefix goes, then
    // every "Band" in the name, case-sensitively.
    QString s = ClassName();
    if (s.startsWith(QLatin1String("Tlvx")))
        s.remove(0, 4);
    s.remove(QLatin1String("Band"));
    return s;
}

void TlvxBand::SetChild(TlvxChild *Value)
{
    // Walks the chain of children starting at Value. With A → B → C, C.SetChild(A) visits A, B and
    // C, finds C and throws; a band set as its own child throws too. The walk runs before the
    // equality check, so re-setting the same child is checked again.
    for (const TlvxBand *b = Value; b; b = b->m_child)
        if (b == this)
            throw Exception(lvxResources()->Get(QStringLiteral("clCirRefNotAllow")));
    if (m_child == Value)
        return;
    // The free notification makes Notification clear m_child if the child band is destroyed.
    if (m_child)
        m_child->RemoveFreeNotification(this);
    m_child = Value;
    if (m_child)
        m_child->FreeNotification(this);
}

void TlvxBand::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxReportComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == m_child)
        m_child = nullptr;
}

void TlvxBand::SetFillType(TlvxFillType Value)
{
    // The same type keeps the existing fill and its settings; if lvxCreateFill gives nothing, the
    // old fill stays, otherwise reset destroys it.
    if (Value == FillType())
        return;
    if (TlvxCustomFill *fill = lvxCreateFill(Value))
        m_fill.reset(fill);
}

void TlvxBand::SetFill(TlvxCustomFill *Value)
{
    // The type is switched first so Assign copies into a fill of the same kind; a null Value only
    // changes the type.
    SetFillType(lvxGetFillType(Value));
    if (Value)
        m_fill->Assign(Value);
}

void TlvxBand::SetLeft(long double Value)
{
    // On a dot-matrix page (see isDMPPage) the left edge snaps to steps of 9.6: 30 becomes 28.8.
    // The parent is read at call time, so a band positioned before it has a parent is not snapped.
    TlvxReportComponent::SetLeft(isDMPPage(Parent()) ? snapTo(Value, 9.6L) : Value);
}

void TlvxBand::SetTop(long double Value)
{
    // Top and height snap to steps of 17 on such pages: 25 becomes 17, 26 becomes 34.
    TlvxReportComponent::SetTop(isDMPPage(Parent()) ? snapTo(Value, 17) : Value);
}

void TlvxBand::SetHeight(long double Value)
{
    TlvxReportComponent::SetHeight(isDMPPage(Parent()) ? snapTo(Value, 17) : Value);
}

bool TlvxBand::HasNothingToPaint() const
{
    auto *brush = dynamic_cast<const TlvxBrushFill *>(m_fill.get());
    // True only for a brush fill with no back colour, black fore colour and solid style, and a
    // frame with no lines; any other fill kind counts as paintable.
    return brush && brush->BackColor() == clNone && brush->ForeColor() == clBlack && brush->Style() == bsSolid
        && m_frame->Typ().IsEmpty();
}

void TlvxBand::CreateFillMemo()
{
    // The null band and a band with nothing to paint get no memo; an existing memo is left as it
    // is.
    if (dynamic_cast<TlvxNullBand *>(this) || HasNothingToPaint())
        return;
    // Created once, owned by the band, and reused on later calls.
    if (!m_fillMemo)
        m_fillMemo = new TlvxMemoView(this);
    m_fillMemo->SetAlign(baHidden);
    m_fillMemo->SetParent(this);
    m_fillMemo->SetFillType(FillType());
    m_fillMemo->SetFill(m_fill.get());
    m_fillMemo->SetFrame(m_frame.get());
    // Each gap narrows the side it names.
    m_fillMemo->SetTop(m_fillGap->Top);
    m_fillMemo->SetLeft(m_fillGap->Left);
    m_fillMemo->SetWidth(Width() - m_fillGap->Left - m_fillGap->Right);
    m_fillMemo->SetHeight(Height() - m_fillGap->Top - m_fillGap->Bottom);
    // Moved to index 0, ahead of the band's other objects.
    Objects().Move(Objects().IndexOf(m_fillMemo), 0);
}

void TlvxBand::DisposeFillMemo()
{
    // ObjectListNotify also clears the pointer when the memo leaves the list; clearing it here
    // covers the case where it was never in it.
    delete m_fillMemo;
    m_fillMemo = nullptr;
}

void TlvxBand::ObjectListNotify(TlvxComponent *Item, TlvxListAction Action)
{
    // Any action but Added means the memo is leaving the list, so the band forgets it and a later
    // Create builds a new one.
    if (Item == m_fillMemo && Action != TlvxListAction::Added)
        m_fillMemo = nullptr;
    TlvxReportComponent::ObjectListNotify(Item, Action);
}

// ----- data band

TlvxDataBand::TlvxDataBand(TComponent *AOwner) : TlvxBand(AOwner), m_virtualDataSet(new TlvxUserDataSet)
{
    // The virtual dataset ends by count, which SetRowCount supplies.
    m_virtualDataSet->SetRangeEnd(reCount);
}

TlvxDataBand::~TlvxDataBand()
{
    if (m_dataSet)
        m_dataSet->RemoveFreeNotification(this);
}

void TlvxDataBand::Publish(TPublisher<TlvxDataBand> &P)
{
    using T = TlvxDataBand;
    publishAllowSplit(P);
    publishChild(P);
    P.Float("ColumnGap", &T::ColumnGap, &T::SetColumnGap);
    P.Float("ColumnWidth", &T::ColumnWidth, &T::SetColumnWidth);
    P.Integer("Columns", &T::Columns, &T::SetColumns).Default(0);
    P.Reference("DataSet", &T::DataSet, &T::SetDataSet);
    P.String("DataSetName", &T::DataSetName, &T::SetDataSetName);
    P.String("Filter", &T::Filter, &T::SetFilter);
    P.Bool("FooterAfterEach", &T::FooterAfterEach, &T::SetFooterAfterEach).Default(false);
    publishKeepChild(P);
    P.Bool("KeepFooter", &T::KeepFooter, &T::SetKeepFooter).Default(false);
    P.Bool("KeepHeader", &T::KeepHeader, &T::SetKeepHeader).Default(false);
    P.Bool("KeepTogether", &T::KeepTogether, &T::SetKeepTogether).Default(false);
    publishOutlineText(P);
    publishPrintChildIfInvisible(P);
    P.Bool("PrintIfDetailEmpty", &T::PrintIfDetailEmpty, &T::SetPrintIfDetailEmpty).Default(false);
    P.Integer("RowCount", &T::RowCount, &T::SetRowCount).Default(0);
    publishStartNewPage(P);
    publishStretched(P);
    publishShiftEngine(P);
    P.String("OnMasterDetail", &T::OnMasterDetail, &T::OnMasterDetail);
}

QString TlvxDataBand::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obDataBand"));
}

void TlvxDataBand::SetColumns(int Value)
{
    // A count read from a file is counted from and moved to; a negative one
    // is no columns.
    m_columns = std::clamp(Value, 0, int(lvxPageLimit));
}

void TlvxDataBand::SetCurColumn(int Value)
{
    // A column past the count wraps to 1, and starting at column 1 resets FMaxY.
    if (Value > m_columns)
        Value = 1;
    m_curColumn = Value;
    if (m_curColumn == 1)
        FMaxY = 0;
    // Straight into the bounds: a column position is never snapped. A
    // script may set any column.
    TlvxComponent::SetLeft((m_columnWidth + m_columnGap) * (static_cast<long double>(m_curColumn) - 1));
}

void TlvxDataBand::SetRowCount(int Value)
{
    m_rowCount = Value;
    // The row count is both stored and handed to the virtual dataset as its record count.
    m_virtualDataSet->SetRangeEndCount(Value);
}

void TlvxDataBand::SetDataSet(TlvxDataSet *Value)
{
    rebindNotified(this, m_dataSet, Value);
    m_dataSetName = m_dataSet ? m_dataSet->UserName() : QString();
}

QString TlvxDataBand::DataSetName() const
{
    return m_dataSet ? m_dataSet->UserName() : m_dataSetName;
}

void TlvxDataBand::SetDataSetName(const QString &Value)
{
    m_dataSetName = Value;
    rebindNotified(this, m_dataSet, FindDataSet(m_dataSet, Value));
}

void TlvxDataBand::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxBand::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == m_dataSet)
        m_dataSet = nullptr;
}

QString TlvxGroupHeader::Diff(TlvxComponent *AComponent)
{
    QString out = TlvxBand::Diff(AComponent);
    // DrillName is compared only when DrillDown is on.
    if (DrillDown)
        out += diffItem(QStringLiteral("DrillName"), DrillName);
    return out;
}

// ----- subreport

TlvxSubreport::TlvxSubreport(TComponent *AOwner) : TlvxView(AOwner)
{
    // Left out of the preview; drawn with a frame on all four sides, an 8-point Tahoma font and a
    // fixed colour.
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csPreviewVisible});
    Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetSize(8);
    SetColor(12632256);
}

TlvxSubreport::~TlvxSubreport()
{
    // Unlinks from the page's list so the page keeps no pointer to this object.
    SetPage(nullptr);
}

void TlvxSubreport::Publish(TPublisher<TlvxSubreport> &P)
{
    P.Reference("Page", &TlvxSubreport::Page, &TlvxSubreport::SetPage);
    P.Bool("PrintOnParent", &TlvxSubreport::PrintOnParent, &TlvxSubreport::SetPrintOnParent).Default(false);
}

QString TlvxSubreport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obSubRep"));
}

void TlvxSubreport::SetPage(TlvxReportPage *Value)
{
    // The page forgets this object when it is no longer named, and clears
    // every subreport naming it when it goes first.
    if (m_page)
        m_page->m_subReports.removeAll(this);
    // Setting the same page again removes and re-appends the object, moving it to the end of the
    // list; SetPage adds it at most once.
    m_page = Value;
    if (m_page)
        m_page->m_subReports.append(this);
}

void TlvxSubreport::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY)
{
    TlvxView::Draw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    Canvas->Font()->Assign(Font());
    // The name is drawn 2 pixels in from the object's corner with a transparent background, over
    // the frame and colour the base drew.
    Canvas->SetBkMode(TRANSPARENT);
    Canvas->TextOut(FX + 2, FY + 2, Name());
}

// ----- the report's dataset list

void TlvxDataSetItem::Publish(TPublisher<TlvxDataSetItem> &P)
{
    P.Reference("DataSet", &TlvxDataSetItem::DataSet, &TlvxDataSetItem::SetDataSet);
    P.String("DataSetName", &TlvxDataSetItem::DataSetName, &TlvxDataSetItem::SetDataSetName);
}

void TlvxDataSetItem::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxDataSetItem *>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Copies the pointer and name directly, with no lookup or notification.
    m_dataSet = s->m_dataSet;
    m_dataSetName = s->m_dataSetName;
}

void TlvxDataSetItem::SetDataSet(TlvxDataSet *Value)
{
    m_dataSet = Value;
    // The name tracks the dataset: null clears it.
    m_dataSetName = Value ? Value->UserName() : QString();
}

QString TlvxDataSetItem::DataSetName() const
{
    return m_dataSet ? m_dataSet->UserName() : m_dataSetName;
}

void TlvxDataSetItem::SetDataSetName(const QString &Value)
{
    m_dataSetName = Value;
    // An empty name unbinds at once.
    if (Value.isEmpty()) {
        m_dataSet = nullptr;
        return;
    }
    auto *list = dynamic_cast<TlvxReportDataSets *>(Collection());
    // Looked up only when the item sits in a dataset list that has a report; otherwise the earlier
    // binding stays.
    if (list && list->Report())
        m_dataSet = list->Report()->FindDataSet(nullptr, Value);
}

TlvxReportDataSets::TlvxReportDataSets(TlvxComponent *AReport)
    : TCollection(TlvxDataSetItem::StaticClass(), AReport), m_report(AReport)
{
}

TlvxDataSetItem *TlvxReportDataSets::Items(int Index) const
{
    // The static cast holds because the collection is created with TlvxDataSetItem as its item
    // class.
    return static_cast<TlvxDataSetItem *>(TCollection::Items(Index));
}

void TlvxReportDataSets::Add(TlvxDataSet *ds)
{
    // Adds a new item and binds it, which also records the dataset's user name.
    static_cast<TlvxDataSetItem *>(TCollection::Add())->SetDataSet(ds);
}

TlvxDataSetItem *TlvxReportDataSets::Find(TlvxDataSet *ds) const
{
    // Returns the first item bound to ds; a null ds finds the first unbound item.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->DataSet() == ds)
            return Items(i);
    return nullptr;
}

TlvxDataSetItem *TlvxReportDataSets::Find(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        TlvxDataSet *ds = Items(i)->DataSet();
        // Asked for every field read: a name of another length never matches,
        // and one spelt alike needs no case-blind compare.
        auto same = [&Name](const QString &Other) {
            // The size check rules out most names cheaply; an exact match is tried before the
            // case-blind one. "Orders" and "orders" have equal length, differ exactly, then match
            // case-blind. The user name is tried before the component name.
            return Other.size() == Name.size() && (Other == Name || Other.compare(Name, Qt::CaseInsensitive) == 0);
        };
        if (ds && (same(ds->UserName()) || same(ds->Name())))
            return Items(i);
    }
    return nullptr;
}

void TlvxReportDataSets::Delete(const QString &Name)
{
    for (int i = 0; i < Count(); ++i) {
        TlvxDataSet *ds = Items(i)->DataSet();
        // Matches only the user name, case-blind, and deletes the first match; returning at once
        // keeps the loop from reading a list whose indexes have shifted.
        if (ds && ds->UserName().compare(Name, Qt::CaseInsensitive) == 0) {
            delete Items(i);
            return;
        }
    }
}

void TlvxReportDataSets::Initialize()
{
    for (int i = 0; i < Count(); ++i)
        if (TlvxDataSet *ds = Items(i)->DataSet()) {
            // Each dataset gets the report before it initializes; items with no dataset are
            // skipped.
            ds->SetReportRef(m_report);
            ds->Initialize();
        }
}

void TlvxReportDataSets::Finalize()
{
    // Finalizes in list order, skipping items with no dataset.
    for (int i = 0; i < Count(); ++i)
        if (TlvxDataSet *ds = Items(i)->DataSet())
            ds->Finalize();
}
