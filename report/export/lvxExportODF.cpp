/*
 * Turns a report into an OpenDocument spreadsheet or text document. The filter feeds each page's
 * views into a layout matrix, then writes its rows, columns, styles and objects into a zipped
 * package. StartPage and ViewAdded size and draw a thumbnail of the first page, and FinishPage
 * groups pages of equal paper into page layouts that styles and tables later name by position.
 * WriteDocument writes thumbnail, styles, content, manifest, mimetype and meta in that order;
 * while the body is built, styles a row, affix or span needs are appended through FStyleNode.
 */
#include "report/export/lvxExportODF.h"
#include "report/model/lvxDrawText.h"
#include "report/model/lvxFormats.h"
#include "report/model/lvxPage.h"
#include "platform/core/CodePages.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/XmlChars.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/graphics/Regions.h"
#include "report/export/lvxExportHTML.h"
#include "report/export/lvxExportMatrix.h"
#include "report/export/lvxReaderLayout.h"
#include "report/export/lvxZip.h"
#include "report/model/lvxProgressHandle.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxXML.h"
#include "report/runtime/lvxGraphicUtils.h"
#include "report/runtime/lvxIOTransportIntf.h"
#include <algorithm>
#include <cmath>

QUIRAMOR_IMPLEMENT_CLASS(TlvxODFExport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxODSExport)
QUIRAMOR_IMPLEMENT_CLASS(TlvxODTExport)

namespace {

// Lengths in the table and its pictures are pixels at 38.5 per centimetre, while page sizes use
// 37.8, which is 96 pixels per inch expressed per centimetre.
constexpr long double kPixelsPerCm = 38.5L;
// The tallest row Calc takes (1000 points), in pixels.
constexpr long double kMaxRowPixels = 1000 * 96 / 72.0L;
constexpr long double kPagePixelsPerCm = 37.8L;

// Writes '.' as the decimal point whatever the system separator is, because the attribute values
// need one fixed form; Fixed(1/3.0) gives "0.333" and Fixed(2, 1) gives "2.0".
QString Fixed(long double Value, int Digits = 3)
{
    return lvxFloatToStrFixed(Value, Digits, QLatin1Char('.'));
}

// Pixels into the table's centimetres with three decimals: 77 pixels become "2.000cm".
QString Cm(long double Pixels)
{
    return Fixed(Pixels / kPixelsPerCm) + QStringLiteral("cm");
}

const char *const kNamespaces[][2] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xmlns:table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"xmlns:draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xmlns:xlink", "http://www.w3.org/1999/xlink"},
    {"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
    {"xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"xmlns:chart", "urn:oasis:names:tc:opendocument:xmlns:chart:1.0"},
    {"xmlns:dr3d", "urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0"},
    {"xmlns:math", "http://www.w3.org/1998/Math/MathML"},
    {"xmlns:form", "urn:oasis:names:tc:opendocument:xmlns:form:1.0"},
    {"xmlns:script", "urn:oasis:names:tc:opendocument:xmlns:script:1.0"},
    {"xmlns:dom", "http://www.w3.org/2001/xml-events"},
    {"xmlns:xforms", "http://www.w3.org/2002/xforms"},
    {"xmlns:xsd", "http://www.w3.org/2001/XMLSchema"},
    {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
};

// Declares every prefix that styles.xml and content.xml use on the given root, in the table's
// order.
void SetNamespaces(TlvxXMLItem *Root)
{
    for (const auto &ns : kNamespaces)
        Root->SetProp(QLatin1String(ns[0]), QLatin1String(ns[1]));
}

// Sets attributes in the order given.
void Props(TlvxXMLItem *Item, std::initializer_list<std::pair<const char *, QString>> List)
{
    for (const auto &p : List)
        Item->SetProp(QLatin1String(p.first), p.second);
}

// Every style element gets its name before its family, since Props sets attributes in the order
// given.
TlvxXMLItem *AddStyle(TlvxXMLItem *Parent, const QString &Name, const char *Family)
{
    TlvxXMLItem *s = Parent->Add(QStringLiteral("style:style"));
    Props(s, {{"style:name", Name}, {"style:family", QLatin1String(Family)}});
    return s;
}

// A single space gives the bare element; a run of three gives the element with a count of 3.
QString SpaceMarkup(int n)
{
    return n == 1 ? QStringLiteral("<text:s/>") : QStringLiteral("<text:s text:c=\"%1\"/>").arg(n);
}

// Text turned 90 or 270 degrees runs vertically, so the report's vertical alignment decides where
// along the line it sits: at 90 degrees top maps to start and bottom to end, at 270 the reverse.
// Unrotated text maps right to end, centre to center and any other alignment to start.
QString TextAlign(const TlvxIEMStyle *S)
{
    if (S->Rotation == 90)
        return S->VAlign == vaTop ? QStringLiteral("start") : S->VAlign == vaBottom ? QStringLiteral("end") : QStringLiteral("center");
    if (S->Rotation == 270)
        return S->VAlign == vaTop ? QStringLiteral("end") : S->VAlign == vaBottom ? QStringLiteral("start") : QStringLiteral("center");
    switch (S->HAlign) {
    case haRight: return QStringLiteral("end");
    case haCenter: return QStringLiteral("center");
    default: return QStringLiteral("start");
    }
}

// The counterpart of TextAlign: a turned cell takes its vertical alignment from the horizontal
// one, left becoming bottom at 90 degrees and top at 270. An unturned cell keeps its own, with
// centre written as middle.
QString VerticalAlign(const TlvxIEMStyle *S)
{
    if (S->Rotation == 90) {
        switch (S->HAlign) {
        case haRight: return QStringLiteral("top");
        case haCenter: return QStringLiteral("middle");
        default: return QStringLiteral("bottom");
        }
    }
    if (S->Rotation == 270) {
        switch (S->HAlign) {
        case haRight: return QStringLiteral("bottom");
        case haCenter: return QStringLiteral("middle");
        default: return QStringLiteral("top");
        }
    }
    return S->VAlign == vaTop ? QStringLiteral("top") : S->VAlign == vaBottom ? QStringLiteral("bottom") : QStringLiteral("middle");
}

// The report draws a memo's lines to its text layout's widths and puts them
// one layout em plus the memo's line spacing apart.
long double LayoutEm(const TFont *Font)
{
    return lvxLayoutEm(Font->Size());
}

long double LinePitch(const TlvxIEMStyle *S)
{
    return LayoutEm(S->Font.get()) + S->LineSpacing;
}

// A length in the table's centimetres (38.5 pixels each), rounded down so
// that what Writer sums from it stays within the report's.
QString FlooredCm(long double Pixels)
{
    // Worked: 24 pixels are 0.62337 cm, kept as "0.623cm" and never rounded up to 0.624.
    return Fixed(std::floor(Pixels / kPixelsPerCm * 1000) / 1000) + QStringLiteral("cm");
}

// Trailing zeros and a bare point are dropped: 14.50 becomes "14.5pt" and 12.00 becomes "12pt".
QString Points(long double Value)
{
    QString text = Fixed(Value, 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QStringLiteral("pt");
}

// The size of a text document's font, whose lines, each ended where the
// report ended it, must fit the cell as the report's did:
// - the report's layout em, in the table's centimetres;
// - 1% less: the report rounds each letter's advance to its 600-dpi dots
//   and Writer to units of its own, so a line the report filled to its
//   last dot may come out a little wider in Writer;
// - no more than the report's line pitch holds: a fixed line height puts
//   four fifths of it above the baseline and one fifth below, and clips the
//   letters that reach past;
// - rounded down to the twentieth of a point Writer keeps.
QString LayoutSize(const TlvxIEMStyle *S)
{
    // Worked: a layout em of 20 pixels starts as 19.8; a pitch of 24 with an ascent of 0.9 em
    // allows 24 × 0.8 / 0.9 = 21.3, and a descent of 0.2 em allows 24 × 0.2 / 0.2 = 24, so 19.8
    // stays. A font without ascent or descent data, or a zero pitch, skips these limits.
    long double em = LayoutEm(S->Font.get()) * 0.99L;
    const long double pitch = LinePitch(S);
    const TFontFaceMetrics &m = S->Font->Resolved().Face->Metrics();
    if (pitch > 0 && m.WinAscent > 0)
        em = std::min(em, pitch * 0.8L * m.UnitsPerEm / m.WinAscent);
    if (pitch > 0 && m.WinDescent > 0)
        em = std::min(em, pitch * 0.2L * m.UnitsPerEm / m.WinDescent);
    // 19.8 pixels are 0.5143 cm, that is 14.578 points, 291.56 twentieths floored to 291:
    // "14.55pt". A result below a twentieth is raised to 0.05 so the size is never zero.
    const long double points = std::floor(em / kPixelsPerCm * 72 / 2.54L * 20) / 20;
    return Points(std::max(points, 0.05L));
}

// Slant and weight for the text of every script.
void Italic(TlvxXMLItem *Item)
{
    Props(Item, {{"fo:font-style", QStringLiteral("italic")}, {"style:font-style-asian", QStringLiteral("italic")},
                 {"style:font-style-complex", QStringLiteral("italic")}});
}

void Bold(TlvxXMLItem *Item)
{
    Props(Item, {{"fo:font-weight", QStringLiteral("bold")}, {"style:font-weight-asian", QStringLiteral("bold")},
                 {"style:font-weight-complex", QStringLiteral("bold")}});
}

// Size is the font's nominal size in a spreadsheet's cells; a text
// document's paragraphs give their own. The office sets right-to-left and
// East Asian text by the complex and Asian twins of the properties, not by
// the Latin ones: without them a memo's Arabic took the office's default
// face and size (12 points in Writer, 10 in Calc), whatever the memo's.
void FontAttributes(TlvxXMLItem *Item, const TFont *Font, const QString &Size = QString())
{
    const QString name = Font->Name();
    // Without Size the nominal size is written with its unit, e.g. "10pt"; the same name and size
    // go to the Latin, Asian and complex variants.
    const QString size = Size.isEmpty() ? QString::number(Font->Size()) + QStringLiteral("pt") : Size;
    Props(Item, {{"style:font-name", name}, {"style:font-name-asian", name}, {"style:font-name-complex", name},
                 {"fo:font-size", size}, {"style:font-size-asian", size}, {"style:font-size-complex", size}});
    // An underline is drawn in the text's own colour; the font colour is written last, whatever
    // the style flags.
    if (Font->Style().Contains(fsUnderline))
        Props(Item, {{"style:text-underline-style", QStringLiteral("solid")},
                     {"style:text-underline-width", QStringLiteral("auto")},
                     {"style:text-underline-color", QStringLiteral("font-color")}});
    if (Font->Style().Contains(fsItalic))
        Italic(Item);
    if (Font->Style().Contains(fsBold))
        Bold(Item);
    Item->SetProp(QStringLiteral("fo:color"), lvxColorToHTML(Font->Color()));
}

// In a text document the cell's borders lie inside the cell and take the
// text's room, where the report draws its frame across the edge and keeps
// the gap: a margin there is what of the gap a border leaves.
void ParagraphAttributes(TlvxXMLItem *Item, const TlvxIEMStyle *S, bool InsideBorders = false)
{
    Item->SetProp(QStringLiteral("fo:text-align"), TextAlign(S));
    // Without a horizontal gap only the alignment is written and no margins.
    if (S->GapX == 0)
        return;
    // Each side gets half the gap; with borders inside, a border takes its width out of the gap:
    // GapX 4 and a 1-pixel line leave min(2, 3) = 2, a 3-pixel line leaves min(2, 1) = 1, written
    // "0.026cm". A line wider than the gap leaves 0.
    auto margin = [S, InsideBorders](TlvxFrameType Side, const TlvxFrameLine *Line) {
        long double gap = S->GapX * 0.5L;
        if (InsideBorders && S->FrameTyp.Contains(Side))
            gap = std::max(0.0L, std::min(gap, S->GapX - Line->Width()));
        return Fixed(gap / kPixelsPerCm) + QStringLiteral("cm");
    };
    Props(Item, {{"fo:margin-left", margin(ftLeft, S->LeftLine.get())}, {"fo:margin-right", margin(ftRight, S->RightLine.get())}});
}

// A paragraph of a text document that takes almost no room: no margins and
// a font of one point.
void TinyParagraph(TlvxXMLItem *Paragraph, TlvxXMLItem *Text)
{
    Props(Paragraph, {{"fo:margin-top", QStringLiteral("0cm")}, {"fo:margin-bottom", QStringLiteral("0cm")}});
    Props(Text, {{"fo:font-size", QStringLiteral("1pt")}, {"style:font-size-asian", QStringLiteral("1pt")},
                 {"style:font-size-complex", QStringLiteral("1pt")}});
}

// Pages of one paper and margins share one page layout.
QString LayoutKey(const TlvxIEMPage *P)
{
    // Margins, orientation, width and height, each fixed to two decimals and concatenated; the
    // page name, the mirror flag and the print-on-previous flag are not part of the key, so pages
    // differing only there share one layout.
    return Fixed(P->LeftMargin, 2) + Fixed(P->TopMargin, 2) + Fixed(P->BottomMargin, 2) + Fixed(P->RightMargin, 2)
           + QString::number(int(P->Orientation)) + Fixed(P->Width, 2) + Fixed(P->Height, 2);
}

// Numeric display formats other than "%g" get a number style; a "%g" cell still becomes a float
// cell in WriteCell but names no data style.
bool HasNumberStyle(const TlvxIEMStyle *S)
{
    const TlvxFormat *f = S->DisplayFormat();
    return f && f->Kind == fkNumeric && f->FormatStr != QLatin1String("%g");
}

// The border style of a frame line: the dashes and dots of the report's
// line as the format's own dash styles.
QString BorderStyle(TlvxFrameStyle Style)
{
    switch (Style) {
    case fsDash:
    case fsDashDot:
    case fsDashDotDot: return QStringLiteral("dashed");
    case fsDot:
    case fsAltDot:
    case fsSquare: return QStringLiteral("dotted");
    case fsDouble: return QStringLiteral("double");
    default: return QStringLiteral("solid");
    }
}

// The text a number cell shows before and after its number ("R$ " of
// "R$ 1.234,56"); the sign belongs to the value.
void NumberAffixes(const QString &Line, QString &Prefix, QString &Suffix)
{
    // Finds the first and last digit; what lies between them, separators included, belongs to the
    // number. "-12 kg" gives no prefix (the sign is removed) and the suffix " kg"; text without
    // any digit clears both.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < Line.size(); ++i)
        if (Line[i].isDigit()) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0) {
        Prefix.clear();
        Suffix.clear();
        return;
    }
    Prefix = Line.left(first).remove(QLatin1Char('-')).remove(QLatin1Char('+'));
    Suffix = Line.mid(last + 1);
}

// A date style that shows the date as the view's date format does.
void WriteDateStyle(TlvxXMLItem *Styles, const QString &Name, const QString &Format)
{
    TlvxXMLItem *ds = Styles->Add(QStringLiteral("number:date-style"));
    ds->SetProp(QStringLiteral("style:name"), Name);
    // "dd.mm.yyyy" gives a long day, text ".", a long month, text "." and a long year; "d/m/yy"
    // gives short parts. Only IsDate styles reach here, whose formats lvxDateFormatParts splits.
    for (const TlvxDatePart &p : lvxDateFormatParts(Format)) {
        if (!p.Kind) {
            ds->Add(QStringLiteral("number:text"))->SetValue(TlvxODFExport::TextEscape(p.Text));
            continue;
        }
        const char *element = p.Kind == 'd' ? "number:day" : p.Kind == 'm' ? "number:month" : "number:year";
        const bool wide = p.Kind == 'y' ? p.Digits == 4 : p.Digits == 2;
        ds->Add(QLatin1String(element))->SetProp(QStringLiteral("number:style"), wide ? QStringLiteral("long") : QStringLiteral("short"));
    }
}

} // namespace

// ----------------------------------------------------------------- filter

TlvxODFExport::TlvxODFExport(TComponent *AOwner)
    : TlvxMatrixExportFilter(AOwner), FThumbImage(std::make_unique<TBitmap>())
{
    // Defaults for the creator written into meta.xml and the language written into the default
    // text properties.
    FCreator = QStringLiteral("Lavrix");
    FLanguage = QStringLiteral("en");
}

TlvxODFExport::~TlvxODFExport() = default;

// The published properties and their defaults; Creator, CreationTime and Language get no default
// here.
void TlvxODFExport::Publish(TPublisher<TlvxODFExport> &P)
{
    using T = TlvxODFExport;
    P.Bool("ExportPageBreaks", &T::ExportPageBreaks, &T::SetExportPageBreaks).Default(true);
    P.Bool("ExportStyles", &T::ExportStyles, &T::SetExportStyles).Default(true);
    P.Bool("Wysiwyg", &T::Wysiwyg, &T::SetWysiwyg).Default(true);
    P.Bool("Background", &T::Background, &T::SetBackground).Default(true);
    P.String("Creator", &T::Creator, &T::SetCreator);
    P.Float("CreationTime", &T::CreationTime, &T::SetCreationTime);
    P.Bool("EmptyLines", &T::EmptyLines, &T::SetEmptyLines).Default(true);
    P.Bool("SingleSheet", &T::SingleSheet, &T::SetSingleSheet).Default(false);
    P.String("Language", &T::Language, &T::SetLanguage);
    P.Enum("PictureType", TlvxPictureTypeInfo(), &T::PictureType, &T::SetPictureType).Default(gpPNG);
}

TlvxODSExport::TlvxODSExport(TComponent *AOwner) : TlvxODFExport(AOwner)
{
    // The export type completes the package's media type, written to the mimetype member and the
    // manifest's root entry.
    FExportType = QStringLiteral("spreadsheet");
    SetFilterDesc(lvxResources()->Get(QStringLiteral("ODSExportFilter")));
    SetDefaultExt(lvxGet(8960));
    SetExportTitle(lvxResources()->Get(QStringLiteral("ODSExport")));
}

QString TlvxODSExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("ODSExport"));
}

TlvxODTExport::TlvxODTExport(TComponent *AOwner) : TlvxODFExport(AOwner)
{
    // "text" selects the text document media type for the same members.
    FExportType = QStringLiteral("text");
    SetFilterDesc(lvxResources()->Get(QStringLiteral("ODTExportFilter")));
    SetDefaultExt(lvxGet(8961));
    SetExportTitle(lvxResources()->Get(QStringLiteral("ODTExport")));
}

QString TlvxODTExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("ODTExport"));
}

bool TlvxODFExport::Start()
{
    // The thumbnail stays empty until the first page sizes it; with no page started,
    // WriteThumbnail stores an empty member.
    FThumbImage->SetSize(0, 0);
    return TlvxMatrixExportFilter::Start();
}

void TlvxODFExport::SetupMatrix(TlvxIEMatrix &Matrix)
{
    // FFirstPage lets StartPage and ViewAdded size and draw the thumbnail only while the first
    // page is open.
    FFirstPage = true;
    Matrix.RotatedAsImage = false;
    Matrix.ShowProgress = ShowProgress();
    // Page backgrounds are kept only when both Background and EmptyLines are on.
    Matrix.Background = FBackground && FEmptyLines;
    // Rich text and its plain form are turned off only when pictures are written as EMF.
    Matrix.RichText = FPictureType != gpEMF;
    Matrix.PlainRich = FPictureType != gpEMF;
    Matrix.EmptyLines = FEmptyLines;
    // Writer wraps a cell's text again in its own measure, on a narrower
    // width than the report's once the cell's borders are taken: a text
    // document gets the report's lines, each ended where the report ended it.
    // Tagged text keeps its memo lines, whose tags give the spans' styles.
    Matrix.WrapText = IsText();
    Matrix.WrapTaggedText = false;
    Matrix.EMFPictures = true;
    // With Wysiwyg the matrix gets a tolerance of half a pixel, otherwise 10.
    Matrix.Inaccuracy = FWysiwyg ? 0.5L : 10;
    Matrix.DeleteHTMLTags = false;
    // DateCells lets texts showing a day-first date get a date format, so WriteCell can write them
    // as date cells.
    Matrix.DateCells = true;
    // FinishPage fills the page layout list afresh for each run.
    FPageStyle.clear();
}

void TlvxODFExport::StartPage(TlvxReportPage *Page, int Index)
{
    if (FFirstPage) {
        // The first page's size and index are what a single sheet is named and laid out after
        // unless a larger page follows.
        FPageWidth = Page->Width();
        FPageHeight = Page->Height();
        FPageIndex = Index;
        // The thumbnail of a page of odd size is as big as a page can be.
        FThumbImage->SetSize(std::max(0, RoundPx(lvxClampToPage(FPageWidth) / 5)),
                             std::max(0, RoundPx(lvxClampToPage(FPageHeight) / 5)));
    } else if (FSingleSheet && (Page->Width() > FPageWidth || Page->Height() > FPageHeight)) {
        FPageIndex = Index;
    }
}

bool TlvxODFExport::AcceptsView(TlvxView *View)
{
    // Only the view named "_pagebackground" is filtered; every other view is accepted.
    if (View->Name() != QLatin1String("_pagebackground"))
        return true;
    if (!FBackground)
        return false;
    // An empty page background would only add a blank picture.
    auto *pic = dynamic_cast<TlvxPictureView *>(View);
    // A background that is not a picture view is kept; a picture view is kept when its picture has
    // an area or it has a fill colour.
    return !pic || (pic->Picture() && pic->Picture()->Width() * pic->Picture()->Height() != 0) || pic->Color() != clNone;
}

void TlvxODFExport::ViewAdded(TlvxView *View)
{
    // Only the first page's views are drawn, at one fifth scale and offset, into the thumbnail
    // StartPage sized.
    if (FFirstPage && FThumbImage->Width() > 0 && FThumbImage->Height() > 0)
        View->Draw(FThumbImage->Canvas(), 0.2L, 0.2L, View->Left() / 5, View->Top() / 5);
}

void TlvxODFExport::FinishPage(TlvxReportPage *Page, int Index)
{
    // From here on no view is drawn into the thumbnail.
    FFirstPage = false;
    TlvxMatrixExportFilter::FinishPage(Page, Index);
    // The page just closed is the matrix's last page record; without a matrix or a record nothing
    // is grouped.
    const TlvxIEMPage *p = FMatrix ? FMatrix->IEPages(FMatrix->PagesCount() - 1) : nullptr;
    if (!p)
        return;
    const int record = FMatrix->PagesCount() - 1;
    const QString key = LayoutKey(p);
    // FPageStyle stays sorted case-insensitively by key, each key once with the first page that
    // had it: pages with keys A, B, A give two entries, the layout of A taken from the first page.
    auto less = [](const std::pair<QString, int> &a, const QString &b) { return a.first.compare(b, Qt::CaseInsensitive) < 0; };
    auto at = std::lower_bound(FPageStyle.begin(), FPageStyle.end(), key, less);
    if (at == FPageStyle.end() || at->first.compare(key, Qt::CaseInsensitive) != 0)
        FPageStyle.insert(at, {key, record});
}

// The key's position in FPageStyle, which is also the n of "pm<n>", "PageDef<n>" and
// "PageDef<n>ta1", since WriteStyles and WriteAutomaticStyles walk FPageStyle in the same order;
// an unknown page or key falls back to 0.
int TlvxODFExport::LayoutIndex(int PageIndex)
{
    const TlvxIEMPage *p = FMatrix->IEPages(PageIndex);
    if (!p)
        return 0;
    const QString key = LayoutKey(p);
    for (size_t i = 0; i < FPageStyle.size(); ++i)
        if (FPageStyle[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return 0;
}

void TlvxODFExport::FreeState()
{
    // The temporary container pointer, span styles and style node belong to one run and are
    // dropped after the base state.
    TlvxMatrixExportFilter::FreeState();
    FTempFilter = nullptr;
    FStyles.clear();
    FStyleNode = nullptr;
}

// ----------------------------------------------------------------- package

template <class F> void TlvxODFExport::WriteMember(const QString &Name, F Write)
{
    // The member is opened under the temporary folder by its relative name, e.g.
    // "Pictures/Pic0.png"; the guard's destructor saves and frees the stream whether Write returns
    // or throws.
    TStream *s = FTempFilter->GetStream(FTempFolder + Name);
    struct Save {
        TlvxCustomIOTransport *t;
        TStream *s;
        ~Save()
        {
            t->DoFilterSave(s);
            t->FreeStream(s);
        }
    } save{FTempFilter, s};
    Write(s);
}

void TlvxODFExport::WriteDocument(TStream *Out)
{
    // The progress range is the matrix's row count; WriteBody ticks once per page table and once
    // at the end.
    if (ShowProgress()) {
        FProgress = std::make_unique<TlvxProgressHandle>();
        FProgress->Execute(FMatrix->Height() - 1, lvxResources()->Get(QStringLiteral("ProgressWait")), true, true);
    }
    TlvxCustomIOTransport *transport = OutputTransport();
    // A fresh container per run: members of an earlier run (its pictures)
    // must not reach this package.
    std::unique_ptr<TlvxCustomIOTransport> temp(TlvxCustomIOTransport::CreateNoRegister(lvxTempIOTransportClass));
    temp->SetFilterAccess(faWrite);
    temp->CreateTempContainer();
    // The transport takes the new container over; FTempFilter only borrows it back.
    transport->SetTempFilter(temp.release());
    FTempFilter = transport->TempFilter();
    FTempFolder = IncludeTrailingPathDelimiter(FTempFilter->BasePath());
    // The three folders exist before any member is written into them.
    for (const char *folder : {"Pictures", "Thumbnails", "META-INF"})
        FTempFilter->CreateContainer(QLatin1String(folder));
    // Pictures are numbered from 0 (Pic0, Pic1, ...); WriteManifest, running after WriteContent,
    // lists exactly FPicCount of them.
    FPicCount = 0;
    FCancelled = false;
    // The order matters: WriteStyles uses the layouts FinishPage collected, and WriteManifest
    // needs the picture count WriteContent leaves.
    WriteThumbnail();
    WriteStyles();
    WriteContent();
    WriteManifest();
    WriteMember(QStringLiteral("mimetype"), [this](TStream *s) {
        // The media type is written bare, without a line end, in the system code page.
        s->WriteBuffer(UnicodeToCodePage(QStringLiteral("application/vnd.oasis.opendocument.") + FExportType, CP_ACP));
    });
    WriteMeta();
    // Switching to read and loading the closed streams lets the archive copy every member written
    // above.
    FTempFilter->SetFilterAccess(faRead);
    FTempFilter->LoadClosedStreams();
    TStringList list;
    FTempFilter->CopyStreamsNames(&list);
    // Readers recognise the package by an uncompressed "mimetype" at its very
    // start, so it goes first whatever order the container lists.
    for (int i = 0; i < list.Count(); ++i)
        if (list.Get(i) == FTempFolder + QStringLiteral("mimetype")) {
            list.Move(i, 0);
            break;
        }
    TlvxZipArchive zip;
    // The temporary folder is the archive's root, so members keep their relative paths such as
    // "META-INF/manifest.xml".
    zip.RootFolder = UnicodeToCodePage(FTempFolder, CP_ACP);
    zip.SaveToStreamFromList(Out, &list);
}

void TlvxODFExport::WriteThumbnail()
{
    WriteMember(QStringLiteral("Thumbnails/thumbnail.jpg"), [this](TStream *s) {
        // A zero-sized thumbnail leaves the member empty; otherwise the first page's drawing is
        // stored as a JPEG.
        if (FThumbImage->Width() <= 0 || FThumbImage->Height() <= 0)
            return;
        TJPEGImage jpeg;
        jpeg.Assign(FThumbImage.get());
        jpeg.SaveToStream(s);
    });
}

void TlvxODFExport::WriteMeta()
{
    TlvxXMLDocument doc;
    doc.SetAutoIndent(true);
    TlvxXMLItem *root = doc.Root();
    root->SetName(QStringLiteral("office:document-meta"));
    // The meta document declares only the four prefixes it uses.
    Props(root, {{"xmlns:office", QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0")},
                 {"xmlns:xlink", QStringLiteral("http://www.w3.org/1999/xlink")},
                 {"xmlns:dc", QStringLiteral("http://purl.org/dc/elements/1.1/")},
                 {"xmlns:meta", QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0")}});
    TlvxXMLItem *meta = root->Add(QStringLiteral("office:meta"));
    meta->Add(QStringLiteral("meta:generator"))->SetValue(QStringLiteral("Lavrix/build:6.3.1"));
    // The creator name loses characters XML cannot hold and is then escaped.
    meta->Add(QStringLiteral("meta:initial-creator"))->SetValue(TextEscape(XmlCharsOnly(FCreator)));
    // The creation time is written as its date, a "T", then its time.
    meta->Add(QStringLiteral("meta:creation-date"))
        ->SetValue(FormatDateTime(QStringLiteral("yyyy-mm-dd"), FCreationTime) + QLatin1Char('T')
                   + FormatDateTime(QStringLiteral("hh:nn:ss"), FCreationTime));
    WriteMember(QStringLiteral("meta.xml"), [&doc](TStream *s) { doc.SaveToStream(s); });
}

void TlvxODFExport::WriteManifest()
{
    TlvxXMLDocument doc;
    doc.SetAutoIndent(true);
    TlvxXMLItem *root = doc.Root();
    root->SetName(QStringLiteral("manifest:manifest"));
    root->SetProp(QStringLiteral("xmlns:manifest"), QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"));
    auto entry = [root](const QString &Type, const QString &Path) {
        Props(root->Add(QStringLiteral("manifest:file-entry")),
              {{"manifest:media-type", Type}, {"manifest:full-path", Path}});
    };
    // The root entry carries the package's media type; the three XML members follow.
    entry(QStringLiteral("application/vnd.oasis.opendocument.") + FExportType, QStringLiteral("/"));
    entry(QStringLiteral("text/xml"), QStringLiteral("content.xml"));
    entry(QStringLiteral("text/xml"), QStringLiteral("styles.xml"));
    entry(QStringLiteral("text/xml"), QStringLiteral("meta.xml"));
    const QString ext = PictureTypeExtension(FPictureType);
    // One entry per stored picture, each with the current picture type's extension and its content
    // type.
    for (int n = 0; n < FPicCount; ++n)
        entry(GetExtensionContentType(QLatin1Char('.') + ext),
              QStringLiteral("Pictures/Pic") + QString::number(n) + QLatin1Char('.') + ext);
    WriteMember(QStringLiteral("META-INF/manifest.xml"), [&doc](TStream *s) { doc.SaveToStream(s); });
}

QString TlvxODFExport::JoinedText(bool Header)
{
    // Texts of flagged objects are joined in object order; JoinedText undoes the wraps, and the
    // whole is escaped once.
    QString text;
    for (int i = 0; i < FMatrix->ObjectsCount(); ++i) {
        const TlvxIEMObject *obj = FMatrix->GetObjectById(i);
        if (obj && (Header ? obj->Header : obj->Footer))
            text += obj->JoinedText();
    }
    return TextEscape(XmlCharsOnly(text));
}

void TlvxODFExport::WriteStyles()
{
    TlvxXMLDocument doc;
    doc.SetAutoIndent(true);
    TlvxXMLItem *root = doc.Root();
    root->SetName(QStringLiteral("office:document-styles"));
    SetNamespaces(root);
    TlvxXMLItem *def = root->Add(QStringLiteral("office:styles"))->Add(QStringLiteral("style:default-style"));
    def->SetProp(QStringLiteral("style:family"), QStringLiteral("paragraph"));
    Props(def->Add(QStringLiteral("style:paragraph-properties")),
          {{"style:text-autospace", QStringLiteral("ideograph-alpha")},
           {"style:punctuation-wrap", QStringLiteral("hanging")},
           {"style:line-break", QStringLiteral("strict")},
           {"style:writing-mode", QStringLiteral("page")}});
    // The language goes lower-cased as language and upper-cased as country, "en" giving "en" and
    // "EN", for the Latin, Asian and complex variants alike.
    const QString lang = FLanguage.toLower(), country = FLanguage.toUpper();
    Props(def->Add(QStringLiteral("style:text-properties")),
          {{"fo:color", QStringLiteral("#000000")}, {"style:font-name", QStringLiteral("Times New Roman")},
           {"fo:font-size", QStringLiteral("12pt")}, {"fo:language", lang}, {"fo:country", country},
           {"style:font-name-asian", QStringLiteral("Arial Unicode MS")}, {"style:font-size-asian", QStringLiteral("12pt")},
           {"style:language-asian", lang}, {"style:country-asian", country},
           {"style:font-name-complex", QStringLiteral("Tahoma1")}, {"style:font-size-complex", QStringLiteral("12pt")},
           {"style:language-complex", lang}, {"style:country-complex", country}});
    // One header text and one footer text are shared by every page layout; an empty one writes no
    // header or footer element.
    const QString header = JoinedText(true), footer = JoinedText(false);
    // One page layout "pm<i>" and master page "PageDef<i>" per FPageStyle entry, so a page's
    // layout index names both.
    for (size_t i = 0; i < FPageStyle.size(); ++i) {
        const TlvxIEMPage *p = FMatrix->IEPages(FPageStyle[i].second);
        const QString n = QString::number(i);
        TlvxXMLItem *layout = root->Add(QStringLiteral("office:automatic-styles"))->Add(QStringLiteral("style:page-layout"));
        layout->SetProp(QStringLiteral("style:name"), QStringLiteral("pm") + n);
        // Paper goes at 37.8 pixels per centimetre with one decimal, margins are divided by ten as
        // millimetres: 794 pixels give "21.0cm" and a margin of 10 gives "1.000cm".
        Props(layout->Add(QStringLiteral("style:page-layout-properties")),
              {{"fo:page-width", Fixed(p->Width / kPagePixelsPerCm, 1) + QStringLiteral("cm")},
               {"fo:page-height", Fixed(p->Height / kPagePixelsPerCm, 1) + QStringLiteral("cm")},
               {"fo:margin-top", Fixed(p->TopMargin / 10) + QStringLiteral("cm")},
               {"fo:margin-bottom", Fixed(p->BottomMargin / 10) + QStringLiteral("cm")},
               {"fo:margin-left", Fixed(p->LeftMargin / 10) + QStringLiteral("cm")},
               {"fo:margin-right", Fixed(p->RightMargin / 10) + QStringLiteral("cm")}});
        TlvxXMLItem *master = root->Add(QStringLiteral("office:master-styles"))->Add(QStringLiteral("style:master-page"));
        Props(master, {{"style:name", QStringLiteral("PageDef") + n}, {"style:page-layout-name", QStringLiteral("pm") + n}});
        if (!header.isEmpty())
            master->Add(QStringLiteral("style:header"))->Add(QStringLiteral("text:p"))->SetValue(header);
        if (!footer.isEmpty())
            master->Add(QStringLiteral("style:footer"))->Add(QStringLiteral("text:p"))->SetValue(footer);
    }
    WriteMember(QStringLiteral("styles.xml"), [&doc](TStream *s) { doc.SaveToStream(s); });
}

// ----------------------------------------------------------------- text

QString TlvxODFExport::TextEscape(const QString &Text)
{
    QStringView s = Text;
    // A trailing CR LF is dropped; "a<b & c" becomes "a&lt;b &amp; c".
    if (s.endsWith(QLatin1String("\r\n")))
        s.chop(2);
    QString out;
    out.reserve(s.size());
    // The characters between two that change go over as one run.
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        QLatin1String with;
        switch (s[i].unicode()) {
        case '&': with = QLatin1String("&amp;"); break;
        case '"': with = QLatin1String("&quot;"); break;
        case '<': with = QLatin1String("&lt;"); break;
        case '>': with = QLatin1String("&gt;"); break;
        // A line feed is removed, its replacement being empty; a lone CR passes here and
        // ProcessControlSymbols strips it later.
        case '\n': break;
        default: continue;
        }
        // The unchanged run before the special character is copied in one piece, then the
        // replacement.
        out += s.mid(from, i - from);
        out += with;
        from = i + 1;
    }
    out += s.mid(from);
    return out;
}

QString TlvxODFExport::ProcessSpaces(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    const QChar *d = Text.constData();
    const int n = int(Text.size());
    int i = 0;
    while (i < n) {
        int j = i;
        if (d[i] == QLatin1Char(' ')) {
            while (j < n && d[j] == QLatin1Char(' '))
                ++j;
            const int run = j - i;
            // Readers collapse spaces: only the markup keeps them, but a
            // single space between words stays plain.
            if (i == 0 || j == n)
                out += SpaceMarkup(run);
            else {
                out += QLatin1Char(' ');
                if (run > 1)
                    out += SpaceMarkup(run - 1);
            }
        } else {
            while (j < n && d[j] != QLatin1Char(' '))
                ++j;
            out += QStringView(Text).mid(i, j - i);
        }
        i = j;
    }
    return out;
}

QString TlvxODFExport::ProcessTabs(const QString &Text)
{
    // Text without tabs is returned unchanged; each tab otherwise becomes the tab element.
    if (!Text.contains(QLatin1Char('\t')))
        return Text;
    QString s = Text;
    return s.replace(QLatin1Char('\t'), QLatin1String("<text:tab/>"));
}

QString TlvxODFExport::ProcessControlSymbols(const QString &Text)
{
    // Tabs are markup by now; what XML cannot carry would make readers
    // refuse the whole file.
    const QString s = XmlCharsOnly(Text);
    // Most texts hold none: they are returned shared.
    if (std::none_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 31; }))
        return s;
    QString out;
    out.reserve(s.size());
    // Every code below 32 is dropped, a CR and any remaining control character alike.
    for (const QChar c : s)
        if (c.unicode() > 31)
            out += c;
    return out;
}

QString TlvxODFExport::ConvertText(const QString &Text)
{
    // Escaping runs first so the elements the later steps add stay markup; tabs become elements
    // before ProcessControlSymbols, which would otherwise drop them as control characters.
    return ProcessControlSymbols(ProcessTabs(ProcessSpaces(TextEscape(Text))));
}

QString TlvxODFExport::NumberValue(const QString &Line, const QString &FormatDecimalSeparator)
{
    // Digits and minus signs stay, the system separator and the format's first separator become
    // '.', and everything else is dropped: with a '.' system separator and a '.' format separator,
    // "$ -1,234.50" gives "-1234.50".
    const QChar sys = FormatSettings().DecimalSeparator;
    QString v;
    for (const QChar c : Line) {
        if (c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            v += c;
        else if (c == sys || (!FormatDecimalSeparator.isEmpty() && c == FormatDecimalSeparator.at(0)))
            v += sys;
    }
    return v.replace(sys, QLatin1Char('.'));
}

void TlvxODFExport::NumberStyleOf(const QString &Format, int &DecimalPlaces, bool &Grouping)
{
    // Worked: "#,##0.00" groups by its comma and has 2 places; "%2.2n" groups because it ends in
    // "n" and takes its places from the digits after the point, 2; "%g" has no point and no
    // places.
    const qsizetype dot = Format.indexOf(QLatin1Char('.'));
    // A picture pattern groups by its comma ("#,##0.00"), as the report
    // shows it.
    Grouping = Format.endsWith(QLatin1Char('m')) || Format.endsWith(QLatin1Char('n'))
        || (!Format.contains(QLatin1Char('%')) && Format.left(dot < 0 ? Format.size() : dot).contains(QLatin1Char(',')));
    DecimalPlaces = 0;
    if (dot < 0)
        return;
    if (Format.contains(QLatin1Char('%'))) {
        QString digits;
        for (qsizetype i = dot + 1; i < Format.size() && Format[i].isDigit(); ++i)
            digits += Format[i];
        DecimalPlaces = digits.isEmpty() ? 0 : digits.toInt();
        return;
    }
    // In a picture pattern each '#' or digit after the point is one place: "0.0#" gives 2.
    for (qsizetype i = dot + 1; i < Format.size(); ++i)
        if (Format[i] == QLatin1Char('#') || Format[i].isDigit())
            ++DecimalPlaces;
}

// ----------------------------------------------------------------- content

QString TlvxODFExport::ColumnWidth(int Column) const
{
    // A column's width is its boundary distance in centimetres; the same text names its column
    // style, 77 pixels giving "2.000" and "co2.000".
    return Fixed((FMatrix->GetXPosById(Column + 1) - FMatrix->GetXPosById(Column)) / kPixelsPerCm);
}

QString TlvxODFExport::RowHeight(int Row) const
{
    // Spreadsheet rows take the heights LayOutRowsForReader measured; a text document, which has
    // none, uses the boundaries.
    if (size_t(Row) < FRowHeights.size())
        return Fixed(FRowHeights[size_t(Row)] / kPixelsPerCm);
    return Fixed((FMatrix->GetYPosById(Row + 1) - FMatrix->GetYPosById(Row)) / kPixelsPerCm);
}

void TlvxODFExport::LayOutRowsForReader()
{
    FRowHeights.clear();
    if (IsText())
        return;
    // Calc shows a cell in its style's font, each paragraph and line break
    // on a line of its own, breaks lines at the cell's width where the style
    // wraps, and keeps the rows' heights: lines below a row's bottom are not
    // shown. The table's centimetres are a little smaller than Calc's (whose
    // pixels are the page's), so its cells are that much narrower and lower.
    constexpr long double kScale = kPagePixelsPerCm / kPixelsPerCm;
    // Each row's height comes from what its cells' text needs in the spreadsheet's font and width,
    // with kMaxRowPixels (1333 pixels) passed as the tallest row; widths are scaled down by
    // 37.8/38.5 before measuring and the height is scaled back.
    FRowHeights = lvxReaderRowHeights(
        *FMatrix,
        [](const TlvxIEMObject &Obj, long double Width) {
            // An object without a style needs no height.
            if (!Obj.Style)
                return 0.0L;
            const TFont *f = Obj.Style->Font.get();
            TlvxReader r = TlvxReader::InCalc(f->Name(), f->Size(), f->Style());
            r.Wraps = Obj.Style->WordWrap;
            r.TextScale = TlvxReader::kCalcFileTextScale;
            return r.Height(Obj, Width * kScale) / kScale;
        },
        kMaxRowPixels);
}

void TlvxODFExport::WriteContent()
{
    // Row style names, affixed styles and span styles are reset so nothing from an earlier run is
    // reused in this content.
    FRowStyleNames.clear();
    FAffixStyles.clear();
    FEmptyParagraphStyle = false;
    FGrowingRow = false;
    FStyles.clear();
    LayOutRowsForReader();
    TlvxXMLDocument doc;
    doc.SetAutoIndent(false);
    TlvxXMLItem *root = doc.Root();
    root->SetName(QStringLiteral("office:document-content"));
    SetNamespaces(root);
    root->Add(QStringLiteral("office:scripts"));
    TlvxXMLItem *fonts = root->Add(QStringLiteral("office:font-face-decls"));
    QStringList names;
    // One font face per distinct font name, compared case-insensitively and sorted, so the
    // declarations come out in a fixed order.
    for (int i = 0; i < FMatrix->StylesCount(); ++i) {
        const QString name = FMatrix->GetStyleById(i)->Font->Name();
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &name : names)
        Props(fonts->Add(QStringLiteral("style:font-face")),
              {{"style:name", name}, {"svg:font-family", name}, {"style:font-pitch", QStringLiteral("variable")}});
    // FStyleNode stays set while the body is written: rows, affixed numbers, empty paragraphs and
    // spans append their styles to it; it is cleared once content.xml is saved.
    FStyleNode = root->Add(QStringLiteral("office:automatic-styles"));
    WriteAutomaticStyles(FStyleNode);
    WriteBody(root->Add(QStringLiteral("office:body")));
    WriteMember(QStringLiteral("content.xml"), [&doc](TStream *s) { doc.SaveToStream(s); });
    FStyleNode = nullptr;
    FStyles.clear();
}

void TlvxODFExport::WriteAutomaticStyles(TlvxXMLItem *Styles)
{
    // The paragraph written after a page's table carries this style and so the page break.
    TlvxXMLItem *pb = AddStyle(Styles, QStringLiteral("pagebreak"), "paragraph");
    pb->SetProp(QStringLiteral("style:parent-style-name"), QStringLiteral("Standard"));
    TlvxXMLItem *pbParagraph = pb->Add(QStringLiteral("style:paragraph-properties"));
    pbParagraph->SetProp(QStringLiteral("fo:break-after"), QStringLiteral("page"));
    if (IsText()) {
        // The paragraph that carries the break follows a page's table on the
        // page: in the default 12 points it needs more room than a full
        // page leaves below the table, and fell onto a page of its own.
        TinyParagraph(pbParagraph, pb->Add(QStringLiteral("style:text-properties")));
        pbParagraph->SetProp(QStringLiteral("fo:line-height"), QStringLiteral("0.035cm"));
    }

    // The total sums the widths as rounded to three decimals, so the table's width matches its
    // columns; the distinct widths are sorted as text and get one column style each.
    long double total = 0;
    QStringList widths;
    for (int k = 0; k < FMatrix->Width() - 1; ++k) {
        const QString w = ColumnWidth(k);
        total += w.toDouble();
        if (!widths.contains(w))
            widths << w;
    }
    widths.sort();
    // One table style per page layout, binding the tables of that layout to master page
    // "PageDef<i>".
    for (size_t i = 0; i < FPageStyle.size(); ++i) {
        const QString name = QStringLiteral("PageDef") + QString::number(i);
        TlvxXMLItem *t = AddStyle(Styles, name + QStringLiteral("ta1"), "table");
        Props(t, {{"style:display-name", name + QStringLiteral("ta1")}, {"style:master-page-name", name}});
        Props(t->Add(QStringLiteral("style:table-properties")),
              {{"table:display", QStringLiteral("true")}, {"style:width", Fixed(total) + QStringLiteral("cm")},
               {"table:align", QStringLiteral("left")}, {"style:writing-mode", QStringLiteral("lr-tb")}});
    }
    for (const QString &w : widths)
        Props(AddStyle(Styles, QStringLiteral("co") + w, "table-column")->Add(QStringLiteral("style:table-column-properties")),
              {{"fo:break-before", QStringLiteral("auto")}, {"style:column-width", w + QStringLiteral("cm")}});
    // Covered cells of a span all name "ceb", which is not displayed.
    AddStyle(Styles, QStringLiteral("ceb"), "table-cell")->SetProp(QStringLiteral("style:display"), QStringLiteral("false"));
    // Number and date styles "N<i>" are written before the cell styles "ce<i>" that name them as
    // data styles.
    for (int i = 0; i < FMatrix->StylesCount(); ++i) {
        const TlvxIEMStyle *s = FMatrix->GetStyleById(i);
        if (HasNumberStyle(s))
            WriteNumberStyle(Styles, QStringLiteral("N") + QString::number(i), s, QString(), QString());
        else if (s->IsDate())
            WriteDateStyle(Styles, QStringLiteral("N") + QString::number(i), s->DisplayFormat()->FormatStr);
    }
    for (int i = 0; i < FMatrix->StylesCount(); ++i) {
        const TlvxIEMStyle *s = FMatrix->GetStyleById(i);
        WriteCellStyle(Styles, i, QStringLiteral("ce") + QString::number(i),
                       HasNumberStyle(s) || s->IsDate() ? QStringLiteral("N") + QString::number(i) : QString());
    }
    // In a text document the font and alignment live in paragraph styles "p<i>", one per matrix
    // style, which WriteText, WriteNumber and WriteDate name.
    if (IsText()) {
        AddStyle(Styles, QStringLiteral("pb"), "paragraph")->SetProp(QStringLiteral("style:display"), QStringLiteral("false"));
        for (int i = 0; i < FMatrix->StylesCount(); ++i)
            WriteParagraphStyle(Styles, i);
    }
    // "gr1" is the frame style every picture names.
    Props(AddStyle(Styles, QStringLiteral("gr1"), "graphic")->Add(QStringLiteral("style:graphic-properties")),
          {{"draw:stroke", QStringLiteral("none")}, {"draw:fill", QStringLiteral("none")},
           {"draw:textarea-horizontal-align", QStringLiteral("left")}, {"draw:textarea-vertical-align", QStringLiteral("top")},
           {"draw:color-mode", QStringLiteral("standard")}, {"draw:luminance", QStringLiteral("0%")},
           {"draw:contrast", QStringLiteral("0%")}, {"draw:gamma", QStringLiteral("100%")}, {"draw:red", QStringLiteral("0%")},
           {"draw:green", QStringLiteral("0%")}, {"draw:blue", QStringLiteral("0%")},
           {"fo:clip", QStringLiteral("rect(0cm 0cm 0cm 0cm)")}, {"draw:image-opacity", QStringLiteral("100%")},
           {"style:mirror", QStringLiteral("none")}});
}

void TlvxODFExport::WriteNumberStyle(TlvxXMLItem *Styles, const QString &Name, const TlvxIEMStyle *Style,
                                     const QString &Prefix, const QString &Suffix)
{
    const TlvxFormat *f = Style->DisplayFormat();
    int places = 0;
    bool grouping = false;
    NumberStyleOf(f->FormatStr, places, grouping);
    TlvxXMLItem *ns = Styles->Add(QStringLiteral("number:number-style"));
    ns->SetProp(QStringLiteral("style:name"), Name);
    // The separators of a number style are those of its language: the
    // decimal comma the report shows is the Brazilian one, with "." grouping.
    const QString decimal = f->DecimalSeparator.isEmpty() ? QString(FormatSettings().DecimalSeparator) : f->DecimalSeparator;
    const bool comma = decimal == QLatin1String(",");
    Props(ns, {{"number:language", comma ? QStringLiteral("pt") : QStringLiteral("en")},
               {"number:country", comma ? QStringLiteral("BR") : QStringLiteral("US")}});
    // Prefix and suffix become text elements around the number, so "R$ " shows before the value.
    if (!Prefix.isEmpty())
        ns->Add(QStringLiteral("number:text"))->SetValue(TextEscape(Prefix));
    TlvxXMLItem *num = ns->Add(QStringLiteral("number:number"));
    Props(num, {{"number:decimal-places", QString::number(places)}, {"number:min-integer-digits", QStringLiteral("1")}});
    if (grouping)
        num->SetProp(QStringLiteral("number:grouping"), QStringLiteral("true"));
    if (!Suffix.isEmpty())
        ns->Add(QStringLiteral("number:text"))->SetValue(TextEscape(Suffix));
}

QString TlvxODFExport::AffixedCellStyle(int Index, const QString &Prefix, const QString &Suffix)
{
    // The key joins index and affixes with a separator character so "a" + "bc" and "ab" + "c" stay
    // apart; the first affixed style of style 3 is "ce3-1" with data style "N3-1", and a repeat of
    // the same key returns it.
    const QString key = QString::number(Index) + QChar(0x1F) + Prefix + QChar(0x1F) + Suffix;
    auto found = FAffixStyles.constFind(key);
    if (found != FAffixStyles.constEnd())
        return *found;
    const QString tail = QString::number(Index) + QLatin1Char('-') + QString::number(FAffixStyles.size() + 1);
    WriteNumberStyle(FStyleNode, QStringLiteral("N") + tail, FMatrix->GetStyleById(Index), Prefix, Suffix);
    WriteCellStyle(FStyleNode, Index, QStringLiteral("ce") + tail, QStringLiteral("N") + tail);
    FAffixStyles.insert(key, QStringLiteral("ce") + tail);
    return QStringLiteral("ce") + tail;
}

void TlvxODFExport::WriteCellStyle(TlvxXMLItem *Styles, int Index, const QString &Name, const QString &DataStyle)
{
    const TlvxIEMStyle *s = FMatrix->GetStyleById(Index);
    TlvxXMLItem *st = AddStyle(Styles, Name, "table-cell");
    st->SetProp(QStringLiteral("style:parent-style-name"), QStringLiteral("Standard"));
    if (!DataStyle.isEmpty())
        st->SetProp(QStringLiteral("style:data-style-name"), DataStyle);
    // A spreadsheet cell style carries the font and alignment itself; a text document's paragraph
    // styles carry them instead.
    if (!IsText()) {
        FontAttributes(st->Add(QStringLiteral("style:text-properties")), s->Font.get());
        ParagraphAttributes(st->Add(QStringLiteral("style:paragraph-properties")), s);
    }
    TlvxXMLItem *cell = st->Add(QStringLiteral("style:table-cell-properties"));
    // A style without colour gets a transparent cell.
    cell->SetProp(QStringLiteral("fo:background-color"), s->Color == clNone ? QStringLiteral("transparent") : lvxColorToHTML(s->Color));
    cell->SetProp(QStringLiteral("style:repeat-content"), QStringLiteral("false"));
    // Only turned styles get an angle.
    if (s->Rotation > 0)
        Props(cell, {{"style:rotation-angle", QString::number(s->Rotation)}, {"style:rotation-align", QStringLiteral("none")}});
    cell->SetProp(QStringLiteral("style:vertical-align"), VerticalAlign(s));
    const std::pair<TlvxFrameType, const char *> sides[] = {
        {ftLeft, "fo:border-left"}, {ftRight, "fo:border-right"}, {ftTop, "fo:border-top"}, {ftBottom, "fo:border-bottom"}};
    // Each framed side becomes width, dash style and colour, e.g. a 1-pixel dashed line starts
    // "0.026cm dashed".
    for (const auto &[side, attr] : sides) {
        if (!s->FrameTyp.Contains(side))
            continue;
        const TlvxFrameLine *line = side == ftLeft ? s->LeftLine.get() : side == ftRight ? s->RightLine.get()
                                   : side == ftTop ? s->TopLine.get() : s->BottomLine.get();
        cell->SetProp(QLatin1String(attr), Fixed(line->Width() / kPixelsPerCm) + QStringLiteral("cm ")
                                              + BorderStyle(line->Style()) + QLatin1Char(' ') + lvxColorToHTML(line->Color()));
    }
    if (s->WordWrap)
        cell->SetProp(QStringLiteral("fo:wrap-option"), QStringLiteral("wrap"));
    // The report's gaps are the paragraphs' margins: a padding of the
    // reader's own would narrow the lines' room further.
    if (IsText())
        cell->SetProp(QStringLiteral("fo:padding"), QStringLiteral("0cm"));
}

void TlvxODFExport::WriteParagraphStyle(TlvxXMLItem *Styles, int Index)
{
    const TlvxIEMStyle *s = FMatrix->GetStyleById(Index);
    // Paragraph style "p<i>" mirrors matrix style i for text documents.
    TlvxXMLItem *st = AddStyle(Styles, QStringLiteral("p") + QString::number(Index), "paragraph");
    st->SetProp(QStringLiteral("style:parent-style-name"), QStringLiteral("Standard"));
    TlvxXMLItem *paragraph = st->Add(QStringLiteral("style:paragraph-properties"));
    ParagraphAttributes(paragraph, s, true);
    // The report's lines as far apart as the report puts them: Writer's own
    // spacing is wider than the report's for larger fonts, which grows the
    // rows and pushes the page's end onto a page of its own.
    if (LinePitch(s) > 0)
        paragraph->SetProp(QStringLiteral("fo:line-height"), FlooredCm(LinePitch(s)));
    TlvxXMLItem *text = st->Add(QStringLiteral("style:text-properties"));
    // CharSpacing is in pixels at 96 per inch: 2 pixels give "0.0208in".
    text->SetProp(QStringLiteral("fo:letter-spacing"), Fixed(s->CharSpacing / 96, 4) + QStringLiteral("in"));
    FontAttributes(text, s->Font.get(), LayoutSize(s));
    if (s->Rotation > 0)
        Props(text, {{"style:text-rotation-angle", QString::number(s->Rotation)},
                     {"style:text-rotation-align", QStringLiteral("line-height")}});
}

bool TlvxODFExport::RowEmpty(int Row)
{
    // A row is empty when GetCell gives a negative index at each position.
    for (int x = 0; x < FMatrix->Width(); ++x)
        if (FMatrix->GetCell(x, Row) >= 0)
            return false;
    return true;
}

void TlvxODFExport::WriteBody(TlvxXMLItem *Body)
{
    TlvxXMLItem *container;
    if (IsText()) {
        container = Body->Add(QStringLiteral("office:text"));
        container->SetProp(QStringLiteral("text:use-soft-page-breaks"), QStringLiteral("true"));
    } else {
        container = Body->Add(QStringLiteral("office:spreadsheet"));
    }
    // Height boundaries enclose Height - 1 rows, so the last row index is Height - 2.
    const int last = FMatrix->Height() - 2;
    if (FSingleSheet) {
        // One table holding every row, named and laid out after FPageIndex.
        WriteTable(container, FPageIndex, 0, last);
    } else {
        int p = 0, a = 0;
        for (int r = 0; r <= last && !FCancelled; ++r) {
            // When row r's top reaches page p's break, rows a to r - 1 form page p's table and r
            // starts the next: breaks at 1000 and 2000 with row tops 0, 600, 1000, 1500 give
            // tables of rows 0–1 and 2–3.
            if (p < FMatrix->PagesCount() && FMatrix->GetYPosById(r) >= FMatrix->GetPageBreak(p)) {
                WriteTable(container, p, a, r - 1);
                if (FExportPageBreaks)
                    container->Add(QStringLiteral("text:p"))->SetProp(QStringLiteral("text:style-name"), QStringLiteral("pagebreak"));
                if (FProgress) {
                    FProgress->Tick();
                    // Cancelling stops further tables, the last one included.
                    FCancelled = FProgress->Terminated();
                }
                ++p;
                a = r;
            }
        }
        if (!FCancelled)
            WriteTable(container, p, a, last);
    }
    if (FProgress)
        FProgress->Tick();
}

void TlvxODFExport::WriteTable(TlvxXMLItem *Body, int Page, int From, int To)
{
    // Empty rows at both ends are left out; a page with no objects yields a table of columns only.
    while (To >= From && RowEmpty(To))
        --To;
    while (From <= To && RowEmpty(From))
        ++From;
    TlvxXMLItem *table = Body->Add(QStringLiteral("table:table"));
    Props(table, {{"table:name", lvxGet(8322) + QLatin1Char(' ') + QString::number(Page + 1)},
                  {"table:style-name", QStringLiteral("PageDef") + QString::number(LayoutIndex(Page)) + QStringLiteral("ta1")},
                  {"table:print", QStringLiteral("false")}});
    for (int k = 0; k < FMatrix->Width() - 1; ++k)
        table->Add(QStringLiteral("table:table-column"))->SetProp(QStringLiteral("table:style-name"), QStringLiteral("co") + ColumnWidth(k));
    // In the single sheet each row whose top reaches the next page's break gets a page break
    // before it, so the sheet still prints page by page.
    int counter = Page;
    for (int r = From; r <= To; ++r) {
        bool pageBreak = false;
        if (FExportPageBreaks && counter < FMatrix->PagesCount() && FMatrix->GetYPosById(r) >= FMatrix->GetPageBreak(counter)) {
            pageBreak = true;
            ++counter;
        }
        WriteRow(table, r, pageBreak);
    }
}

bool TlvxODFExport::EndsWrappedText(int Row)
{
    // True when an object whose last row is this one holds non-blank text in a wrapping style.
    for (int x = 0; x < FMatrix->Width() - 1; ++x) {
        const int index = FMatrix->GetCell(x, Row);
        if (index < 0)
            continue;
        const TlvxIEMObject *obj = FMatrix->GetObject(x, Row);
        int ox = 0, oy = 0, dx = 0, dy = 0;
        FMatrix->GetObjectPos(index, ox, oy, dx, dy);
        if (obj->IsText && obj->Style && obj->Style->WordWrap && oy + dy - 1 == Row
            && !obj->Memo()->Text().trimmed().isEmpty())
            return true;
    }
    return false;
}

void TlvxODFExport::WriteRow(TlvxXMLItem *Table, int Row, bool PageBreak)
{
    // A text document lays out wrapped text with its own fonts and cell
    // margins, which may take a line more than the report did: a row that
    // ends such a text has its height as a minimum, so that no line is hidden.
    const bool grows = IsText() && EndsWrappedText(Row);
    FGrowingRow = grows;
    // Row style names encode height, growth and break, e.g. "ro0.623", "ro0.623m", "ro0.623mb"; a
    // name already written is reused without a new style.
    const QString name = QStringLiteral("ro") + RowHeight(Row) + (grows ? QStringLiteral("m") : QString())
        + (PageBreak ? QStringLiteral("b") : QString());
    if (!FRowStyleNames.contains(name)) {
        FRowStyleNames << name;
        FRowStyleNames.sort();
        Props(AddStyle(FStyleNode, name, "table-row")->Add(QStringLiteral("style:table-row-properties")),
              {{"fo:break-before", PageBreak ? QStringLiteral("page") : QStringLiteral("auto")},
               {grows ? "style:min-row-height" : "style:row-height", RowHeight(Row) + QStringLiteral("cm")}});
    }
    TlvxXMLItem *row = Table->Add(QStringLiteral("table:table-row"));
    row->SetProp(QStringLiteral("table:style-name"), name);
    // Counts consecutive cells of spans already written; flush writes them as one covered cell,
    // repeated that many times.
    int covered = 0;
    auto flush = [&] {
        if (covered == 0)
            return;
        TlvxXMLItem *c = row->Add(QStringLiteral("table:covered-table-cell"));
        c->SetProp(QStringLiteral("table:style-name"), QStringLiteral("ceb"));
        if (covered > 1)
            c->SetProp(QStringLiteral("table:number-columns-repeated"), QString::number(covered));
        covered = 0;
    };
    for (int x = 0; x < FMatrix->Width() - 1; ++x) {
        const int index = FMatrix->GetCell(x, Row);
        TlvxIEMObject *obj = index < 0 ? nullptr : FMatrix->GetObject(x, Row);
        // WriteCell sets Counter, so every later cell of the same object, in this row or below,
        // becomes covered.
        if (obj && obj->Counter != 0) {
            ++covered;
            continue;
        }
        flush();
        // An empty position still gets a cell, with a tiny paragraph only in a growing row.
        if (!obj)
            AddEmptyParagraph(row->Add(QStringLiteral("table:table-cell")));
        else
            WriteCell(row, obj, index);
    }
    flush();
}

void TlvxODFExport::WriteCell(TlvxXMLItem *Row, TlvxIEMObject *Obj, int ObjIndex)
{
    // Marks the object as written for WriteRow.
    Obj->Counter = 1;
    int x = 0, y = 0, dx = 0, dy = 0;
    FMatrix->GetObjectPos(ObjIndex, x, y, dx, dy);
    TlvxXMLItem *cell = Row->Add(QStringLiteral("table:table-cell"));
    cell->SetProp(QStringLiteral("table:style-name"), QStringLiteral("ce") + QString::number(Obj->StyleIndex));
    // Both counts are written as soon as the object is wider or taller than one cell.
    if (dx > 1 || dy > 1)
        Props(cell, {{"table:number-columns-spanned", QString::number(dx)}, {"table:number-rows-spanned", QString::number(dy)}});
    TDateTime date = 0;
    // Pictures first, then numeric formats, then dates whose text parses exactly, then plain text;
    // a date text that does not parse is written as a string.
    if (!Obj->IsText)
        WritePicture(cell, Obj);
    else if (Obj->Style && Obj->Style->DisplayFormat() && Obj->Style->DisplayFormat()->Kind == fkNumeric)
        WriteNumber(cell, Obj);
    else if (Obj->Style && Obj->Style->IsDate() && lvxTextToDate(Obj->JoinedText(), Obj->Style->DisplayFormat()->FormatStr, date))
        WriteDate(cell, Obj, date);
    else
        WriteText(cell, Obj);
}

void TlvxODFExport::WriteDate(TlvxXMLItem *Cell, TlvxIEMObject *Obj, TDateTime Date)
{
    // The value is the calendar date; the shown text stays the report's, trimmed.
    Props(Cell, {{"office:value-type", QStringLiteral("date")},
                 {"office:date-value", FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date)}});
    TlvxXMLItem *p = Cell->Add(QStringLiteral("text:p"));
    if (IsText())
        p->SetProp(QStringLiteral("text:style-name"), QStringLiteral("p") + QString::number(Obj->StyleIndex));
    p->SetValue(ConvertText(Obj->JoinedText().trimmed()));
}

void TlvxODFExport::WritePicture(TlvxXMLItem *Cell, TlvxIEMObject *Obj)
{
    // An object holds either a bitmap or a metafile, and only that one is fetched.
    TMetafile *meta = Obj->HasBitmap() ? nullptr : Obj->Metafile();
    TBitmap *bitmap = Obj->HasBitmap() ? Obj->Image() : nullptr;
    const bool hasMeta = meta && meta->Width() > 0;
    if (!hasMeta && !(bitmap && bitmap->Width() > 0))
        return;
    TlvxXMLItem *parent = IsText() ? Cell->Add(QStringLiteral("text:p")) : Cell;
    const QString ext = PictureTypeExtension(FPictureType);
    const QString n = QString::number(FPicCount);
    const QString path = QStringLiteral("Pictures/Pic") + n + QLatin1Char('.') + ext;
    // A metafile with width and height is stored; otherwise the bitmap, and with no bitmap the
    // metafile even without height.
    TGraphic *graphic = hasMeta && meta->Height() > 0 ? static_cast<TGraphic *>(meta) : static_cast<TGraphic *>(bitmap);
    if (!graphic)
        graphic = meta;
    // Stored under the current number; FPicCount rises only afterwards, so file names and the
    // manifest's count agree.
    WriteMember(path, [&](TStream *s) { WritePictureAs(graphic, s, FPictureType); });
    // The frame takes the object's bounds in centimetres and sits at the cell's origin.
    const TlvxRect b = TlvxIEMatrix::GetObjectBounds(Obj);
    TlvxXMLItem *frame = parent->Add(QStringLiteral("draw:frame"));
    Props(frame, {{"draw:z-index", QStringLiteral("0")}, {"draw:name", QStringLiteral("Picture") + n},
                  {"draw:style-name", QStringLiteral("gr1")}, {"draw:text-style-name", QStringLiteral("P1")},
                  {"svg:width", Cm(b.Right - b.Left)}, {"svg:height", Cm(b.Bottom - b.Top)},
                  {"svg:x", QStringLiteral("0cm")}, {"svg:y", QStringLiteral("0cm")}});
    Props(frame->Add(QStringLiteral("draw:image")),
          {{"xlink:href", path}, {"xlink:type", QStringLiteral("simple")}, {"xlink:show", QStringLiteral("embed")},
           {"text:anchor-type", QStringLiteral("frame")}, {"xlink:actuate", QStringLiteral("onLoad")}});
    ++FPicCount;
}

void TlvxODFExport::WriteNumber(TlvxXMLItem *Cell, TlvxIEMObject *Obj)
{
    // The number's paragraphs whole: a text document's lines may be the
    // report's wrapped ones, and the value and the currency text of a
    // number the report wrapped are on different lines.
    const QStringList paragraphs = Obj->JoinedText().split(QStringLiteral("\r\n"));
    QString shown;
    for (const QString &raw : paragraphs) {
        // Empty paragraphs add nothing and do not change the affixes.
        if (raw.isEmpty())
            continue;
        // Tagged or not, a number's text is element text and must be escaped.
        const QString line =
            ProcessControlSymbols(ProcessTabs(ProcessSpaces(TextEscape(raw).trimmed())));
        // Each non-empty paragraph sets the cell's float value and adds a paragraph; the last
        // one's text gives the affixes.
        Props(Cell, {{"office:value-type", QStringLiteral("float")},
                     {"office:value", NumberValue(line, Obj->Style->DisplayFormat()->DecimalSeparator)}});
        TlvxXMLItem *p = Cell->Add(QStringLiteral("text:p"));
        if (IsText())
            p->SetProp(QStringLiteral("text:style-name"), QStringLiteral("p") + QString::number(Obj->StyleIndex));
        p->SetValue(line);
        shown = raw.trimmed();
    }
    // The value is shown through the number style: the text around the
    // number (a currency) goes into a style of its own.
    QString prefix, suffix;
    NumberAffixes(shown, prefix, suffix);
    // Only number-styled cells with text around the number get an affixed cell style, replacing
    // "ce<i>".
    if (HasNumberStyle(Obj->Style) && (!prefix.isEmpty() || !suffix.isEmpty()))
        Cell->SetProp(QStringLiteral("table:style-name"), AffixedCellStyle(Obj->StyleIndex, prefix, suffix));
}

void TlvxODFExport::AddEmptyParagraph(TlvxXMLItem *Cell)
{
    // A cell without a paragraph gets one of the default 12-point style,
    // which would make a growing row taller than the report's.
    if (!FGrowingRow)
        return;
    // The "pe" style is written once per document, on first use.
    if (!FEmptyParagraphStyle) {
        TlvxXMLItem *st = AddStyle(FStyleNode, QStringLiteral("pe"), "paragraph");
        st->SetProp(QStringLiteral("style:parent-style-name"), QStringLiteral("Standard"));
        TlvxXMLItem *paragraph = st->Add(QStringLiteral("style:paragraph-properties"));
        TinyParagraph(paragraph, st->Add(QStringLiteral("style:text-properties")));
        FEmptyParagraphStyle = true;
    }
    Cell->Add(QStringLiteral("text:p"))->SetProp(QStringLiteral("text:style-name"), QStringLiteral("pe"));
}

void TlvxODFExport::WriteText(TlvxXMLItem *Cell, TlvxIEMObject *Obj)
{
    Cell->SetProp(QStringLiteral("office:value-type"), QStringLiteral("string"));
    // URLs starting with '#' or '@' get no link element; any other wraps each paragraph's text in
    // one.
    const bool link = !Obj->URL.isEmpty() && Obj->URL[0] != QLatin1Char('#') && Obj->URL[0] != QLatin1Char('@');
    const TlvxWideStrings *memo = Obj->Memo();
    // A text document shows a cell as the report page does: without the
    // lines the memo's box cut off, which would grow the row in Writer. A
    // spreadsheet keeps the cell's whole value.
    int i = 0, end = memo->Count();
    if (IsText()) {
        i = std::min(Obj->FirstShownLine, end);
        end = i + std::min(Obj->ShownLines, end - i);
    }
    // With no line to write the cell gets the tiny paragraph, which AddEmptyParagraph adds only in
    // a growing row.
    if (i == end)
        AddEmptyParagraph(Cell);
    for (; i < end; ++i) {
        const QString raw = memo->Get(i);
        TlvxXMLItem *p = Cell->Add(QStringLiteral("text:p"));
        if (IsText())
            p->SetProp(QStringLiteral("text:style-name"), QStringLiteral("p") + QString::number(Obj->StyleIndex));
        TlvxXMLItem *target = p;
        if (link) {
            target = p->Add(QStringLiteral("text:a"));
            target->SetProp(QStringLiteral("xlink:href"), XmlCharsOnly(Obj->URL));
        }
        // Tagged lines become one paragraph each, styled by spans; an empty tagged line leaves its
        // paragraph empty.
        if (Obj->HTMLTags) {
            if (!raw.isEmpty())
                WriteSpans(target, raw, Obj);
            continue;
        }
        // A paragraph holds its laid-out lines, each but the last ended by a
        // line break.
        QString value = ConvertText(raw);
        // Lines are joined while the current one ends in a wrap: "Hello" ending leWrapAtBlank and
        // "world" ending leText give "Hello<text:line-break/>world" in one paragraph.
        while (i + 1 < end && TlvxIEMObject::TLineEnd(quintptr(memo->GetObject(i))) != TlvxIEMObject::leText)
            value += QStringLiteral("<text:line-break/>") + ConvertText(memo->Get(++i));
        target->SetValue(value);
    }
}

QString TlvxODFExport::SpanStyleName(TColor Color, TFontStyles Style)
{
    // A linear search by colour and style; new styles are named "ss-1", "ss-2" and so on.
    for (const TSpanStyle &s : FStyles)
        if (s.Color == Color && s.Style == Style)
            return s.Name;
    TSpanStyle s{Color, Style, QStringLiteral("ss-") + QString::number(FStyles.size() + 1)};
    TlvxXMLItem *st = AddStyle(FStyleNode, s.Name, "text");
    st->Add(QStringLiteral("style:text-properties"))->SetProp(QStringLiteral("fo:color"), lvxColorToHTML(Color));
    if (Style.Contains(fsItalic))
        Italic(st->Add(QStringLiteral("style:text-properties")));
    if (Style.Contains(fsBold))
        Bold(st->Add(QStringLiteral("style:text-properties")));
    if (Style.Contains(fsUnderline))
        Props(st->Add(QStringLiteral("style:text-properties")),
              {{"style:text-underline-style", QStringLiteral("solid")}, {"style:text-underline-width", QStringLiteral("auto")},
               {"style:text-underline-color", QStringLiteral("font-color")}});
    FStyles.push_back(s);
    return FStyles.back().Name;
}

void TlvxODFExport::WriteSpans(TlvxXMLItem *Parent, const QString &Line, TlvxIEMObject *Obj)
{
    TlvxHTMLTagsList tags;
    tags.SetAllowTags(true);
    const TFont *font = Obj->Style->Font.get();
    // Characters outside any tag keep the cell font's colour and style.
    tags.SetDefaults(font->Color(), 0, font->Style());
    QString s = Line;
    // Expanding strips the tags from s and records, line by line, each character's colour and
    // style.
    tags.ExpandHTMLTags(s);
    QString collected;
    TColor color = 0;
    TFontStyles style;
    bool any = false;
    auto write = [&] {
        if (!any)
            return;
        TlvxXMLItem *span = Parent->Add(QStringLiteral("text:span"));
        span->SetProp(QStringLiteral("text:style-name"), SpanStyleName(color, style));
        span->SetValue(ConvertText(collected));
        collected.clear();
        any = false;
    };
    // A span closes at each line's start and whenever colour or style changes: bold "ab" followed
    // by plain "c" give two spans.
    for (int l = 0; l < tags.Count(); ++l) {
        write();
        const TlvxHTMLTags &line = tags.Items(l);
        // The index is limited by both the tag records and the stripped text's length.
        for (int k = 0; k < line.Count() && k < s.size(); ++k) {
            const TlvxHTMLTag &t = line.Items(k);
            if (any && (t.Color != color || t.Style != style))
                write();
            if (!any) {
                color = t.Color;
                style = t.Style;
                any = true;
            }
            collected += s[k];
        }
    }
    write();
}
