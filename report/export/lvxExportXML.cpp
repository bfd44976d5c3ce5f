#include "report/export/lvxExportXML.h"
#include "platform/core/DateUtils.h"
#include "report/model/lvxFormats.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/XmlChars.h"
#include "report/export/lvxExportMatrix.h"
#include "report/export/lvxReaderLayout.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxProgressHandle.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "report/runtime/lvxStorage.h"
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include <QLocale>
#include <algorithm>

QUIRAMOR_IMPLEMENT_CLASS(TlvxXMLExport)

namespace {

constexpr int kMaxSheetName = 31;
// Column widths and row heights are points; the report's pixels are 1/96
// inch. A narrower cell than the report's cuts or rewraps its text.
constexpr long double kPointsPerPixel = 0.75L;
// Excel's tallest row, in points.
constexpr long double kMaxRowPoints = 409;

QString Fixed2(long double Value)
{
    return lvxFloatToStrFixed(Value, 2, QLatin1Char('.'));
}

// Text as XML character data or attribute value, appended to Out; CR is
// dropped, tab and LF become references, and characters XML cannot carry
// at all are left out.
void AppendEscaped(QString &Out, const QString &Text)
{
    const QString kept = XmlCharsOnly(Text);
    const QStringView s = kept;
    // The characters between two that change go over as one run.
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const ushort u = c.unicode();
        if (u >= 32 && c != QLatin1Char('"') && c != QLatin1Char('&') && c != QLatin1Char('<') && c != QLatin1Char('>'))
            continue;
        Out += s.mid(from, i - from);
        from = i + 1;
        if (u == 13)
            continue;
        if (u < 32) {
            Out += QLatin1String("&#");
            Out += QString::number(u);
            Out += QLatin1Char(';');
        } else if (c == QLatin1Char('"'))
            Out += QLatin1String("&quot;");
        else if (c == QLatin1Char('&'))
            Out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            Out += QLatin1String("&lt;");
        else
            Out += QLatin1String("&gt;");
    }
    Out += s.mid(from);
}

QString Escape(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    AppendEscaped(out, Text);
    return out;
}

// The characters a number cell may show (tested on the low byte).
bool LooksNumeric(const QString &Text)
{
    for (const QChar c : Text) {
        const uchar b = uchar(c.unicode() & 0xFF);
        const bool ok = b == ' ' || b == '+' || b == ',' || b == '-' || b == '.' || (b >= '0' && b <= '9')
            || b == 'E' || b == 'e' || b == 240 || b == 0xA0;
        if (!ok)
            return false;
    }
    return true;
}

// A date display format as the spreadsheet's number format code: digits
// as the report shows them; separators stand as they are, other text
// between them is quoted.
QString DateFormatCode(const QString &Format)
{
    static const QString kPlain = QStringLiteral(" /-.,:");
    QString code;
    for (const TlvxDatePart &p : lvxDateFormatParts(Format)) {
        if (p.Kind) {
            code += QString(p.Digits, QLatin1Char(p.Kind));
            continue;
        }
        bool plain = true;
        for (const QChar c : p.Text)
            plain = plain && kPlain.contains(c);
        code += plain ? p.Text : QLatin1Char('"') + QString(p.Text).remove(QLatin1Char('"')) + QLatin1Char('"');
    }
    return code;
}

QString HAlignText(TlvxHAlign A, const char *const Names[4])
{
    return QLatin1String(Names[A]);
}

// A cell's text in the report's lines. Where the report wrapped at a blank
// the blank stays before the break: a reader that shows the cell on one line
// drops the break, and the words must not run together there.
QString CellText(const TlvxIEMObject *Obj)
{
    const TlvxWideStrings *m = Obj->Memo();
    QString text;
    for (int i = 0; i < m->Count(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += m->Get(i);
        if (TlvxIEMObject::TLineEnd(quintptr(m->GetObject(i))) == TlvxIEMObject::leWrapAtBlank)
            text += QLatin1Char(' ');
    }
    return text;
}

// LibreOffice Calc takes neither the font nor the wrap flag of a style from
// this format: it shows every cell in its default font (a sans face of 10
// points, as wide as the report's Arial), breaks the lines of a justified
// cell only, and keeps the row heights it is given, so that lines below a
// row's bottom are not shown at all. Excel takes the style's font; its cell
// margins (a point a side) and the borders take a little of the cell's
// width and height, and its measures round.
const QString kCalcFont = QStringLiteral("Arial");
constexpr long double kCalcFontPoints = 10;

TlvxReader SpreadsheetReader(TlvxReader R, bool Wraps)
{
    R.KeepsBreaks = R.Wraps = Wraps;
    return R;
}

} // namespace

const TEnumInfo &TlvxSplitToSheetInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxSplitToSheet"),
                                {"ssNotSplit", "ssRPages", "ssPrintOnPrev", "ssRowsCount"});
    return info;
}

TlvxXMLExport::TlvxXMLExport(TComponent *AOwner) : TlvxMatrixExportFilter(AOwner)
{
    FSheetLayout = true;
    SetFilterDesc(lvxGet(8105));
    SetDefaultExt(lvxGet(8106));
    FCreator = QStringLiteral("Lavrix");
}

void TlvxXMLExport::Publish(TPublisher<TlvxXMLExport> &P)
{
    using T = TlvxXMLExport;
    P.Bool("ExportStyles", &T::ExportStyles, &T::SetExportStyles).Default(true);
    P.Bool("ExportPageBreaks", &T::ExportPageBreaks, &T::SetExportPageBreaks).Default(true);
    P.Bool("Wysiwyg", &T::Wysiwyg, &T::SetWysiwyg).Default(true);
    P.Bool("Background", &T::Background, &T::SetBackground).Default(true);
    P.String("Creator", &T::Creator, &T::SetCreator);
    P.Bool("EmptyLines", &T::EmptyLines, &T::SetEmptyLines).Default(true);
    P.Enum("Split", TlvxSplitToSheetInfo(), &T::Split, &T::SetSplit).Default(ssNotSplit);
    P.Integer("RowsCount", &T::RowsCount, &T::SetRowsCount).Default(0);
    P.Bool("OpenExcelAfterExport", &T::OpenExcelAfterExport, &T::SetOpenExcelAfterExport).Default(false);
}

QString TlvxXMLExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("XlsXMLexport"));
}

void TlvxXMLExport::SetRowsCount(int Value)
{
    if (Value > 0) {
        FRowsCount = Value;
        FSplit = ssRowsCount;
    } else {
        FRowsCount = 0;
        FSplit = ssNotSplit;
    }
}

// ----- protocol

bool TlvxXMLExport::Start()
{
    FPaperNames = std::make_unique<QStringList>();
    FPaperSizes.clear();
    FPaperOrientations.clear();
    return TlvxMatrixExportFilter::Start();
}

void TlvxXMLExport::SetupMatrix(TlvxIEMatrix &Matrix)
{
    auto *report = dynamic_cast<TlvxReport *>(FReport);
    Matrix.DotMatrix = report && report->DotMatrixReport;
    Matrix.ShowProgress = ShowProgress();
    // No row taller than Excel takes (562.784 pixels were its tallest row in
    // the spreadsheet's own pixels, 1.376 to the point).
    Matrix.MaxCellHeight = kMaxRowPoints / kPointsPerPixel;
    Matrix.Background = FBackground && FEmptyLines;
    Matrix.RichText = true;
    Matrix.PlainRich = true;
    Matrix.EmptyLines = FEmptyLines;
    Matrix.Inaccuracy = FWysiwyg ? 0.5L : 10;
    Matrix.DeleteHTMLTags = true;
    // A text goes into its cell in the lines the report shows, so that
    // readers that do not wrap cells (LibreOffice Calc) show those lines.
    Matrix.WrapText = true;
    Matrix.DateCells = true;
    FExportPageBreaks = FExportPageBreaks && FEmptyLines;
}

void TlvxXMLExport::StartPage(TlvxReportPage *Page, int Index)
{
    if (Index == 0) {
        FPageLeft = Page->LeftMargin();
        FPageTop = Page->TopMargin();
        FPageRight = Page->RightMargin();
        FPageBottom = Page->BottomMargin();
        FPageOrientation = Page->Orientation();
    }
    if (FPaperNames && !FPaperNames->contains(Page->Name())) {
        FPaperNames->append(Page->Name());
        FPaperSizes.push_back(Page->PaperSize());
        FPaperOrientations.push_back(Page->Orientation());
    }
}

void TlvxXMLExport::WriteDocument(TStream *Out)
{
    TCachedStream cached(Out, false);
    FOut = &cached;
    struct Detach {
        TStream *&out;
        ~Detach() { out = nullptr; }
    } detach{FOut};
    ExportDocument();
    cached.Seek(0, soFromCurrent); // a failing final write is seen here
}

void TlvxXMLExport::FreeState()
{
    TlvxMatrixExportFilter::FreeState();
    FPaperNames.reset();
    FPaperSizes.clear();
    FPaperOrientations.clear();
    FSeveralLines.clear();
    FShownOnSeveralLines.clear();
    FRowHeights.clear();
}

// ----- the document

void TlvxXMLExport::WriteLn(const QString &Line)
{
    const QByteArray bytes = Line.toUtf8();
    FOut->WriteBuffer(bytes.constData(), bytes.size());
    FOut->WriteBuffer("\r\n", 2);
}

void TlvxXMLExport::ExportDocument()
{
    FSheetNames.clear();
    FRowBreaks.clear();
    FPageCounter = 0;
    FRowsOfEarlierSheets = 0;
    FCancelled = false;
    if (ShowProgress()) {
        FProgress = std::make_unique<TlvxProgressHandle>();
        FProgress->Execute(FMatrix->PagesCount(), QStringLiteral("Exporting pages"), true, true);
    }
    LayOutForReaders();
    WriteHead();
    if (FExportStyles)
        WriteStyles();

    const TlvxIEMPage *first = FMatrix->IEPages(0);
    const QString firstName = first ? first->PageName : QString();
    FSheetPageName = firstName;
    OpenSheet(firstName.isEmpty() ? QStringLiteral("UnnamedPage_") + QString::number(FPageCounter) : firstName);
    for (int r = 0; r < FMatrix->Height() - 1 && !FCancelled; ++r) {
        WriteRow(r);
        if (FCancelled)
            break;
        if (FSplit == ssRowsCount) {
            if (FRowsCount > 0 && r + 1 - FRowsOfEarlierSheets >= FRowsCount) {
                CloseSheet();
                FSheetPageName.clear();
                OpenSheet(QStringLiteral("UnnamedPage_") + QString::number(FPageCounter));
            }
        } else if (const TlvxIEMPage *p = FMatrix->IEPages(FPageCounter)) {
            const bool differs = p->PageName != FSheetPageName;
            if ((FSplit == ssRPages && differs)
                || (FSplit == ssPrintOnPrev && differs && FPageCounter > 0 && !p->PrintOnPreviousPage)) {
                CloseSheet();
                FSheetPageName = p->PageName;
                OpenSheet(p->PageName);
            }
        }
    }
    CloseSheet();
    WriteLn(QStringLiteral("</Workbook>"));
    FProgress.reset();
}

void TlvxXMLExport::WriteHead()
{
    WriteLn(QStringLiteral("<?xml version=\"1.0\"?>"));
    WriteLn(QStringLiteral("<?mso-application progid=\"Excel.Sheet\"?>"));
    // A processing instruction cannot hold "?>"; the creator is quoted text.
    WriteLn(QStringLiteral("<?lv-application created=\"") + Escape(FCreator).replace(QLatin1String("?>"), QLatin1String("?&gt;"))
            + QStringLiteral("\"?>"));
    WriteLn(QStringLiteral("<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""));
    WriteLn(QStringLiteral(" xmlns:o=\"urn:schemas-microsoft-com:office:office\""));
    WriteLn(QStringLiteral(" xmlns:x=\"urn:schemas-microsoft-com:office:excel\""));
    WriteLn(QStringLiteral(" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""));
    WriteLn(QStringLiteral(" xmlns:html=\"http://www.w3.org/TR/REC-html40\">"));
    auto *report = dynamic_cast<TlvxReport *>(FReport);
    TlvxReportOptions *o = report ? report->ReportOptions() : nullptr;
    WriteLn(QStringLiteral("<DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">"));
    WriteLn(QStringLiteral("<Title>") + Escape(o ? o->Name() : QString()) + QStringLiteral("</Title>"));
    WriteLn(QStringLiteral("<Author>") + Escape(o ? o->Author() : QString()) + QStringLiteral("</Author>"));
    const QString version = o ? o->VersionMajor() + QLatin1Char('.') + o->VersionMinor() + QLatin1Char('.')
            + o->VersionRelease() + QLatin1Char('.') + o->VersionBuild()
                              : QStringLiteral("...");
    WriteLn(QStringLiteral("<Version>") + Escape(version) + QStringLiteral("</Version>"));
    WriteLn(QStringLiteral("</DocumentProperties>"));
    WriteLn(QStringLiteral("<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">"));
    WriteLn(QStringLiteral("<ProtectStructure>False</ProtectStructure>"));
    WriteLn(QStringLiteral("<ProtectWindows>False</ProtectWindows>"));
    WriteLn(QStringLiteral("</ExcelWorkbook>"));
}

void TlvxXMLExport::LayOutForReaders()
{
    // Which texts Calc must show on several lines: those of several lines,
    // and those that wrap and stand wider than their cells in its font; and
    // which styles have such texts.
    FSeveralLines.assign(size_t(FMatrix->StylesCount()), false);
    FShownOnSeveralLines.clear();
    for (int i = 0; i < FMatrix->ObjectsCount(); ++i) {
        const TlvxIEMObject *obj = FMatrix->GetObjectById(i);
        if (!obj->IsText)
            continue;
        bool several = obj->Memo()->Count() > 1;
        if (!several && obj->Style && obj->Style->WordWrap) {
            int x, y, dx, dy;
            FMatrix->GetObjectPos(i, x, y, dx, dy);
            const TlvxReader calc = TlvxReader::InCalc(kCalcFont, kCalcFontPoints, obj->Style->Font->Style());
            several = calc.Lines(*obj, FMatrix->GetXPosById(x + dx) - FMatrix->GetXPosById(x)) > 1;
        }
        if (several) {
            FSeveralLines[size_t(obj->StyleIndex)] = true;
            FShownOnSeveralLines.insert(obj);
        }
    }
    FRowHeights = lvxReaderRowHeights(
        *FMatrix, [this](const TlvxIEMObject &Obj, long double Width) { return ReadersHeight(Obj, Width); },
        kMaxRowPoints / kPointsPerPixel);
}

bool TlvxXMLExport::JustifiedStyle(int StyleIndex) const
{
    const TlvxIEMStyle *s = FMatrix->GetStyleById(StyleIndex);
    if (!FExportStyles || s->Rotation == 90 || s->Rotation == 270)
        return false;
    // A left-aligned text that wraps or has several lines is justified, so
    // that Calc breaks its lines: each of the report's lines ends in a
    // break and a text of one line has no other, so a line is stretched
    // only where a reader wraps it again.
    return s->HAlign == haBlock || (s->HAlign == haLeft && (s->WordWrap || FSeveralLines[size_t(StyleIndex)]));
}

bool TlvxXMLExport::JustifiedVariant(int StyleIndex) const
{
    const TlvxIEMStyle *s = FMatrix->GetStyleById(StyleIndex);
    return FExportStyles && FSeveralLines[size_t(StyleIndex)] && (s->HAlign == haCenter || s->HAlign == haRight)
        && s->Rotation != 90 && s->Rotation != 270;
}

bool TlvxXMLExport::Justified(const TlvxIEMObject *Obj) const
{
    return JustifiedStyle(Obj->StyleIndex) || (FShownOnSeveralLines.count(Obj) && JustifiedVariant(Obj->StyleIndex));
}

long double TlvxXMLExport::ReadersHeight(const TlvxIEMObject &Obj, long double Width) const
{
    const TlvxIEMStyle *s = Obj.Style;
    if (!s)
        return 0;
    TlvxReader calc =
        SpreadsheetReader(TlvxReader::InCalc(kCalcFont, kCalcFontPoints, s->Font->Style()), Justified(&Obj));
    calc.JoinsWhenFits = true;
    TlvxReader excel = TlvxReader::InFont(s->Font->Name(), s->Font->Size(), s->Font->Style());
    excel.WidthTaken = excel.HeightTaken = 4;
    const bool wraps = s->WordWrap || Obj.Memo()->Count() > 1;
    excel = SpreadsheetReader(excel, FExportStyles && wraps);
    return std::max(calc.Height(Obj, Width), excel.Height(Obj, Width));
}

QString TlvxXMLExport::StyleId(const TlvxIEMObject *Obj) const
{
    QString id = QStringLiteral("s") + QString::number(Obj->StyleIndex);
    if (FShownOnSeveralLines.count(Obj) && JustifiedVariant(Obj->StyleIndex))
        id += QLatin1Char('j');
    return id;
}

void TlvxXMLExport::WriteStyles()
{
    WriteLn(QStringLiteral("<Styles>"));
    for (int i = 0; i < FMatrix->StylesCount(); ++i) {
        WriteStyle(i, false);
        // Calc breaks the lines of justified cells only: texts of a centred
        // or right-aligned style that it shows on several lines are
        // justified (each of the report's lines ends in a break, so only a
        // line Calc wraps again is stretched), and its texts of one line
        // keep their alignment.
        if (JustifiedVariant(i))
            WriteStyle(i, true);
    }
    WriteLn(QStringLiteral("</Styles>"));
}

void TlvxXMLExport::WriteStyle(int Index, bool Justify)
{
    static const char *const kH[] = {"Left", "Right", "Center", "Justify"};
    static const char *const kV[] = {"Top", "Bottom", "Center"};
    static const char *const kV90[] = {"Bottom", "Top", "Center", "Justify"};  // from HAlign
    static const char *const kH90[] = {"Left", "Right", "Center"};             // from VAlign
    static const char *const kV270[] = {"Top", "Bottom", "Center", "Justify"}; // from HAlign
    static const char *const kH270[] = {"Right", "Left", "Center"};            // from VAlign
    const size_t i = size_t(Index);
    TlvxIEMStyle *s = FMatrix->GetStyleById(Index);
    WriteLn(QStringLiteral("<Style ss:ID=\"s") + QString::number(Index) + (Justify ? QStringLiteral("j") : QString())
            + QStringLiteral("\">"));
    const TFontStyles fs = s->Font->Style();
    QString font = QStringLiteral("<Font ss:FontName=\"") + Escape(s->Font->Name()) + QStringLiteral("\" ss:Size=\"")
        + QString::number(s->Font->Size()) + QStringLiteral("\" ss:Color=\"") + lvxColorToHTML(s->Font->Color())
        + QLatin1Char('"');
    if (fs.Contains(fsBold))
        font += QStringLiteral(" ss:Bold=\"1\"");
    if (fs.Contains(fsItalic))
        font += QStringLiteral(" ss:Italic=\"1\"");
    if (fs.Contains(fsUnderline))
        font += QStringLiteral(" ss:Underline=\"Single\"");
    if (fs.Contains(fsStrikeOut))
        font += QStringLiteral(" ss:StrikeThrough=\"1\"");
    WriteLn(font + QStringLiteral("/>"));
    WriteLn(QStringLiteral("<Interior ss:Color=\"") + lvxColorToHTML(s->Color == clNone ? clWhite : s->Color)
            + QStringLiteral("\" ss:Pattern=\"Solid\"/>"));
    QString h, v, rotate;
    const int r = s->Rotation;
    if (r == 90) {
        v = HAlignText(s->HAlign, kV90);
        h = QLatin1String(kH90[s->VAlign]);
    } else if (r == 270) {
        v = HAlignText(s->HAlign, kV270);
        h = QLatin1String(kH270[s->VAlign]);
    } else {
        h = Justify || JustifiedStyle(Index) ? QStringLiteral("Justify") : HAlignText(s->HAlign, kH);
        v = QLatin1String(kV[s->VAlign]);
    }
    if (r >= 1 && r <= 90)
        rotate = QStringLiteral("ss:Rotate=\"") + QString::number(r) + QLatin1Char('"');
    else if (r >= 270 && r <= 359)
        rotate = QStringLiteral("ss:Rotate=\"") + QString::number(r - 360) + QLatin1Char('"');
    WriteLn(QStringLiteral("<Alignment ss:Horizontal=\"") + h + QStringLiteral("\" ss:Vertical=\"") + v
            + QStringLiteral("\" ss:WrapText=\"") + (s->WordWrap || FSeveralLines[i] ? QLatin1Char('1') : QLatin1Char('0'))
            + QStringLiteral("\" ") + rotate + QStringLiteral("/>"));
    WriteLn(QStringLiteral("<Borders>"));
    const struct {
        TlvxFrameType side;
        const char *name;
        TlvxFrameLine *line;
    } sides[] = {{ftLeft, "Left", s->LeftLine.get()},
                 {ftRight, "Right", s->RightLine.get()},
                 {ftTop, "Top", s->TopLine.get()},
                 {ftBottom, "Bottom", s->BottomLine.get()}};
    for (const auto &side : sides) {
        if (!s->FrameTyp.Contains(side.side))
            continue;
        static const char *const kStyles[] = {"Continuous", "Dash", "Dot", "Dot", "Dot", "Double", "Dot", "Double"};
        WriteLn(QStringLiteral("<Border ss:Position=\"") + QLatin1String(side.name) + QStringLiteral("\" ss:LineStyle=\"")
                + QLatin1String(kStyles[side.line->Style()]) + QStringLiteral("\" ss:Weight=\"")
                + (side.line->Width() > 1 ? QLatin1Char('3') : QLatin1Char('1')) + QStringLiteral("\" ss:Color=\"")
                + lvxColorToHTML(side.line->Color()) + QStringLiteral("\" />"));
    }
    WriteLn(QStringLiteral("</Borders>"));
    const TlvxFormat *f = s->DisplayFormat();
    if (f->Kind == fkNumeric && !f->FormatStr.isEmpty() && f->FormatStr != QLatin1String("%2.2n"))
        WriteLn(QStringLiteral("<NumberFormat ss:Format=\"") + Escape(ConvertFormat(f->FormatStr))
                + QStringLiteral("\"/>"));
    else if (s->IsDate())
        WriteLn(QStringLiteral("<NumberFormat ss:Format=\"") + Escape(DateFormatCode(f->FormatStr)) + QStringLiteral("\"/>"));
    WriteLn(QStringLiteral("</Style>"));
}

QString TlvxXMLExport::ConvertFormat(const QString &Fmt)
{
    if (Fmt.isEmpty())
        return QStringLiteral("#,##0.00");
    const int dot = Fmt.indexOf(QLatin1Char('.'));
    int d = 0;
    // No more decimals than the memo itself shows ("%.2147483647f" reads
    // as 18 places, not as a 4 GB picture).
    if (dot >= 0 && dot < Fmt.size() - 1)
        d = std::clamp(Fmt.mid(dot + 1, Fmt.size() - dot - 2).toInt(), 0, kMaxFloatDecimals);
    const QString decimals = d > 0 ? QLatin1Char('.') + QString(d, QLatin1Char('0')) : QString();
    switch (Fmt.back().unicode()) {
    case 'f': return QLatin1Char('0') + decimals;
    case 'g': return QStringLiteral("0.##");
    case 'm': return QStringLiteral("#,##0.00");
    case 'n': return QStringLiteral("#,##0") + decimals;
    default:
        return Fmt.contains(QLatin1Char('E'), Qt::CaseInsensitive) ? Fmt : QStringLiteral("#,##0.00");
    }
}

QString TlvxXMLExport::ValidSheetName(const QString &Name, const QStringList &Used)
{
    QString base;
    for (const QChar c : Name)
        base += QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 32 ? QLatin1Char('_') : c;
    base = base.left(kMaxSheetName);
    if (base.trimmed().isEmpty())
        base = QStringLiteral("Sheet");
    QString name = base;
    for (int n = 2; Used.contains(name, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        name = base.left(kMaxSheetName - suffix.size()) + suffix;
    }
    return name;
}

void TlvxXMLExport::OpenSheet(const QString &Name)
{
    const QString name = ValidSheetName(Name, FSheetNames);
    FSheetNames.append(name);
    WriteLn(QStringLiteral("<Worksheet ss:Name=\"") + Escape(name) + QStringLiteral("\">"));
    WriteLn(QStringLiteral("<Table ss:ExpandedColumnCount=\"") + QString::number(FMatrix->Width())
            + QStringLiteral("\" ss:ExpandedRowCount=\"") + QString::number(FMatrix->Height())
            + QStringLiteral("\" x:FullColumns=\"1\" x:FullRows=\"1\">"));
    for (int x = 0; x < FMatrix->Width() - 1; ++x)
        WriteLn(QStringLiteral("<Column ss:AutoFitWidth=\"0\" ss:Width=\"")
                + Fixed2((FMatrix->GetXPosById(x + 1) - FMatrix->GetXPosById(x)) * kPointsPerPixel) + QStringLiteral("\"/>"));
}

void TlvxXMLExport::WriteRow(int r)
{
    WriteLn(QStringLiteral("<Row ss:Height=\"") + Fixed2(FRowHeights[size_t(r)] * kPointsPerPixel) + QStringLiteral("\">"));
    const bool pageEnds =
        FPageCounter < FMatrix->PagesCount() && FMatrix->GetYPosById(r) >= FMatrix->GetPageBreak(FPageCounter);
    const bool rowsFull = FRowsCount > 0 && r + 1 - FRowsOfEarlierSheets >= FRowsCount;
    if (pageEnds || rowsFull) {
        ++FPageCounter;
        FRowBreaks.push_back(r + 1 - FRowsOfEarlierSheets);
        if (FProgress) {
            FProgress->Tick();
            FCancelled = FProgress->Terminated();
        }
    }
    for (int c = 0; c < FMatrix->Width() && !FCancelled; ++c) {
        const QString index = QStringLiteral(" ss:Index=\"") + QString::number(c + 1) + QStringLiteral("\" ");
        const int id = FMatrix->GetCell(c, r);
        if (id < 0) {
            WriteLn(QStringLiteral("<Cell") + index + QStringLiteral("/>"));
            continue;
        }
        TlvxIEMObject *obj = FMatrix->GetObjectById(id);
        if (obj->Counter != 0)
            continue;
        obj->Counter = 1;
        int x, y, dx, dy;
        FMatrix->GetObjectPos(id, x, y, dx, dy);
        if (!obj->IsText)
            continue;
        QString cell = QStringLiteral("<Cell") + index;
        if (dx > 1)
            cell += QStringLiteral("ss:MergeAcross=\"") + QString::number(dx - 1) + QStringLiteral("\" ");
        if (dy > 1)
            cell += QStringLiteral("ss:MergeDown=\"") + QString::number(dy - 1) + QStringLiteral("\" ");
        if (FExportStyles)
            cell += QStringLiteral("ss:StyleID=\"") + StyleId(obj) + QStringLiteral("\" ");
        WriteLn(cell + QLatin1Char('>'));
        WriteCellData(obj);
        WriteLn(QStringLiteral("</Cell>"));
        if (FProgress && FProgress->Terminated())
            FCancelled = true;
    }
    WriteLn(QStringLiteral("</Row>"));
}

void TlvxXMLExport::WriteCellData(const TlvxIEMObject *Obj)
{
    const TlvxIEMStyle *Style = Obj->Style;
    const TlvxFormat *f = Style ? Style->DisplayFormat() : nullptr;
    // A date or a number is read from the report's text whole: where the
    // report wrapped it, its lines would part the currency from the value or
    // cut the digits.
    QString whole;
    if (Style && (Style->IsDate() || (f && f->Kind == fkNumeric))) {
        whole = Obj->JoinedText();
        if (whole.endsWith(QLatin1String("\r\n")))
            whole.chop(2);
    }
    TDateTime date = 0;
    if (Style && Style->IsDate() && lvxTextToDate(whole, f->FormatStr, date)) {
        WriteLn(QStringLiteral("<Data ss:Type=\"DateTime\">") + FormatDateTime(QStringLiteral("yyyy-mm-dd"), date)
                + QStringLiteral("T00:00:00.000</Data>"));
        return;
    }
    if (f && f->Kind == fkNumeric && LooksNumeric(whole)) {
        const TFormatSettings &fs = FormatSettings();
        QString shown = whole;
        if (!fs.CurrencyString.isEmpty())
            shown.remove(fs.CurrencyString);
        shown.remove(QChar(0xA0));
        const QString decimal = f->DecimalSeparator.isEmpty() ? QString(fs.DecimalSeparator) : f->DecimalSeparator;
        // Only a real number may become a number cell; "", "-" or "1.2.3"
        // would make the workbook unreadable or change the value.
        double number = 0;
        if (lvxTextToNumber(shown, decimal, QString(fs.ThousandSeparator), number)) {
            QString value = shown;
            if (!fs.ThousandSeparator.isNull() && QString(fs.ThousandSeparator) != decimal)
                value.remove(fs.ThousandSeparator);
            value.replace(decimal, QStringLiteral("."));
            WriteLn(QStringLiteral("<Data ss:Type=\"Number\">") + value.trimmed() + QStringLiteral("</Data>"));
            return;
        }
    }
    // One line built in place: a cell may hold a long memo's whole text.
    const QString Text = CellText(Obj);
    static const QLatin1String kOpen("<Data ss:Type=\"String\">"), kClose("</Data>");
    QString line;
    line.reserve(kOpen.size() + Text.size() + Text.count(QLatin1Char('\n')) * 4 + kClose.size());
    line += kOpen;
    AppendEscaped(line, Text);
    line += kClose;
    WriteLn(line);
}

void TlvxXMLExport::CloseSheet()
{
    WriteLn(QStringLiteral("</Table>"));
    WriteLn(QStringLiteral("<WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">"));
    WriteLn(QStringLiteral("<PageSetup>"));
    const int known = FPaperNames ? int(FPaperNames->indexOf(FSheetPageName)) : -1;
    const bool byPages = FSplit == ssRPages || FSplit == ssPrintOnPrev;
    const TPrinterOrientation orientation =
        byPages && known >= 0 ? FPaperOrientations[size_t(known)] : FPageOrientation;
    if (orientation == poLandscape)
        WriteLn(QStringLiteral("<Layout x:Orientation=\"Landscape\"/>"));
    WriteLn(QStringLiteral("<PageMargins x:Bottom=\"") + Fixed2(FPageBottom / 26.6L) + QStringLiteral("\" x:Left=\"")
            + Fixed2(FPageLeft / 26.6L) + QStringLiteral("\" x:Right=\"") + Fixed2(FPageRight / 26.6L)
            + QStringLiteral("\" x:Top=\"") + Fixed2(FPageTop / 26.6L) + QStringLiteral("\"/>"));
    WriteLn(QStringLiteral("</PageSetup>"));
    int paper = -1;
    if (byPages && known >= 0)
        paper = FPaperSizes[size_t(known)];
    else if (!byPages && FPaperNames && FPaperNames->size() == 1)
        paper = FPaperSizes[0];
    if (paper >= 0) {
        WriteLn(QStringLiteral("<Print>"));
        WriteLn(QStringLiteral("<ValidPrinterInfo/>"));
        WriteLn(QStringLiteral("<PaperSizeIndex>") + QString::number(paper) + QStringLiteral("</PaperSizeIndex>"));
        WriteLn(QStringLiteral("</Print>"));
    }
    WriteLn(QStringLiteral("</WorksheetOptions>"));
    if (FExportPageBreaks) {
        WriteLn(QStringLiteral("<PageBreaks xmlns=\"urn:schemas-microsoft-com:office:excel\">"));
        WriteLn(QStringLiteral("<RowBreaks>"));
        for (const int n : FRowBreaks) {
            WriteLn(QStringLiteral("<RowBreak>"));
            WriteLn(QStringLiteral("<Row>") + QString::number(n) + QStringLiteral("</Row>"));
            WriteLn(QStringLiteral("</RowBreak>"));
        }
        WriteLn(QStringLiteral("</RowBreaks>"));
        WriteLn(QStringLiteral("</PageBreaks>"));
    }
    if (!FRowBreaks.empty())
        FRowsOfEarlierSheets += FRowBreaks.back();
    FRowBreaks.clear();
    WriteLn(QStringLiteral("</Worksheet>"));
}
