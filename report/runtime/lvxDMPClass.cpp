/*
 * Implements the dot-matrix report objects: a text, a line and a raw printer command whose
 * position setters snap to the character grid of lv1CharX by lv1CharY pixels, and a page whose
 * paper is snapped to whole cells. Font style flows from the page to objects with ParentFont on:
 * the page's SetFontStyle calls SetParentFont(true) on each such object, which copies the page's
 * style. Startup and shutdown add and remove the classes behind one flag. lvxDMPPageBytes turns a
 * prepared page into a sparse grid of styled cells plus per-row command bytes, then writes each
 * row as style codes and OEM code-page text.
 */
#include "report/runtime/lvxDMPClass.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/runtime/lvxDsgnIntf.h"
#include "platform/core/CodePages.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TypInfo.h"
#include <QMap>
#include <cmath>
#include <string_view>

namespace {

// Rounds to the nearest multiple of Step under the current floating-point rounding mode (ties to
// even by default); with Step 9.6, a Value of 30 gives 3.125 cells, so 28.8.
long double RoundCells(long double Value, long double Step) { return std::nearbyint(Value / Step) * Step; }
// Cuts toward zero, so a negative Value moves up toward 0: with Step 9.6, 15 gives 9.6 and -15
// gives -9.6.
long double TruncCells(long double Value, long double Step) { return std::trunc(Value / Step) * Step; }

// Accepts null; the dynamic_cast decides whether page style inheritance applies, since Page() may
// be any page class.
bool OnDMPPage(const TlvxComponent *c) { return c && dynamic_cast<TlvxDMPPage *>(c->Page()) != nullptr; }

// Callers must check OnDMPPage first, because the static_cast takes the page to be a TlvxDMPPage.
TlvxDMPFontStyles PageStyle(const TlvxComponent *c) { return static_cast<TlvxDMPPage *>(c->Page())->FontStyle(); }

// Stored predicate: FontStyle is written only when the object keeps its own font rather than its
// page's.
bool FontStyleStored(const TObject *o) { return !static_cast<const TlvxComponent *>(o)->ParentFont(); }

// Paper millimetres rounded (or cut down) to whole cells of Step pixels.
long double PaperToCells(long double Mm, long double Step, bool Trunc)
{
    // Works in pixels so the grid step applies, then converts back: 200.5 px gives 21 cells (201.6
    // px) when rounded and 20 cells (192 px) when truncated.
    const long double px = Mm * lvxMMToPixels;
    return (Trunc ? TruncCells(px, Step) : RoundCells(px, Step)) / lvxMMToPixels;
}

} // namespace

// Built once; the names follow the order of the TlvxDMPFontStyle enumerators.
const TEnumInfo &TlvxDMPFontStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxDMPFontStyle"),
                                {"fsxBold", "fsxItalic", "fsxUnderline", "fsxSuperScript", "fsxSubScript",
                                 "fsxCondensed", "fsxWide", "fsx12cpi", "fsx15cpi"},
                                QStringLiteral("TlvxDMPFontStyles"));
    return info;
}

// Name and size are always reset. The style set starts empty, so any style not listed here, such
// as strike-out, is cleared.
void lvxDMPResetFont(TFont *Font, TlvxDMPFontStyles Style)
{
    Font->SetName(QStringLiteral("Courier New"));
    Font->SetSize(12);
    TFontStyles fs;
    if (Style.Contains(fsxBold))
        fs.Include(fsBold);
    if (Style.Contains(fsxItalic))
        fs.Include(fsItalic);
    if (Style.Contains(fsxUnderline))
        fs.Include(fsUnderline);
    Font->SetStyle(fs);
}

// ================================================================= text

QUIRAMOR_IMPLEMENT_CLASS(TlvxDMPMemoView)

TlvxDMPMemoView::TlvxDMPMemoView(TComponent *AOwner) : TlvxCustomMemoView(AOwner) { ResetFontOptions(); }

// FontStyle is stored only while ParentFont is off, and DisplayFormat only when exactly one format
// exists.
void TlvxDMPMemoView::Publish(TPublisher<TlvxDMPMemoView> &P)
{
    using M = TlvxCustomMemoView;
    using D = TlvxDMPMemoView;
    P.Bool("AutoWidth", &M::AutoWidth, &M::SetAutoWidth).Default(false);
    P.Bool("AllowExpressions", &M::AllowExpressions, &M::SetAllowExpressions).Default(true);
    P.String("DataField", &TlvxView::DataField, &TlvxView::SetDataField);
    P.Reference("DataSet", &TlvxView::DataSet, &TlvxView::SetDataSet);
    P.String("DataSetName", &TlvxView::DataSetName, &TlvxView::SetDataSetName);
    P.Object("DisplayFormat", &M::DisplayFormat, &M::SetDisplayFormat)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const M *>(o)->Formats()->Count() == 1; }));
    // The delimiters are stored only when they differ from "[,]".
    P.String("ExpressionDelimiters", &M::ExpressionDelimiters, &M::SetExpressionDelimiters)
        .Stored(std::function<bool(const TObject *)>(
            [](const TObject *o) { return static_cast<const M *>(o)->ExpressionDelimiters() != QLatin1String("[,]"); }));
    P.Reference("FlowTo", &M::FlowTo, &M::SetFlowTo);
    P.Set("FontStyle", TlvxDMPFontStyleInfo(), &D::FontStyle, &D::SetFontStyle)
        .Stored(std::function<bool(const TObject *)>(FontStyleStored));
    P.Object("Frame", &TlvxView::Frame, &TlvxView::SetFrame);
    P.Enum("HAlign", TlvxHAlignInfo(), &M::HAlign, &M::SetHAlign).Default(haLeft);
    P.Bool("HideZeros", &M::HideZeros, &M::SetHideZeros).Default(false);
    P.Object("Memo", &M::Memo, &M::SetMemo);
    P.Bool("ParentFont", &TlvxComponent::ParentFont, &TlvxComponent::SetParentFont).Default(true);
    P.Bool("RTLReading", &M::RTLReading, &M::SetRTLReading).Default(false);
    P.Bool("SuppressRepeated", &M::SuppressRepeated, &M::SetSuppressRepeated).Default(false);
    P.Bool("TruncOutboundText", &D::TruncOutboundText, &D::SetTruncOutboundText).Default(true);
    P.Bool("WordWrap", &M::WordWrap, &M::SetWordWrap).Default(true);
    P.Enum("VAlign", TlvxVAlignInfo(), &M::VAlign, &M::SetVAlign).Default(vaTop);
}

QString TlvxDMPMemoView::GetDescription() const { return lvxResources()->Get(QStringLiteral("obDMPText")); }

// Besides the font, this zeroes character spacing and gaps and sets line spacing to 1. It runs
// from the constructor and on every style change.
void TlvxDMPMemoView::ResetFontOptions()
{
    // The font is the grid's: a change to it does not turn ParentFont off.
    Font()->OnChange = nullptr;
    lvxDMPResetFont(Font(), m_fontStyle);
    SetCharSpacing(0);
    SetLineSpacing(1);
    SetGapX(0);
    SetGapY(0);
}

void TlvxDMPMemoView::SetFontStyle(TlvxDMPFontStyles Value)
{
    m_fontStyle = Value;
    // Calls the base setter rather than the override, so picking a style turns ParentFont off
    // without the override copying the page's style back in.
    TlvxCustomMemoView::SetParentFont(false);
    ResetFontOptions();
}

void TlvxDMPMemoView::SetParentFont(bool Value)
{
    TlvxCustomMemoView::SetParentFont(Value);
    // Only turning ParentFont on copies the page's style; turning it off keeps the current style,
    // and off a DMP page nothing changes.
    if (Value && OnDMPPage(this)) {
        m_fontStyle = PageStyle(this);
        ResetFontOptions();
    }
}

void TlvxDMPMemoView::SetLeft(long double Value)
{
    // Right-aligned objects are cut down rather than rounded: 15 px becomes 9.6 px, where rounding
    // (15/9.6 = 1.56 cells) would give 19.2 px.
    TlvxCustomMemoView::SetLeft(Align() == baRight ? TruncCells(Value, lv1CharX) : RoundCells(Value, lv1CharX));
}

void TlvxDMPMemoView::SetTop(long double Value) { TlvxCustomMemoView::SetTop(RoundCells(Value, lv1CharY)); }
void TlvxDMPMemoView::SetWidth(long double Value) { TlvxCustomMemoView::SetWidth(RoundCells(Value, lv1CharX)); }
void TlvxDMPMemoView::SetHeight(long double Value) { TlvxCustomMemoView::SetHeight(RoundCells(Value, lv1CharY)); }

// Calls the base setters directly, skipping the grid snapping of the overrides above.
void TlvxDMPMemoView::SetBoundsDirect(long double ALeft, long double ATop, long double AWidth, long double AHeight)
{
    TlvxCustomMemoView::SetLeft(ALeft);
    TlvxCustomMemoView::SetTop(ATop);
    TlvxCustomMemoView::SetWidth(AWidth);
    TlvxCustomMemoView::SetHeight(AHeight);
}

// The base height is rounded to whole lines: 40 px is 2.35 lines, so 34 px.
long double TlvxDMPMemoView::CalcHeight() { return RoundCells(TlvxCustomMemoView::CalcHeight(), lv1CharY); }
long double TlvxDMPMemoView::CalcWidth() { return RoundCells(TlvxCustomMemoView::CalcWidth(), lv1CharX); }

void TlvxDMPMemoView::DrawFrame()
{
    // The frame runs through the middle of the cells around the text.
    const int x = FX, y = FY, x1 = FX1, y1 = FY1;
    // The rectangle grows by half a cell on each side, scaled and offset the same way as the
    // drawing.
    FX = RoundPx(FOffsetX + FScaleX * (AbsLeft() - lv1CharX / 2));
    FY = RoundPx(FOffsetY + FScaleY * (AbsTop() - lv1CharY / 2));
    FX1 = RoundPx(FOffsetX + FScaleX * (AbsLeft() + Width() + lv1CharX / 2));
    FY1 = RoundPx(FOffsetY + FScaleY * (AbsTop() + Height() + lv1CharY / 2));
    TlvxCustomMemoView::DrawFrame();
    // Putting the saved rectangle back keeps the widened one from outliving the frame drawing.
    FX = x;
    FY = y;
    FX1 = x1;
    FY1 = y1;
}

QString TlvxDMPMemoView::GetoutBoundText() const
{
    // Counts whole rows and columns: a height of 51 px gives 3 lines, and a negative width gives 0
    // characters, so each line is empty.
    const int lines = RoundPx(Height() / lv1CharY);
    const int chars = std::max(0, RoundPx(Width() / lv1CharX));
    QString s;
    // A memo with fewer lines than rows yields fewer lines; each line, the last included, ends
    // with CR LF.
    for (int i = 0; i < lines && i < Memo()->Count(); ++i)
        s += Memo()->Get(i).left(chars) + QStringLiteral("\r\n");
    return s;
}

// ================================================================= line

QUIRAMOR_IMPLEMENT_CLASS(TlvxDMPLineView)

TlvxDMPLineView::TlvxDMPLineView(TComponent *AOwner) : TlvxCustomLineView(AOwner) {}

// A line publishes only its style and ParentFont; its other properties come from the base
// publishers.
void TlvxDMPLineView::Publish(TPublisher<TlvxDMPLineView> &P)
{
    using D = TlvxDMPLineView;
    P.Set("FontStyle", TlvxDMPFontStyleInfo(), &D::FontStyle, &D::SetFontStyle)
        .Stored(std::function<bool(const TObject *)>(FontStyleStored));
    P.Bool("ParentFont", &TlvxComponent::ParentFont, &TlvxComponent::SetParentFont).Default(true);
}

QString TlvxDMPLineView::GetDescription() const { return lvxResources()->Get(QStringLiteral("obDMPLine")); }

void TlvxDMPLineView::SetFontStyle(TlvxDMPFontStyles Value)
{
    m_fontStyle = Value;
    // Uses the base setter for the same reason as the text's SetFontStyle: the override would copy
    // the page's style back.
    TlvxCustomLineView::SetParentFont(false);
}

void TlvxDMPLineView::SetParentFont(bool Value)
{
    TlvxCustomLineView::SetParentFont(Value);
    if (Value && OnDMPPage(this))
        m_fontStyle = PageStyle(this);
}

// A line runs through the centres of the cells it crosses.
void TlvxDMPLineView::SetLeft(long double Value)
{
    // Value 20 cuts to 19.2 and adds 4.8, giving 24. Value -20 cuts to -19.2 and subtracts 4.8,
    // giving -24, so each side lands on a cell centre, away from zero.
    long double x;
    if (Align() == baRight)
        x = RoundCells(Value, lv1CharX) - lv1CharX / 2;
    else if (Value < 0)
        x = TruncCells(Value, lv1CharX) - lv1CharX / 2;
    else
        x = TruncCells(Value, lv1CharX) + lv1CharX / 2;
    TlvxCustomLineView::SetLeft(x);
}

void TlvxDMPLineView::SetTop(long double Value)
{
    // Value 30 cuts to 1 line (17 px) and adds 8.5, giving 25.5, the middle of the second line.
    TlvxCustomLineView::SetTop(TruncCells(Value, lv1CharY) + lv1CharY / 2);
}

void TlvxDMPLineView::SetWidth(long double Value)
{
    // A line aligned to the full width is cut down to whole cells; any other line is rounded.
    TlvxCustomLineView::SetWidth(Align() == baWidth ? TruncCells(Value, lv1CharX) : RoundCells(Value, lv1CharX));
}

// ================================================================= command

QUIRAMOR_IMPLEMENT_CLASS(TlvxDMPCommand)

TlvxDMPCommand::TlvxDMPCommand(TComponent *AOwner) : TlvxView(AOwner) {}

void TlvxDMPCommand::Publish(TPublisher<TlvxDMPCommand> &P)
{
    P.String("Command", &TlvxDMPCommand::Command, &TlvxDMPCommand::SetCommand);
}

QString TlvxDMPCommand::GetDescription() const { return lvxResources()->Get(QStringLiteral("obDMPCmd")); }

// Commands sit on cell corners, so both coordinates are rounded; the size is left unchanged.
void TlvxDMPCommand::SetLeft(long double Value) { TlvxView::SetLeft(RoundCells(Value, lv1CharX)); }
void TlvxDMPCommand::SetTop(long double Value) { TlvxView::SetTop(RoundCells(Value, lv1CharY)); }

QByteArray TlvxDMPCommand::ToChr() const
{
    auto bad = [this]() {
        return EConvertError(QStringLiteral("'%1' não é um comando de impressora válido").arg(m_command));
    };
    QByteArray result;
    // Each code after a '#' must be a decimal number from 0 to 255. "#" alone, or a trailing '#',
    // leaves an empty code that fails to parse and throws.
    if (m_command.startsWith(QLatin1Char('#'))) {
        for (const QString &code : m_command.mid(1).split(QLatin1Char('#'))) {
            bool ok = false;
            const int v = code.trimmed().toInt(&ok, 10);
            if (!ok || v < 0 || v > 255)
                throw bad();
            result.append(char(v));
        }
        return result;
    }
    // Reads pairs of hex digits; an empty Command yields no bytes.
    for (int i = 0; i + 1 < m_command.size(); i += 2) {
        bool ok = false;
        const int v = m_command.mid(i, 2).toInt(&ok, 16);
        if (!ok)
            throw bad();
        result.append(char(v));
    }
    return result;
}

// ================================================================= page

QUIRAMOR_IMPLEMENT_CLASS(TlvxDMPPage)

TlvxDMPPage::TlvxDMPPage(TComponent *AOwner) : TlvxReportPage(AOwner)
{
    // A new page gets the grid font and rounded paper before any defaults are set.
    ResetFontOptions();
    SnapPaper();
}

void TlvxDMPPage::Publish(TPublisher<TlvxDMPPage> &P)
{
    P.Set("FontStyle", TlvxDMPFontStyleInfo(), &TlvxDMPPage::FontStyle, &TlvxDMPPage::SetFontStyle);
}

void TlvxDMPPage::ResetFontOptions() { lvxDMPResetFont(Font(), m_fontStyle); }

void TlvxDMPPage::SetFontStyle(TlvxDMPFontStyles Value)
{
    m_fontStyle = Value;
    ResetFontOptions();
    // Re-applying ParentFont(true) makes each inheriting object copy the new style; a text also
    // resets its font.
    for (TlvxComponent *c : AllObjects())
        if (c->ParentFont())
            c->SetParentFont(true);
}

// Margins are one cell wide and one line tall, converted to millimetres. The paper is then cut
// down, never rounded up, to whole cells.
void TlvxDMPPage::SetDefaults()
{
    TlvxReportPage::SetDefaults();
    SetLeftMargin(lv1CharX / lvxMMToPixels);
    SetRightMargin(lv1CharX / lvxMMToPixels);
    SetTopMargin(lv1CharY / lvxMMToPixels);
    SetBottomMargin(lv1CharY / lvxMMToPixels);
    SetSizeAndDimensions(PaperSize(), PaperToCells(PaperWidth(), lv1CharX, true),
                         PaperToCells(PaperHeight(), lv1CharY, true));
}

// Unlike SetDefaults, this rounds, so the paper may grow by up to half a cell in each direction.
void TlvxDMPPage::SnapPaper()
{
    SetSizeAndDimensions(PaperSize(), PaperToCells(PaperWidth(), lv1CharX, false),
                         PaperToCells(PaperHeight(), lv1CharY, false));
}

void TlvxDMPPage::SetPaperWidth(long double Value)
{
    // The base setter applies the value first, so SnapPaper rounds the new size.
    TlvxReportPage::SetPaperWidth(Value);
    SnapPaper();
}

void TlvxDMPPage::SetPaperHeight(long double Value)
{
    TlvxReportPage::SetPaperHeight(Value);
    SnapPaper();
}

void TlvxDMPPage::SetPaperSize(int Value)
{
    TlvxReportPage::SetPaperSize(Value);
    SnapPaper();
}

// ================================================================= registration

namespace {
// Lets repeated startups and shutdowns do nothing.
bool g_registered = false;
}

void lvxDMPClassStartup()
{
    if (g_registered)
        return;
    // The page class is registered before the objects; shutdown removes them in the reverse order.
    RegisterClass(TlvxDMPPage::StaticClass());
    lvxSetDMPPageClass(TlvxDMPPage::StaticClass());
    TlvxObjectCollection *objects = lvxRegisteredObjects();
    objects->RegisterObject1(TlvxDMPMemoView::StaticClass(), nullptr, QString(), QString(), 0, 2, {ctDMP});
    objects->RegisterObject1(TlvxDMPLineView::StaticClass(), nullptr, QString(), QString(), 0, 5, {ctDMP});
    objects->RegisterObject1(TlvxDMPCommand::StaticClass(), nullptr, QString(), QString(), 0, 21, {ctDMP});
    g_registered = true;
}

void lvxDMPClassShutdown()
{
    if (!g_registered)
        return;
    TlvxObjectCollection *objects = lvxRegisteredObjects();
    objects->Unregister(TlvxDMPMemoView::StaticClass());
    objects->Unregister(TlvxDMPLineView::StaticClass());
    objects->Unregister(TlvxDMPCommand::StaticClass());
    lvxSetDMPPageClass(nullptr);
    UnRegisterClass(TlvxDMPPage::StaticClass());
    g_registered = false;
}

// ================================================================= raw page

namespace {

// The printer codes that turn each style on and off, in the escape codes
// that character printers share. Subscript and superscript end with the
// same code, and so do 12 and 15 cpi (back to 10 cpi).
struct TDMPStyleCodes {
    // One style with its on and off codes, kept as string_view so embedded NUL bytes keep their
    // length.
    TlvxDMPFontStyle Style;
    std::string_view On, Off;
};
using namespace std::string_view_literals;
constexpr TDMPStyleCodes dmpStyleCodes[] = {
    {fsxBold, "\x1b" "E"sv, "\x1b" "F"sv},
    {fsxItalic, "\x1b" "4"sv, "\x1b" "5"sv},
    {fsxUnderline, "\x1b-\x01"sv, "\x1b-\x00"sv},
    {fsxSuperScript, "\x1bS\x00"sv, "\x1bT"sv},
    {fsxSubScript, "\x1bS\x01"sv, "\x1bT"sv},
    {fsxCondensed, "\x0f"sv, "\x12"sv},
    {fsxWide, "\x1bW\x01"sv, "\x1bW\x00"sv},
    {fsx12cpi, "\x1bM"sv, "\x1bP"sv},
    {fsx15cpi, "\x1bg"sv, "\x1bP"sv},
};

// The codes that end the styles of From that To lacks, then start those of
// To that From lacked.
QByteArray StyleChange(TlvxDMPFontStyles From, TlvxDMPFontStyles To)
{
    // Off codes go first, so an end code shared by two styles cannot cancel a style switched on in
    // the same change: {fsx12cpi} to {fsx15cpi} writes the 12 cpi end, then the 15 cpi start.
    QByteArray out;
    for (const TDMPStyleCodes &c : dmpStyleCodes)
        if (From.Contains(c.Style) && !To.Contains(c.Style))
            out.append(c.Off.data(), qsizetype(c.Off.size()));
    for (const TDMPStyleCodes &c : dmpStyleCodes)
        if (To.Contains(c.Style) && !From.Contains(c.Style))
            out.append(c.On.data(), qsizetype(c.On.size()));
    return out;
}

// What an object prints with: its own styles, or its page's with ParentFont.
TlvxDMPFontStyles PrintedStyle(const TlvxComponent *c, TlvxDMPFontStyles Own)
{
    // The page's style is used only when ParentFont is on and the page is a DMP page.
    return c->ParentFont() && OnDMPPage(c) ? PageStyle(c) : Own;
}

// A default cell is a space with no styles, so gaps inside a row print as plain blanks.
struct TDMPCell {
    QChar Char = QLatin1Char(' ');
    TlvxDMPFontStyles Style;
};

} // namespace

QByteArray lvxDMPPageBytes(TlvxComponent *Page)
{
    // Rows of the page's grid, each a line of cells with their styles;
    // commands are kept per row, in the page's object order.
    QMap<int, QList<TDMPCell>> rows;
    QMap<int, QByteArray> commands;
    // A negative row or column drops the whole text. A row grows to fit the text, and a later text
    // overwrites the cells it covers.
    auto put = [&rows](int Row, int Column, const QString &Text, TlvxDMPFontStyles Style) {
        if (Row < 0 || Column < 0)
            return;
        QList<TDMPCell> &line = rows[Row];
        if (line.size() < Column + Text.size())
            line.resize(Column + Text.size());
        for (qsizetype i = 0; i < Text.size(); ++i)
            line[Column + i] = TDMPCell{Text.at(i), Style};
    };
    for (TlvxComponent *c : Page->AllObjects()) {
        // Both are rounded from absolute pixels to whole cells.
        const int row = RoundPx(c->AbsTop() / lv1CharY);
        const int column = RoundPx(c->AbsLeft() / lv1CharX);
        if (auto *cmd = dynamic_cast<TlvxDMPCommand *>(c)) {
            // Commands above the page are clamped to row 0; several commands on one row are joined
            // in object order.
            commands[std::max(0, row)].append(cmd->ToChr());
        } else if (auto *m = dynamic_cast<TlvxDMPMemoView *>(c)) {
            const QStringList lines = m->GetoutBoundText().split(QStringLiteral("\r\n"));
            // Splitting on CR LF leaves an empty piece after the final one, so the loop stops
            // before it; an empty memo prints nothing.
            for (int i = 0; i + 1 < lines.size(); ++i)
                put(row + i, column, lines[i], PrintedStyle(m, m->FontStyle()));
        } else if (auto *l = dynamic_cast<TlvxDMPLineView *>(c)) {
            // A horizontal line of dashes across its cells; other lines have
            // no text form.
            if (std::fabs(double(l->Height())) < lv1CharY / 2 && l->Width() > 0) {
                // Only a line less than half a line tall with a positive width prints. A width of
                // 96 px gives 10 cells plus one, so 11 dashes from the truncated column.
                const int from = int(std::trunc(l->AbsLeft() / lv1CharX));
                put(int(std::trunc(l->AbsTop() / lv1CharY)), from,
                    QString(RoundPx(l->Width() / lv1CharX) + 1, QLatin1Char('-')), PrintedStyle(l, l->FontStyle()));
            }
        }
    }
    // The last row with either text or commands; it stays -1 when there are none, so the output is
    // just the form feed.
    int last = -1;
    if (!rows.isEmpty())
        last = rows.lastKey();
    if (!commands.isEmpty())
        last = std::max(last, commands.lastKey());
    QByteArray out;
    // Every row from 0 to last is written, so an empty row becomes a bare CR LF.
    for (int r = 0; r <= last; ++r) {
        out += commands.value(r);
        // Runs of one style, each in its codes; every row ends plain.
        const QList<TDMPCell> line = rows.value(r);
        TlvxDMPFontStyles style;
        // Each pass collects the longest run of cells that share one style.
        for (qsizetype i = 0; i < line.size();) {
            QString run;
            const TlvxDMPFontStyles runStyle = line[i].Style;
            for (; i < line.size() && line[i].Style == runStyle; ++i)
                run += line[i].Char;
            // The codes switch from the previous run's style to this run's; the text goes out in
            // the OEM code page.
            out += StyleChange(style, runStyle);
            out += UnicodeToCodePage(run, CP_OEMCP);
            style = runStyle;
        }
        // Ends every style still on, so each row starts from plain.
        out += StyleChange(style, {});
        out += "\r\n";
    }
    // One form feed ends the page.
    out += '\f';
    return out;
}
