/*
 * Writes the prepared pages as HTML. The output is either one document with a table per page, or
 * one file per page when Multipage is set. It can add a navigator frame, a frameset, pictures
 * saved as separate files and CSS classes for the grid's styles. Start sets the document head and
 * tail and settles options against the transport, and SetupMatrix configures the grid. Page hooks
 * count pages and capture the background. FinishPage writes each page file in multipage mode,
 * while Finish writes the single document and then the navigator and frameset. Each file it makes
 * is opened and closed through the transport and listed in Files().
 */
#include "report/export/lvxExportHTML.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Pictures.h"
#include "platform/os/Shell.h"
#include "report/export/lvxExportMatrix.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxProgressHandle.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "report/runtime/lvxGraphicUtils.h"
#include <QDir>
#include <QFileInfo>

QUIRAMOR_IMPLEMENT_CLASS(TlvxHTMLExport)

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Text inside a script's string literal.
QString JsString(const QString &Text)
{
    QString out = Text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    out.replace(QLatin1Char('<'), QLatin1String("\\x3c"));
    return out;
}

// Rounds a length to whole pixels for attributes and CSS.
QString Px(long double Value)
{
    return QString::number(Round(double(Value)));
}

} // namespace

// Lists the names of the picture type values, in the order of the values, for publishing
// PictureType by name.
const TEnumInfo &TlvxPictureTypeInfo()
{
    static const TEnumInfo info(QStringLiteral("TlvxPictureType"), {"gpPNG", "gpBMP", "gpEMF", "gpWMF", "gpJPG", "gpGIF"});
    return info;
}

TlvxHTMLExport::TlvxHTMLExport(TComponent *AOwner) : TlvxMatrixExportFilter(AOwner)
{
    SetFilterDesc(lvxGet(8210));
    SetDefaultExt(lvxGet(8211));
}

TlvxHTMLExport::~TlvxHTMLExport() = default;

void TlvxHTMLExport::Publish(TPublisher<TlvxHTMLExport> &P)
{
    using T = TlvxHTMLExport;
    P.Bool("ExportPictures", &T::GetFlag<&T::ExportPictures>, &T::SetFlag<&T::ExportPictures>).Default(true);
    P.Bool("ExportStyles", &T::GetFlag<&T::ExportStyles>, &T::SetFlag<&T::ExportStyles>).Default(true);
    P.Bool("FixedWidth", &T::GetFlag<&T::FixedWidth>, &T::SetFlag<&T::FixedWidth>).Default(true);
    P.Bool("PicsInSameFolder", &T::GetFlag<&T::PicsInSameFolder>, &T::SetFlag<&T::PicsInSameFolder>).Default(false);
    P.Bool("Navigator", &T::GetFlag<&T::Navigator>, &T::SetFlag<&T::Navigator>).Default(false);
    P.Bool("Multipage", &T::GetFlag<&T::Multipage>, &T::SetFlag<&T::Multipage>).Default(false);
    P.Bool("MozillaFrames", &T::GetFlag<&T::MozillaFrames>, &T::SetFlag<&T::MozillaFrames>).Default(false);
    P.Bool("AbsLinks", &T::GetFlag<&T::AbsLinks>, &T::SetFlag<&T::AbsLinks>).Default(false);
    P.Bool("Background", &T::GetFlag<&T::Background>, &T::SetFlag<&T::Background>).Default(false);
    P.Bool("Centered", &T::GetFlag<&T::Centered>, &T::SetFlag<&T::Centered>).Default(false);
    P.Bool("EmptyLines", &T::GetFlag<&T::EmptyLines>, &T::SetFlag<&T::EmptyLines>).Default(true);
    P.Bool("Print", &T::GetFlag<&T::Print>, &T::SetFlag<&T::Print>).Default(false);
    P.Enum("PictureType", TlvxPictureTypeInfo(), &T::GetPictureType, &T::SetPictureType).Default(gpPNG);
    P.String("URLTarget", &T::GetURLTarget, &T::SetURLTarget);
    P.Bool("OpenAfterExport", &T::OpenAfterExport, &T::SetOpenAfterExport).Default(false);
    P.Bool("Server", &T::GetFlag<&T::Server>, &T::SetFlag<&T::Server>).Default(false);
    P.Bool("UseTemplates", &T::GetFlag<&T::UseTemplates>, &T::SetFlag<&T::UseTemplates>).Default(false);
}

QString TlvxHTMLExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("HTMLexport"));
}

// ----- names

QString TlvxHTMLExport::BaseName() const
{
    // completeBaseName drops only the last suffix: "out.v2.html" gives "out.v2".
    return QFileInfo(FName).completeBaseName();
}

QString TlvxHTMLExport::FilePrefix() const
{
    const QFileInfo info(FName);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    // Path prefix for the side files. For "/r/out.html" it is "/r/out." with PicsInSameFolder,
    // else "/r/out.files/".
    return PicsInSameFolder ? stem + QLatin1Char('.') : stem + QStringLiteral(".files/");
}

// The prefix that pages use to link pictures. Multipage page files and a navigator's main.html sit
// in the side folder beside the pictures, so they need no prefix. The order of the tests decides:
// PicsInSameFolder wins over all, AbsLinks gives an absolute folder path.
QString TlvxHTMLExport::LinkPrefix() const
{
    if (PicsInSameFolder)
        return BaseName() + QLatin1Char('.');
    if (Multipage)
        return QString();
    if (AbsLinks)
        return QFileInfo(FName).absolutePath() + QLatin1Char('/') + BaseName() + QStringLiteral(".files/");
    if (Navigator)
        return QString();
    return BaseName() + QStringLiteral(".files/");
}

// Links from the frameset file, which sits beside FName, into the side files.
QString TlvxHTMLExport::FramePrefix() const
{
    return PicsInSameFolder ? BaseName() + QLatin1Char('.') : BaseName() + QStringLiteral(".files/");
}

// ----- protocol

TlvxCustomIOTransport *TlvxHTMLExport::Transport()
{
    // The transport is made once per run. Start resets it, so each run asks OutputTransport again.
    if (!FTransport)
        FTransport = OutputTransport();
    return FTransport;
}

bool TlvxHTMLExport::Start()
{
    HTMLDocumentBegin.clear();
    HTMLDocumentEnd.clear();
    // Server output has no doctype, head or closing tags. WritePage writes the toolbar template
    // there instead of a title.
    if (!Server) {
        HTMLDocumentBegin << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">")
                          << QStringLiteral("<html><head>")
                          << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">")
                          << QStringLiteral("<meta name=Generator content=\"Quiramor report engine\">");
        HTMLDocumentEnd << QStringLiteral("</body></html>");
    }
    FTransport = nullptr;
    // When the transport reports one container for all files, side files take the dotted prefix
    // rather than a subfolder.
    if (!FStream && Transport()->AllInOneContainer())
        PicsInSameFolder = true;
    // A slave export without a file name is cut down to one page with its pictures beside it: no
    // navigator, page files, background or opening afterwards.
    if (SlaveExport() && FName.isEmpty()) {
        SetOpenAfterExport(false);
        ExportPictures = true;
        PicsInSameFolder = true;
        Navigator = false;
        Multipage = false;
        Background = false;
    }
    return TlvxMatrixExportFilter::Start();
}

void TlvxHTMLExport::SetupMatrix(TlvxIEMatrix &Matrix)
{
    // Counters restart each run. The page number names multipage files, and the picture count
    // names img files.
    FCurrentPage = 0;
    FPicturesCount = 0;
    Matrix.Report = FReport;
    // The grid shows progress only in single-document mode, where Finish prepares the whole grid
    // at once.
    Matrix.ShowProgress = ShowProgress() && !Multipage;
    Matrix.Inaccuracy = 0.5L;
    Matrix.RotatedAsImage = true;
    Matrix.FramesOptimization = true;
    Matrix.Background = Background;
    Matrix.RichText = true;
    Matrix.PlainRich = true;
    Matrix.EmptyLines = EmptyLines;
    // A caller stream takes one document and no side files, so page files, pictures and the
    // navigator are switched off.
    if (FStream) {
        Multipage = false;
        ExportPictures = false;
        Navigator = false;
    }
    // A fresh list collects every file written in this run.
    SetFiles(std::make_unique<TStringList>());
}

void TlvxHTMLExport::StartPage(TlvxReportPage *, int)
{
    // FCurrentPage ends as the page count, which the navigator writes as lvPgCnt.
    ++FCurrentPage;
    // Each page starts without a background; ViewAdded captures one if the page has one.
    FBackImage.reset();
    FBackImageExist = false;
}

bool TlvxHTMLExport::AcceptsView(TlvxView *View)
{
    // Views other than memos and lines, such as pictures, are accepted only when ExportPictures is
    // set.
    return dynamic_cast<TlvxCustomMemoView *>(View) || dynamic_cast<TlvxLineView *>(View) || ExportPictures;
}

void TlvxHTMLExport::ViewAdded(TlvxView *View)
{
    // Only the view named _pagebackground is drawn, into a bitmap of its rounded size. The drawing
    // is shifted by the view's absolute position so that its top-left corner lands at 0,0.
    if (View->Name() != QLatin1String("_pagebackground") || !ExportPictures || !Background)
        return;
    FBackImage = std::make_unique<TBitmap>();
    FBackImage->SetSize(int(Round(double(View->Width()))), int(Round(double(View->Height()))));
    View->Draw(FBackImage->Canvas(), 1, 1, -View->AbsLeft(), -View->AbsTop());
    FBackImageExist = true;
}

void TlvxHTMLExport::FinishPage(TlvxReportPage *Page, int Index)
{
    // Without a grid, or in single-document mode, the base filter handles the page.
    if (!FMatrix || !Multipage) {
        TlvxMatrixExportFilter::FinishPage(Page, Index);
        return;
    }
    // Each page's grid is prepared and written to its own file, such as "/r/out.files/3.html" for
    // the third page, then cleared for the next page.
    FMatrix->Prepare();
    const QString name = FilePrefix() + QString::number(FCurrentPage) + QStringLiteral(".html");
    TStream *s = nullptr;
    try {
        s = OpenFile(name);
        Files()->Add(name);
        WritePage(s);
    } catch (const Exception &e) {
        CloseFile(s);
        FMatrix->Clear();
        lvxReportError(FReport, e.Message(), TlvxErrorSource::Export);
        return;
    }
    CloseFile(s);
    FMatrix->Clear();
}

void TlvxHTMLExport::Finish()
{
    if (!FMatrix)
        return;
    // FreeState runs on every way out, including the return after a cancel below.
    TScopeGuard free([this] { FreeState(); });
    if (!Multipage) {
        if (ShowProgress()) {
            FProgress = std::make_unique<TlvxProgressHandle>();
            // Progress runs over PagesCount()-1 steps; WritePage ticks it at each page break.
            FProgress->Execute(FMatrix->PagesCount() - 1, lvxResources()->Get(QStringLiteral("ProgressWait")), true,
                               true);
        }
        FMatrix->Prepare();
        // A cancel during preparation writes nothing.
        if (FProgress && FProgress->Terminated())
            return;
        TStream *s = nullptr;
        try {
            if (FStream) {
                s = FStream;
            } else {
                // With a navigator, the document is main.html in the side folder, and FName
                // becomes the frameset.
                const QString name = Navigator ? FilePrefix() + QStringLiteral("main.html") : FName;
                s = OpenFile(name);
                Files()->Add(name);
            }
            WritePage(s);
        } catch (const Exception &e) {
            if (s != FStream)
                CloseFile(s);
            FMatrix->Clear();
            lvxReportError(FReport, e.Message(), TlvxErrorSource::Export);
            s = FStream;
        }
        FMatrix->Clear();
        if (s != FStream)
            CloseFile(s);
        FProgress.reset();
    }
    // The navigator and frameset come after all pages, since the navigator needs the final page
    // count. Server runs write neither.
    if (Navigator && !Server) {
        try {
            WriteNavigator();
            WriteFrameset();
        } catch (const Exception &e) {
            lvxReportError(FReport, e.Message(), TlvxErrorSource::Export);
        }
    }
}

void TlvxHTMLExport::OpenResult()
{
    if (!OpenAfterExport() || FStream)
        return;
    // Opens the frameset or the single file, or the first page file in multipage mode without a
    // navigator.
    ShellOpen(Navigator || !Multipage ? FName : FilePrefix() + QStringLiteral("1.html"));
}

// ----- files

TStream *TlvxHTMLExport::OpenFile(const QString &Name)
{
    // A null stream from the transport becomes an exception naming the file.
    TStream *s = Transport()->GetStream(Name);
    if (!s)
        throw Exception(CreateFileErrorText(Name, QString()));
    return s;
}

void TlvxHTMLExport::CloseFile(TStream *Stream)
{
    // The caller's stream is never closed here; it stays open for the caller.
    if (Stream && Stream != FStream) {
        Transport()->DoFilterSave(Stream);
        Transport()->FreeStream(Stream);
    }
}

void TlvxHTMLExport::WriteLn(TStream *S, const QString &Line)
{
    // The line end joins the bytes, which have room for it, not the text.
    QByteArray bytes = Line.toUtf8();
    bytes += "\r\n";
    S->WriteBuffer(bytes.constData(), bytes.size());
}

QString TlvxHTMLExport::WritePicture(TGraphic *Graphic, const QString &Name)
{
    QString link;
    // An OnExportImage handler takes over: no file is written or listed, and the link it gives is
    // used as it is.
    if (OnExportImage) {
        OnExportImage(Graphic, PictureType, link);
        return link;
    }
    const QString file = FilePrefix() + Name;
    TStream *s = OpenFile(file);
    // Closes the picture file on every way out, also when WritePictureAs throws.
    struct Close {
        TlvxHTMLExport *e;
        TStream *s;
        ~Close() { e->CloseFile(s); }
    } close{this, s};
    WritePictureAs(Graphic, s, PictureType);
    Files()->Add(file);
    link = LinkPrefix() + Name;
    // Server links are prefixed with the name of the last folder in the picture file's path.
    if (Server)
        link = QFileInfo(file).dir().dirName() + QLatin1Char('/') + link;
    return link;
}

// ----- the page writer

namespace {

// Escapes the four characters that matter in text and in double-quoted attributes. Every other
// character, single quotes included, goes through unchanged.
void AppendEscaped(QString &Out, QChar C)
{
    if (C == QLatin1Char('"'))
        Out += QLatin1String("&quot;");
    else if (C == QLatin1Char('&'))
        Out += QLatin1String("&amp;");
    else if (C == QLatin1Char('<'))
        Out += QLatin1String("&lt;");
    else if (C == QLatin1Char('>'))
        Out += QLatin1String("&gt;");
    else
        Out += C;
}

} // namespace

QString TlvxHTMLExport::Escape(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text)
        AppendEscaped(out, c);
    return out;
}

QString TlvxHTMLExport::Title() const
{
    // The title is the report options' name, else the report file's base name. It is empty when
    // the report is not a TlvxReport.
    auto *report = dynamic_cast<TlvxReport *>(FReport);
    if (!report)
        return QString();
    const QString name = report->ReportOptions()->Name();
    return name.isEmpty() ? QFileInfo(report->FileName).completeBaseName() : name;
}

void TlvxHTMLExport::WritePage(TStream *S)
{
    for (const QString &line : HTMLDocumentBegin)
        WriteLn(S, line);
    WriteLn(S, QString());
    // Server pages print themselves. Other pages print their parent window, which for a page
    // inside the frameset is the frameset.
    if (Print)
        WriteLn(S, Server ? QStringLiteral("<script language=\"javascript\" type=\"text/javascript\"> print();</script>")
                          : QStringLiteral("<script language=\"javascript\" type=\"text/javascript\"> parent.focus(); "
                                           "parent.print();</script>"));
    if (!Server) {
        WriteLn(S, QStringLiteral("<title>") + Escape(Title()) + QStringLiteral("</title>"));
    } else if (OnGetToolbarTemplate) {
        QString text;
        const int total = FReport && FReport->PreviewPages() ? FReport->PreviewPages()->Count() : 0;
        OnGetToolbarTemplate(FCurrentPage, total, Multipage, Navigator, text);
        WriteLn(S, text);
    }
    if (ExportStyles)
        WriteStyles(S);
    if (!Server) {
        WriteLn(S, QStringLiteral("</head>"));
        QString body = QStringLiteral("<body");
        if (FBackImageExist && ExportPictures && FBackImage) {
            const QString link =
                WritePicture(FBackImage.get(), QStringLiteral("backgrnd.") + PictureTypeExtension(PictureType));
            body += QStringLiteral(" background=\"") + Escape(link) + QLatin1Char('"');
        }
        WriteLn(S, body + QStringLiteral(" bgcolor=\"#FFFFFF\" text=\"#000000\">"));
        for (const QString &line : HTMLDocumentBody)
            WriteLn(S, line);
        WriteLn(S, QString());
    }
    // Each page's table follows an anchor PageN<k>. These anchors are the targets of @ links and
    // of the navigator in single-document mode.
    WriteLn(S, QStringLiteral("<a name=\"PageN1\"></a>"));
    WriteLn(S, TableHead(false));
    WriteLn(S, WidthRow());
    bool tableOpen = true;
    int page = 0;
    for (int y = 0; y < FMatrix->Height() - 1; ++y) {
        if (FProgress && FProgress->Terminated() && !Multipage)
            break;
        // Row height is the gap between grid lines divided by 1.03, so 103 units give 100px. A
        // height that rounds to 0 is written as 1px.
        const long double h = (FMatrix->GetYPosById(y + 1) - FMatrix->GetYPosById(y)) / 1.03L;
        const int64_t rh = Round(double(h));
        WriteLn(S, QStringLiteral("<tr style=\"height:") + QString::number(rh == 0 ? 1 : rh) + QStringLiteral("px\">"));
        bool endsPage = false;
        // A row ends a page when the next page break, rounded, lies at or above this row's rounded
        // bottom edge. page counts the breaks passed.
        if (FMatrix->PagesCount() > 0 && page < FMatrix->PagesCount()
            && Round(double(FMatrix->GetPageBreak(page))) <= Round(double(FMatrix->GetYPosById(y + 1)))) {
            ++page;
            endsPage = true;
            if (FProgress)
                FProgress->Tick();
        }
        QString cells;
        for (int x = 0; x < FMatrix->Width() - 1; ++x) {
            const int id = FMatrix->GetCell(x, y);
            // An empty cell gets an empty td so that the columns stay aligned.
            if (id < 0) {
                cells += QStringLiteral("<td/>");
                continue;
            }
            TlvxIEMObject *obj = FMatrix->GetObjectById(id);
            // A spanning object is written at its first cell only; its colspan and rowspan cover
            // the rest.
            if (obj->Counter != 0)
                continue;
            obj->Counter = 1;
            int ox, oy, dx, dy;
            FMatrix->GetObjectPos(id, ox, oy, dx, dy);
            cells += CellText(obj, dx, dy);
        }
        WriteLn(S, cells);
        WriteLn(S, QStringLiteral("</tr>"));
        if (endsPage) {
            WriteLn(S, QStringLiteral("</table>"));
            tableOpen = false;
            // A new table starts only if rows remain, so the document never ends with an empty
            // table. Its page_break class begins a new printed page when styles are written.
            if (y < FMatrix->Height() - 2) {
                WriteLn(S, QStringLiteral("<a name=\"PageN") + QString::number(page + 1) + QStringLiteral("\"></a>"));
                WriteLn(S, TableHead(true));
                WriteLn(S, WidthRow());
                tableOpen = true;
            }
        }
    }
    // Also closes a table whose rows a cancel cut short.
    if (tableOpen)
        WriteLn(S, QStringLiteral("</table>"));
    for (const QString &line : HTMLDocumentEnd)
        WriteLn(S, line);
    WriteLn(S, QString());
}

QString TlvxHTMLExport::TableHead(bool PageBreak) const
{
    QString head = QStringLiteral("<table");
    // The fixed width is the grid's extent in pixels, from its left edge to its widest point.
    if (FixedWidth)
        head += QStringLiteral(" width=\"") + Px(FMatrix->MaxWidth() - FMatrix->Left()) + QLatin1Char('"');
    if (Centered)
        head += QStringLiteral(" align=\"center\"");
    head += QStringLiteral(" border=\"0\" cellspacing=\"0\" cellpadding=\"0\"");
    return head + (PageBreak ? QStringLiteral(" class=\"page_break\">") : QStringLiteral(">"));
}

QString TlvxHTMLExport::WidthRow() const
{
    QString row = QStringLiteral("<tr style=\"height: 1px\">");
    // A grid with no columns still gets one cell, so the row is not empty.
    if (FMatrix->Width() < 2)
        row += QStringLiteral("<td/>");
    // This 1px row sets each column's width: column x runs from grid line x to grid line x+1.
    for (int x = 0; x < FMatrix->Width() - 1; ++x)
        row += QStringLiteral("<td width=\"") + Px(FMatrix->GetXPosById(x + 1) - FMatrix->GetXPosById(x))
            + QStringLiteral("\"/>");
    return row + QStringLiteral("</tr>");
}

QString TlvxHTMLExport::CellText(TlvxIEMObject *Obj, int dx, int dy)
{
    QString text = Obj->Memo()->Text();
    if (text.endsWith(kCrLf))
        text.chop(2);
    QString cell = QStringLiteral("<td");
    // Spans are written only for more than one cell; dx and dy count the grid cells the object
    // covers.
    if (dx >= 2)
        cell += QStringLiteral(" colspan=\"") + QString::number(dx) + QLatin1Char('"');
    if (dy >= 2)
        cell += QStringLiteral(" rowspan=\"") + QString::number(dy) + QLatin1Char('"');
    if (ExportStyles && Obj->Style)
        cell += QStringLiteral(" class=\"s") + QString::number(Obj->StyleIndex) + QLatin1Char('"');
    // A blank cell gets a 1px font, so its line of text does not make the row taller than its set
    // height.
    if (QStringView(text).trimmed().isEmpty())
        cell += QStringLiteral(" style=\"font-size:1px\"");
    cell += QLatin1Char('>');
    QString url = Obj->URL;
    if (!url.isEmpty()) {
        // A URL starting with @ links inside the report. "@3" becomes "#PageN3" in one document,
        // or LinkPrefix() + "3.html" across page files.
        if (url.startsWith(QLatin1Char('@')))
            url = Multipage ? LinkPrefix() + url.mid(1) + QStringLiteral(".html") : QStringLiteral("#PageN") + url.mid(1);
        cell += QStringLiteral("<a href=\"") + Escape(url) + QLatin1Char('"');
        if (!URLTarget.isEmpty())
            cell += QStringLiteral(" target=\"") + Escape(URLTarget) + QLatin1Char('"');
        cell += QLatin1Char('>');
    }
    if (Obj->IsText) {
        // Paragraph tags are used only when the style has a paragraph gap and the memo has more
        // than one line.
        const bool paragraph = Obj->Style && Obj->Style->ParagraphGap != 0 && Obj->Memo()->Count() > 1;
        // Without a style the text is only escaped, so any tags in it show as text.
        const QString html = Obj->Style ? TextToHTML(text, *Obj->Style->Font, paragraph) : Escape(text);
        cell.reserve(cell.size() + html.size() + 16);
        cell += html.isEmpty() ? QStringLiteral("&nbsp;") : html;
    } else if (TBitmap *bmp = Obj->HasBitmap() ? Obj->Image() : nullptr; bmp && !bmp->Empty()) {
        const QString link = WritePicture(
            bmp, QStringLiteral("img") + QString::number(FPicturesCount) + QLatin1Char('.') + PictureTypeExtension(PictureType));
        ++FPicturesCount;
        cell += QStringLiteral("<img src=\"") + Escape(link) + QStringLiteral("\" width=\"") + QString::number(bmp->Width())
            + QStringLiteral("\" height=\"") + QString::number(bmp->Height()) + QStringLiteral("\" alt=\"\">");
    } else {
        cell += QStringLiteral("&nbsp;");
    }
    if (!url.isEmpty())
        cell += QStringLiteral("</a>");
    cell += QStringLiteral("</td>");
    return cell;
}

QString TlvxHTMLExport::TextToHTML(const QString &Text, const TFont &Font, bool Paragraph)
{
    TlvxHTMLTagsList tags;
    tags.SetAllowTags(true);
    // The tag defaults are the font's, so untagged parts keep its colour, size and style.
    tags.SetDefaults(Font.Color(), Font.Size(), Font.Style());
    QString s = Text;
    // A text without a tag is one run in the font's attributes: no tag per
    // character is made to say so.
    const bool plain = !s.contains(QLatin1Char('<'));
    if (!plain)
        tags.ExpandHTMLTags(s);
    // Nothing is written for empty plain text, or for tagged text that expands to no tag lines.
    if (plain ? s.isEmpty() : tags.Count() == 0)
        return QString();
    TlvxHTMLTag plainTag;
    plainTag.Style = Font.Style();
    plainTag.Color = Font.Color();
    // Only the first expanded line's tags are used, and characters beyond that line's tag count
    // are left out.
    const TlvxHTMLTags *line = plain ? nullptr : &tags.Items(0);
    const int count = plain ? int(s.size()) : std::min(int(s.size()), line->Count());
    // Gives the tag of each character, or the one font tag for plain text.
    const auto tagAt = [&](int k) -> const TlvxHTMLTag & { return line ? line->Items(k) : plainTag; };
    QString out;
    int i = 0;
    while (i < count) {
        const TlvxHTMLTag &t = tagAt(i);
        // Joins neighbouring characters of equal style, colour and sub/superscript into one run:
        // bold "ab" then plain "c" give <b>ab</b>c.
        int j = i + 1;
        while (j < count && tagAt(j).Style == t.Style && tagAt(j).Color == t.Color && tagAt(j).SubType == t.SubType)
            ++j;
        QString run;
        // Room for a line break's markup after each CR LF: one allocation.
        run.reserve(2 * (j - i));
        for (int k = i; k < j; ++k) {
            const QChar c = std::as_const(s)[k];
            // CR LF becomes <br>. A CR alone, or one whose LF starts the next run, is dropped.
            if (c == QLatin1Char('\r')) {
                if (k + 1 < j && std::as_const(s)[k + 1] == QLatin1Char('\n')) {
                    run += QLatin1String("<br>");
                    ++k;
                }
            } else {
                AppendEscaped(run, c);
            }
        }
        // Wrappers nest with bold innermost and the colour span outermost: bold italic red text
        // gives <span …><i><b>x</b></i></span>.
        if (t.Style.Contains(fsBold))
            run = QStringLiteral("<b>") + run + QStringLiteral("</b>");
        if (t.Style.Contains(fsItalic))
            run = QStringLiteral("<i>") + run + QStringLiteral("</i>");
        if (t.Style.Contains(fsUnderline))
            run = QStringLiteral("<u>") + run + QStringLiteral("</u>");
        if (t.Style.Contains(fsStrikeOut))
            run = QStringLiteral("<s>") + run + QStringLiteral("</s>");
        if (t.SubType == ssSubscript)
            run = QStringLiteral("<sub>") + run + QStringLiteral("</sub>");
        else if (t.SubType == ssSuperscript)
            run = QStringLiteral("<sup>") + run + QStringLiteral("</sup>");
        // A colour of 0 gets no span.
        if (t.Color != 0)
            run = QStringLiteral("<span style=\"color:") + lvxColorToHTML(t.Color) + QStringLiteral("\">") + run
                + QStringLiteral("</span>");
        out += run;
        i = j;
    }
    return Paragraph ? QStringLiteral("<p>") + out + QStringLiteral("</p>") : out;
}

void TlvxHTMLExport::WriteStyles(TStream *S)
{
    WriteLn(S, QStringLiteral("<style type=\"text/css\"><!-- "));
    // The page_break rule serves the tables after the first. Each grid style becomes class
    // s<index>, the class CellText writes.
    WriteLn(S, QStringLiteral(".page_break {page-break-before: always;}"));
    for (int i = 0; i < FMatrix->StylesCount(); ++i)
        WriteLn(S, StyleText(i, *FMatrix->GetStyleById(i)));
    WriteLn(S, QStringLiteral("P {margin: 0;}"));
    WriteLn(S, QStringLiteral("--></style>"));
}

QString TlvxHTMLExport::StyleText(int Index, const TlvxIEMStyle &St) const
{
    QStringList l;
    l << QStringLiteral(".s") + QString::number(Index) + QStringLiteral(" {");
    l << QStringLiteral(" font-family: ") + St.Font->Name() + QLatin1Char(';');
    // Points become pixels at 96 per 72, so 9pt gives 12px.
    l << QStringLiteral(" font-size: ") + Px(St.Font->Size() * 96.0L / 72) + QStringLiteral("px;");
    const TFontStyles fs = St.Font->Style();
    QString color = QStringLiteral(" color: ") + lvxColorToHTML(St.Font->Color()) + QLatin1Char(';');
    if (fs.Contains(fsBold))
        color += QStringLiteral(" font-weight: bold;");
    color += fs.Contains(fsItalic) ? QStringLiteral(" font-style: italic;") : QStringLiteral(" font-style: normal;");
    // Both decorations in one value: CSS drops a declaration it cannot read.
    if (fs.Contains(fsUnderline) && fs.Contains(fsStrikeOut))
        color += QStringLiteral(" text-decoration: underline line-through;");
    else if (fs.Contains(fsUnderline))
        color += QStringLiteral(" text-decoration: underline;");
    else if (fs.Contains(fsStrikeOut))
        color += QStringLiteral(" text-decoration: line-through;");
    l << color;
    l << (St.Color == clNone ? QStringLiteral(" background-color: transparent;")
                             : QStringLiteral(" background-color: ") + lvxColorToHTML(St.Color) + QLatin1Char(';'));
    if (St.ParagraphGap > 0)
        l << QStringLiteral("  text-indent: ") + lvxFloatToStr(St.ParagraphGap) + QStringLiteral("px;");
    if (!St.FrameTyp.IsEmpty()) {
        // Indexed by the frame line's style value.
        static const char *const kStyle[] = {"solid", "dashed", "dotted", "dashed", "dotted", "double", "dotted", "double"};
        const struct {
            TlvxFrameType side;
            const char *word;
            const TlvxFrameLine *line;
        } sides[] = {{ftLeft, "-left-", St.LeftLine.get()},
                     {ftRight, "-right-", St.RightLine.get()},
                     {ftTop, "-top-", St.TopLine.get()},
                     {ftBottom, "-bottom-", St.BottomLine.get()}};
        for (const auto &side : sides) {
            const QString b = QStringLiteral(" border") + QLatin1String(side.word);
            // A side without a frame gets width 0, so no border shows there.
            if (!St.FrameTyp.Contains(side.side)) {
                l << b + QStringLiteral("width: 0px;");
                continue;
            }
            // Widths are scaled by 3 for double lines, else by 1.2, and any width below 1 is
            // raised to 1. A 0.5 line gives 0.6 and is written as 1px.
            long double w = side.line->Width() * (side.line->Style() == fsDouble ? 3 : 1.2L);
            if (w > 0 && w < 1)
                w = 1;
            l << b + QStringLiteral("color:") + lvxColorToHTML(side.line->Color()) + QLatin1Char(';') + b
                    + QStringLiteral("style: ") + QLatin1String(kStyle[side.line->Style()]) + QLatin1Char(';') + b
                    + QStringLiteral("width: ") + Px(w) + QStringLiteral("px;");
        }
    }
    // Indexed by the style's alignment values.
    static const char *const kH[] = {"Left", "Right", "Center", "Justify"};
    static const char *const kV[] = {"Top", "Bottom", "Middle"};
    l << QStringLiteral(" text-align: ") + QLatin1String(kH[St.HAlign]) + QStringLiteral("; vertical-align: ")
            + QLatin1String(kV[St.VAlign]) + QLatin1Char(';');
    // The vertical gap becomes padding on the aligned side, top or bottom. Centred text, and gaps
    // of 0.5 or less, get none.
    if (St.GapY > 0.5L && St.VAlign != vaCenter)
        l << (St.VAlign == vaTop ? QStringLiteral(" padding-top: ") : QStringLiteral(" padding-bottom: "))
                + Px(St.GapY) + QStringLiteral("px;");
    // The horizontal gap pads the left for left and block alignment and the right for right and
    // block alignment. Centred text gets no padding.
    if (St.GapX > 0.5L) {
        if (St.HAlign == haLeft || St.HAlign == haBlock)
            l << QStringLiteral(" padding-left: ") + Px(St.GapX) + QStringLiteral("px;");
        if (St.HAlign == haRight || St.HAlign == haBlock)
            l << QStringLiteral(" padding-right: ") + Px(St.GapX) + QStringLiteral("px;");
    }
    l << QStringLiteral("}");
    return l.join(kCrLf);
}

// ----- navigator and frameset

QString TlvxHTMLExport::NavigatorPage() const
{
    // The report file name, with the first match of ReportPath removed, is percent-encoded for the
    // refresh URL. ASCII letters and digits stay; any other character becomes % and two hex digits
    // of its low byte, so "a b" gives "a%20b".
    auto *report = dynamic_cast<TlvxReport *>(FReport);
    QString repName = report ? report->FileName : QString();
    if (!ReportPath.isEmpty()) {
        const int at = repName.indexOf(ReportPath);
        if (at >= 0)
            repName.remove(at, ReportPath.size());
    }
    QString encoded;
    for (const QChar c : repName)
        encoded += c.isLetterOrNumber() && c.unicode() < 128
            ? QString(c)
            : QLatin1Char('%') + QString::asprintf("%02X", unsigned(c.unicode() & 0xFF));
    const QString prefix = PicsInSameFolder ? BaseName() + QLatin1Char('.') : QString();
    // By default, refresh reloads the result for this report and print prints the main frame.
    // RefreshLink or PrintLink replace these, inserted as script string literals.
    const QString refresh = RefreshLink.isEmpty()
        ? QStringLiteral("parent.location = \"result?report=") + encoded + QStringLiteral("&multipage=")
            + (Multipage ? QLatin1Char('1') : QLatin1Char('0')) + QStringLiteral("\";")
        : QStringLiteral("parent.location = \"") + JsString(RefreshLink) + QStringLiteral("\";");
    const QString print = PrintLink.isEmpty() ? QStringLiteral("parent.mainFrame.focus(); parent.mainFrame.print();")
                                              : QStringLiteral("parent.location = \"") + JsString(PrintLink) + QStringLiteral("\";");
    // The button captions come from resources and are escaped for attributes.
    const auto res = [](const char *Key) { return lvxResources()->Get(QLatin1String(Key)); };
    QStringList p;
    p << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">")
      << QStringLiteral("<html><head>")
      << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">")
      << QStringLiteral("<meta name=Generator content=\"Quiramor report engine\">") << QStringLiteral("<title></title>")
      << QStringLiteral("<style type=\"text/css\"><!--")
      << QStringLiteral("body { font-family: Tahoma; font-size: 8px; font-weight: bold; font-style: normal; "
                        "text-align: center; vertical-align: middle; }")
      << QStringLiteral("input { text-align: center; }")
      << QStringLiteral(".nav { font : 9pt Tahoma; color : #283e66; font-weight : bold; text-decoration : none; }")
      << QStringLiteral("--></style>") << QStringLiteral("<script language=\"javascript\" type=\"text/javascript\"><!--")
      << QStringLiteral("  var lvCurPage = 1;")
      << QStringLiteral("  var lvPgCnt = ") + QString::number(FCurrentPage) + QLatin1Char(';')
      << QStringLiteral("  var lvRepName = \"") + encoded + QStringLiteral("\";")
      << QStringLiteral("  var lvMultipage = ") + (Multipage ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(';')
      << QStringLiteral("  var lvPrefix = \"") + JsString(prefix) + QStringLiteral("\";")
      << QStringLiteral("  function DoPage(PgN) {")
      << QStringLiteral("    if ((PgN > 0) && (PgN <= lvPgCnt) && (PgN != lvCurPage)) {")
      << QStringLiteral("      if (lvMultipage > 0)")
      << QStringLiteral("        parent.mainFrame.location = lvPrefix + PgN + \".html\";")
      << QStringLiteral("      else")
      << QStringLiteral("        parent.mainFrame.location = lvPrefix + \"main.html#PageN\" + PgN;")
      << QStringLiteral("      UpdateNav(PgN);")
      << QStringLiteral("    } else document.PgForm.PgEdit.value = lvCurPage;") << QStringLiteral("  }")
      << QStringLiteral("  function UpdateNav(PgN) {") << QStringLiteral("    lvCurPage = PgN;")
      << QStringLiteral("    document.PgForm.PgEdit.value = PgN;")
      << QStringLiteral("    document.PgForm.bFirst.disabled = document.PgForm.bPrev.disabled = (PgN == 1);")
      << QStringLiteral("    document.PgForm.bNext.disabled = document.PgForm.bLast.disabled = (PgN == lvPgCnt);")
      << QStringLiteral("  }") << QStringLiteral("  function RefreshRep() { ") + refresh + QStringLiteral(" }")
      << QStringLiteral("  function PrintRep() { ") + print + QStringLiteral(" }")
      << QStringLiteral("--></script></head>")
      << QStringLiteral("<body bgcolor=\"#DDDDDD\" onload=\"UpdateNav(lvCurPage)\">")
      << QStringLiteral("<form name=\"PgForm\" action=\"\" onsubmit=\"DoPage(document.PgForm.PgEdit.value); return false;\">")
      << QStringLiteral("<table cellspacing=\"0\" align=\"left\" cellpadding=\"0\" border=\"0\" width=\"100%\"><tr>")
      << QStringLiteral("<td><input type=\"button\" name=\"bFirst\" class=\"nav\" value=\"") + Escape(res("HTMLNavFirst"))
            + QStringLiteral("\" onclick=\"DoPage(1)\"></td>")
      << QStringLiteral("<td><input type=\"button\" name=\"bPrev\" class=\"nav\" value=\"") + Escape(res("HTMLNavPrev"))
            + QStringLiteral("\" onclick=\"if (lvCurPage > 1) DoPage(lvCurPage - 1)\"></td>")
      << QStringLiteral("<td><input type=\"text\" class=\"nav\" size=\"4\" name=\"PgEdit\" value=\"1\"></td>")
      << QStringLiteral("<td><input type=\"button\" name=\"bNext\" class=\"nav\" value=\"") + Escape(res("HTMLNavNext"))
            + QStringLiteral("\" onclick=\"DoPage(lvCurPage + 1)\"></td>")
      << QStringLiteral("<td><input type=\"button\" name=\"bLast\" class=\"nav\" value=\"") + Escape(res("HTMLNavLast"))
            + QStringLiteral("\" onclick=\"DoPage(lvPgCnt)\"></td>")
      << QStringLiteral("<td></td>")
      << QStringLiteral("<td align=\"right\">") + Escape(res("HTMLNavTotal"))
            + QStringLiteral(": <script language=\"javascript\" type=\"text/javascript\"> document.write(lvPgCnt);</script></td>")
      << QStringLiteral("</tr></table></form></body></html>");
    return p.join(kCrLf);
}

void TlvxHTMLExport::WriteNavigator()
{
    QString text;
    // With UseTemplates the handler supplies the whole page; with no handler, an empty page is
    // written.
    if (UseTemplates) {
        if (OnGetNavTemplate) {
            auto *report = dynamic_cast<TlvxReport *>(FReport);
            OnGetNavTemplate(report ? report->FileName : QString(), Multipage, PicsInSameFolder,
                             BaseName() + QLatin1Char('.'), FCurrentPage, text);
        }
    } else {
        text = NavigatorPage();
    }
    // The navigator is nav.html among the side files; the frameset's topFrame loads it.
    const QString name = FilePrefix() + QStringLiteral("nav.html");
    TStream *s = OpenFile(name);
    struct Close {
        TlvxHTMLExport *e;
        TStream *s;
        ~Close() { e->CloseFile(s); }
    } close{this, s};
    Files()->Add(name);
    WriteLn(s, text);
}

void TlvxHTMLExport::WriteFrameset()
{
    QString text;
    if (UseTemplates) {
        if (OnGetMainTemplate)
            OnGetMainTemplate(Title(), FramePrefix(), Multipage, Navigator, text);
    } else {
        // The frame sources point into the side files: nav.html on top, and main.html or the first
        // page file below. Rows "32,*" give the navigator a 32-pixel strip.
        const QString frames = Escape(FramePrefix());
        text = QStringList{
            QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" \"http://www.w3.org/TR/html4/frameset.dtd\">"),
            QStringLiteral("<html><head>"), QStringLiteral("<title>") + Escape(Title()) + QStringLiteral("</title>"),
            QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
            QStringLiteral("<script language=\"javascript\" type=\"text/javascript\"> </script></head>"),
            QStringLiteral("<frameset rows=\"32,*\" cols=\"*\">"),
            QStringLiteral("<frame name=\"topFrame\" src=\"") + frames + QStringLiteral("nav.html\" noresize scrolling=\"no\">"),
            QStringLiteral("<frame name=\"mainFrame\" src=\"") + frames
                + (Multipage ? QStringLiteral("1.html") : QStringLiteral("main.html")) + QStringLiteral("\">"),
            QStringLiteral("</frameset>"), QStringLiteral("</html>")}
                   .join(kCrLf);
    }
    // The frameset takes the chosen file name, so opening FName shows the navigator and the pages
    // together.
    TStream *s = OpenFile(FName);
    struct Close {
        TlvxHTMLExport *e;
        TStream *s;
        ~Close() { e->CloseFile(s); }
    } close{this, s};
    Files()->Add(FName);
    WriteLn(s, text);
}
