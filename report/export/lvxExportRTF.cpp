/*
 * Writes the prepared report as an RTF document in which each row of the layout matrix becomes one
 * table row, and each cell holds text or a picture in hex digits. WriteDocument first registers
 * every font and colour the objects will use, so the font and colour tables in the header cover
 * every index the rows refer to. It then writes the info group and the first section, optionally a
 * header and a footer pass, and finally the body rows. FCells collects one row's cell texts before
 * WriteLn writes them as code-page-1252 lines. Rich-text memos are rewritten during registration,
 * with their fonts and colours renumbered into the export's tables.
 */
#include "report/export/lvxExportRTF.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxReport.h"
#include "platform/core/CodePages.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "report/export/lvxExportHTML.h"
#include "report/export/lvxExportMatrix.h"
#include "report/export/lvxGmlRtf.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxProgressHandle.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "report/runtime/lvxGraphicUtils.h"
#include <algorithm>

QUIRAMOR_IMPLEMENT_CLASS(TlvxRTFExport)

namespace {

// Only a single trailing line end of a memo's text is chopped off by TextCell.
const QString kCrLf = QStringLiteral("\r\n");
// Twips per pixel or millimetre for the different measures of the format.
constexpr long double kColumnTwips = 15.05L;
constexpr long double kPageTwips = 15.02L;
constexpr long double kMarginTwips = 56.48L;
constexpr long double kRowTwips = 15;
constexpr long double kLastPageRowTwips = 14.5L;
constexpr long double kPictureUnits = 25.3L;
// WriteTable starts a new line before a table line would grow past this many characters.
constexpr int kMaxTableLine = 254;
// 64 bytes make 128 hex digits on each written line.
constexpr int kHexBytesPerLine = 64;

QString Num(int64_t Value)
{
    return QString::number(Value);
}

// The value is rounded through double, so every twip measure comes out whole.
int64_t R(long double Value)
{
    return Round(double(Value));
}

// Little-endian bytes of a value as upper-case hex digits.
QString HexLE(uint32_t Value, int Bytes)
{
    // For example, Value 0x1234 with Bytes 2 gives "3412".
    QString out;
    for (int i = 0; i < Bytes; ++i)
        out += QString::number((Value >> (8 * i)) & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return out;
}

QString ColorEntry(TColor Color)
{
    // The low byte is red. For example, 0x0000FF gives "\red255\green0\blue0;". The entry is also
    // the key that RegisterColor and ColorIndex look up, so equal colours share one index.
    const TColor rgb = ColorToRGB(Color);
    return QStringLiteral("\\red") + Num(rgb & 0xFF) + QStringLiteral("\\green") + Num((rgb >> 8) & 0xFF)
        + QStringLiteral("\\blue") + Num((rgb >> 16) & 0xFF) + QLatin1Char(';');
}

// The associated character properties: Writer sets right-to-left text by
// the face, size, slant and weight that follow \rtlch, and East Asian text
// in the face that \af gives after \dbch (\fs, \i and \b size and slant
// it with Latin text). Without them a memo's Arabic took Writer's default
// face at 12 points. \ltrch closes them, so that the words after them
// stand for Latin text as before.
QString AssociatedWords(int Font, int64_t HalfPoints, TFontStyles Style)
{
    QString out = QStringLiteral("\\dbch\\af") + Num(Font) + QStringLiteral("\\rtlch\\af") + Num(Font)
        + QStringLiteral("\\afs") + Num(HalfPoints);
    if (Style.Contains(fsItalic))
        out += QLatin1String("\\ai");
    if (Style.Contains(fsBold))
        out += QLatin1String("\\ab");
    return out + QLatin1String("\\ltrch");
}

// A tagged run's slant or weight switched on or off, for Latin text and,
// after \rtlch, for right-to-left text.
QString StyleSwitch(const char *Word, const char *Associated, bool On)
{
    // For example, ("\b", "\ab", false) gives "\b0\rtlch\ab0\ltrch ". The trailing space ends the
    // last control word before the text.
    QString out = QLatin1String(Word) + QLatin1String(On ? "" : "0");
    if (Associated)
        out += QStringLiteral("\\rtlch") + QLatin1String(Associated) + QLatin1String(On ? "" : "0")
            + QStringLiteral("\\ltrch");
    return out + QLatin1Char(' ');
}

QString UnicodeEscapes(const QString &Text)
{
    // Most texts are plain ASCII: they are returned shared.
    if (std::all_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() < 128; }))
        return Text;
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        const ushort u = c.unicode();
        if (u < 128)
            out += c;
        else // readers take the argument as a signed 16-bit number
            out += QStringLiteral("\\u") + Num(int16_t(u)) + QStringLiteral("\\'3f");
    }
    return out;
}

// Backslashes, braces and line breaks only.
QString EscapeMarkup(const QString &Text, const QString &LineWord)
{
    QString out;
    out.reserve(Text.size() + Text.count(QLatin1Char('\r')) * LineWord.size());
    const QStringView s = Text;
    const int n = int(s.size());
    // The characters between two that change go over as one run.
    int from = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = s[i];
        // A CR counts only when an LF follows it and the pair is not the last two characters. The
        // final CRLF and any lone CR pass through unchanged. Only the CR is replaced: the LF is
        // copied with the next run. For example, "a\r\nb" with "\line\r" gives "a\line\r\nb".
        const bool lineEnd = c == QLatin1Char('\r') && i + 1 < n && s[i + 1] == QLatin1Char('\n') && i != n - 2;
        if (!lineEnd && c != QLatin1Char('\\') && c != QLatin1Char('{') && c != QLatin1Char('}'))
            continue;
        // This copies the unchanged run that lies before the character being replaced.
        out += s.mid(from, i - from);
        from = i + 1;
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('{'))
            out += QLatin1String("\\{");
        else if (c == QLatin1Char('}'))
            out += QLatin1String("\\}");
        else
            out += LineWord;
    }
    out += s.mid(from);
    return out;
}

// The control words "f", "cf" or "cbpat" of a group whose value is From.
void Renumber(TGmlRtfNode *Group, const char *Word, qint64 From, qint64 To, std::vector<TGmlRtfControl *> &Done)
{
    // Done holds the controls that were already renumbered, so a later table entry cannot change
    // them back. For example, if font 0 becomes 1 and then font 1 becomes 0, the first control
    // stays at 1 instead of flipping back to 0.
    for (TGmlRtfNode *n : Group->FindAll(Word, 0)) {
        auto *c = dynamic_cast<TGmlRtfControl *>(n);
        if (!c || !c->HasValue() || c->Value() != From || std::find(Done.begin(), Done.end(), c) != Done.end())
            continue;
        c->SetValue(To);
        Done.push_back(c);
    }
}

// The start of a hyperlink field, empty without a link. The link is
// escaped like text, and a quote (which would end the argument) is written
// as the URL escape for it.
QString FieldPrefix(const QString &URL)
{
    // Callers add the field's two closing braces only when this prefix is not empty.
    if (URL.isEmpty())
        return QString();
    QString link = URL;
    link.replace(QLatin1Char('"'), QLatin1String("%22"));
    // The link goes through EscapeMarkup with an empty line word, so any inner CR+LF pair loses
    // its CR.
    return QStringLiteral("\\field{\\*\\fldinst{HYPERLINK \"") + UnicodeEscapes(EscapeMarkup(link, QString()))
        + QStringLiteral("\" }}{\\fldrslt{");
}

} // namespace

const TEnumInfo &TlvxHeaderFooterModeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxHeaderFooterMode"), {"hfText", "hfPrint", "hfNone"});
    return info;
}

TlvxRTFExport::TlvxRTFExport(TComponent *AOwner) : TlvxMatrixExportFilter(AOwner)
{
    // FCreator fills the author entry that WriteDocument writes in the info group.
    SetShowDialog(true);
    SetFilterDesc(lvxGet(8504));
    SetDefaultExt(lvxGet(8505));
    FCreator = QStringLiteral("Lavrix");
}

void TlvxRTFExport::Publish(TPublisher<TlvxRTFExport> &P)
{
    using T = TlvxRTFExport;
    P.Bool("ExportPageBreaks", &T::ExportPageBreaks, &T::SetExportPageBreaks).Default(true);
    P.Bool("ExportPictures", &T::ExportPictures, &T::SetExportPictures).Default(true);
    P.Bool("Wysiwyg", &T::Wysiwyg, &T::SetWysiwyg).Default(true);
    P.Enum("HeaderFooterMode", TlvxHeaderFooterModeInfo(), &T::HeaderFooterMode, &T::SetHeaderFooterMode)
        .Default(hfText);
    P.Bool("AutoSize", &T::AutoSize, &T::SetAutoSize).Default(false);
    P.Enum("PictureType", TlvxPictureTypeInfo(), &T::PictureType, &T::SetPictureType).Default(gpPNG);
    P.String("Creator", &T::Creator, &T::SetCreator);
}

QString TlvxRTFExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("RTFexport"));
}

// ----- tables

int TlvxRTFExport::RegisterFont(const QString &Name, int Charset)
{
    // Names match without regard to case. A duplicate name returns its first index and keeps its
    // first charset. The index returned is the number used after \f.
    for (int i = 0; i < FFonts.size(); ++i)
        if (FFonts[i].compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    FFonts.append(Name);
    FCharsets.push_back(Charset);
    return int(FFonts.size()) - 1;
}

int TlvxRTFExport::RegisterColor(const QString &Entry)
{
    // The index is 1-based because WriteDocument opens the colour table with an empty entry, which
    // takes number 0.
    int i = int(FColors.indexOf(Entry));
    if (i < 0) {
        FColors.append(Entry);
        i = int(FColors.size()) - 1;
    }
    return i + 1;
}

int TlvxRTFExport::RegisterColor(TColor Color)
{
    return RegisterColor(ColorEntry(Color));
}

int TlvxRTFExport::ColorIndex(TColor Color) const
{
    // This only looks the colour up. A colour that was never registered gives 0, the table's empty
    // entry. For that reason RegisterTables must reach every colour before any row is written.
    return int(FColors.indexOf(ColorEntry(Color))) + 1;
}

// ----- protocol

void TlvxRTFExport::SetupMatrix(TlvxIEMatrix &Matrix)
{
    // This resets the per-export state. Inaccuracy is 0.5 with Wysiwyg and 10 without it. Pictures
    // go to the matrix as metafiles unless the picture type is BMP.
    FFirstPage = true;
    FCurrentPage = 0;
    Matrix.ShowProgress = ShowProgress();
    Matrix.Inaccuracy = FWysiwyg ? 0.5L : 10;
    Matrix.RotatedAsImage = true;
    Matrix.RichText = true;
    Matrix.PlainRich = false;
    Matrix.AreaFill = true;
    Matrix.CropAreaFill = true;
    Matrix.DeleteHTMLTags = false;
    Matrix.Background = false;
    Matrix.EMFPictures = FPictureType != gpBMP;
    FFonts.clear();
    FCharsets.clear();
    FColors.clear();
    // In hfPrint mode, page headers and footers are suppressed. The header and footer objects are
    // written once, by passes 3 and 2 of WriteDocument.
    if (FHeaderFooterMode == hfPrint)
        SetSuppressPageHeadersFooters(true);
}

void TlvxRTFExport::StartPage(TlvxReportPage *, int)
{
    ++FCurrentPage;
    FFirstPage = false;
}

void TlvxRTFExport::ExportObject(TlvxComponent *Obj)
{
    if (!FMatrix)
        return;
    // Page header and footer bands are handed to the matrix and return here without being exported
    // as ordinary objects.
    if (Obj->BaseName() == QLatin1String("PageHeader")) {
        FMatrix->SetPageHeader(dynamic_cast<TlvxBand *>(Obj));
        return;
    }
    if (Obj->BaseName() == QLatin1String("PageFooter")) {
        FMatrix->SetPageFooter(dynamic_cast<TlvxBand *>(Obj));
        return;
    }
    TlvxMatrixExportFilter::ExportObject(Obj);
}

bool TlvxRTFExport::AcceptsView(TlvxView *View)
{
    // Memos are always taken, and any other view only while pictures are exported.
    return dynamic_cast<TlvxCustomMemoView *>(View) || FExportPictures;
}

void TlvxRTFExport::FreeState()
{
    // Clearing the tables and the row buffer lets a later export start with nothing registered.
    TlvxMatrixExportFilter::FreeState();
    FFonts.clear();
    FCharsets.clear();
    FColors.clear();
    FCells.clear();
}

// ----- the document

void TlvxRTFExport::WriteLn(const QString &Line)
{
    // Empty lines are not written at all. Text that has gone through TextToRTF is ASCII by this
    // point, so the 1252 conversion keeps it byte for byte.
    if (Line.isEmpty())
        return;
    // The line end joins the bytes, not the text: a line may be a long
    // memo's cell.
    QByteArray bytes = UnicodeToCodePage(Line, 1252);
    bytes += "\r\n";
    FOutput->WriteBuffer(bytes.constData(), bytes.size());
}

void TlvxRTFExport::RegisterTables()
{
    for (int i = 0; i < FMatrix->ObjectsCount(); ++i) {
        TlvxIEMObject *obj = FMatrix->GetObjectById(i);
        // Counter -1 marks the object as not yet written. WriteRows relies on this mark.
        obj->Counter = -1;
        TlvxIEMStyle *s = obj->Style;
        RegisterColor(s->Color);
        for (TlvxFrameLine *line : {s->LeftLine.get(), s->RightLine.get(), s->TopLine.get(), s->BottomLine.get()})
            RegisterColor(line->Color());
        if (obj->IsRichText) {
            TlvxWideStrings rich;
            // The memo is replaced by the converted group once, here, and TextCell later writes
            // that group as it is. The conversion registers the memo's fonts and colours on the
            // way.
            rich.SetText(ConvertRichText(obj->Memo()->Text()));
            obj->SetMemo(&rich);
        } else if (obj->IsText) {
            RegisterColor(s->Font->Color());
            RegisterFont(s->Font->Name(), s->Charset);
            if (obj->HTMLTags) {
                // Colours that tags bring in must be in the table written
                // before the rows.
                TlvxHTMLTagsList tags;
                tags.SetAllowTags(true);
                tags.SetDefaults(s->Font->Color(), s->Font->Size(), s->Font->Style());
                QString text = obj->Memo()->Text();
                tags.ExpandHTMLTags(text);
                for (int l = 0; l < tags.Count(); ++l)
                    for (int t = 0; t < tags.Items(l).Count(); ++t)
                        RegisterColor(tags.Items(l).Items(t).Color);
            }
        }
    }
}

void TlvxRTFExport::WriteTable(const QString &Start, const QStringList &Entries)
{
    // Each entry is added to the current line, and the line is flushed first when adding the entry
    // would pass kMaxTableLine. An entry longer than the limit still goes on one line. With no
    // entries, the line written is Start followed by the closing brace.
    QString line = Start;
    for (const QString &e : Entries) {
        if (line.size() + e.size() > kMaxTableLine) {
            WriteLn(line);
            line.clear();
        }
        line += e;
    }
    WriteLn(line + QLatin1Char('}'));
}

void TlvxRTFExport::WriteDocument(TStream *)
{
    if (ShowProgress())
        FProgress = std::make_unique<TlvxProgressHandle>();
    // This must come before the tables are written, because the tables are written from what it
    // registers.
    RegisterTables();
    WriteLn(QStringLiteral("{\\rtf1\\ansi"));
    QStringList fonts;
    for (int i = 0; i < FFonts.size(); ++i)
        fonts << QStringLiteral("{\\f") + Num(i) + QStringLiteral("\\fcharset") + Num(FCharsets[size_t(i)])
                + QLatin1Char(' ') + FFonts[i] + QLatin1Char('}');
    WriteTable(QStringLiteral("{\\fonttbl"), fonts);
    // The ";" right after \colortbl is the empty entry 0 that RegisterColor's 1-based indexes
    // count from.
    WriteTable(QStringLiteral("{\\colortbl;"), FColors);
    auto *report = dynamic_cast<TlvxReport *>(FReport);
    TlvxReportOptions *o = report ? report->ReportOptions() : nullptr;
    uint16_t y, mo, d, h, mi, s, ms;
    // Only the year to the minute go into \creatim. Each part is padded, so month 3 gives "\mo03".
    DecodeDateTime(CreationTime(), y, mo, d, h, mi, s, ms);
    auto two = [](int v) { return Num(v).rightJustified(2, QLatin1Char('0')); };
    // The title and author are escaped like cell text, with each line break becoming \line.
    WriteLn(QStringLiteral("{\\info{\\title ") + TextToRTF(o ? o->Name() : QString(), QStringLiteral("\\line\r"))
            + QStringLiteral("}{\\author ") + TextToRTF(FCreator, QStringLiteral("\\line\r"))
            + QStringLiteral("}{\\creatim\\yr") + Num(y).rightJustified(4, QLatin1Char('0')) + QStringLiteral("\\mo")
            + two(mo) + QStringLiteral("\\dy") + two(d) + QStringLiteral("\\hr") + two(h) + QStringLiteral("\\min")
            + two(mi) + QStringLiteral("}}"));
    if (FProgress)
        FProgress->Execute(FMatrix->Height() - 1, lvxResources()->Get(QStringLiteral("ProgressWait")), true, true);
    // The first page's section properties are written here. Pass 1 writes the rest at each page
    // break.
    WriteSection(0);
    // The header is pass 3 and the footer is pass 2. Both groups come before the body, so header
    // and footer objects appear once rather than on every page.
    if (FHeaderFooterMode == hfPrint) {
        WriteLn(QStringLiteral("{\\header "));
        WriteRows(3);
        WriteLn(QStringLiteral("}"));
        WriteLn(QStringLiteral("{\\footer "));
        WriteRows(2);
        WriteLn(QStringLiteral("}"));
    }
    // The body pass, followed by the closing brace that ends the document.
    WriteRows(1);
    WriteLn(QStringLiteral("}"));
}

void TlvxRTFExport::WriteSection(int Page)
{
    // Sizes are multiplied by kPageTwips and margins by kMarginTwips. For example, a width of 794
    // gives 794 × 15.02 = 11925.9, which rounds to \pgwsxn11926.
    WriteLn(QStringLiteral("\\pgwsxn") + Num(R(FMatrix->GetPageWidth(Page) * kPageTwips)) + QStringLiteral("\\pghsxn")
            + Num(R(FMatrix->GetPageHeight(Page) * kPageTwips)) + QStringLiteral("\\marglsxn")
            + Num(R(FMatrix->GetPageLMargin(Page) * kMarginTwips)) + QStringLiteral("\\margrsxn")
            + Num(R(FMatrix->GetPageRMargin(Page) * kMarginTwips)) + QStringLiteral("\\margtsxn")
            + Num(R(FMatrix->GetPageTMargin(Page) * kMarginTwips)) + QStringLiteral("\\margbsxn")
            + Num(R(FMatrix->GetPageBMargin(Page) * kMarginTwips)));
    if (FMatrix->GetPageOrientation(Page) == poLandscape)
        WriteLn(QStringLiteral("\\lndscpsxn"));
}

// Only sides present in FrameTyp are written, in the order top, left, bottom, right. The width
// times 20 is given in twips, so width 1 gives \brdrw20. A double style gives \brdrdb, and any
// other style that is not solid gives small dashes.
QString TlvxRTFExport::Borders(TlvxIEMStyle *Style)
{
    const struct {
        TlvxFrameType side;
        const char *word;
        TlvxFrameLine *line;
    } sides[] = {{ftTop, "\\clbrdrt", Style->TopLine.get()},
                 {ftLeft, "\\clbrdrl", Style->LeftLine.get()},
                 {ftBottom, "\\clbrdrb", Style->BottomLine.get()},
                 {ftRight, "\\clbrdrr", Style->RightLine.get()}};
    QString out;
    for (const auto &s : sides) {
        if (!Style->FrameTyp.Contains(s.side))
            continue;
        out += QLatin1String(s.word) + QStringLiteral("\\brdrs\\brdrw") + Num(R(s.line->Width() * 20))
            + QStringLiteral("\\brdrcf") + Num(ColorIndex(s.line->Color()));
        if (s.line->Style() == fsDouble)
            out += QLatin1String("\\brdrdb");
        else if (s.line->Style() != fsSolid)
            out += QLatin1String("\\brdrdashsm");
    }
    return out;
}

void TlvxRTFExport::WriteRows(int Pass)
{
    // Pass 1 is the body, pass 2 the footer and pass 3 the header. Breaks are written only in the
    // body pass, and only when ExportPageBreaks is on.
    const bool breaks = Pass == 1 && FExportPageBreaks;
    int page = 0;
    // A single-page report uses the last-page factor throughout. Longer reports use kRowTwips
    // until the last page begins.
    FRowFactor = FMatrix->PagesCount() <= 1 ? kLastPageRowTwips : kRowTwips;
    // Readers join the tables on both sides of a section break into one
    // that flows over it: the first row of a page asks for the page itself.
    bool pageStarts = false;
    // The section has the page's top margin already: the matrix's rows
    // above the page's first band (from the previous page's end on) would
    // give it twice and push the page's end onto another page. Such a row
    // is left out unless something would be lost with it.
    const auto marginEnd = [this](int Page) {
        // The y pixel where the page's top margin ends, counted from the previous page's break.
        // The extra 0.01 absorbs rounding at the edge.
        const long double start = Page > 0 ? FMatrix->GetPageBreak(Page - 1) : 0;
        return start + FMatrix->GetPageTMargin(Page) * lvxMMToPixels + 0.01L;
    };
    // True when every object in the row either goes on below the row or is text that is blank
    // after trimming. The last column index stands for the matrix's right edge and holds no cell.
    const auto onlyBlanks = [this](int Row) {
        const long double bottom = FMatrix->GetYPosById(Row + 1);
        for (int i = 0; i < FMatrix->Width() - 1; ++i) {
            const int id = FMatrix->GetCell(i, Row);
            if (id < 0)
                continue;
            const TlvxIEMObject *obj = FMatrix->GetObjectById(id);
            const bool goesOn = obj->Top + obj->Height > bottom + 0.01L;
            if (!goesOn && (!obj->IsText || !obj->Memo()->Text().trimmed().isEmpty()))
                return false;
        }
        return true;
    };
    long double skipAbove = breaks ? marginEnd(0) : 0;
    for (int j = 0; j < FMatrix->Height() - 1; ++j) {
        if (FProgress) {
            FProgress->Tick();
            if (FProgress->Terminated())
                break;
        }
        const long double top = FMatrix->GetYPosById(j);
        // A page ends at the first row whose top reaches that page's break.
        if (breaks && page < FMatrix->PagesCount() && top >= FMatrix->GetPageBreak(page)) {
            // The break's own paragraph is one twip high: a full page leaves
            // room for it, and it never spills an empty page.
            WriteLn(QStringLiteral("\\pard\\sl-1\\slmult0\\sect"));
            ++page;
            if (page < FMatrix->PagesCount())
                WriteSection(page);
            if (page == FMatrix->PagesCount() - 1)
                FRowFactor = kLastPageRowTwips;
            pageStarts = true;
            skipAbove = marginEnd(page);
            // The row after the break still carries the next page's first
            // objects, so it is written like any other.
        }
        // Blank rows that lie wholly within the next page's top margin are dropped.
        if (breaks && FMatrix->GetYPosById(j + 1) <= skipAbove && onlyBlanks(j))
            continue;
        // Rounded edges rather than rounded heights: the rows of a page add
        // up to the page, however many there are.
        const int64_t h = R(FMatrix->GetYPosById(j + 1) * FRowFactor) - R(top * FRowFactor);
        // A row is never split between pages: a page of the report is
        // one page of the document.
        QString def = (FAutoSize ? QStringLiteral("\\trrh") : QStringLiteral("\\trrh-")) + Num(h)
            + QStringLiteral("\\trgaph15\\trkeep");
        // The row's left edge is the matrix's first x plus the page's left margin. The margin is
        // brought back to pixels through kMarginTwips / kColumnTwips, and \cellx takes each
        // object's right edge relative to this left edge, in twips.
        const int64_t left = R(FMatrix->GetXPosById(0))
            + R(FMatrix->GetPageLMargin(qMin(page, FMatrix->PagesCount() - 1)) * kMarginTwips / kColumnTwips);
        FCells.clear();
        for (int i = 0; i < FMatrix->Width() - 1; ++i) {
            const int id = FMatrix->GetCell(i, j);
            if (id < 0)
                continue;
            TlvxIEMObject *obj = FMatrix->GetObjectById(id);
            // In hfText mode, header and footer objects stay in the body. In hfNone mode the body
            // leaves them out, and in hfPrint mode they go only into their own pass.
            const bool belongs = Pass == 3 ? obj->Header
                : Pass == 2                ? obj->Footer
                                           : (!obj->Header && !obj->Footer) || FHeaderFooterMode == hfText;
            if (!belongs)
                continue;
            int x, y, dx, dy;
            FMatrix->GetObjectPos(id, x, y, dx, dy);
            TlvxIEMStyle *s = obj->Style;
            const QString cellx = QStringLiteral("\\cltxlrtb\\cellx")
                + Num(R((obj->Left + obj->Width - left) * kColumnTwips));
            // An object spanning several columns is found once per column. The Counter set below
            // lets only its first column write it in any given row.
            if (obj->Counter == -1) {
                // \clvmgf opens a vertical merge when the object covers more than one row.
                if (dy > 1)
                    def += QLatin1String("\\clvmgf");
                // The fill colour is written only when it is not white, judged by the low 24 bits.
                if ((s->Color & 0xFFFFFF) != 0xFFFFFF)
                    def += QStringLiteral("\\clcbpat") + Num(ColorIndex(s->Color));
                // VAlign values 0, 1 and 2 map to top, bottom and centre, in that order.
                static const char *const kVAlign[] = {"\\clvertalt", "\\clvertalb", "\\clvertalc"};
                def += QLatin1String(kVAlign[s->VAlign]) + Borders(s) + cellx;
                if (obj->IsText) {
                    bool produced = false;
                    FCells << TextCell(obj, produced);
                } else {
                    WritePicture(obj, FieldPrefix(obj->URL));
                }
                obj->Counter = j + 1;
            } else if (dy > 1 && obj->Counter != j + 1) {
                def += QLatin1String("\\clvmrg") + Borders(s) + cellx;
                FCells << QStringLiteral("{\\fs") + Num(qMin<int64_t>(h / 15, 20)) + QStringLiteral("\\cell}");
                obj->Counter = j + 1;
            }
        }
        // A row with no cells for this pass writes nothing, not even a break marker. Because
        // pageStarts stays set, a skipped row does not lose the page break.
        if (FCells.isEmpty())
            continue;
        // The row definition opens the row. \pagebb puts the first row after a section break onto
        // a new page.
        WriteLn(QStringLiteral("\\trowd") + def
                + (pageStarts ? QStringLiteral("\\pard\\intbl\\pagebb") : QStringLiteral("\\pard\\intbl")));
        pageStarts = false;
        for (const QString &c : FCells)
            WriteLn(c);
        // The definition is repeated inside the closing group that ends the row with \row.
        WriteLn(QStringLiteral("\\pard\\intbl{\\trowd") + def + QStringLiteral("\\row}"));
    }
}

QString TlvxRTFExport::TextToRTF(const QString &Text, const QString &LineWord)
{
    return UnicodeEscapes(EscapeMarkup(Text, LineWord));
}

QString TlvxRTFExport::TaggedText(const QString &Text, TlvxIEMStyle *Style)
{
    // Markup is escaped before the tags are expanded, so the character positions count the escaped
    // text.
    QString s = EscapeMarkup(Text, QStringLiteral("\\line\r"));
    TlvxHTMLTagsList tags;
    tags.SetAllowTags(true);
    tags.SetDefaults(Style->Font->Color(), Style->Font->Size(), Style->Font->Style());
    tags.ExpandHTMLTags(s);
    QString out;
    TFontStyles last;
    TColor lastColor = Style->Color;
    TSubStyle lastSub = ssNormal;
    const TlvxHTMLTags *line = tags.Count() > 0 ? &tags.Items(0) : nullptr;
    for (int i = 0; i < s.size(); ++i) {
        // Only the first line's tag list is read, indexed by character position.
        if (line && i < line->Count()) {
            const TlvxHTMLTag &t = line->Items(i);
            const struct {
                TFontStyle style;
                const char *word, *associated;
            } words[] = {{fsBold, "\\b", "\\ab"}, {fsItalic, "\\i", "\\ai"}, {fsUnderline, "\\ul", nullptr}};
            // A control word is emitted only where bold, italic or underline differs from the
            // previous character.
            for (const auto &w : words)
                if (t.Style.Contains(w.style) != last.Contains(w.style))
                    out += StyleSwitch(w.word, w.associated, t.Style.Contains(w.style));
            last = t.Style;
            if (t.Color != lastColor) {
                out += QStringLiteral("\\cf") + Num(ColorIndex(t.Color)) + QLatin1Char(' ');
                lastColor = t.Color;
            }
            if (t.SubType != lastSub) {
                out += QLatin1String(t.SubType == ssSubscript ? "\\sub " : t.SubType == ssSuperscript ? "\\super "
                                                                                                      : "\\nosupersub ");
                lastSub = t.SubType;
            }
        }
        // Each character is escaped on its own after its switches.
        out += UnicodeEscapes(QString(s[i]));
    }
    // \plain resets the character properties before the cell ends.
    return out + QStringLiteral("\\plain");
}

QString TlvxRTFExport::TextCell(TlvxIEMObject *Obj, bool &Produced)
{
    // Produced is always set to true.
    Produced = true;
    TlvxIEMStyle *s = Obj->Style;
    QString text = Obj->Memo()->Text();
    if (text.endsWith(kCrLf))
        text.chop(2);
    // Rich text is already a braced group from ConvertRichText. It gets neither a font prefix nor
    // paragraph settings, and cannot carry a hyperlink field.
    const bool rich = Obj->IsRichText;
    const QString field = rich ? QString() : FieldPrefix(Obj->URL);
    QString prefix;
    QString para;
    if (!rich) {
        const TFontStyles fs = s->Font->Style();
        const int font = RegisterFont(s->Font->Name(), s->Charset);
        // The font size in points times 2 gives half points, so 10 points gives \fs20.
        const int64_t halfPoints = int64_t(s->Font->Size()) * 2;
        prefix = QStringLiteral("\\f") + Num(font) + QStringLiteral("\\fs") + Num(halfPoints);
        if (fs.Contains(fsItalic))
            prefix += QLatin1String("\\i");
        if (fs.Contains(fsBold))
            prefix += QLatin1String("\\b");
        if (fs.Contains(fsUnderline))
            prefix += QLatin1String("\\ul");
        if (fs.Contains(fsStrikeOut))
            prefix += QLatin1String("\\strike");
        prefix += QStringLiteral("\\cf") + Num(ColorIndex(s->Font->Color()));
        prefix += AssociatedWords(font, halfPoints, fs);
        // With a paragraph gap and more than one line, line ends become \par. This makes the \fi
        // indent apply to every line.
        const bool paragraphs = s->ParagraphGap != 0 && Obj->Memo()->Count() > 1;
        const QString lineWord = paragraphs ? QStringLiteral("\\par\r") : QStringLiteral("\\line\r");
        // Blankness is judged before conversion. A blank cell gets no paragraph settings.
        const bool blank = QStringView(text).trimmed().isEmpty();
        text = Obj->HTMLTags ? TaggedText(text, s) : TextToRTF(text, lineWord);
        if (!blank) {
            // The spacing times 15 gives twips. \expnd takes quarter points, which are 5 twips
            // each, so a spacing of 2 gives \expnd6\expndtw30.
            const int64_t c = R(s->CharSpacing * 15);
            // There is no space before when GapY + LineSpacing − 1 ≤ 0.
            const int64_t sb = s->GapY + s->LineSpacing - 1 <= 0 ? 0 : R(s->GapY * FRowFactor);
            // The line height is exact. For example, size 10 with LineSpacing 2 and factor 15
            // gives (13.33 + 2) × 15 × 0.98 = 225.4, written as \sl-225.
            para = QStringLiteral("\\sb") + Num(sb) + QStringLiteral("\\li") + Num(R(s->GapX / 2 * kColumnTwips))
                + QStringLiteral("\\fi") + Num(R(s->ParagraphGap * kColumnTwips)) + QStringLiteral("\\expnd")
                + Num(c / 5) + QStringLiteral("\\expndtw") + Num(c) + QStringLiteral("\\sl-")
                + Num(R((s->Font->Size() * 96.0L / 72 + s->LineSpacing) * FRowFactor * 0.98L))
                + QStringLiteral("\\slmult0");
            if (s->WordBreak)
                para += QLatin1String("\\hyphauto1\\hyphcaps1");
        }
    }
    // HAlign values 0 to 3 map to left, right, centre and justified.
    static const char *const kHAlign[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
    QString cell;
    cell.reserve(16 + field.size() + prefix.size() + para.size() + text.size());
    cell += QLatin1String(kHAlign[s->HAlign]);
    cell += QLatin1Char('{');
    cell += field;
    cell += prefix;
    cell += para;
    if (!rich)
        cell += QLatin1Char(' ');
    cell += text;
    cell += QLatin1String("\\cell}");
    // The two braces close \fldrslt and the field that FieldPrefix opened.
    if (!field.isEmpty())
        cell += QLatin1String("}}");
    // No empty paragraph before the end of the cell.
    const QString empty = QStringLiteral("\\par\r\n\\cell");
    // The loop repeats because a run of empty paragraphs at the end shrinks by one per
    // replacement. For example, "\par\r\n\par\r\n\cell" needs two passes to become "\cell".
    while (cell.contains(empty))
        cell.replace(empty, QStringLiteral("\\cell"));
    return cell;
}

// ----- pictures

void TlvxRTFExport::WriteHexLines(const QByteArray &Bytes)
{
    for (qsizetype i = 0; i < Bytes.size(); i += kHexBytesPerLine)
        FCells << QString::fromLatin1(Bytes.mid(i, kHexBytesPerLine).toHex().toUpper());
}

void TlvxRTFExport::WritePicture(TlvxIEMObject *Obj, const QString &FieldPrefix)
{
    // \picw and \pich are the size times kPictureUnits, so a width of 100 gives \picw2530.
    const long double w = Obj->Width, h = Obj->Height;
    const int first = int(FCells.size());
    if (FPictureType == gpBMP) {
        // BMP mode uses only the object's bitmap, and the other modes use only its metafile. An
        // object of the wrong kind for the mode gets just the empty cell added below.
        TBitmap *bmp = Obj->HasBitmap() ? Obj->Image() : nullptr;
        if (bmp && !bmp->Empty()) {
            FCells << FieldPrefix + QStringLiteral("{\\sb0\\li0\\sl0\\slmult0 {\\pict\\wmetafile8\\picw")
                    + Num(R(w * kPictureUnits)) + QStringLiteral("\\pich") + Num(R(h * kPictureUnits))
                    + QStringLiteral("\\picbmp\\picbpp4");
            WriteBitmapPicture(Obj, w, h);
            FCells << QStringLiteral("030000000000}\\cell}") + (FieldPrefix.isEmpty() ? QString() : QStringLiteral("}}"));
        }
    } else {
        TMetafile *mf = Obj->HasBitmap() ? nullptr : Obj->Metafile();
        if (mf && mf->Width() != 0 && mf->Height() != 0) {
            // Picture types other than EMF and JPG are written as PNG.
            const TlvxPictureType type = FPictureType == gpEMF ? gpEMF : FPictureType == gpJPG ? gpJPG : gpPNG;
            const char *blip = type == gpEMF ? "emfblip" : type == gpJPG ? "jpegblip" : "pngblip";
            TMemoryStream bytes;
            WritePictureAs(mf, &bytes, type);
            // Whole units: a decimal comma would not be read as RTF.
            FCells << FieldPrefix + QStringLiteral("{\\sb0\\li0\\sl0\\slmult0 {\\pict\\picw") + Num(R(w * kPictureUnits))
                    + QStringLiteral("\\pich") + Num(R(h * kPictureUnits))
                    + QStringLiteral("\\picscalex98\\picscaley98\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\")
                    + QLatin1String(blip);
            WriteHexLines(bytes.Bytes());
            FCells << QStringLiteral("}\\cell}") + (FieldPrefix.isEmpty() ? QString() : QStringLiteral("}}"));
        }
    }
    // A cell the row definition announces must exist, picture or not.
    if (int(FCells.size()) == first)
        FCells << QStringLiteral("{\\cell}");
}

void TlvxRTFExport::WriteBitmapPicture(TlvxIEMObject *Obj, long double, long double)
{
    TBitmap *bmp = Obj->Image();
    TMemoryStream file;
    bmp->SaveToStream(&file);
    const QByteArray bmpFile = file.Bytes();
    // n is half the saved file's byte count plus 7. For example, a 1000-byte file gives n = 507,
    // and the header then carries 543 and 507 as four little-endian bytes each.
    const uint32_t n = uint32_t(bmpFile.size() / 2 + 7);
    const uint32_t bw = uint32_t(bmp->Width()), bh = uint32_t(bmp->Height());
    // The size is the height followed by the width, each as two little-endian bytes.
    const QString size = HexLE(bh, 2) + HexLE(bw, 2);
    FCells << QStringLiteral("010009000003") + HexLE(n + 36, 4) + QStringLiteral("0000") + HexLE(n, 4)
            + QStringLiteral("0000") + QStringLiteral("050000000b0200000000") + QStringLiteral("050000000c02") + size
            + QStringLiteral("05000000090200000000") + QStringLiteral("050000000102ffffff00")
            + QStringLiteral("0400000007010300") + HexLE(n, 4) + QStringLiteral("430f2000cc000000") + size
            + QStringLiteral("00000000") + size + QStringLiteral("00000000");
    // The first 14 bytes of the saved file, its BMP file header, are dropped.
    WriteHexLines(bmpFile.mid(14));
}

// ----- rich text

QString TlvxRTFExport::ConvertRichText(const QString &Source)
{
    // This returns the memo's body as one braced group whose \f, \cf and \cbpat numbers refer to
    // the export's own tables. Any failure, whether the missing-\pard throw or one from the
    // parser, becomes the message in braces, so the cell shows it in place of the memo.
    if (Source.isEmpty())
        return QString();
    try {
        QByteArray text = UnicodeToCodePage(Source, 1252);
        const qsizetype pard = text.indexOf("\\pard");
        if (pard >= 0) {
            // Blank lines are collapsed. After the first \pard, each paragraph end followed by
            // \pard is replaced by \par with explicit default paragraph words, since every \pard
            // is removed below.
            text.replace("\r\n\r\n", "\r\n");
            const qsizetype at = text.indexOf("\\pard") + 5;
            QByteArray rest = text.mid(at);
            rest.replace("\\par\r\n\\pard",
                         "\\par\\ql\\faroman\\fi0\\li0\\lin0\\ri0\\rin0\\sb0\\sa0\\sbauto0\\saauto0\\sl228\\slmult1");
            text = text.left(at) + rest;
        }
        TGmlRtf doc(text);
        auto *first = dynamic_cast<TGmlRtfControl *>(doc.Root()->Find("pard"));
        if (!first)
            throw Exception(QStringLiteral("RTF text in a memo does not contain \\pard tags"));
        TGmlNode *parent = first->Parent;
        // Everything from the first \pard onward in its parent moves into the new group, and the
        // group's nodes are then given their new parent.
        const int from = first->SelfSubIndex();
        // The body starts where the first paragraph mark stood.
        TGmlRtfGroup group(&doc);
        for (size_t i = size_t(from); i < parent->SubNodes.size(); ++i)
            group.SubNodes.push_back(std::move(parent->SubNodes[i]));
        parent->SubNodes.resize(size_t(from));
        group.UpdateParent();
        // This removes \pard from both the moved body and what is left of the memo's document.
        for (TGmlRtfNode *root : {static_cast<TGmlRtfNode *>(&group), doc.Root()})
            for (TGmlRtfNode *n : root->FindAll("pard", 0))
                n->Remove(true);

        std::vector<TGmlRtfControl *> done;
        for (int i = 0; i < doc.FontsCount(); ++i) {
            TGmlRtfFont *f = doc.Font(i);
            // For example, if the memo's \f0 is Arial and the export already holds Arial at index
            // 2, the body's \f0 controls become \f2.
            const int index = RegisterFont(CodePageToUnicode(f->Name(), 1252), f->Charset());
            Renumber(&group, "f", f->Index(), index, done);
        }
        std::vector<TGmlRtfControl *> cf, cbpat;
        for (int i = 0; i < doc.ColorsCount(); ++i) {
            const int index = RegisterColor(CodePageToUnicode(doc.Color(i)->Serialize(), 1252) + QLatin1Char(';'));
            // The memo's colour entry i is referred to as i + 1. Text and background colours keep
            // separate done lists, so renumbering one does not block the other.
            Renumber(&group, "cf", i + 1, index, cf);
            Renumber(&group, "cbpat", i + 1, index, cbpat);
        }
        QByteArray out;
        group.Serialize(out);
        // The braces keep the memo's character properties inside the cell.
        return QLatin1Char('{') + CodePageToUnicode(out, 1252) + QLatin1Char('}');
    } catch (const Exception &e) {
        return QLatin1Char('{') + e.Message() + QLatin1Char('}');
    }
}
