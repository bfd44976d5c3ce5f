/*
 * Implements the report's drawable views and the objects they carry: the base view with its fill,
 * frame, hyperlink and dataset link, the shape view, display formats, highlights, named styles
 * with a name index built lazily, and stretch settings. Drawing starts with BeginDraw, which turns
 * the view's absolute bounds into the canvas pixels FX..FY1 that every later drawing step reads.
 * Vector export reruns the same drawing into a metafile or recording canvas, with flags set only
 * for that run. While printing, BeforePrint saves the tag and link value, GetData expands
 * bracketed expressions in them through the report, and AfterPrint puts the saved texts back.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxClassPrivate.h"
#include "report/model/lvxDrawText.h"
#include "report/model/lvxRecordedText.h"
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
#include <QStringBuilder>
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/TypInfo.h"
#include <algorithm>

// ---------------------------------------------------------------- views

QUIRAMOR_IMPLEMENT_CLASS(TlvxHyperlink)
QUIRAMOR_IMPLEMENT_CLASS(TlvxObjectProcessing)
QUIRAMOR_IMPLEMENT_CLASS(TlvxView)
QUIRAMOR_IMPLEMENT_CLASS(TlvxShapeView)

const TEnumInfo &TlvxAlignInfo()
{
    // Built once, on first use; the names follow the order of the enum's values.
    static const TEnumInfo info(QStringLiteral("TlvxAlign"), {"baNone", "baLeft", "baRight", "baCenter", "baWidth",
                                                              "baBottom", "baClient", "baHidden"});
    return info;
}

const TEnumInfo &TlvxShiftModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxShiftMode"), {"smDontShift", "smAlways", "smWhenOverlapped"});
    return info;
}

const TEnumInfo &TlvxVisibilityTypeInfo()
{
    // Visibility is published as a set, so this info also carries the name of the set type.
    static const TEnumInfo info(QStringLiteral("TlvxVisibilityType"), {"vsPreview", "vsExport", "vsPrint"},
                                QStringLiteral("TlvxVisibilityTypes"));
    return info;
}

const TEnumInfo &TlvxShapeKindInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxShapeKind"), {"skRectangle", "skRoundRectangle", "skEllipse",
                                                                  "skTriangle", "skDiamond", "skDiagonal1",
                                                                  "skDiagonal2"});
    return info;
}

const TEnumInfo &TlvxHyperlinkKindInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxHyperlinkKind"), {"hkURL", "hkAnchor", "hkPageNumber",
                                                                      "hkDetailReport", "hkDetailPage", "hkCustom"});
    return info;
}

const TEnumInfo &TlvxProcessAtModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxProcessAtMode"),
                                {"paDefault", "paReportFinished", "paReportPageFinished", "paPageFinished",
                                 "paColumnFinished", "paDataFinished", "paGroupFinished", "paCustom"});
    return info;
}

// ----- hyperlink and processing

void TlvxHyperlink::Publish(TPublisher<TlvxHyperlink> &P)
{
    // Default marks the value that is not written, so a URL link stores no Kind.
    P.Enum("Kind", TlvxHyperlinkKindInfo(), &TlvxHyperlink::Kind, &TlvxHyperlink::Kind).Default(hkURL);
    P.String("DetailReport", &TlvxHyperlink::DetailReport, &TlvxHyperlink::DetailReport);
    P.String("DetailPage", &TlvxHyperlink::DetailPage, &TlvxHyperlink::DetailPage);
    P.String("Expression", &TlvxHyperlink::Expression, &TlvxHyperlink::Expression);
    P.String("ReportVariable", &TlvxHyperlink::ReportVariable, &TlvxHyperlink::ReportVariable);
    P.String("Value", &TlvxHyperlink::Value, &TlvxHyperlink::Value);
    // The separator is written only when it differs from ";", which is the value a reader assumes.
    P.String("ValuesSeparator", &TlvxHyperlink::ValuesSeparator, &TlvxHyperlink::ValuesSeparator)
        .Stored(std::function<bool(const TObject *)>([](const TObject *o) {
            return static_cast<const TlvxHyperlink *>(o)->ValuesSeparator != QLatin1String(";");
        }));
    P.String("TabCaption", &TlvxHyperlink::TabCaption, &TlvxHyperlink::TabCaption);
}

// Copies every field from another hyperlink; any other source leaves this link unchanged.
void TlvxHyperlink::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TlvxHyperlink *>(Source)) {
        Kind = s->Kind;
        DetailReport = s->DetailReport;
        DetailPage = s->DetailPage;
        Expression = s->Expression;
        ReportVariable = s->ReportVariable;
        Value = s->Value;
        ValuesSeparator = s->ValuesSeparator;
        TabCaption = s->TabCaption;
    }
}

// Writes one diffItem for each differing field, named Add plus the field, for example
// "Hyperlink.Value". Texts are XML-escaped, and Kind is written as its number.
QString TlvxHyperlink::Diff(TlvxHyperlink *AHyperlink, const QString &Add) const
{
    QString out;
    auto item = [&](const char *Name, const QString &Mine, const QString &Other) {
        if (Mine != Other)
            out += diffItem(Add + QLatin1Char('.') + QLatin1String(Name), lvxXMLEscape(Mine));
    };
    if (Kind != AHyperlink->Kind)
        out += diffItem(Add + QStringLiteral(".Kind"), QString::number(int(Kind)));
    item("DetailReport", DetailReport, AHyperlink->DetailReport);
    item("DetailPage", DetailPage, AHyperlink->DetailPage);
    item("ReportVariable", ReportVariable, AHyperlink->ReportVariable);
    item("TabCaption", TabCaption, AHyperlink->TabCaption);
    item("Value", Value, AHyperlink->Value);
    item("ValuesSeparator", ValuesSeparator, AHyperlink->ValuesSeparator);
    return out;
}

// Writes the link's values into report variables that already exist; unknown names are skipped.
// With separator ";", ReportVariable "a;b;c" and Value "1;2", a gets "1", b gets "2" and c also
// gets "2".
void TlvxHyperlink::AssignVariables(TlvxComponent *AReport) const
{
    TlvxVariables *variables = AReport ? AReport->ReportVariables() : nullptr;
    if (!variables)
        return;
    auto assign = [variables](const QString &Name, const QString &Text) {
        const int i = variables->IndexOf(Name);
        if (i >= 0)
            variables->Items(i)->SetValue(Variant(Text));
    };
    // An empty separator would be found in any text: no list then.
    if (ValuesSeparator.isEmpty() || !ReportVariable.contains(ValuesSeparator)) {
        assign(ReportVariable, Value);
        return;
    }
    // The presence test uses the whole separator text, but only its first character splits the
    // names and values.
    const QChar separator = ValuesSeparator.at(0);
    QStringList names, values;
    lvxSplitValues(names, ReportVariable, separator);
    lvxSplitValues(values, Value, separator);
    // Surplus names take the last value; without a list, the whole Value.
    QString current = values.isEmpty() ? Value : QString();
    for (int i = 0; i < names.size(); ++i) {
        if (i < values.size())
            current = values.at(i);
        assign(names.at(i), current);
    }
}

void TlvxObjectProcessing::Publish(TPublisher<TlvxObjectProcessing> &P)
{
    // A default of paDefault and a group level of 0 are left out of the stored template.
    P.Enum("ProcessAt", TlvxProcessAtModeInfo(), &TlvxObjectProcessing::ProcessAt, &TlvxObjectProcessing::ProcessAt)
        .Default(paDefault);
    P.Integer("GroupLevel", &TlvxObjectProcessing::GroupLevel, &TlvxObjectProcessing::GroupLevel).Default(0);
}

// Copies both fields from another processing object; any other source goes to TPersistent::Assign.
void TlvxObjectProcessing::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxObjectProcessing *>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    ProcessAt = s->ProcessAt;
    GroupLevel = s->GroupLevel;
}

// ----- view

namespace {

// The user name a dataset publishes, else its component name.
QString dataSetUserName(TComponent *DataSet)
{
    if (!DataSet)
        return QString();
    const TPropInfo *p = GetPropInfo(DataSet, QStringLiteral("UserName"));
    if (p && p->Kind() == tkString)
        return p->GetStr(DataSet);
    return DataSet->Name();
}

} // namespace

// Each view starts with a plain brush fill and the csDefaultDiff style; the shape view removes
// that style again.
TlvxView::TlvxView(TComponent *AOwner)
    : TlvxReportComponent(AOwner), m_fill(new TlvxBrushFill)
{
    SetLvComponentStyle(lvComponentStyle() + TlvxComponentStyle{csDefaultDiff});
}

// Removes the free notification so the dataset no longer refers to this view after it is gone.
TlvxView::~TlvxView()
{
    if (m_dataSet)
        m_dataSet->RemoveFreeNotification(this);
}

void TlvxView::Publish(TPublisher<TlvxView> &P)
{
    P.Enum("Align", TlvxAlignInfo(), &TlvxView::Align, &TlvxView::SetAlign).Default(baNone);
    P.Bool("AllowVectorExport", &TlvxView::AllowVectorExport, &TlvxView::SetAllowVectorExport);
    P.Set("Anchors", TlvxAnchorInfo(), &TlvxComponent::Anchors, &TlvxComponent::SetAnchors)
        .Default(TlvxAnchors{lvaLeft, lvaTop});
    P.Float("Left", &TlvxComponent::Left, &TlvxComponent::SetLeft).Stored(&TlvxComponent::IsLeftStored);
    P.Float("Top", &TlvxComponent::Top, &TlvxComponent::SetTop).Stored(&TlvxComponent::IsTopStored);
    P.Float("Width", &TlvxComponent::Width, &TlvxComponent::SetWidth).Stored(&TlvxComponent::IsWidthStored);
    P.Float("Height", &TlvxComponent::Height, &TlvxComponent::SetHeight).Stored(&TlvxComponent::IsHeightStored);
    P.Integer("GroupIndex", &TlvxComponent::GroupIndex, &TlvxComponent::SetGroupIndex).Default(0);
    P.Set("Restrictions", TlvxRestrictionInfo(), &TlvxComponent::Restrictions, &TlvxComponent::SetRestrictions)
        .Default(TlvxRestrictions{});
    P.Bool("Visible", &TlvxComponent::Visible, &TlvxComponent::SetVisible).Default(true);
    P.Enum("ShiftMode", TlvxShiftModeInfo(), &TlvxView::ShiftMode, &TlvxView::SetShiftMode).Default(smAlways);
    P.Object("Hyperlink", &TlvxView::Hyperlink, &TlvxView::SetHyperlink);
    P.String("Hint", &TlvxView::Hint, &TlvxView::SetHint);
    P.Bool("ShowHint", &TlvxView::ShowHint, &TlvxView::SetShowHint).Default(false);
    P.Set("Visibility", TlvxVisibilityTypeInfo(), &TlvxView::Visibility, &TlvxView::SetVisibility)
        .Default(TlvxVisibilityTypes{vsPreview, vsExport, vsPrint});
    P.Bool("Printable", &TlvxView::Printable, &TlvxView::SetPrintable).Default(true).Stored(never());
    // Events are the names of script procedures.
    P.String("OnAfterData", &TlvxView::OnAfterData, &TlvxView::OnAfterData);
    P.String("OnAfterPrint", &TlvxView::OnAfterPrint, &TlvxView::OnAfterPrint);
    P.String("OnBeforePrint", &TlvxView::OnBeforePrint, &TlvxView::OnBeforePrint);
    P.String("OnContentChanged", &TlvxView::OnContentChanged, &TlvxView::OnContentChanged);
    P.String("OnMouseEnter", &TlvxView::OnMouseEnter, &TlvxView::OnMouseEnter);
    P.String("OnMouseLeave", &TlvxView::OnMouseLeave, &TlvxView::OnMouseLeave);
    P.String("OnMouseDown", &TlvxView::OnMouseDown, &TlvxView::OnMouseDown);
    P.String("OnMouseMove", &TlvxView::OnMouseMove, &TlvxView::OnMouseMove);
    P.String("OnMouseUp", &TlvxView::OnMouseUp, &TlvxView::OnMouseUp);
    P.String("OnPreviewClick", &TlvxView::OnPreviewClick, &TlvxView::OnPreviewClick);
    P.String("OnPreviewDblClick", &TlvxView::OnPreviewDblClick, &TlvxView::OnPreviewDblClick);
}

// The remembered name comes from the new dataset, so setting nullptr also empties it.
void TlvxView::SetDataSet(TComponent *Value)
{
    if (m_dataSet == Value)
        return;
    rebindNotified<TComponent>(this, m_dataSet, Value);
    m_dataSetName = dataSetUserName(Value);
}

// A bound dataset answers with its current name; otherwise the stored text is returned, which may
// come from SetDataSetName or from a dataset that has since been removed.
QString TlvxView::DataSetName() const
{
    return m_dataSet ? dataSetUserName(m_dataSet) : m_dataSetName;
}

// Value is stored after SetDataSet has stored the found dataset's name, so the text as given is
// kept even when no dataset of that name is found.
void TlvxView::SetDataSetName(const QString &Value)
{
    SetDataSet(FindDataSet(dynamic_cast<TlvxDataSet *>(m_dataSet), Value));
    m_dataSetName = Value;
}

// Only the pointer is dropped; the name stays so that DataSetName still reports it.
void TlvxView::Notification(TComponent *AComponent, TOperation Operation)
{
    TlvxReportComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_dataSet)
        m_dataSet = nullptr; // the name stays
}

// The same kind keeps the current fill and its values. A new kind replaces the fill and loses the
// old values. A kind lvxCreateFill gives no object for keeps the old fill.
void TlvxView::SetFillType(TlvxFillType Value)
{
    if (Value == FillType())
        return;
    TlvxCustomFill *fill = lvxCreateFill(Value);
    if (fill)
        m_fill.reset(fill);
}

// The kind comes first so that Assign copies into a fill of the source's class; with a null Value
// nothing is copied.
void TlvxView::SetFill(TlvxCustomFill *Value)
{
    SetFillType(lvxGetFillType(Value));
    if (Value)
        m_fill->Assign(Value);
}

// Only a brush fill has a style; any other fill reads as bsClear, and SetBrushStyle then does
// nothing.
TBrushStyle TlvxView::BrushStyle() const
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        return b->Style();
    return bsClear;
}

void TlvxView::SetBrushStyle(TBrushStyle Value)
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        b->SetStyle(Value);
}

// Brush fills give their back colour, gradient and glass fills their own colour, and other fills
// clNone. SetColor changes only a brush fill.
TColor TlvxView::Color() const
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        return b->BackColor();
    if (auto *g = dynamic_cast<TlvxGradientFill *>(m_fill.get()))
        return g->GetColor();
    if (auto *g = dynamic_cast<TlvxGlassFill *>(m_fill.get()))
        return g->GetColor();
    return clNone;
}

void TlvxView::SetColor(TColor Value)
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        b->SetBackColor(Value);
}

// Printable only adds or removes vsPrint in Visibility; Visibility stores it, so Printable itself
// is never written.
void TlvxView::SetPrintable(bool Value)
{
    if (Value)
        m_visibility = m_visibility + TlvxVisibilityTypes{vsPrint};
    else
        m_visibility = m_visibility - TlvxVisibilityTypes{vsPrint};
}

// "@12" becomes a page-number link to "12", "#top" an anchor link to "top", and anything else a
// URL link. The prefixed forms keep at most 255 characters after the prefix. An empty text leaves
// the link unchanged.
void TlvxView::SetURL(const QString &Value)
{
    if (Value.isEmpty())
        return;
    if (Value.startsWith(QLatin1Char('@'))) {
        m_hyperlink.Kind = hkPageNumber;
        m_hyperlink.Value = Value.mid(1, 255);
    } else if (Value.startsWith(QLatin1Char('#'))) {
        m_hyperlink.Kind = hkAnchor;
        m_hyperlink.Value = Value.mid(1, 255);
    } else {
        m_hyperlink.Kind = hkURL;
        m_hyperlink.Value = Value;
    }
}

TlvxRect TlvxView::GetExportBounds() const
{
    return lvxRect(AbsLeft(), AbsTop(), AbsLeft() + Width(), AbsTop() + Height());
}

// Stores the canvas and scales for the drawing steps that follow. With OffsetX 10, ScaleX 2,
// AbsLeft 5 and Width 20, FX is 20 and FX1 is 60; a drop shadow of width 4 moves FX1 to 52, giving
// FDX 32.
void TlvxView::BeginDraw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY)
{
    FCanvas = Canvas;
    FScaleX = ScaleX;
    FScaleY = ScaleY;
    FOffsetX = OffsetX;
    FOffsetY = OffsetY;
    FX = RoundPx(OffsetX + ScaleX * AbsLeft());
    FY = RoundPx(OffsetY + ScaleY * AbsTop());
    FX1 = RoundPx(OffsetX + ScaleX * (AbsLeft() + Width()));
    FY1 = RoundPx(OffsetY + ScaleY * (AbsTop() + Height()));
    // The shadow lies inside the view's bounds, at its right and bottom.
    if (m_frame.DropShadow()) {
        FX1 -= RoundPx(ScaleX * m_frame.ShadowWidth());
        FY1 -= RoundPx(ScaleY * m_frame.ShadowWidth());
    }
    FDX = FX1 - FX;
    FDY = FY1 - FY;
    // The frame width in pixels is scaled by ScaleX only, and the same width is used on both axes.
    FFrameWidth = RoundPx(ScaleX * m_frame.Width());
}

// During metafile recording the fill is drawn only when GetVectorGraphic asked for it.
void TlvxView::DrawBackground()
{
    if (m_objAsMetafile && !m_drawFillOnMetaFile)
        return;
    const long double w = m_frame.Width();
    const TlvxFrameTypes typ = m_frame.Typ();
    // The fill reaches under the middle of each frame line.
    int x = FX, y = FY, x1 = FX1, y1 = FY1;
    if (typ.Contains(ftLeft))
        x -= RoundPx(w * FScaleX / 2);
    if (typ.Contains(ftTop))
        y -= RoundPx(w * FScaleY / 2);
    if (typ.Contains(ftRight))
        x1 += RoundPx(w * FScaleX / 2) + RoundPx(w * FScaleX) % 2;
    if (typ.Contains(ftBottom))
        y1 += RoundPx(w * FScaleY / 2) + RoundPx(w * FScaleY) % 2;
    m_fill->Draw(FCanvas, x, y, x1, y1, FScaleX, FScaleY);
}

// In metafile mode the frame is left out, but an editors manager still draws its editor over the
// view.
void TlvxView::DrawFrame()
{
    if (!m_objAsMetafile)
        m_frame.Draw(FCanvas, FX, FY, FX1, FY1, FScaleX, FScaleY);
    if (TlvxComponentEditorsManager *editors = EditorsManager())
        editors->DrawCustomEditor(FCanvas, TRect(FX, FY, FX1, FY1));
}

// The arguments come in the order start point, width, then Y2 before X2, which differs from
// lvxDrawWideLine's own order.
void TlvxView::DrawLine(int X1, int Y1, int Width, int Y2, int X2)
{
    lvxDrawWideLine(FCanvas, X1, Y1, X2, Y2, Width);
}

// Marks are drawn only in the designer, not on data pages, and only when the frame does not have
// all four sides. Each corner gets a 1-pixel black L; at the top left it runs from FY+3 to FY and
// from FX to FX+4.
void TlvxView::DrawCornerMarks()
{
    if (!IsDesigning() || isDataPage(Page()) || m_frame.Typ() == TlvxFrameTypes{ftLeft, ftRight, ftTop, ftBottom})
        return;
    TPen *pen = FCanvas->Pen();
    pen->SetColor(clBlack);
    pen->SetStyle(psSolid);
    pen->SetWidth(1);
    DrawLine(FX, FY + 3, 1, FY, FX);
    DrawLine(FX, FY, 1, FY, FX + 4);
    DrawLine(FX, FY1 - 3, 1, FY1, FX);
    DrawLine(FX, FY1, 1, FY1, FX + 4);
    DrawLine(FX1 - 3, FY, 1, FY, FX1);
    DrawLine(FX1, FY, 1, FY + 4, FX1);
    DrawLine(FX1 - 3, FY1, 1, FY1, FX1);
    DrawLine(FX1, FY1, 1, FY1 - 4, FX1);
}

// BeginDraw must run first, because the background, frame and marks all read the pixel bounds it
// sets.
void TlvxView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                    long double OffsetY)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground();
    DrawFrame();
    DrawCornerMarks();
}

// In design state the view gets a red dashed outline; otherwise a checker overlay, one pixel
// inside the bounds. In the designer, a white dotted box as wide as the view's smaller side sits
// at its right edge and shows IndexTag when that is not 0.
void TlvxView::DrawHighlight(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                             long double OffsetY, quint32)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    TPen *pen = Canvas->Pen();
    pen->SetColor(clRed);
    pen->SetStyle(psDash);
    pen->SetWidth(1);
    Canvas->Brush()->SetStyle(bsClear);
    if (ComponentState().Contains(csDesigning))
        Canvas->Rectangle(FX, FY, FX1, FY1);
    else
        lvxDrawCheckerOverlay(Canvas, FX + 1, FY + 1, FX1 - 1, FY1 - 1, 0xF0CAA6);
    if (IsDesigning()) {
        const int side = std::min(RoundPx(Width() * ScaleX), RoundPx(Height() * ScaleY));
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(clWhite);
        pen->SetColor(clGray);
        pen->SetStyle(psDot);
        Canvas->Rectangle(FX1 - side, FY + 2, FX1 - 2, FY1 - 2);
        if (IndexTag() != 0) {
            Canvas->Font()->SetColor(clRed);
            Canvas->SetBkMode(TRANSPARENT);
            Canvas->TextOut(FX1 - side + 2, FY + 3, QString::number(IndexTag()));
        }
    }
}

// Returns a new metafile that the caller owns, at least 1x1. Drawing at offset -AbsLeft, -AbsTop
// puts the view's top-left corner at 0, 0. The guard clears both flags even when drawing throws.
TMetafile *TlvxView::GetVectorGraphic(bool DrawFill)
{
    // Pixels beyond 96 per inch add nothing to a vector recording; the
    // scale of the screen is taken at most 1, so 1 serves everywhere.
    const long double sx = 1, sy = 1;
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetWidth(std::max(1, RoundPx(Width() * sx)));
    metafile->SetHeight(std::max(1, RoundPx(Height() * sy)));
    metafile->SetEnhanced(true);
    TScopeGuard flags([this] {
        m_objAsMetafile = false;
        m_drawFillOnMetaFile = false;
    });
    m_objAsMetafile = true;
    m_drawFillOnMetaFile = DrawFill;
    {
        TMetafileCanvas canvas(metafile.get());
        DrawClipped(&canvas, 1, 1, -AbsLeft(), -AbsTop());
        canvas.Close();
    }
    return metafile.release();
}

// Returns a new recorder that the caller owns. m_vc points at it only while the view draws onto
// the scratch bitmap, at least 1x1 pixel; the guard clears m_vc even on an exception.
TVectorCanvas *TlvxView::GetVectorCanvas()
{
    auto recorder = std::make_unique<TVectorCanvas>();
    TScopeGuard clear([this] { m_vc = nullptr; });
    m_vc = recorder.get();
    // As for the metafile, the screen's scale is taken as 1.
    TBitmap bitmap;
    bitmap.SetSize(std::max(1, RoundPx(Width())), std::max(1, RoundPx(Height())));
    DrawClipped(bitmap.Canvas(), 1, 1, -AbsLeft(), -AbsTop());
    return recorder.release();
}

// Each [expr] is replaced by the report's value for it; a null or empty value removes the
// brackets. For "a[x]b", open is 0-based 1 and start is 1-based 2; end comes back as 4, and
// replace(1, 3, text) with "42" gives "a42b". The search then resumes after the inserted text, so
// brackets produced by a value are not evaluated. Without a report the text stays as it is.
void TlvxView::ExpandVariables(QString &Expr)
{
    TlvxComponent *report = GetGlobalReport();
    if (!report)
        return;
    int from = 0;
    while (true) {
        const int open = Expr.indexOf(QLatin1Char('['), from);
        if (open < 0)
            break;
        int start = open + 1, end = 0;
        QString inner;
        lvxGetBracketedText(Expr, QStringLiteral("["), QStringLiteral("]"), start, end, inner);
        // An unclosed bracket ends the expansion; the rest stays as it is.
        if (end < start || end > Expr.size() || Expr[end - 1] != QLatin1Char(']'))
            break;
        const Variant value = report->Calc(inner);
        const QString text = value.IsNull() || value.IsEmpty() ? QString() : value.ToString();
        Expr.replace(start - 1, end - start + 1, text);
        from = start - 1 + int(text.size());
    }
}

// Saves the tag and the link value so that AfterPrint can restore the template texts that GetData
// overwrites.
void TlvxView::BeforePrint()
{
    TlvxReportComponent::BeforePrint();
    m_tempTag = m_tagStr;
    m_tempHyperlink = m_hyperlink.Value;
    if (TlvxComponent *report = GetGlobalReport())
        report->SetSelfValue(this);
}

// Self is set again before the tag's expressions are evaluated; the tag is expanded only when it
// holds a "[".
void TlvxView::GetData()
{
    TlvxReportComponent::GetData();
    if (TlvxComponent *report = GetGlobalReport())
        report->SetSelfValue(this);
    if (m_tagStr.contains(QLatin1Char('[')))
        ExpandVariables(m_tagStr);
    EvaluateHyperlink();
}

namespace {

// A text as a string literal of the script language, so that a detail
// report can use the variable it lands in as a string.
QString scriptLiteral(QString Text, const QString &Language)
{
    if (Language.compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('\'') + Text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    // These grammars read a backslash as an escape: a backslash of the
    // value would otherwise swallow the character after it.
    if (Language.compare(QLatin1String("C++Script"), Qt::CaseInsensitive) == 0
        || Language.compare(QLatin1String("JScript"), Qt::CaseInsensitive) == 0)
        Text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + Text.replace(QLatin1Char('"'), QLatin1String("\\\"")) + QLatin1Char('"');
}

} // namespace

// Requires a report, which EvaluateHyperlink has already checked. A string result of a non-URL
// link is turned into a script literal of the report's language.
QString TlvxView::HyperlinkResult(const QString &Expression, bool NullAsEmpty)
{
    TlvxComponent *report = GetGlobalReport();
    Variant value = report->Calc(Expression);
    if (value.IsString() && m_hyperlink.Kind != hkURL)
        value = Variant(scriptLiteral(value.ToString(), report->ScriptLanguage()));
    if (NullAsEmpty)
        return VarToStr(value);
    return value.ToString(); // a null value cannot become text
}

// First expands the brackets in Value, one separator part at a time, then lets a non-empty
// Expression replace Value. With separator ";" and Expression "a;b", each part is calculated on
// its own and the results are joined with ";". When no parts come back, the whole text is used
// once.
void TlvxView::EvaluateHyperlink()
{
    TlvxHyperlink *h = &m_hyperlink;
    // Most views have no link to work out: that is told before the report
    // is looked for up the parents.
    if ((h->Expression.isEmpty() && !h->Value.contains(QLatin1Char('['))) || !GetGlobalReport())
        return;
    // An empty separator is passed as the null character.
    const QChar separator = h->ValuesSeparator.isEmpty() ? QChar() : h->ValuesSeparator.at(0);
    // Asked of every view per row, most without a link: the separator text
    // is made only for a join.
    auto joint = [&] { return h->ValuesSeparator.isEmpty() ? QString() : QString(separator); };
    QStringList parts;
    if (h->Value.contains(QLatin1Char('['))) {
        lvxSplitValues(parts, h->Value, separator);
        if (parts.isEmpty()) {
            ExpandVariables(h->Value);
        } else {
            for (QString &part : parts)
                ExpandVariables(part);
            h->Value = parts.join(joint());
        }
    }
    if (h->Expression.isEmpty())
        return;
    lvxSplitValues(parts, h->Expression, separator);
    if (parts.isEmpty()) {
        h->Value = HyperlinkResult(h->Expression, false);
        return;
    }
    for (QString &part : parts)
        part = HyperlinkResult(part, true);
    h->Value = parts.join(joint());
}

// Restores the texts saved in BeforePrint, so the next row starts from the template's tag and link
// again.
void TlvxView::AfterPrint()
{
    TlvxReportComponent::AfterPrint();
    m_tagStr = m_tempTag;
    m_hyperlink.Value = m_tempHyperlink;
}

// RTL swaps the left and right sides; BTT swaps the top and bottom sides.
void TlvxView::MirrorContent(int Modes)
{
    TlvxReportComponent::MirrorContent(Modes);
    const TlvxMirrorControlModes modes = TlvxMirrorControlModes::FromBits(quint32(Modes));
    // Frame types {ftLeft} become {ftRight}, and a frame with both sides or neither keeps its
    // types. The line settings of the two sides are always exchanged, using keep as the copy in
    // between.
    auto swap = [this](TlvxFrameType A, TlvxFrameType B, TlvxFrameLine *LA, TlvxFrameLine *LB) {
        TlvxFrameTypes typ = m_frame.Typ();
        if (typ.Contains(A) != typ.Contains(B)) {
            if (typ.Contains(A))
                typ = typ - TlvxFrameTypes{A} + TlvxFrameTypes{B};
            else
                typ = typ - TlvxFrameTypes{B} + TlvxFrameTypes{A};
            m_frame.SetTyp(typ);
        }
        TlvxFrameLine keep;
        keep.Assign(LA);
        LA->Assign(LB);
        LB->Assign(&keep);
    };
    if (modes.Contains(mcmRTLAppearance))
        swap(ftLeft, ftRight, m_frame.LeftLine(), m_frame.RightLine());
    if (modes.Contains(mcmBTTAppearance))
        swap(ftTop, ftBottom, m_frame.TopLine(), m_frame.BottomLine());
}

namespace {

// Each test below is one of the comparisons the differences make, taken
// exactly: where they all hold, every difference of the frame, fill and
// link is empty.
bool sameFrameLine(const TlvxFrameLine *A, const TlvxFrameLine *B)
{
    return A->Color() == B->Color() && A->Style() == B->Style() && A->Width() == B->Width();
}

bool sameFrame(const TlvxFrame *A, const TlvxFrame *B)
{
    return A->Color() == B->Color() && A->DropShadow() == B->DropShadow() && A->ShadowColor() == B->ShadowColor() &&
           A->ShadowWidth() == B->ShadowWidth() && A->Style() == B->Style() && A->Typ() == B->Typ() &&
           A->Width() == B->Width() && sameFrameLine(A->LeftLine(), B->LeftLine()) &&
           sameFrameLine(A->TopLine(), B->TopLine()) && sameFrameLine(A->RightLine(), B->RightLine()) &&
           sameFrameLine(A->BottomLine(), B->BottomLine());
}

// Only the plain brush is told apart here; other fills take their own way.
bool sameBrush(const TlvxCustomFill *A, const TlvxCustomFill *B)
{
    // Both fills must be exactly TlvxBrushFill, not a subclass; anything else gives false, so Diff
    // takes the full path.
    const TClass brush = TlvxBrushFill::StaticClass();
    if (!A || !B || A->ClassType() != brush || B->ClassType() != brush)
        return false;
    auto *a = static_cast<const TlvxBrushFill *>(A);
    auto *b = static_cast<const TlvxBrushFill *>(B);
    return a->BackColor() == b->BackColor() && a->ForeColor() == b->ForeColor() && a->Style() == b->Style();
}

// Texts of a link are mostly empty: their sizes tell before a call does.
bool equalLinkText(const QString &A, const QString &B)
{
    return A.size() == B.size() && (A.isEmpty() || A == B);
}

bool sameHyperlink(const TlvxHyperlink *A, const TlvxHyperlink *B)
{
    return A->Kind == B->Kind && equalLinkText(A->DetailReport, B->DetailReport) &&
           equalLinkText(A->DetailPage, B->DetailPage) && equalLinkText(A->ReportVariable, B->ReportVariable) &&
           equalLinkText(A->TabCaption, B->TabCaption) && equalLinkText(A->Value, B->Value) &&
           equalLinkText(A->ValuesSeparator, B->ValuesSeparator);
}

} // namespace

// The fast path must compare every field the differences below compare; a field added below but
// not to the test would go unreported whenever the rest match.
QString TlvxView::Diff(TlvxComponent *AComponent)
{
    QString out = TlvxReportComponent::Diff(AComponent);
    auto *w = AComponent && AComponent->Is<TlvxView>() ? static_cast<TlvxView *>(AComponent) : nullptr;
    if (!w)
        return out;
    // Most views of a row keep their source's look: telling so takes a few
    // comparisons, where the differences below build texts to find nothing.
    if (m_align == w->m_align && m_cursor == w->m_cursor && m_visibility == w->m_visibility &&
        equalLinkText(m_tagStr, w->m_tagStr) && sameBrush(m_fill.get(), w->m_fill.get()) &&
        sameFrame(&m_frame, &w->m_frame) && sameHyperlink(&m_hyperlink, &w->m_hyperlink))
        return out;
    if (m_align != w->m_align)
        out += diffItem(QStringLiteral("Align"), QString::number(int(m_align)));
    out += m_frame.Diff(&w->m_frame);
    if (m_cursor != w->m_cursor)
        out += diffItem(QStringLiteral("Cursor"), QString::number(m_cursor));
    if (m_visibility != w->m_visibility)
        out += diffItem(QStringLiteral("Visibility"), QString::number(m_visibility.Bits()));
    if (m_tagStr != w->m_tagStr)
        out += diffItem(QStringLiteral("TagStr"), lvxXMLEscape(m_tagStr));
    // The fill's kind is written before the fill's own differences, in the same order in which
    // Publish lists FillType before Fill.
    if (const TlvxFillType fill = FillType(); fill != w->FillType())
        out += diffItem(QStringLiteral("FillType"), QString::number(int(fill)));
    out += m_fill->Diff(w->m_fill.get(), QStringLiteral("Fill"));
    out += m_hyperlink.Diff(&w->m_hyperlink, QStringLiteral("Hyperlink"));
    return out;
}

// ----- shape view

TlvxShapeView::TlvxShapeView(TComponent *AOwner) : TlvxView(AOwner)
{
    SetLvComponentStyle(lvComponentStyle() - TlvxComponentStyle{csDefaultDiff});
}

void TlvxShapeView::Publish(TPublisher<TlvxShapeView> &P)
{
    // Color and URL are not stored: the Fill and Hyperlink objects carry their values.
    P.Integer("Color", &TlvxView::Color, &TlvxView::SetColor).Stored(never());
    P.Integer("Cursor", &TlvxView::Cursor, &TlvxView::SetCursor).Default(0);
    P.Integer("Curve", &TlvxShapeView::Curve, &TlvxShapeView::SetCurve).Default(0);
    // The kind of fill comes before the fill, so a reader has the right
    // kind of fill when the fill's own attributes arrive.
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxView::FillType, &TlvxView::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxView::Fill, &TlvxView::SetFill);
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
    P.Enum("Shape", TlvxShapeKindInfo(), &TlvxShapeView::Shape, &TlvxShapeView::SetShape).Default(skRectangle);
    P.String("TagStr", &TlvxView::TagStr, &TlvxView::SetTagStr);
    P.String("URL", &TlvxView::URL, &TlvxView::SetURL).Stored(never());
}

QString TlvxShapeView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obShape"));
}

// Adds the shape kind, as a number, to the view's differences when it differs from another shape
// view.
QString TlvxShapeView::Diff(TlvxComponent *AComponent)
{
    QString out = TlvxView::Diff(AComponent);
    auto *w = dynamic_cast<TlvxShapeView *>(AComponent);
    if (w && m_shape != w->m_shape)
        out += diffItem(QStringLiteral("Shape"), QString::number(int(m_shape)));
    return out;
}

// The shape draws its own outline and fill instead of the base view's background, frame and marks.
// A double frame is drawn as two solid outlines. For a rectangle with frame width 1 at Left 10 and
// Width 50, the inner outline lies at Left 12 with Width 46.
void TlvxShapeView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                         long double OffsetY)
{
    TlvxFrame *frame = Frame();
    if (frame->Style() != fsDouble) {
        BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
        PreparePenAndBrush();
        return;
    }
    // Two outlines: the outer one, then one inside it by multiples of the
    // frame width; the frame and the bounds are put back in any case.
    const long double l = Left(), t = Top(), w = Width(), h = Height();
    TScopeGuard restore([this, l, t, w, h] {
        Frame()->SetStyle(fsDouble);
        SetLeft(l);
        SetTop(t);
        SetWidth(w);
        SetHeight(h);
    });
    frame->SetStyle(fsSolid);
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    PreparePenAndBrush();
    const long double W = frame->Width();
    auto shrink = [&](long double dl, long double dt, long double dw, long double dh) {
        SetLeft(l + dl * W);
        SetTop(t + dt * W);
        SetWidth(w - dw * W);
        SetHeight(h - dh * W);
    };
    // The triangle's height shrinks by 6W against a top inset of 4W, leaving 2W at the bottom.
    // Diagonals only move right by 2W, keeping their width.
    switch (m_shape) {
    case skRectangle:
    case skRoundRectangle:
    case skEllipse:
        shrink(2, 2, 4, 4);
        break;
    case skTriangle:
        shrink(4, 4, 8, 6);
        break;
    case skDiamond:
        shrink(3, 3, 6, 6);
        break;
    case skDiagonal1:
    case skDiagonal2:
        shrink(2, 0, 0, 0);
        break;
    }
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    PreparePenAndBrush();
}

// The pen takes the frame colour and the scaled width, or psClear when the frame colour is clNone.
// A solid brush fills once, or stays clear when Color is clNone. A pattern brush first paints
// Color, when there is one, then draws the pattern in the frame colour over it.
void TlvxShapeView::PreparePenAndBrush()
{
    TlvxFrame *frame = Frame();
    TPen *pen = FCanvas->Pen();
    TBrush *brush = FCanvas->Brush();
    pen->SetColor(frame->Color());
    pen->SetWidth(FFrameWidth);
    brush->SetStyle(bsSolid);
    FCanvas->SetBkMode(OPAQUE);
    // Styles beyond dash-dot-dot have no pen of their own here.
    pen->SetStyle(frame->Style() <= fsDashDotDot ? TPenStyle(frame->Style()) : psSolid);
    if (frame->Color() == clNone)
        pen->SetStyle(psClear);
    if (BrushStyle() == bsSolid) {
        if (Color() == clNone)
            brush->SetStyle(bsClear);
        else
            brush->SetColor(Color());
        DrawFilledShape();
    } else {
        if (Color() != clNone) {
            brush->SetColor(Color());
            DrawFilledShape();
        }
        brush->SetStyle(BrushStyle());
        brush->SetColor(frame->Color());
        DrawFilledShape();
    }
}

// For a fill that is not a brush fill (diagonals excepted), the shape's path clips DrawBackground
// to the figure. The brush is then cleared so the outline pass does not paint over the fill, and
// the previous clip or no-clip is restored.
void TlvxShapeView::DrawFilledShape()
{
    if (m_shape != skDiagonal1 && m_shape != skDiagonal2 && FillType() != ftBrush) {
        const bool hadClip = FCanvas->HasClip();
        const TRegion clip = FCanvas->ClipRegion();
        FCanvas->BeginPath();
        DrawShape();
        FCanvas->EndPath();
        // Within any clip already set (a band's, a page's).
        FCanvas->SelectClipPath(RGN_AND);
        DrawBackground();
        FCanvas->Brush()->SetStyle(bsClear);
        if (hadClip)
            FCanvas->SelectClipRegion(clip, RGN_COPY);
        else
            FCanvas->ClearClip();
    }
    DrawShape();
}

void TlvxShapeView::DrawShape()
{
    switch (m_shape) {
    case skRectangle:
        FCanvas->Rectangle(FX, FY, FX1 + 1, FY1 + 1);
        break;
    case skRoundRectangle: {
        // A Curve of 0 rounds the corners by a quarter of the smaller side: 80 by 40 pixels gives
        // 10. Any other Curve is multiplied by 10 and by ScaleX.
        const int c = m_curve != 0 ? RoundPx(m_curve * FScaleX * 10) : std::min(FDX, FDY) / 4;
        FCanvas->RoundRect(FX, FY, FX1 + 1, FY1 + 1, c, c);
        break;
    }
    case skEllipse:
        FCanvas->Ellipse(FX, FY, FX1 + 1, FY1 + 1);
        break;
    case skTriangle:
        // The apex is at the top middle and the base along the bottom; the first point is repeated
        // to close the outline.
        FCanvas->Polygon({TPoint{FX1, FY1}, TPoint{FX, FY1}, TPoint{FX + FDX / 2, FY}, TPoint{FX1, FY1}});
        break;
    case skDiamond:
        FCanvas->Polygon({TPoint{FX + FDX / 2, FY}, TPoint{FX1, FY + FDY / 2}, TPoint{FX + FDX / 2, FY1},
                          TPoint{FX, FY + FDY / 2}});
        break;
    case skDiagonal1:
        // Diagonal1 runs from bottom left to top right, Diagonal2 from top left to bottom right,
        // both at the frame's pixel width.
        DrawLine(FX, FY1, FFrameWidth, FY, FX1);
        break;
    case skDiagonal2:
        DrawLine(FX, FY, FFrameWidth, FY1, FX1);
        break;
    }
}

// ---------------------------------------------------------------------------
// Memo view, display formats, highlights and styles
// ---------------------------------------------------------------------------

QUIRAMOR_IMPLEMENT_CLASS(TlvxFormat)
QUIRAMOR_IMPLEMENT_CLASS(TlvxFormatCollection)
QUIRAMOR_IMPLEMENT_CLASS(TlvxHighlight)
QUIRAMOR_IMPLEMENT_CLASS(TlvxHighlightCollection)
QUIRAMOR_IMPLEMENT_CLASS(TlvxStyleItem)
QUIRAMOR_IMPLEMENT_CLASS(TlvxStyles)
QUIRAMOR_IMPLEMENT_CLASS(TlvxStretcheable)

const TEnumInfo &TlvxFormatKindInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxFormatKind"), {"fkText", "fkNumeric", "fkDateTime", "fkBoolean"});
    return info;
}

const TEnumInfo &TlvxInteractiveHighlightEventInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxInteractiveHighlightEvent"),
                                {"ihNone", "ihClick", "ihEnter", "ieLeave"});
    return info;
}

const TEnumInfo &TlvxStretchModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxStretchMode"), {"smDontStretch", "smActualHeight", "smMaxHeight"});
    return info;
}

const TEnumInfo &TlvxDuplicateMergeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxDuplicateMerge"), {"dmShow", "dmHide", "dmClear", "dmMerge"});
    return info;
}

const TEnumInfo &TlvxUnderlinesTextModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxUnderlinesTextMode"),
                                {"ulmNone", "ulmUnderlinesAll", "ulmUnderlinesText", "ulmUnderlinesTextAndEmptyLines"});
    return info;
}

const TEnumInfo &TlvxHAlignInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxHAlign"), {"haLeft", "haRight", "haCenter", "haBlock"});
    return info;
}

const TEnumInfo &TlvxVAlignInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxVAlign"), {"vaTop", "vaBottom", "vaCenter"});
    return info;
}

// The report's own text drawer when it has one, otherwise the global one.
TlvxDrawText *TlvxComponent::GetDrawTextObject() const
{
    if (TlvxComponent *report = GetGlobalReport())
        if (TlvxDrawText *drawer = report->ReportDrawText())
            return drawer;
    return lvxGlobalDrawText();
}

namespace {

// A new font with the attributes a new highlight or style starts with.
std::unique_ptr<TFont> newArialFont(TColor Color)
{
    auto font = std::make_unique<TFont>();
    font->SetPixelsPerInch(96);
    font->SetName(QStringLiteral("Arial"));
    font->SetSize(10);
    font->SetColor(Color);
    font->SetCharset(DEFAULT_CHARSET);
    return font;
}

// Fill setters: the kind of the source first, then its values.
void replaceFill(std::unique_ptr<TlvxCustomFill> &Own, TlvxFillType Kind)
{
    if (Kind != lvxGetFillType(Own.get()))
        if (TlvxCustomFill *fill = lvxCreateFill(Kind))
            Own.reset(fill);
}

} // namespace

// ----- display formats

void TlvxFormat::Publish(TPublisher<TlvxFormat> &P)
{
    // Kind fkText is the default and is not written.
    P.String("DecimalSeparator", &TlvxFormat::DecimalSeparator, &TlvxFormat::DecimalSeparator);
    P.String("ThousandSeparator", &TlvxFormat::ThousandSeparator, &TlvxFormat::ThousandSeparator);
    P.String("FormatStr", &TlvxFormat::FormatStr, &TlvxFormat::FormatStr);
    P.Enum("Kind", TlvxFormatKindInfo(), &TlvxFormat::Kind, &TlvxFormat::Kind).Default(fkText);
}

// Copies the separators, the format text and the kind from another format; any other source goes
// to TCollectionItem::Assign.
void TlvxFormat::Assign(TPersistent *Source)
{
    auto *f = dynamic_cast<TlvxFormat *>(Source);
    if (!f) {
        TCollectionItem::Assign(Source);
        return;
    }
    DecimalSeparator = f->DecimalSeparator;
    ThousandSeparator = f->ThousandSeparator;
    FormatStr = f->FormatStr;
    Kind = f->Kind;
}

TlvxFormatCollection::TlvxFormatCollection(TPersistent *AOwner) : TCollection(TlvxFormat::StaticClass(), AOwner) {}

// ----- highlights

TlvxHighlight::TlvxHighlight(TCollection *ACollection)
    : TlvxCollectionItem(nullptr), m_font(newArialFont(clRed)), m_fill(new TlvxBrushFill), m_frame(new TlvxFrame)
{
    JoinCollection(ACollection);
}

TlvxHighlight::~TlvxHighlight() = default;

void TlvxHighlight::Publish(TPublisher<TlvxHighlight> &P)
{
    // Active and Color are not stored; Color lives in the stored Fill.
    P.Bool("Active", &TlvxHighlight::Active, &TlvxHighlight::SetActive).Stored(false);
    P.Bool("ApplyFont", &TlvxHighlight::ApplyFont, &TlvxHighlight::SetApplyFont).Default(true);
    P.Bool("ApplyFill", &TlvxHighlight::ApplyFill, &TlvxHighlight::SetApplyFill).Default(true);
    P.Bool("ApplyFrame", &TlvxHighlight::ApplyFrame, &TlvxHighlight::SetApplyFrame).Default(false);
    P.Integer("Color", &TlvxHighlight::Color, &TlvxHighlight::SetColor).Default(clNone).Stored(false);
    P.String("Condition", &TlvxHighlight::Condition, &TlvxHighlight::SetCondition);
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxHighlight::FillType, &TlvxHighlight::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxHighlight::Fill, &TlvxHighlight::SetFill);
    P.Object("Font", &TlvxHighlight::Font, &TlvxHighlight::SetFont);
    P.Object("Frame", &TlvxHighlight::Frame, &TlvxHighlight::SetFrame);
    P.Enum("InteractiveType", TlvxInteractiveHighlightEventInfo(), &TlvxHighlight::InteractiveType,
           &TlvxHighlight::SetInteractiveType)
        .Default(ihNone);
    P.Bool("Visible", &TlvxHighlight::Visible, &TlvxHighlight::SetVisible).Default(true);
}

// SetFill replaces the fill when the source's kind differs, then copies its values.
void TlvxHighlight::Assign(TPersistent *Source)
{
    auto *h = dynamic_cast<TlvxHighlight *>(Source);
    if (!h) {
        TlvxCollectionItem::Assign(Source);
        return;
    }
    m_applyFont = h->m_applyFont;
    m_applyFill = h->m_applyFill;
    m_applyFrame = h->m_applyFrame;
    m_font->Assign(h->m_font.get());
    SetFill(h->m_fill.get());
    m_frame->Assign(h->m_frame.get());
    m_condition = h->m_condition;
    m_visible = h->m_visible;
    m_interactiveType = h->m_interactiveType;
}

void TlvxHighlight::SetFont(TFont *Value)
{
    m_font->Assign(Value);
}

void TlvxHighlight::SetFillType(TlvxFillType Value)
{
    replaceFill(m_fill, Value);
}

// A null Value leaves the fill untouched.
void TlvxHighlight::SetFill(TlvxCustomFill *Value)
{
    if (!Value)
        return;
    SetFillType(lvxGetFillType(Value));
    m_fill->Assign(Value);
}

// Only a brush fill has a colour here; other fills give clNone, and SetColor ignores them.
TColor TlvxHighlight::Color() const
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        return b->BackColor();
    return clNone;
}

void TlvxHighlight::SetColor(TColor Value)
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        b->SetBackColor(Value);
}

TlvxHighlightCollection::TlvxHighlightCollection(TPersistent *AOwner)
    : TlvxCollection(TlvxHighlight::StaticClass(), AOwner)
{
}

// ----- styles

TlvxStyleItem::TlvxStyleItem(TCollection *ACollection)
    : TlvxCollectionItem(nullptr), m_font(newArialFont(clBlack)), m_frame(new TlvxFrame), m_fill(new TlvxBrushFill)
{
    JoinCollection(ACollection);
}

TlvxStyleItem::~TlvxStyleItem()
{
    // Out of the sheet's index while the name is still there to find it by.
    if (auto *styles = dynamic_cast<TlvxStyles *>(Collection()))
        styles->NameLeaving(this);
}

void TlvxStyleItem::Publish(TPublisher<TlvxStyleItem> &P)
{
    P.String("Name", &TlvxStyleItem::Name, &TlvxStyleItem::SetName);
    P.Bool("ApplyFont", &TlvxStyleItem::ApplyFont, &TlvxStyleItem::SetApplyFont).Default(true);
    P.Bool("ApplyFill", &TlvxStyleItem::ApplyFill, &TlvxStyleItem::SetApplyFill).Default(true);
    P.Bool("ApplyFrame", &TlvxStyleItem::ApplyFrame, &TlvxStyleItem::SetApplyFrame).Default(true);
    P.Integer("Color", &TlvxStyleItem::Color, &TlvxStyleItem::SetColor).Stored(false);
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxStyleItem::FillType, &TlvxStyleItem::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxStyleItem::Fill, &TlvxStyleItem::SetFill);
    P.Object("Font", &TlvxStyleItem::Font, &TlvxStyleItem::SetFont);
    P.Object("Frame", &TlvxStyleItem::Frame, &TlvxStyleItem::SetFrame);
}

// Any source other than a style is ignored. The index entry under the old name is dropped before
// the name changes, and the new name is taken without SetName's duplicate check.
void TlvxStyleItem::Assign(TPersistent *Source)
{
    auto *s = dynamic_cast<TlvxStyleItem *>(Source);
    if (!s)
        return;
    if (auto *styles = dynamic_cast<TlvxStyles *>(Collection()))
        styles->NameLeaving(this);
    m_name = s->m_name;
    SetFill(s->m_fill.get());
    m_font->Assign(s->m_font.get());
    m_frame->Assign(s->m_frame.get());
    m_applyFont = s->m_applyFont;
    m_applyFill = s->m_applyFill;
    m_applyFrame = s->m_applyFrame;
    SetIsInherited(s->IsInherited());
}

QString TlvxStyleItem::InheritedName() const
{
    return m_name.isEmpty() ? TlvxCollectionItem::InheritedName() : m_name;
}

// A name already used by another style, under the comparison Find uses, raises EDuplicateName;
// giving a style its own name is allowed. The index is told before m_name changes, while the old
// name can still be found.
void TlvxStyleItem::SetName(const QString &Value)
{
    if (auto *styles = dynamic_cast<TlvxStyles *>(Collection())) {
        TlvxStyleItem *other = styles->Find(Value);
        if (other && other != this)
            throw EDuplicateName(lvxResources()->Get(QStringLiteral("clDupName")));
    }
    if (auto *styles = dynamic_cast<TlvxStyles *>(Collection()))
        styles->NameLeaving(this);
    m_name = Value;
}

// Moving a style changes the positions the index holds, so the whole index is dropped.
void TlvxStyleItem::SetIndex(int Value)
{
    TlvxCollectionItem::SetIndex(Value);
    if (auto *styles = dynamic_cast<TlvxStyles *>(Collection()))
        styles->ForgetNames();
}

// Takes the first of "Style1", "Style2", ... that Find does not know; a style outside a sheet gets
// "Style1".
void TlvxStyleItem::CreateUniqueName()
{
    auto *styles = dynamic_cast<TlvxStyles *>(Collection());
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("Style") + QString::number(i);
        if (!styles || !styles->Find(name)) {
            if (styles)
                styles->NameLeaving(this);
            m_name = name;
            return;
        }
    }
}

void TlvxStyleItem::SetFillType(TlvxFillType Value)
{
    replaceFill(m_fill, Value);
}

void TlvxStyleItem::SetFill(TlvxCustomFill *Value)
{
    if (!Value)
        return;
    SetFillType(lvxGetFillType(Value));
    m_fill->Assign(Value);
}

// Brush and gradient fills give their colour; a glass fill gives clNone here, unlike the view's
// Color.
TColor TlvxStyleItem::Color() const
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        return b->BackColor();
    if (auto *g = dynamic_cast<TlvxGradientFill *>(m_fill.get()))
        return g->GetColor();
    return clNone;
}

void TlvxStyleItem::SetColor(TColor Value)
{
    if (auto *b = dynamic_cast<TlvxBrushFill *>(m_fill.get()))
        b->SetBackColor(Value);
}

TlvxStyles::TlvxStyles(TlvxComponent *AReport) : TlvxCollection(TlvxStyleItem::StaticClass()), m_report(AReport) {}

namespace {
// Names are lower-cased before the collation key is made, so "Title" and "TITLE" share one key.
QCollatorSortKey styleKey(const QString &Name)
{
    // The key of the comparison QString::localeAwareCompare makes.
    return QCollator::defaultSortKey(Name.toLower());
}
} // namespace

// Each call indexes the styles from m_indexed onwards; with 3 styles and m_indexed 1, styles 1 and
// 2 are added and m_indexed becomes 3. try_emplace keeps the first index for a key, so the first
// of two equal names wins.
TlvxStyleItem *TlvxStyles::Find(const QString &Name) const
{
    for (; m_indexed < Count(); ++m_indexed)
        m_names.try_emplace(styleKey(Items(m_indexed)->Name()), m_indexed);
    const auto it = m_names.find(styleKey(Name));
    return it == m_names.end() ? nullptr : Items(it->second);
}

// Empties the index; the next Find rebuilds it from the first style.
void TlvxStyles::ForgetNames()
{
    m_names.clear();
    m_indexed = 0;
}

// Renaming or removing the last style drops only its key and steps m_indexed back. With 5 styles
// all indexed, the fifth's key is erased and m_indexed becomes 4, so the next Find indexes it
// again under its current name. Any other style drops the whole index.
void TlvxStyles::NameLeaving(TCollectionItem *Item)
{
    const int last = Count() - 1;
    if (last < 0 || TCollection::Items(last) != Item) {
        ForgetNames();
    } else if (m_indexed > last) {
        // The last style, indexed: out again until asked. (A style being
        // freed has done this already, while it was whole.)
        const auto it = m_names.find(styleKey(static_cast<TlvxStyleItem *>(Item)->Name()));
        // The key is erased only when it points at the last style, so an earlier style with an
        // equal name keeps its entry.
        if (it != m_names.end() && it->second == last)
            m_names.erase(it);
        m_indexed = last;
    }
}

// A style added at the end needs nothing, since Find will index it; one added elsewhere shifts
// positions. Every action other than adding goes through NameLeaving.
void TlvxStyles::Notify(TCollectionItem *Item, TCollectionNotification Action)
{
    TlvxCollection::Notify(Item, Action);
    // One added at the end waits to be indexed; any other change of the
    // order makes the index again.
    if (Action != cnAdded)
        NameLeaving(Item);
    else if (Count() == 0 || TCollection::Items(Count() - 1) != Item)
        ForgetNames();
}

void TlvxStyles::GetList(QStringList &List) const
{
    List.clear();
    for (int i = 0; i < Count(); ++i)
        List.append(Items(i)->Name());
}

// Each memo whose style name is known takes that style again; a memo whose style name is not in
// the sheet gets an empty style. Without a report nothing happens.
void TlvxStyles::Apply()
{
    if (!m_report)
        return;
    const QList<TlvxComponent *> objects = m_report->AllObjects();
    for (TlvxComponent *c : objects) {
        auto *memo = dynamic_cast<TlvxCustomMemoView *>(c);
        if (!memo)
            continue;
        if (Find(memo->Style()))
            memo->SetStyle(memo->Style());
        else
            memo->SetStyle(QString());
    }
}

// Renames Item to "style" and stores the sheet's name as its Name attribute, then appends one
// "item" child per style.
void TlvxStyles::SaveToXMLItem(TlvxXMLItem *Item)
{
    Item->SetName(QStringLiteral("style"));
    Item->SetProp(QStringLiteral("Name"), m_name);
    TlvxXMLSerializer serializer;
    for (int i = 0; i < Count(); ++i)
        Item->Add(QStringLiteral("item"))->SetText(serializer.ObjToXML(Items(i)));
}

// Apply runs after loading, so the report's memos take on the loaded styles or lose names the
// sheet no longer has.
void TlvxStyles::LoadFromXMLItem(TlvxXMLItem *Item, bool OldXMLFormat)
{
    Clear();
    m_name = Item->Prop(QStringLiteral("Name"));
    TlvxXMLSerializer serializer;
    serializer.SetOldFormat(OldXMLFormat);
    for (int i = 0; i < Item->Count(); ++i) {
        TlvxXMLItem *child = Item->Items(i);
        if (child->Name().compare(QLatin1String("item"), Qt::CaseInsensitive) != 0)
            continue;
        serializer.XMLToObj(child->Text(), Add());
    }
    Apply();
}

void TlvxStyles::SaveToStream(TStream *Stream)
{
    TlvxXMLDocument doc;
    doc.SetAutoIndent(true);
    SaveToXMLItem(doc.Root());
    doc.SaveToStream(Stream);
}

// The sheet is cleared before reading; a root other than "style" leaves it empty.
void TlvxStyles::LoadFromStream(TStream *Stream)
{
    Clear();
    TlvxXMLDocument doc;
    doc.LoadFromStream(Stream, false);
    if (doc.Root()->Name().compare(QLatin1String("style"), Qt::CaseInsensitive) == 0)
        LoadFromXMLItem(doc.Root(), doc.OldVersion());
}

void TlvxStyles::SaveToFile(const QString &FileName)
{
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

void TlvxStyles::LoadFromFile(const QString &FileName)
{
    TFileStream stream(FileName, fmOpenRead);
    LoadFromStream(&stream);
}

// ----- stretchable views

void TlvxStretcheable::Publish(TPublisher<TlvxStretcheable> &P)
{
    // Not stretching and not shrinking are the defaults and are not written.
    P.Enum("StretchMode", TlvxStretchModeInfo(), &TlvxStretcheable::StretchMode, &TlvxStretcheable::SetStretchMode)
        .Default(smDontStretch);
    P.Bool("CanShrink", &TlvxStretcheable::CanShrink, &TlvxStretcheable::SetCanShrink).Default(false);
}
