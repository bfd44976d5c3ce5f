/*
 * Implements the check box view. Publish lists the properties that are streamed. GetData sets the
 * state from a bound dataset field or, failing that, from the expression; with neither, the
 * designed value stays. DoMouseDown flips the state in the preview. Draw paints the background,
 * then the mark chosen by the style for the current state, then the frame. The drawing helpers
 * read the rectangle FX..FX1, FY..FY1 and FCanvas, and are called only from Draw after BeginDraw.
 */
#include "report/model/lvxChBox.h"
#include "report/model/lvxView.h"
#include "report/model/lvxPreviewDesigner.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include <cmath>

QUIRAMOR_IMPLEMENT_CLASS(TlvxCheckBoxView)

namespace {

// The symbol set's cross (0xFB) and check (0xFC) as the characters that
// carry the same marks in ordinary fonts.
constexpr char16_t kBallotX = 0x2717;
constexpr char16_t kCheckMark = 0x2713;

// 96 pixels per inch divided by 25.4 mm. The constructor's 5 mm is therefore about 18.9 pixels.
constexpr long double kPixelsPerMm = 3.77953L;

} // namespace

const TEnumInfo &TlvxCheckStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxCheckStyle"), {"csCross", "csCheck", "csLineCross", "csPlus"});
    return info;
}

const TEnumInfo &TlvxUncheckStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxUncheckStyle"),
                                {"usEmpty", "usCross", "usLineCross", "usMinus"});
    return info;
}

TlvxCheckBoxView::TlvxCheckBoxView(TComponent *AOwner) : TlvxView(AOwner)
{
    SetWidth(5 * kPixelsPerMm);
    SetHeight(5 * kPixelsPerMm);
}

void TlvxCheckBoxView::Publish(TPublisher<TlvxCheckBoxView> &P)
{
    // Properties given this predicate can still be read and set, but are never written when the
    // object is saved.
    const auto never = std::function<bool(const TObject *)>([](const TObject *) { return false; });
    P.Enum("BrushStyle", BrushStyleInfo(), &TlvxView::BrushStyle, &TlvxView::SetBrushStyle).Stored(never);
    // The default matches the initial m_checked, so a checked box stores nothing for this
    // property.
    P.Bool("Checked", &TlvxCheckBoxView::Checked, &TlvxCheckBoxView::SetChecked).Default(true);
    P.Integer("CheckColor", &TlvxCheckBoxView::CheckColor, &TlvxCheckBoxView::SetCheckColor).Default(qint32(clBlack));
    P.Enum("CheckStyle", TlvxCheckStyleInfo(), &TlvxCheckBoxView::CheckStyle, &TlvxCheckBoxView::SetCheckStyle)
        .Default(csCross);
    P.Integer("Color", &TlvxView::Color, &TlvxView::SetColor).Stored(never);
    P.Integer("Cursor", &TlvxView::Cursor, &TlvxView::SetCursor).Default(0);
    P.String("DataField", &TlvxView::DataField, &TlvxView::SetDataField);
    P.Reference("DataSet", &TlvxView::DataSet, &TlvxView::SetDataSet);
    P.String("DataSetName", &TlvxView::DataSetName, &TlvxView::SetDataSetName);
    P.String("Expression", &TlvxCheckBoxView::Expression, &TlvxCheckBoxView::SetExpression);
    P.Enum("FillType", TlvxFillTypeInfo(), &TlvxView::FillType, &TlvxView::SetFillType).Default(ftBrush);
    P.Object("Fill", &TlvxView::Fill, &TlvxView::SetFill);
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
    P.String("TagStr", &TlvxView::TagStr, &TlvxView::SetTagStr);
    P.Enum("UncheckStyle", TlvxUncheckStyleInfo(), &TlvxCheckBoxView::UncheckStyle,
           &TlvxCheckBoxView::SetUncheckStyle)
        .Default(usEmpty);
    P.String("URL", &TlvxView::URL, &TlvxView::SetURL).Stored(never);
}

QString TlvxCheckBoxView::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obChBox"));
}

QString TlvxCheckBoxView::MarkFontName()
{
    // Resolved once per process. The first candidate whose face has both glyphs wins, since glyph
    // index 0 means the character is missing.
    static const QString name = [] {
        const char *const candidates[] = {"DejaVu Sans", "FreeSerif", "Symbola", "Noto Sans Symbols2"};
        TFontService &fonts = TFontService::Instance();
        for (const char *candidate : candidates) {
            const TResolvedFont &resolved = fonts.Resolve(QLatin1String(candidate), false, false);
            if (resolved.Face && resolved.Face->GlyphIndex(kBallotX) != 0
                && resolved.Face->GlyphIndex(kCheckMark) != 0)
                return resolved.Face->FamilyName();
        }
        // No face has both: the first one still draws what it can.
        return QStringLiteral("DejaVu Sans");
    }();
    return name;
}

void TlvxCheckBoxView::GetData()
{
    TlvxView::GetData();
    // A dataset that is not a TlvxDataSet gives null here. Such a view falls through to the
    // expression branch.
    auto *dataSet = dynamic_cast<TlvxDataSet *>(DataSet());
    if (IsDataField() && dataSet) {
        const Variant value = dataSet->GetValue(DataField());
        // A null field value counts as unchecked instead of being converted.
        m_checked = !value.IsNull() && value.ToBool();
    } else if (!m_expression.isEmpty()) {
        // Without a global report the expression is not evaluated, and the previous state stays.
        if (TlvxComponent *report = GetGlobalReport())
            m_checked = report->Calc(m_expression).ToBool();
    }
}

bool TlvxCheckBoxView::DoMouseDown(int, int, int, quint32, TlvxInteractiveEventsParams &EventParams)
{
    // Returning false in design mode leaves the press to the designer and leaves the state
    // unchanged.
    if (IsDesigning())
        return false;
    EventParams.Refresh = true;
    EventParams.Modified = true;
    m_checked = !m_checked;
    return true;
}

void TlvxCheckBoxView::Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                            long double OffsetY)
{
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground();
    TPen *pen = Canvas->Pen();
    pen->SetColor(m_checkColor);
    pen->SetStyle(psSolid);
    pen->SetWidth(1); // thickness comes from the side-by-side lines
    if (m_checked) {
        switch (m_checkStyle) {
        case csCross: DrawSymbol(kBallotX); break;
        case csCheck: DrawSymbol(kCheckMark); break;
        case csLineCross: DrawDiagonals(); break;
        case csPlus:
            DrawHorizontal();
            DrawVertical();
            break;
        }
    } else {
        switch (m_uncheckStyle) {
        case usEmpty: break;
        case usCross: DrawSymbol(kBallotX); break;
        case usLineCross: DrawDiagonals(); break;
        case usMinus: DrawHorizontal(); break;
        }
    }
    DrawFrame();
}

void TlvxCheckBoxView::DrawSymbol(char16_t Mark)
{
    TFont *font = FCanvas->Font();
    font->SetName(MarkFontName());
    font->SetColor(m_checkColor);
    font->SetStyle({});
    // A negative height sets the character height to the box height. For example, a box from FY=0
    // to FY1=19 gives height -19.
    font->SetHeight(-(FY1 - FY));
    const QString text(QChar{Mark});
    // Centres the mark horizontally with integer division. For example, a box 19 pixels wide and a
    // mark 13 pixels wide give x = FX + 3.
    const int x = FX + (FX1 - FX - FCanvas->TextWidth(text)) / 2;
    const TRect r(FX, FY, FX1, FY1);
    // The mark alone over the background already drawn.
    FCanvas->SetBkMode(TRANSPARENT);
    FCanvas->ExtTextOut(x, FY, ETO_CLIPPED, &r, text);
}

void TlvxCheckBoxView::DrawDiagonals()
{
    DrawLine(FX, FY, FFrameWidth, FY1, FX1);
    DrawLine(FX, FY1, FFrameWidth, FY, FX1);
}

void TlvxCheckBoxView::DrawHorizontal()
{
    // Mid-height of the box. For example, FY=0 and FY1=19 give y=9; the line runs from 3 pixels
    // inside the left edge to 2 pixels inside the right.
    const int y = FY + (FY1 - FY) / 2;
    DrawLine(FX + 3, y, FFrameWidth, y, FX1 - 2);
}

void TlvxCheckBoxView::DrawVertical()
{
    // Mid-width of the box, with the same 3 and 2 pixel insets at the top and bottom.
    const int x = FX + (FX1 - FX) / 2;
    DrawLine(x, FY + 3, FFrameWidth, FY1 - 2, x);
}
