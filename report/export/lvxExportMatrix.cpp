/*
 * Turns the views of a rendered report into a grid of cells for export formats, and parses cell
 * text as numbers or day-first dates. Views arrive through AddPage, AddObject and AddDialogObject.
 * Each becomes an object with a shared, deduplicated style, and its left, right, top and bottom
 * edges are collected as column and row boundaries. Objects of later pages are shifted down by the
 * height of everything added before. Prepare runs once after all objects are in: it sorts and
 * merges the boundaries, gives each object its cell span, paints a grid of object indices where
 * later objects cover earlier ones, drops empty rows, splits objects that no longer fill a whole
 * rectangle into pieces, and optionally merges shared frame sides and marks date cells. Readers
 * then ask for cells, objects, styles, boundaries and page data, and the object getters send the
 * previously read object's picture back to the picture cache.
 */
#include "report/export/lvxExportMatrix.h"
#include "platform/core/DateUtils.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxLinePictureView.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "report/model/lvxProgressHandle.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "report/runtime/lvxGraphicUtils.h"
#include "report/runtime/lvxPictureCache.h"
#include "report/runtime/lvxPreviewPages.h"
#include <algorithm>
#include <cmath>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace {

constexpr int kOemCharset = 255;
// A new boundary is compared with this many of the latest ones only.
constexpr int kDuplicateLookBack = 100;

// Throws EListError for an index outside a list. The by-index getters for styles, boundaries and
// object positions call it instead of returning a default.
[[noreturn]] void IndexError(int Index)
{
    throw EListError(ListIndexErrorText(Index));
}

// Makes an owned copy of a frame line for a style. A null Line gives a default line, so each style
// side gets a line object even when the frame has none.
std::unique_ptr<TlvxFrameLine> CopyLine(const TlvxFrameLine *Line)
{
    auto copy = std::make_unique<TlvxFrameLine>();
    if (Line)
        copy->Assign(const_cast<TlvxFrameLine *>(Line));
    return copy;
}

// Two frame lines count as equal for style sharing when width, colour and style match. SameAs
// applies it to each of the four sides.
bool SameLine(const TlvxFrameLine &A, const TlvxFrameLine &B)
{
    return A.Width() == B.Width() && A.Color() == B.Color() && A.Style() == B.Style();
}

// Font equality for style sharing compares size, colour, name and style. The charset is compared
// through the style's own Charset field.
bool SameFont(const TFont &A, const TFont &B)
{
    return A.Size() == B.Size() && A.Color() == B.Color() && A.Name() == B.Name() && A.Style() == B.Style();
}

} // namespace

// Parses Text as a number written with the given separators and stores it in Value, returning
// false for any other text. The pattern accepts blanks around the number, an optional sign,
// integer digits either grouped in threes or ungrouped, optional decimal digits and an optional
// exponent; ".5" fails because integer digits are required. Example with decimal "," and thousand
// ".": "1.234,5" captures "1.234" and "5", is rebuilt as "1234.5" and yields 1234.5. With decimal
// "." and thousand ",", "1,23" fits neither integer form and fails.
bool lvxTextToNumber(const QString &Text, const QString &DecimalSeparator, const QString &ThousandSeparator,
                     double &Value)
{
    // An empty decimal separator falls back to ".". Both separators are escaped, so a "." matches
    // only itself.
    const QString d = QRegularExpression::escape(DecimalSeparator.isEmpty() ? QStringLiteral(".") : DecimalSeparator);
    // A thousand separator that is empty or equal to the decimal one is ignored, which leaves only
    // ungrouped integers.
    const QString t = ThousandSeparator.isEmpty() || ThousandSeparator == DecimalSeparator
        ? QString()
        : QRegularExpression::escape(ThousandSeparator);
    // The grouped form is tried first and needs at least one separator-and-three-digits group. Any
    // other digit run falls to the second form, so "1234" still parses.
    const QString integer = t.isEmpty() ? QStringLiteral("\\d+") : QStringLiteral("(?:\\d{1,3}(?:") + t + QStringLiteral("\\d{3})+|\\d+)");
    const QRegularExpression re(QStringLiteral("^\\s*([+-]?)(") + integer + QStringLiteral(")(?:") + d
                                + QStringLiteral("(\\d+))?([eE][+-]?\\d+)?\\s*$"));
    const QRegularExpressionMatch m = re.match(Text);
    if (!m.hasMatch())
        return false;
    QString plain = m.captured(1) + m.captured(2);
    // The raw separator is removed from the sign and integer text, and the decimal digits are then
    // rejoined with ".".
    if (!t.isEmpty())
        plain.remove(ThousandSeparator);
    if (!m.captured(3).isEmpty())
        plain += QLatin1Char('.') + m.captured(3);
    plain += m.captured(4);
    bool ok = false;
    // The C locale reads the rebuilt text with "." whatever the system locale is.
    Value = QLocale::c().toDouble(plain, &ok);
    return ok;
}

// Splits a date format into day, month and year fields and the literal text between them, in
// order. An empty result means the format is not a plain day-month-year date. Letters are read
// case-insensitively in runs. A format is rejected if it contains any of h, n, s, z, t, c or a, if
// a day or month run is longer than two, or if it lacks exactly one day, one month and one year
// field. Example: "dd/mm/yyyy" gives {d,2}, the date separator, {m,2}, the separator and {y,4}.
std::vector<TlvxDatePart> lvxDateFormatParts(const QString &Format)
{
    // The tokens as FormatDateTime reads them: runs of one letter, "/" the
    // date separator, quoted text as it stands.
    const TFormatSettings &fs = FormatSettings();
    std::vector<TlvxDatePart> parts;
    // Appends literal text, merging it into the previous part when that part is literal too (Kind
    // 0), so fields and literals alternate.
    const auto text = [&parts](const QString &Text) {
        if (parts.empty() || parts.back().Kind)
            parts.push_back({0, 0, QString()});
        parts.back().Text += Text;
    };
    QString fmt = Format;
    bool expanded = false;
    // Counts of the day, month and year fields seen, checked once the loop ends.
    int seen[3] = {0, 0, 0};
    for (qsizetype i = 0; i < fmt.size();) {
        const QChar ch = fmt[i];
        qsizetype count = 1;
        // A run is one character and its exact repeats. "dD" is therefore two day runs of one
        // letter each, which fails the count check.
        while (i + count < fmt.size() && fmt[i + count] == ch)
            ++count;
        switch (ch.toLower().unicode()) {
        case 'd':
            // Exactly five d's, once, stand for the short date format. It is spliced in and the
            // loop rereads from the same place, so its own tokens get parsed. A second "ddddd" is
            // not expanded and is rejected as a long day run.
            if (count == 5 && !expanded) { // the short date format
                fmt.replace(i, count, fs.ShortDateFormat);
                expanded = true;
                continue;
            }
            // Longer day runs are not numeric fields here and reject the format.
            if (count > 2)
                return {};
            parts.push_back({'d', int(count), QString()});
            ++seen[0];
            break;
        case 'm':
            if (count > 2)
                return {};
            parts.push_back({'m', int(count), QString()});
            ++seen[1];
            break;
        case 'y':
            // Year runs of up to two letters read two digits and longer ones read four, so "yyy"
            // counts as "yyyy".
            parts.push_back({'y', count <= 2 ? 2 : 4, QString()});
            ++seen[2];
            break;
        case 'h': case 'n': case 's': case 'z': case 't': case 'c': case 'a':
            return {};
        case '/':
            text(QString(fs.DateSeparator));
            break;
        case '"':
        case '\'': {
            // Quoted text runs to the next quote of the same kind, or to the end when unclosed. i
            // then moves past the closing quote, which ends the loop when there is none.
            const qsizetype end = fmt.indexOf(ch, i + 1);
            const qsizetype stop = end < 0 ? fmt.size() : end;
            text(fmt.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        default:
            // Any other character is literal text, repeated as often as it ran.
            text(QString(count, ch));
        }
        i += count;
    }
    if (seen[0] != 1 || seen[1] != 1 || seen[2] != 1)
        return {};
    return parts;
}

namespace {

// The year a two-digit year stands for: the platform's own reading of one.
int FullYear(int TwoDigits)
{
    // Parses text such as "1/1/05" with a day/month/year format, so the platform's own two-digit
    // year rule picks the century. When parsing fails, the two digits are returned as the year.
    TFormatSettings fs = FormatSettings();
    fs.ShortDateFormat = QStringLiteral("d/m/y");
    fs.DateSeparator = QLatin1Char('/');
    TDateTime date = 0;
    if (!TryStrToDate(QStringLiteral("1/1/%1").arg(TwoDigits, 2, 10, QLatin1Char('0')), date, fs))
        return TwoDigits;
    uint16_t y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return y;
}

} // namespace

// Reads Text as a date in Format and stores it in Value only on success. Literals must match
// exactly and the whole trimmed text must be used, and TryEncodeDate then rejects impossible dates
// such as 31/02. Example with "d/m/yyyy" and "/" as the date separator: "01/02/2026" reads day 1,
// month 2, year 2026. Formatting that date gives "1/2/2026", so the final comparison fails.
bool lvxTextToDate(const QString &Text, const QString &Format, TDateTime &Value)
{
    const std::vector<TlvxDatePart> parts = lvxDateFormatParts(Format);
    if (parts.empty())
        return false;
    // A view: trimming a long memo's text would copy all of it.
    const QStringView text = QStringView(Text).trimmed();
    qsizetype at = 0;
    int day = 0, month = 0, year = 0, yearDigits = 4;
    for (const TlvxDatePart &p : parts) {
        if (!p.Kind) {
            if (!text.mid(at).startsWith(p.Text))
                return false;
            at += p.Text.size();
            continue;
        }
        // Day and month fields always allow two digits, so "d" takes one or two and "dd" exactly
        // two. Years take exactly two or exactly four.
        const int most = p.Kind == 'y' ? p.Digits : 2, least = p.Digits;
        int value = 0, digits = 0;
        for (; digits < most && at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); ++at, ++digits)
            value = value * 10 + (text[at].unicode() - '0');
        if (digits < least)
            return false;
        (p.Kind == 'd' ? day : p.Kind == 'm' ? month : year) = value;
        if (p.Kind == 'y')
            yearDigits = p.Digits;
    }
    // Characters left after the last field make the text no date.
    if (at != text.size())
        return false;
    TDateTime date = 0;
    // Two-digit years go through FullYear; four-digit ones are taken as written.
    if (!TryEncodeDate(yearDigits == 2 ? FullYear(year) : year, month, day, date))
        return false;
    // Only the very text the format gives: "1/02/2026" is no "dd/mm/yyyy".
    if (QStringView(FormatDateTime(Format, date)) != text)
        return false;
    Value = date;
    return true;
}

// ---------------------------------------------------------------- style

TlvxIEMStyle::TlvxIEMStyle()
    : Font(std::make_unique<TFont>()), LeftLine(std::make_unique<TlvxFrameLine>()),
      TopLine(std::make_unique<TlvxFrameLine>()), RightLine(std::make_unique<TlvxFrameLine>()),
      BottomLine(std::make_unique<TlvxFrameLine>()), FDisplayFormat(std::make_unique<TlvxFormat>())
{
}

TlvxIEMStyle::~TlvxIEMStyle() = default;

// Assigns Value to the format object the style owns instead of keeping the pointer.
void TlvxIEMStyle::SetDisplayFormat(const TlvxFormat *Value)
{
    FDisplayFormat->Assign(const_cast<TlvxFormat *>(Value));
}

// Makes this style equal to Style field by field. Font, frame lines and format are assigned into
// this style's own objects, so the two styles share none of them.
void TlvxIEMStyle::Assign(const TlvxIEMStyle *Style)
{
    Font->Assign(Style->Font.get());
    LineSpacing = Style->LineSpacing;
    VAlign = Style->VAlign;
    HAlign = Style->HAlign;
    FrameTyp = Style->FrameTyp;
    LeftLine->Assign(Style->LeftLine.get());
    TopLine->Assign(Style->TopLine.get());
    RightLine->Assign(Style->RightLine.get());
    BottomLine->Assign(Style->BottomLine.get());
    Color = Style->Color;
    Rotation = Style->Rotation;
    BrushStyle = Style->BrushStyle;
    ParagraphGap = Style->ParagraphGap;
    GapX = Style->GapX;
    GapY = Style->GapY;
    CharSpacing = Style->CharSpacing;
    WordBreak = Style->WordBreak;
    Charset = Style->Charset;
    SetDisplayFormat(Style->DisplayFormat());
    WordWrap = Style->WordWrap;
}

// A date style has a date-time format whose format string lvxDateFormatParts can split into day,
// month and year.
bool TlvxIEMStyle::IsDate() const
{
    return FDisplayFormat->Kind == fkDateTime && !lvxDateFormatParts(FDisplayFormat->FormatStr).empty();
}

// AddStyle uses this equality to share one style among objects. The display format compares only
// its kind, decimal separator and format string. Every frame side is compared through SameLine,
// even a side that FrameTyp leaves out.
bool TlvxIEMStyle::SameAs(const TlvxIEMStyle &O) const
{
    const TlvxFormat &f = *FDisplayFormat, &g = *O.FDisplayFormat;
    return SameFont(*Font, *O.Font) && HAlign == O.HAlign && VAlign == O.VAlign && FrameTyp == O.FrameTyp
        && SameLine(*LeftLine, *O.LeftLine) && SameLine(*TopLine, *O.TopLine) && SameLine(*RightLine, *O.RightLine)
        && SameLine(*BottomLine, *O.BottomLine) && Color == O.Color && f.Kind == g.Kind
        && f.DecimalSeparator == g.DecimalSeparator && f.FormatStr == g.FormatStr && LineSpacing == O.LineSpacing
        && GapX == O.GapX && GapY == O.GapY && ParagraphGap == O.ParagraphGap && CharSpacing == O.CharSpacing
        && Charset == O.Charset && WordBreak == O.WordBreak && Rotation == O.Rotation && WordWrap == O.WordWrap
        && BrushStyle == O.BrushStyle;
}

// ---------------------------------------------------------------- object

TlvxIEMObject::TlvxIEMObject(TlvxPictureCache *aPictureCache)
    : FMemo(std::make_unique<TlvxWideStrings>()), FMetafile(std::make_unique<TMetafile>()),
      FPictureCache(aPictureCache)
{
}

TlvxIEMObject::~TlvxIEMObject() = default;

// Assigns Value's lines to the object's own memo list; the caller keeps Value.
void TlvxIEMObject::SetMemo(const TlvxWideStrings *Value)
{
    FMemo->Assign(const_cast<TlvxWideStrings *>(Value));
}

// Rebuilds paragraph text from the stored lines, using each line's end mark held in its object
// slot. A break at a blank adds a space, a plain wrap adds nothing and a hyphen wrap drops one
// trailing "-". Any other mark ends the line with CR LF. Example: "Hel-" (hyphen), "lo world"
// (blank) and "again" (text) give "Hello world again\r\n".
QString TlvxIEMObject::JoinedText() const
{
    // Two extra characters per line cover the longest separator, so the string is allocated once.
    qsizetype size = 0;
    for (int i = 0; i < FMemo->Count(); ++i)
        size += FMemo->Get(i).size() + 2;
    QString text;
    text.reserve(size);
    for (int i = 0; i < FMemo->Count(); ++i) {
        const QString line = FMemo->Get(i);
        switch (TLineEnd(quintptr(FMemo->GetObject(i)))) {
        case leWrapAtBlank:
            text += line;
            text += QLatin1Char(' ');
            break;
        case leWrap:
            text += line;
            break;
        case leWrapHyphen:
            text += QStringView(line).chopped(line.endsWith(QLatin1Char('-')) ? 1 : 0);
            break;
        default:
            text += line;
            text += QLatin1String("\r\n");
        }
    }
    return text;
}

// Loads the bitmap on first use. For a bitmap object with none in memory, an empty bitmap is made
// and filled from the picture cache when the index is positive. A metafile object without a bitmap
// gets null.
TBitmap *TlvxIEMObject::Image()
{
    if (!FImage && !FIsMetaFile) {
        FImage = std::make_unique<TBitmap>();
        if (FImageIndex > 0)
            FPictureCache->GetPicture(FImage.get(), FImageIndex);
    }
    return FImage.get();
}

// Takes ownership of Value and marks it as not yet cached (-1). A null Value turns the object into
// a metafile object.
void TlvxIEMObject::SetImage(TBitmap *Value)
{
    FImage.reset(Value);
    FImageIndex = -1;
    FIsMetaFile = Value == nullptr;
}

// Made on demand after UnloadImage has freed it. It is refilled from the cache for a metafile
// object with a positive index, and otherwise stays empty.
TMetafile *TlvxIEMObject::Metafile()
{
    if (!FMetafile) {
        FMetafile = std::make_unique<TMetafile>();
        if (FIsMetaFile && FImageIndex > 0)
            FPictureCache->GetPicture(FMetafile.get(), FImageIndex);
    }
    return FMetafile.get();
}

// Takes ownership of Value, frees any bitmap and marks the picture as not yet cached.
void TlvxIEMObject::SetMetafile(TMetafile *Value)
{
    FMetafile.reset(Value);
    FImage.reset();
    FImageIndex = -1;
    FIsMetaFile = true;
}

// Frees the picture held in memory. A picture that has a size and is not cached yet is first
// handed to the picture cache, so Image or Metafile can load it back by index. The bitmap is
// unloaded when both exist, and unloading it marks the object as a bitmap object again.
void TlvxIEMObject::UnloadImage()
{
    // An index of -1 means the graphic has not been stored yet; a graphic that is already cached
    // is just dropped.
    const auto park = [this](TGraphic *Graphic) {
        if (Graphic->Width() != 0 && Graphic->Height() != 0 && FImageIndex == -1)
            FPictureCache->AddPicture(Graphic, FImageIndex);
    };
    if (FImage) {
        park(FImage.get());
        FImage.reset();
        FIsMetaFile = false;
    } else if (FMetafile) {
        park(FMetafile.get());
        FMetafile.reset();
    }
}

// ---------------------------------------------------------------- matrix

TlvxIEMatrix::TlvxIEMatrix(bool UseFileCache, const QString &TempDir)
    : FFontList(std::make_unique<TStringList>()), FPictureCache(std::make_unique<TlvxPictureCache>())
{
    // The cache is owned here and serves all objects and pieces, which hold a plain pointer to it.
    FPictureCache->SetUseFileCache(UseFileCache);
    FPictureCache->SetTempDir(TempDir);
}

TlvxIEMatrix::~TlvxIEMatrix()
{
    Clear();
}

// Empties objects, styles, boundaries, pages, grid, font list and picture cache, and resets
// extents and the page offset. FPrevObject is reset because the object it points to is freed.
void TlvxIEMatrix::Clear()
{
    FPrevObject = nullptr;
    FIEMObjectList.clear();
    FIEMStyleList.clear();
    FXPos.clear();
    FYPos.clear();
    FPages.clear();
    FMatrix.clear();
    FFontList->Clear();
    FMaxWidth = 0;
    FMaxHeight = 0;
    FDeltaY = 0;
    FPictureCache->Clear();
}

// ----- feeding

void TlvxIEMatrix::AddObject(TlvxView *aObj)
{
    if (aObj->Name() == QLatin1String("_pagebackground") && !Background && (Printable || aObj->Printable()))
        return;
    // A memo with a drop shadow is placed as a smaller memo plus two shadow strips.
    if (auto *memo = dynamic_cast<TlvxCustomMemoView *>(aObj); memo && memo->Frame()->DropShadow()) {
        PlaceShadowed(memo);
        return;
    }
    PlaceView(aObj);
}

// Shrinks the memo by the shadow width and places it without its shadow, then places two strips in
// the shadow colour along its right and bottom. Example: a 100×50 memo with a 4-pixel shadow is
// placed as 96×46. Measured from the memo's corner, the right strip covers x 96–100, y 4–50 and
// the bottom strip covers x 4–100, y 46–50.
void TlvxIEMatrix::PlaceShadowed(TlvxCustomMemoView *Memo)
{
    TlvxFrame *frame = Memo->Frame();
    const long double sw = frame->ShadowWidth();
    const long double w = Memo->Width(), h = Memo->Height();
    Memo->SetWidth(w - sw);
    Memo->SetHeight(h - sw);
    frame->SetDropShadow(false);
    // Puts back the size and the shadow flag when the function ends, also when PlaceView throws.
    struct Restore {
        TlvxCustomMemoView *m;
        long double w, h;
        ~Restore()
        {
            m->SetWidth(w);
            m->SetHeight(h);
            m->Frame()->SetDropShadow(true);
        }
    } restore{Memo, w, h};
    PlaceView(Memo);

    const long double left = Memo->AbsLeft(), top = Memo->AbsTop();
    // One local memo serves both strips. PlaceView copies its name and bounds and builds a new
    // style each time, so moving it for the second strip leaves the first object unchanged.
    TlvxMemoView shadow;
    shadow.SetName(QStringLiteral("Shadow"));
    shadow.Font()->SetSize(1);
    shadow.SetColor(frame->ShadowColor());
    shadow.SetBounds(left + w - sw, top + sw, sw, h - sw);
    PlaceView(&shadow);
    shadow.SetBounds(left + sw, top + h - sw, w - sw, sw);
    PlaceView(&shadow);
}

// A rectangle with no fill becomes four edge lines of zero thickness. A filled rectangle becomes
// an empty memo with all four frame sides and the shape's colour.
void TlvxIEMatrix::PlaceRectangle(TlvxShapeView *Shape)
{
    const long double l = Shape->AbsLeft(), t = Shape->AbsTop(), w = Shape->Width(), h = Shape->Height();
    if (Shape->Color() == clNone) {
        // Each edge has zero width or height, so PlaceView treats it as a line cell.
        PlaceTemporaryLine(Shape, l, t, w, 0);
        PlaceTemporaryLine(Shape, l, t, 0, h);
        PlaceTemporaryLine(Shape, l, t + h, w, 0);
        PlaceTemporaryLine(Shape, l + w, t, 0, h);
        return;
    }
    TlvxMemoView rect;
    rect.SetName(QStringLiteral("Rect"));
    rect.SetFrame(Shape->Frame());
    rect.Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    rect.SetColor(Shape->Color());
    rect.Font()->SetSize(1);
    rect.SetBounds(l, t, w, h);
    PlaceView(&rect);
}

// Places one edge of a shape as a temporary line view, which carries the shape's frame into the
// line's style.
void TlvxIEMatrix::PlaceTemporaryLine(TlvxShapeView *Shape, long double X, long double Y, long double W,
                                      long double H)
{
    TlvxLineView line;
    line.SetName(QStringLiteral("Line"));
    line.SetFrame(Shape->Frame());
    line.SetBounds(X, Y, W, H);
    PlaceView(&line);
}

// Turns one view into an object and registers it. Rectangle shapes are redirected, the style is
// built and shared through AddStyle, the URL is resolved and the bounds are moved onto the
// combined page strip. A memo becomes a text cell unless its hatching or rotation is to be drawn
// as an image. A horizontal or vertical line becomes a thin cell, and other views become pictures
// when Images is on.
void TlvxIEMatrix::PlaceView(TlvxView *View)
{
    if (auto *shape = dynamic_cast<TlvxShapeView *>(View); shape && shape->Shape() == skRectangle) {
        PlaceRectangle(shape);
        return;
    }
    auto obj = std::make_unique<TlvxIEMObject>(FPictureCache.get());
    obj->Name = View->Name();
    obj->StyleIndex = AddStyle(MakeStyle(View));
    // Style points into the shared list, and StyleIndex is its position there.
    obj->Style = FIEMStyleList[size_t(obj->StyleIndex)].get();
    ResolveURL(obj.get(), View);
    // A negative left edge is pinned to 0. A negative top is placed at the page start FDeltaY, and
    // any other top is shifted by it.
    obj->Left = std::max<long double>(View->AbsLeft(), 0);
    obj->Top = View->AbsTop() < 0 ? FDeltaY : View->AbsTop() + FDeltaY;
    obj->Width = View->Width();
    obj->Height = View->Height();

    auto *memo = dynamic_cast<TlvxCustomMemoView *>(View);
    const bool hatched = memo && memo->BrushStyle() > bsClear && BrushAsBitmap;
    const bool rotated = memo && memo->Rotation() != 0 && RotatedAsImage;
    auto *line = dynamic_cast<TlvxCustomLineView *>(View);
    if (memo && !hatched && !rotated)
        ClassifyText(obj.get(), memo);
    else if (line && (line->Width() == 0 || line->Height() == 0))
        ClassifyLine(obj.get());
    else if (Images && (View->Name() != QLatin1String("_pagebackground") || BackgroundImage))
        DrawPicture(obj.get(), View);

    // The header and footer flags are set only when a header or footer band is known, by comparing
    // the view's parent with it.
    if (FHeader || FFooter) {
        obj->Header = FHeader && View->Parent() == FHeader;
        obj->Footer = FFooter && View->Parent() == FFooter;
    }
    // Every view that reaches this point is registered, including one that got neither text nor
    // picture.
    Register(std::move(obj));
}

// Picks the object's URL: the view's own URL, or else one built from its hyperlink. When a report
// is set, an anchor "#name" then becomes "@page". Example: an anchor on page 3 gives "@3"; with no
// preview pages the page is 0.
void TlvxIEMatrix::ResolveURL(TlvxIEMObject *Obj, TlvxView *View)
{
    QString url = View->URL();
    const TlvxHyperlink *link = View->Hyperlink();
    // A stored "#anchor" or "@page" URL lives in the hyperlink as its kind.
    if (url.isEmpty() && !link->Value.isEmpty()) {
        if (link->Kind == hkURL)
            url = link->Value;
        else if (link->Kind == hkAnchor)
            url = QLatin1Char('#') + link->Value;
        else if (link->Kind == hkPageNumber)
            url = QLatin1Char('@') + link->Value;
    }
    if (Report && url.startsWith(QLatin1Char('#'))) {
        auto *pages = dynamic_cast<TlvxPreviewPages *>(Report->PreviewPages());
        const int page = pages ? pages->GetAnchorPage(url.mid(1)) : 0;
        url = QLatin1Char('@') + QString::number(page);
    }
    Obj->URL = url;
}

namespace {
// The wrapped lines of a clipped memo that its box shows, as the drawer
// lays them out: Pitch apart from the text box's top, bottom or middle by
// the vertical alignment. A line whose middle lies outside the box is cut
// off; it may still show a sliver of its letters.
void shownLines(TlvxCustomMemoView *Memo, int Count, long double Pitch, int &First, int &Shown)
{
    // First and Shown keep their values unless the memo clips, is not rotated, has a positive
    // pitch and holds lines.
    if (!Memo->Clipped() || Memo->ReducedAngle() != 0 || Pitch <= 0 || Count == 0)
        return;
    const TRect r = Memo->GetTextRect(1, 1, 0, 0);
    const long double top = Memo->AbsTop(), bottom = top + Memo->Height();
    // block is the height of all lines rounded to whole pixels. y is where the first line starts
    // after vertical alignment inside the text rectangle.
    const long double block = std::nearbyint(Count * Pitch), room = r.Bottom - r.Top;
    long double y = r.Top;
    if (Memo->VAlign() == vaBottom)
        y += room - block;
    else if (Memo->VAlign() == vaCenter)
        y += (room - block) / 2;
    // Line k has its middle at y + (k + 0.5) × Pitch, and from and to are the first and last k
    // whose middles fall between the memo's top and bottom. Example: top 100, bottom 210, y 100,
    // Pitch 20 and Count 10 give from = ceil(-0.5) = 0 and to = floor(5) = 5. That makes First 0
    // and Shown 6.
    const long double from = std::ceil((top - y) / Pitch - 0.5L), to = std::floor((bottom - y) / Pitch - 0.5L);
    First = int(std::clamp<long double>(from, 0, Count));
    // Clamping keeps First within 0..Count and Shown at 0 or more.
    Shown = int(std::clamp<long double>(to + 1, First, Count)) - First;
}
} // namespace

// Fills a text object from a memo, either with the lines as the memo wraps them and an end mark
// per line, or with the memo's own lines unmarked. Wrapping is used when WrapText is on and the
// memo has no HTML tags or tagged text may wrap. It is also used whenever tags are to be deleted.
void TlvxIEMatrix::ClassifyText(TlvxIEMObject *Obj, TlvxCustomMemoView *Memo)
{
    const bool wrap = (WrapText && (WrapTaggedText || !Memo->AllowHTMLTags())) || (DeleteHTMLTags && Memo->AllowHTMLTags());
    TlvxWideStrings lines;
    if (wrap) {
        // The drawer's marks say which line ends the wrap made; its line
        // height, read before another memo sets it, where the lines lie.
        TlvxDrawText *drawer = Memo->GetDrawTextObject();
        drawer->Lock();
        // The unlock runs on every exit, exceptions included.
        TScopeGuard unlock([drawer] { drawer->Unlock(); });
        Memo->WrapText(true, &lines);
        shownLines(Memo, lines.Count(), drawer->LineHeight(), Obj->FirstShownLine, Obj->ShownLines);
        for (int i = 0; i < lines.Count(); ++i) {
            const int flag = int(quintptr(lines.GetObject(i)));
            TlvxIEMObject::TLineEnd end = TlvxIEMObject::leText;
            // The last line, and a line whose drawer flag has the bit of value 2 set, end as plain
            // text. Other lines get the wrap kind the drawer marked, tested first for a blank and
            // then for a hyphen.
            if (!(flag & 2) && i + 1 < lines.Count())
                end = flag & TlvxDrawText::kLineBrokeAtBlank ? TlvxIEMObject::leWrapAtBlank
                    : flag & TlvxDrawText::kLineHyphenated   ? TlvxIEMObject::leWrapHyphen
                                                             : TlvxIEMObject::leWrap;
            // The mark replaces the drawer's flag in the object slot, which is the form JoinedText
            // reads.
            lines.PutObject(i, reinterpret_cast<TObject *>(quintptr(end)));
        }
    } else {
        lines.Assign(Memo->Memo());
        // The object slots are cleared, so no drawer data is left there as a mark.
        for (int i = 0; i < lines.Count(); ++i)
            lines.PutObject(i, nullptr);
    }
    Obj->SetMemo(&lines);
    // Tags are kept as markup only when they are not to be deleted.
    Obj->HTMLTags = DeleteHTMLTags ? false : Memo->AllowHTMLTags();
    if (Memo->Font()->Charset() == kOemCharset) {
        // The text was shown through OEM glyphs: what the reader saw is the
        // OEM reading of its bytes.
        TlvxWideStrings *m = Obj->Memo();
        for (int i = 0; i < m->Count(); ++i)
            m->Put(i, lvxAnsiToUnicode(lvxUnicodeToAnsi(m->Get(i), 0), kOemCharset));
    }
    Obj->IsText = true;
    Obj->IsRichText = false;
    Obj->RTL = Memo->RTLReading();
    Obj->LineSpacing = Memo->LineSpacing();
}

// Line objects become thin text cells. A negative extent moves the origin back, and a zero extent
// becomes 1 so the line spans a pair of boundaries. Example: Left 50 with Width -30 becomes Left
// 20 with Width 30.
void TlvxIEMatrix::ClassifyLine(TlvxIEMObject *Obj)
{
    Obj->IsText = true;
    if (Obj->Width < 0) {
        Obj->Left += Obj->Width;
        Obj->Width = -Obj->Width;
    }
    if (Obj->Height < 0) {
        Obj->Top += Obj->Height;
        Obj->Height = -Obj->Height;
    }
    if (Obj->Width == 0)
        Obj->Width = 1;
    if (Obj->Height == 0)
        Obj->Height = 1;
}

namespace {
// The part of a span (place and size, from Origin) that a page can hold.
void keepOnPage(long double &Pos, long double &Size, long double Origin)
{
    // When either end of the span lies past the page limit, both ends are clamped and the size is
    // taken between them. A span already inside is left untouched.
    const long double from = Pos - Origin, to = Pos + Size - Origin;
    if (from != lvxClampToPage(from) || to != lvxClampToPage(to)) {
        Pos = Origin + lvxClampToPage(from);
        Size = lvxClampToPage(to) - lvxClampToPage(from);
    }
}

// A cell's picture holds at most this many pixels (54 cm square on paper).
// A cell kept to the page limit both ways is 19,200 pixels square, 1.4 GB
// as a bitmap, painted and encoded again by each format: such a picture is
// drawn whole at the scale that brings it within the bound. The formats
// that size a picture by its cell stretch it back; HTML shows it smaller.
constexpr long double kMaxPicturePixels = 2048.0L * 2048.0L;

long double pictureScale(long double Width, long double Height)
{
    const long double area = Width * Height;
    return area > kMaxPicturePixels ? std::sqrt(kMaxPicturePixels / area) : 1.0L;
}
} // namespace

// Draws a view that is not turned into text into a metafile or a bitmap and stores it on the
// object. The object's bounds are replaced with the drawn area. While drawing, the frame is hidden
// when the cell draws it, and everything changed is put back on exit.
void TlvxIEMatrix::DrawPicture(TlvxIEMObject *Obj, TlvxView *View)
{
    Obj->IsText = false;
    Obj->IsRichText = false;
    TlvxFrame *frame = View->Frame();
    TlvxFrameLine *lines[] = {frame->LeftLine(), frame->TopLine(), frame->RightLine(), frame->BottomLine()};
    const long double frameWidth = frame->Width();
    long double lineWidths[4];
    for (int i = 0; i < 4; ++i)
        lineWidths[i] = lines[i]->Width();
    // The frame is hidden only when it has sides and a positive width, and line views still draw
    // with their frame.
    const bool hideFrame = !frame->Typ().IsEmpty() && frameWidth > 0;
    // The cell draws the frame, so the picture must not.
    if (hideFrame && !dynamic_cast<TlvxCustomLineView *>(View))
        frame->SetWidth(0);
    // Puts back the frame width and the four line widths read before, but only when the frame was
    // hidden.
    struct Restore {
        TlvxFrame *f;
        TlvxFrameLine **l;
        long double w, *lw;
        bool on;
        ~Restore()
        {
            if (!on)
                return;
            f->SetWidth(w);
            for (int i = 0; i < 4; ++i)
                l[i]->SetWidth(lw[i]);
        }
    } restore{frame, lines, frameWidth, lineWidths, hideFrame};

    const TlvxRect r = View->GetRealBounds();
    long double left = r.Left, top = r.Top + FDeltaY, width = r.Right - r.Left, height = r.Bottom - r.Top;
    // A size that rounds to 0 becomes 1 before negative sizes are flipped, so the picture has some
    // area.
    if (Round(double(width)) == 0)
        width = 1;
    if (Round(double(height)) == 0)
        height = 1;
    if (width < 0) {
        left += width;
        width = -width;
    }
    if (height < 0) {
        top += height;
        height = -height;
    }
    // Only the part its cell will keep is drawn: a memo 700,000 pixels
    // high is not painted and stored whole for a cell of a page's height.
    keepOnPage(left, width, 0);
    // Vertical spans are clamped relative to the page start FDeltaY, and horizontal ones relative
    // to 0.
    keepOnPage(top, height, FDeltaY);
    Obj->Left = left;
    Obj->Top = top;
    Obj->Width = width;
    Obj->Height = height;
    // The view draws in page coordinates; this shift puts the corner at 0, 0.
    const long double scale = pictureScale(width, height);
    // The offsets are in scaled pixels. The view's left edge maps to 0, and its top is taken
    // relative to its page rather than the combined strip, because the view draws in page
    // coordinates.
    const long double offX = -left * scale, offY = -(top - FDeltaY) * scale;
    const int pictureWidth = int(Round(double(width * scale))), pictureHeight = int(Round(double(height * scale)));
    if (EMFPictures) {
        auto meta = std::make_unique<TMetafile>();
        meta->SetWidth(pictureWidth);
        meta->SetHeight(pictureHeight);
        try {
            TMetafileCanvas canvas(meta.get());
            View->Draw(&canvas, scale, scale, offX, offY);
        } catch (const std::exception &) {
            // A view that fails half-way keeps what it drew.
        }
        Obj->SetMetafile(meta.release());
    } else {
        auto bmp = std::make_unique<TBitmap>();
        // The bitmap is one pixel larger each way and is filled white before drawing.
        bmp->SetSize(pictureWidth + 1, pictureHeight + 1);
        TCanvas *c = bmp->Canvas();
        c->Brush()->SetColor(clWhite);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(TRect{0, 0, bmp->Width(), bmp->Height()});
        View->Draw(c, scale, scale, offX, offY);
        Obj->SetImage(bmp.release());
    }
    // The new picture goes to the cache at once, so only its index stays in memory until it is
    // read.
    Obj->UnloadImage();
}

// Adds a dialog control as a picture-less object that keeps the component in Link. Components of
// other classes are ignored, and so is every component when that class is not registered. The
// object has no style, so the steps that work on styles skip it.
void TlvxIEMatrix::AddDialogObject(TlvxReportComponent *Obj)
{
    const TClass dialogControl = FindClass(QStringLiteral("TlvxDialogControl"));
    if (!dialogControl || !Obj->InheritsFrom(dialogControl))
        return;
    auto obj = std::make_unique<TlvxIEMObject>(FPictureCache.get());
    obj->StyleIndex = 0;
    obj->Style = nullptr;
    obj->IsText = false;
    obj->IsDialogObject = true;
    obj->Link = Obj;
    obj->Name = Obj->Name();
    obj->Left = Obj->AbsLeft();
    obj->Top = Obj->AbsTop() + FDeltaY;
    obj->Width = Obj->Width();
    obj->Height = Obj->Height();
    Register(std::move(obj));
}

// Clamps the object to its page, updates the extents, adds its four edges as boundaries and
// appends a record with a 1×1 span, which PlaceRecords replaces later.
void TlvxIEMatrix::Register(std::unique_ptr<TlvxIEMObject> Obj)
{
    // The grid gets a boundary at least every MaxCell pixels between two
    // positions: an object far off its page (a Top of 1e12) is kept to what
    // the page can hold, or the grid would grow by the value, not the page.
    keepOnPage(Obj->Left, Obj->Width, 0);
    keepOnPage(Obj->Top, Obj->Height, FDeltaY);
    const long double right = Obj->Left + Obj->Width, bottom = Obj->Top + Obj->Height;
    FMaxHeight = std::max(FMaxHeight, bottom);
    FMaxWidth = std::max(FMaxWidth, right);
    FMinLeft = std::min(FMinLeft, Obj->Left);
    FMinTop = std::min(FMinTop, Obj->Top);
    // A stored 0 counts as unset, so the next object's value replaces it.
    if (Obj->Left < FLeft || FLeft == 0)
        FLeft = Obj->Left;
    if (Obj->Top < FTop || FTop == 0)
        FTop = Obj->Top;
    AddPos(FXPos, Obj->Left);
    AddPos(FXPos, right);
    AddPos(FYPos, Obj->Top);
    AddPos(FYPos, bottom);
    auto rec = std::make_unique<TlvxIEMObjectList>();
    rec->Obj = std::move(Obj);
    rec->dx = 1;
    rec->dy = 1;
    FIEMObjectList.push_back(std::move(rec));
}

// Appends Value unless one of the last kDuplicateLookBack boundaries equals it exactly. Duplicates
// further back can stay until PrepareBoundaries drops values that lie within Inaccuracy of the
// next one.
void TlvxIEMatrix::AddPos(std::vector<std::unique_ptr<TlvxIEMPos>> &List, long double Value)
{
    const int n = int(List.size());
    for (int i = n - 1; i >= std::max(0, n - kDuplicateLookBack); --i)
        if (List[size_t(i)]->Value == Value)
            return;
    auto pos = std::make_unique<TlvxIEMPos>();
    pos->Value = Value;
    List.push_back(std::move(pos));
}

// Builds a new style from a view. A memo takes font and colour from its first highlight when that
// highlight is active, plus its format, alignment, spacing and frame. A horizontal or vertical
// line gets one frame side, left for a vertical line and top for a horizontal one, and an Arial
// font of size 1; it returns before the font size rules. Other views take font, colour and lines,
// and also the frame sides unless they are lines.
std::unique_ptr<TlvxIEMStyle> TlvxIEMatrix::MakeStyle(TlvxView *View)
{
    auto s = std::make_unique<TlvxIEMStyle>();
    TlvxFrame *frame = View->Frame();
    const auto copyLines = [&] {
        s->LeftLine = CopyLine(frame->LeftLine());
        s->TopLine = CopyLine(frame->TopLine());
        s->RightLine = CopyLine(frame->RightLine());
        s->BottomLine = CopyLine(frame->BottomLine());
    };
    auto *memo = dynamic_cast<TlvxCustomMemoView *>(View);
    auto *line = dynamic_cast<TlvxCustomLineView *>(View);
    if (memo) {
        TlvxHighlight *hl = memo->Highlights()->Count() > 0 ? memo->Highlights()->Items(0) : nullptr;
        if (hl && hl->Active()) {
            s->Font->Assign(hl->Font());
            s->Color = hl->Color();
        } else {
            s->Font->Assign(memo->Font());
            s->Color = memo->Color();
        }
        s->SetDisplayFormat(memo->DisplayFormat());
        s->HAlign = memo->HAlign();
        s->VAlign = memo->VAlign();
        s->LineSpacing = memo->LineSpacing();
        s->GapX = memo->GapX();
        s->GapY = memo->GapY();
        s->CharSpacing = memo->CharSpacing();
        s->ParagraphGap = memo->ParagraphGap();
        s->WordBreak = memo->WordBreak();
        s->Rotation = memo->Rotation();
        s->BrushStyle = memo->BrushStyle();
        s->WordWrap = memo->WordWrap();
        s->FrameTyp = frame->Typ();
        copyLines();
        // A font left at DEFAULT_CHARSET takes its charset by name from GetFontCharset.
        s->Charset = s->Font->Charset() == DEFAULT_CHARSET ? GetFontCharset(s->Font.get()) : s->Font->Charset();
    } else if (line && (line->Width() == 0 || line->Height() == 0)) {
        s->Color = View->Color();
        s->FrameTyp = line->Width() == 0 ? TlvxFrameTypes{ftLeft} : TlvxFrameTypes{ftTop};
        copyLines();
        s->Font->SetName(QStringLiteral("Arial"));
        s->Font->SetSize(1);
        return s;
    } else {
        s->Font->Assign(View->Font());
        s->Color = View->Color();
        copyLines();
        if (!line)
            s->FrameTyp = frame->Typ();
    }
    // Dot-matrix output uses size 9 for every font.
    if (DotMatrix)
        s->Font->SetSize(9);
    // The formats write sizes in half points and twips from it: a height
    // read from a file is kept to a page.
    else if (const int size = lvxClampFontSize(s->Font->Size()); size != s->Font->Size())
        s->Font->SetSize(size);
    return s;
}

// Returns the index of an equal style, found by a linear scan with SameAs, or else appends Style.
// A duplicate passed in is freed on return.
int TlvxIEMatrix::AddStyle(std::unique_ptr<TlvxIEMStyle> Style)
{
    for (size_t i = 0; i < FIEMStyleList.size(); ++i)
        if (FIEMStyleList[i]->SameAs(*Style))
            return int(i);
    FIEMStyleList.push_back(std::move(Style));
    return int(FIEMStyleList.size()) - 1;
}

// Gives one object a changed copy of its style, shared through AddStyle. The old style stays in
// the list for any other objects that use it.
template <class F> void TlvxIEMatrix::Restyle(TlvxIEMObject *Obj, F Change)
{
    auto s = std::make_unique<TlvxIEMStyle>();
    s->Assign(Obj->Style);
    Change(*s);
    Obj->StyleIndex = AddStyle(std::move(s));
    Obj->Style = FIEMStyleList[size_t(Obj->StyleIndex)].get();
}

// Starts a page. Its break is the bottom of everything added so far, and objects added next are
// shifted down by that amount. Example: after a first page whose objects reach down to 1000, the
// second page's break and FDeltaY are both 1000.
void TlvxIEMatrix::AddPage(TPrinterOrientation Orientation, long double Width, long double Height,
                           long double LeftMargin, long double TopMargin, long double RightMargin,
                           long double BottomMargin, bool MirrorMargins, int Index)
{
    FDeltaY = FMaxHeight;
    auto page = std::make_unique<TlvxIEMPage>();
    page->Value = FMaxHeight;
    page->Orientation = Orientation;
    page->Width = Width;
    page->Height = Height;
    page->TopMargin = TopMargin;
    page->BottomMargin = BottomMargin;
    // With mirrored margins, each odd Index swaps left and right, so Index 1 is mirrored and 0 and
    // 2 are not.
    page->MirrorMargin = MirrorMargins && Index % 2 == 1;
    page->LeftMargin = page->MirrorMargin ? RightMargin : LeftMargin;
    page->RightMargin = page->MirrorMargin ? LeftMargin : RightMargin;
    FPages.push_back(std::move(page));
}

// ----- Prepare

void TlvxIEMatrix::Tick()
{
    if (FProgress)
        FProgress->Tick();
}

// Runs the layout steps once all objects are in; each step reads what the step before it built, so
// the order matters. The eleven progress ticks are four per boundary list plus one each for
// placing, painting and cutting.
void TlvxIEMatrix::Prepare()
{
    if (ShowProgress) {
        FProgress = std::make_unique<TlvxProgressHandle>();
        FProgress->Execute(11, lvxResources()->Get(QStringLiteral("ProgressWait")), true, false);
    }
    // Frees the progress window on every exit, exceptions included.
    struct FreeProgress {
        std::unique_ptr<TlvxProgressHandle> &p;
        ~FreeProgress() { p.reset(); }
    } freeProgress{FProgress};

    // The area fill is added first, so its 0 boundaries are sorted with the others and it lies
    // under every object.
    if (AreaFill)
        AddAreaFill();
    PrepareBoundaries(FXPos, MaxCellWidth);
    PrepareBoundaries(FYPos, MaxCellHeight);
    PlaceRecords();
    PaintGrid();
    if (!EmptyLines)
        DeleteEmptyLines();
    CutObjects();
    if (FramesOptimization)
        OptimizeFrames();
    if (DateCells)
        TypeDateCells();
}

namespace {

// Whether Lines hold more than Most characters that are not blanks; reads
// no further than that.
bool MoreThanBlanksAnd(const TlvxWideStrings &Lines, qsizetype Most)
{
    qsizetype seen = 0;
    for (int i = 0; i < Lines.Count(); ++i)
        for (const QChar c : QStringView(Lines.Get(i)))
            if (!c.isSpace() && ++seen > Most)
                return true;
    return false;
}

} // namespace

// Gives a date format to text cells whose text reads as a day-first date. Only cells with a text
// format, or with a date format that has no format string, are tried, and the first form that fits
// wins. Example: "1/02/2026" fails "dd/mm/yyyy" on the one-digit day. It fails "d/m/yyyy" because
// that form writes "1/2/2026", fails "dd/m/yyyy", and fits "d/mm/yyyy".
void TlvxIEMatrix::TypeDateCells()
{
    // The forms of a date field's text: day first, as dates are written here.
    static const QString kDayFirst[] = {QStringLiteral("dd/mm/yyyy"), QStringLiteral("d/m/yyyy"),
                                        QStringLiteral("dd/m/yyyy"), QStringLiteral("d/mm/yyyy")};
    for (const auto &rec : FIEMObjectList) {
        TlvxIEMObject *obj = rec->Obj.get();
        if (!obj->IsText || !obj->Style)
            continue;
        const TlvxFormat *f = obj->Style->DisplayFormat();
        // A view with a date format of its own says how its dates read.
        if (!(f->Kind == fkText || (f->Kind == fkDateTime && f->FormatStr.isEmpty())))
            continue;
        // No form gives more than its own length in characters: a longer
        // memo is no date, and its text is not joined to find that out.
        if (MoreThanBlanksAnd(*obj->Memo(), kDayFirst[0].size()))
            continue;
        // The memo's lines are joined into one text, and lvxTextToDate trims the blanks around it.
        const QString text = obj->Memo()->Text();
        TDateTime date = 0;
        for (const QString &format : kDayFirst)
            if (lvxTextToDate(text, format, date)) {
                Restyle(obj, [&format](TlvxIEMStyle &s) {
                    s.DisplayFormat()->Kind = fkDateTime;
                    s.DisplayFormat()->FormatStr = format;
                });
                break;
            }
    }
}

// Puts a white text object under everything. It starts at 0, or at the smallest left and top when
// cropping, and takes the largest width and height as its size. Unlike Register, it adds only the
// boundary 0 and inserts its record first, so PaintGrid paints it before all others.
void TlvxIEMatrix::AddAreaFill()
{
    auto style = std::make_unique<TlvxIEMStyle>();
    style->Color = clWhite;
    auto obj = std::make_unique<TlvxIEMObject>(FPictureCache.get());
    obj->StyleIndex = AddStyle(std::move(style));
    obj->Style = FIEMStyleList[size_t(obj->StyleIndex)].get();
    obj->IsText = true;
    obj->Left = CropAreaFill ? FMinLeft : 0;
    obj->Top = CropAreaFill ? FMinTop : 0;
    obj->Width = FMaxWidth;
    obj->Height = FMaxHeight;
    AddPos(FXPos, 0);
    AddPos(FYPos, 0);
    auto rec = std::make_unique<TlvxIEMObjectList>();
    rec->Obj = std::move(obj);
    rec->dx = 1;
    rec->dy = 1;
    FIEMObjectList.insert(FIEMObjectList.begin(), std::move(rec));
}

// Sorts the boundaries, drops each value that the next one follows within Inaccuracy, and adds
// boundaries so no gap is wider than MaxCell. Example with Inaccuracy 0.5: 10, 10.3, 10.6, 20
// keeps 10.6 and 20. With MaxCell 30, a gap from 0 to 100 gets 30, 60 and 90.
void TlvxIEMatrix::PrepareBoundaries(std::vector<std::unique_ptr<TlvxIEMPos>> &List, long double MaxCell)
{
    const auto byValue = [](const std::unique_ptr<TlvxIEMPos> &a, const std::unique_ptr<TlvxIEMPos> &b) {
        return a->Value < b->Value;
    };
    std::stable_sort(List.begin(), List.end(), byValue);
    Tick();
    // Of a chain of close values the highest survives: a value goes when the
    // next one is close to it. One pass; erasing one by one was quadratic on
    // a page of thousands of close positions.
    size_t kept = 0;
    for (size_t i = 0; i < List.size(); ++i)
        if (i + 1 == List.size() || List[i + 1]->Value - List[i]->Value >= Inaccuracy)
            List[kept++] = std::move(List[i]);
    List.resize(kept);
    Tick();
    bool added = false;
    if (MaxCell > 0) {
        const size_t n = List.size();
        // n is read before adding, so only the gaps of the merged list are checked and the new
        // boundaries are not split again.
        for (size_t i = 0; i + 1 < n; ++i) {
            const long double lower = List[i]->Value, gap = List[i + 1]->Value - lower;
            if (gap <= MaxCell)
                continue;
            // steps counts the whole MaxCell widths that fit in the gap.
            const int64_t steps = Trunc(double(gap / MaxCell));
            for (int64_t k = 1; k <= steps; ++k) {
                const size_t before = List.size();
                AddPos(List, lower + k * MaxCell);
                added = added || List.size() != before;
            }
        }
    }
    Tick();
    // The added values sit at the end, so the list is sorted again only when something was added.
    if (added)
        std::stable_sort(List.begin(), List.end(), byValue);
    Tick();
}

// Turns each object's bounds into a cell span. Start is the boundary index of the object's near
// edge, and Count is the number of boundary steps taken to reach its far edge. The grid then has
// one column per X boundary and one row per Y boundary.
void TlvxIEMatrix::PlaceRecords()
{
    const auto locate = [](const std::vector<std::unique_ptr<TlvxIEMPos>> &List, long double From, long double To,
                           int &Start, int &Count) {
        // Bisection: a boundary equal to From, else the first one above it.
        int lo = 0, hi = int(List.size());
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (List[size_t(mid)]->Value < From)
                lo = mid + 1;
            else
                hi = mid;
        }
        Start = lo;
        Count = 0;
        long double v = From;
        int i = lo;
        // Example: boundaries 0, 10, 20, 30 and an object from 10 to 30 give Start 1 and Count 2.
        // A span with To at or before From gets Count 0 and no cell, and Count stops at the last
        // boundary.
        while (v < To && i + 1 < int(List.size())) {
            ++i;
            ++Count;
            v = List[size_t(i)]->Value;
        }
    };
    for (const auto &rec : FIEMObjectList) {
        const TlvxIEMObject &o = *rec->Obj;
        locate(FXPos, o.Left, o.Left + o.Width, rec->x, rec->dx);
        locate(FYPos, o.Top, o.Top + o.Height, rec->y, rec->dy);
    }
    Tick();
    FWidth = int(FXPos.size());
    FHeight = int(FYPos.size());
}

// Fills the grid with the index of the record covering each cell, in list order, so later records
// overwrite earlier ones where they overlap. -1 marks a cell that no record covers.
void TlvxIEMatrix::PaintGrid()
{
    FMatrix.assign(size_t(FWidth) * size_t(FHeight), -1);
    for (int i = 0; i < int(FIEMObjectList.size()); ++i) {
        const TlvxIEMObjectList &rec = *FIEMObjectList[size_t(i)];
        TlvxIEMObject *obj = rec.Obj.get();
        // A transparent cell shows the colour of what lies under it.
        if (obj->Style && obj->Style->Color == clNone) {
            // The colour comes from the record painted so far at this record's top-left cell. It
            // is not taken when it is none or equals this style's font colour.
            const int under = GetCell(rec.x, rec.y);
            const TlvxIEMStyle *us = under >= 0 ? FIEMObjectList[size_t(under)]->Obj->Style : nullptr;
            if (us && us->Color != clNone && us->Color != obj->Style->Font->Color()) {
                const TColor color = us->Color;
                Restyle(obj, [color](TlvxIEMStyle &s) { s.Color = color; });
            }
        }
        // Spans are cut to the grid's size.
        for (int y = rec.y; y < rec.y + rec.dy && y < FHeight; ++y)
            for (int x = rec.x; x < rec.x + rec.dx && x < FWidth; ++x)
                FMatrix[size_t(x) + size_t(y) * size_t(FWidth)] = i;
    }
    Tick();
}

// Removes rows in which no cell is covered. The last row is never removed, and after a removal the
// same y is checked again.
void TlvxIEMatrix::DeleteEmptyLines()
{
    for (int y = 0; y < FHeight - 1;) {
        bool empty = true;
        for (int x = 0; x < FWidth && empty; ++x)
            empty = FMatrix[size_t(x) + size_t(y) * size_t(FWidth)] == -1;
        if (empty)
            DeleteMatrixLine(y);
        else
            ++y;
    }
}

// Removes grid row y and its top boundary, moving every later boundary up by the row's height so
// the later rows keep their sizes. Example: boundaries 0, 10, 25, 40 with y 1 become 0, 10, 25.
// Record spans are not changed; CutObjects reads positions back from the grid.
void TlvxIEMatrix::DeleteMatrixLine(int y)
{
    if (y < 0 || y >= FHeight)
        return;
    const long double h = y + 1 < FHeight ? FYPos[size_t(y) + 1]->Value - FYPos[size_t(y)]->Value : 0;
    for (int i = y + 1; i < FHeight; ++i)
        FYPos[size_t(i)]->Value -= h;
    FYPos.erase(FYPos.begin() + y);
    FMatrix.erase(FMatrix.begin() + std::ptrdiff_t(size_t(y) * size_t(FWidth)),
                  FMatrix.begin() + std::ptrdiff_t(size_t(y + 1) * size_t(FWidth)));
    --FHeight;
}

// Matches each record with the cells it still covers, scanning rows from top to bottom. The first
// cell of an unplaced record starts a rectangle as wide as the record's run in that row and as
// tall as the rows below that repeat the run. If that equals the record's span the record is
// placed there; otherwise the rectangle becomes a piece and the record's remaining cells are found
// later. Example: a 3×2 record whose cell (1,0) another record covers gives a 1×2 piece at x 0, a
// 1×2 piece at x 2 and a 1×1 piece at (1,1).
void TlvxIEMatrix::CutObjects()
{
    for (int y = 0; y < FHeight; ++y) {
        for (int x = 0; x < FWidth; ++x) {
            const int idx = FMatrix[size_t(x) + size_t(y) * size_t(FWidth)];
            if (idx < 0 || FIEMObjectList[size_t(idx)]->Exist)
                continue;
            int w = 0;
            while (x + w < FWidth && GetCell(x + w, y) == idx)
                ++w;
            int h = 1;
            for (;; ++h) {
                if (y + h >= FHeight)
                    break;
                int run = 0;
                while (run < w && GetCell(x + run, y + h) == idx)
                    ++run;
                if (run < w)
                    break;
            }
            TlvxIEMObjectList &rec = *FIEMObjectList[size_t(idx)];
            // Row removal can shift a record's cells, so a record that still fills a whole span is
            // placed at the cells found here, not at its stored x and y.
            if (rec.dx == w && rec.dy == h) {
                rec.x = x;
                rec.y = y;
                rec.Exist = true;
            } else {
                CutPiece(idx, x, y, w, h);
            }
        }
    }
    Tick();
}

// Makes a piece for the rectangle of cells at x, y, sized dx by dy. It carries the parent's style
// and flags, and its bounds come from the grid boundaries. A piece whose top-left corner lies
// above and left of the lines two thirds into the parent takes the parent's text, picture, link
// and URL and leaves the parent empty, so the earliest such piece gets the content. Frame sides
// that are not on the parent's outer edge are dropped.
void TlvxIEMatrix::CutPiece(int RecIndex, int x, int y, int dx, int dy)
{
    TlvxIEMObject *parent = FIEMObjectList[size_t(RecIndex)]->Obj.get();
    auto piece = std::make_unique<TlvxIEMObject>(FPictureCache.get());
    piece->StyleIndex = parent->StyleIndex;
    piece->Style = parent->Style;
    piece->IsText = parent->IsText;
    piece->IsRichText = parent->IsRichText;
    piece->HTMLTags = parent->HTMLTags;
    piece->Header = parent->Header;
    piece->Footer = parent->Footer;
    piece->Name = parent->Name;
    piece->Parent = parent;
    piece->Left = FXPos[size_t(x)]->Value;
    piece->Top = FYPos[size_t(y)]->Value;
    piece->Width = FXPos[size_t(x + dx)]->Value - piece->Left;
    piece->Height = FYPos[size_t(y + dy)]->Value - piece->Top;

    // The content goes to a piece in the upper-left two thirds of the parent.
    if (parent->Top + parent->Height > piece->Top + parent->Height / 3
        && parent->Left + parent->Width > piece->Left + parent->Width / 3) {
        if (parent->HasBitmap()) {
            TBitmap *bmp = parent->Image();
            auto copy = std::make_unique<TBitmap>();
            copy->Assign(bmp);
            piece->SetImage(copy.release());
        } else if (!parent->IsText) {
            auto copy = std::make_unique<TMetafile>();
            copy->Assign(parent->Metafile());
            piece->SetMetafile(copy.release());
        }
        // The parent keeps an empty metafile, so later pieces find no picture to copy.
        parent->SetMetafile(new TMetafile());
        piece->Link = parent->Link;
        parent->Link = nullptr;
        piece->IsText = parent->IsText;
        piece->SetMemo(parent->Memo());
        piece->FirstShownLine = parent->FirstShownLine;
        piece->ShownLines = parent->ShownLines;
        parent->Memo()->Clear();
        parent->IsText = true;
        piece->URL = parent->URL;
        parent->URL.clear();
        // The piece's picture goes to the cache right away.
        piece->UnloadImage();
    }

    if (piece->Style) {
        // Example: of two pieces side by side, each spanning the parent's full height, the left
        // piece keeps its left, top and bottom sides but loses its right side.
        TlvxFrameTypes sides = piece->Style->FrameTyp;
        if (piece->Left != parent->Left)
            sides.Exclude(ftLeft);
        if (piece->Top != parent->Top)
            sides.Exclude(ftTop);
        if (piece->Left + piece->Width != parent->Left + parent->Width)
            sides.Exclude(ftRight);
        if (piece->Top + piece->Height != parent->Top + parent->Height)
            sides.Exclude(ftBottom);
        if (!(sides == piece->Style->FrameTyp))
            Restyle(piece.get(), [sides](TlvxIEMStyle &s) { s.FrameTyp = sides; });
    }

    auto rec = std::make_unique<TlvxIEMObjectList>();
    rec->Obj = std::move(piece);
    rec->x = x;
    rec->y = y;
    rec->dx = dx;
    rec->dy = dy;
    rec->Exist = true;
    const int pieceIndex = int(FIEMObjectList.size());
    FIEMObjectList.push_back(std::move(rec));
    // Only the cells in the rectangle that still hold the parent's index are handed to the piece.
    for (int j = y; j < y + dy; ++j)
        for (int i = x; i < x + dx; ++i) {
            int &cell = FMatrix[size_t(i) + size_t(j) * size_t(FWidth)];
            if (cell == RecIndex)
                cell = pieceIndex;
        }
}

// Removes a top or left frame side where the cell above or to the left belongs to another object
// that draws the facing side with the same width and colour. Cells are checked one by one, so the
// side goes as soon as any cell along it finds such a neighbour.
void TlvxIEMatrix::OptimizeFrames()
{
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) {
            const int idx = GetCell(x, y);
            if (idx < 0)
                continue;
            TlvxIEMObject *obj = FIEMObjectList[size_t(idx)]->Obj.get();
            if (!obj->Style)
                continue;
            TlvxFrameTypes sides = obj->Style->FrameTyp;
            const auto neighbour = [&](int nx, int ny) -> TlvxIEMStyle * {
                const int n = GetCell(nx, ny);
                return n >= 0 && n != idx ? FIEMObjectList[size_t(n)]->Obj->Style : nullptr;
            };
            if (sides.Contains(ftTop) && y > 0)
                if (TlvxIEMStyle *up = neighbour(x, y - 1); up && up->FrameTyp.Contains(ftBottom)
                    && up->BottomLine->Width() == obj->Style->TopLine->Width()
                    && up->BottomLine->Color() == obj->Style->TopLine->Color())
                    sides.Exclude(ftTop);
            if (sides.Contains(ftLeft) && x > 0)
                if (TlvxIEMStyle *lf = neighbour(x - 1, y); lf && lf->FrameTyp.Contains(ftRight)
                    && lf->RightLine->Width() == obj->Style->LeftLine->Width()
                    && lf->RightLine->Color() == obj->Style->LeftLine->Color())
                    sides.Exclude(ftLeft);
            if (!(sides == obj->Style->FrameTyp))
                Restyle(obj, [sides](TlvxIEMStyle &s) { s.FrameTyp = sides; });
        }
}

// ----- reading

int TlvxIEMatrix::GetCell(int x, int y) const
{
    // Returns -1 for a cell outside the grid or before the grid is painted.
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight || FMatrix.empty())
        return -1;
    return FMatrix[size_t(x) + size_t(y) * size_t(FWidth)];
}

// Each read of a different object, or of no object, sends the previous object's picture back to
// the cache.
void TlvxIEMatrix::UnloadPrevious(TlvxIEMObject *Next)
{
    if (FPrevObject && FPrevObject != Next)
        FPrevObject->UnloadImage();
    FPrevObject = Next;
}

// Returns the object covering a cell, or null for an empty or outside cell; the read unloads the
// previous object's picture.
TlvxIEMObject *TlvxIEMatrix::GetObject(int x, int y)
{
    const int idx = GetCell(x, y);
    TlvxIEMObject *obj = idx < 0 ? nullptr : FIEMObjectList[size_t(idx)]->Obj.get();
    UnloadPrevious(obj);
    return obj;
}

TlvxIEMObject *TlvxIEMatrix::GetObjectById(int ObjIndex)
{
    // Null for an index outside the records.
    TlvxIEMObject *obj =
        ObjIndex >= 0 && ObjIndex < ObjectsCount() ? FIEMObjectList[size_t(ObjIndex)]->Obj.get() : nullptr;
    UnloadPrevious(obj);
    return obj;
}

// Returns a record's grid span; an index outside the list throws.
void TlvxIEMatrix::GetObjectPos(int ObjIndex, int &x, int &y, int &dx, int &dy) const
{
    if (ObjIndex < 0 || ObjIndex >= ObjectsCount())
        IndexError(ObjIndex);
    const TlvxIEMObjectList &rec = *FIEMObjectList[size_t(ObjIndex)];
    x = rec.x;
    y = rec.y;
    dx = rec.dx;
    dy = rec.dy;
}

// The bounds come from the object's own position and size, not from the grid boundaries.
TlvxRect TlvxIEMatrix::GetObjectBounds(const TlvxIEMObject *Obj)
{
    return lvxRect(Obj->Left, Obj->Top, Obj->Left + Obj->Width, Obj->Top + Obj->Height);
}

// Goes through GetObject, so it too unloads the previous object's picture.
TlvxIEMStyle *TlvxIEMatrix::GetStyle(int x, int y)
{
    TlvxIEMObject *obj = GetObject(x, y);
    return obj ? obj->Style : nullptr;
}

TlvxIEMStyle *TlvxIEMatrix::GetStyleById(int StyleIndex) const
{
    // Throws for an index outside the styles, unlike the object getters, which return null.
    if (StyleIndex < 0 || StyleIndex >= StylesCount())
        IndexError(StyleIndex);
    return FIEMStyleList[size_t(StyleIndex)].get();
}

long double TlvxIEMatrix::GetXPosById(int PosIndex) const
{
    // Throws for an index outside the X boundaries. After Prepare, entry i is the left edge of
    // column i.
    if (PosIndex < 0 || PosIndex >= int(FXPos.size()))
        IndexError(PosIndex);
    return FXPos[size_t(PosIndex)]->Value;
}

long double TlvxIEMatrix::GetYPosById(int PosIndex) const
{
    // Throws for an index outside the Y boundaries. After Prepare, row i starts at this value.
    if (PosIndex < 0 || PosIndex >= int(FYPos.size()))
        IndexError(PosIndex);
    return FYPos[size_t(PosIndex)]->Value;
}

// Null for an index outside the pages, in which case the getters below return 0, portrait or
// false.
TlvxIEMPage *TlvxIEMatrix::IEPages(int Index) const
{
    return Index >= 0 && Index < PagesCount() ? FPages[size_t(Index)].get() : nullptr;
}

long double TlvxIEMatrix::GetPageBreak(int Page) const
{
    const TlvxIEMPage *p = IEPages(Page);
    return p ? p->Value : 0;
}

long double TlvxIEMatrix::GetPageWidth(int Page) const
{
    const TlvxIEMPage *p = IEPages(Page);
    return p ? p->Width : 0;
}

long double TlvxIEMatrix::GetPageHeight(int Page) const
{
    const TlvxIEMPage *p = IEPages(Page);
    return p ? p->Height : 0;
}

long double TlvxIEMatrix::GetPageTMargin(int Page) const
{
    const TlvxIEMPage *p = IEPages(Page);
    return p ? p->TopMargin : 0;
}

long double TlvxIEMatrix::GetPageBMargin(int Page) const
{
    const TlvxIEMPage *p = IEPages(Page);
    return p ? p->BottomMargin : 0;
}

long double TlvxIEMatrix::GetPageLMargin(int Page) const
{
    const TlvxIEMPage *p = IEPages(Page);
    return p ? p->LeftMargin : 0;
}

long double TlvxIEMatrix::GetPageRMargin(int Page) const
{
    const TlvxIEMPage *p = IEPages(Page);
    return p ? p->RightMargin : 0;
}

TPrinterOrientation TlvxIEMatrix::GetPageOrientation(int Page) const
{
    const TlvxIEMPage *p = IEPages(Page);
    return p ? p->Orientation : poPortrait;
}

bool TlvxIEMatrix::GetPageMirrorMargin(int Page) const
{
    const TlvxIEMPage *p = IEPages(Page);
    return p && p->MirrorMargin;
}

// Returns the charset for a font by name from the cached list. A listed name gives the integer
// held as its object, and a new name is added with a null object and gives 0.
int TlvxIEMatrix::GetFontCharset(const TFont *Font)
{
    // The font service's faces are Unicode fonts whose metrics report the
    // ANSI set; the cache keeps the lookup per name as callers expect.
    const int i = FFontList->IndexOf(Font->Name());
    if (i >= 0)
        return int(reinterpret_cast<qintptr>(FFontList->Objects(i)));
    FFontList->AddObject(Font->Name(), nullptr);
    return 0;
}
