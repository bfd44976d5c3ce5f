/*
 * Exports a report to a spreadsheet by driving the Excel application through OLE automation. The
 * matrix filter lays the report's objects onto a cell grid that SetupMatrix configures, and
 * StartPage keeps only the first page's margins. WriteOutput opens the application through
 * TlvxExcel and fills the sheet on one of two paths. The fast path sets row heights, styles,
 * borders, merges and number formats per batch of ranges and all values in one array; the other
 * path works cell by cell. The workbook is then saved on a worker thread. Phase and Tick drive the
 * progress window and latch a Cancel, which every loop checks.
 */
#include "report/export/lvxExportXLS.h"
#include "report/model/lvxMemoView.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Pictures.h"
#include "platform/os/AutomationRegistry.h"
#include "platform/os/Clipboard.h"
#include "platform/os/OleAuto.h"
#include "report/export/lvxExportMatrix.h"
#include "report/export/lvxReaderLayout.h"
#include "report/model/lvxProgressHandle.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <thread>

QUIRAMOR_IMPLEMENT_CLASS(TlvxXLSExport)

namespace {

// SetRange clamps to this column, so a range starting at column 255 or beyond is dropped.
constexpr int kMaxColumn = 255;
// Longest joined address list sent in one call; ApplyRanges and SetRowHeights start a new batch
// before passing it.
constexpr int kMaxJoined = 255;
// Cell text is cut to this many characters: always on the cell-by-cell path, and on the fast path
// only with TruncateLongTexts.
constexpr int kMaxText = 900;
constexpr int kManualBreak = -4135;
constexpr int kLineContinuous = 1;
// Pixel heights divided by this give row heights in points, e.g. 131.5 pixels become 100 points.
constexpr long double kPixelsPerPoint = 1.315L;
// Column widths in characters are pixel widths over this, e.g. a column 80 pixels wide gets width
// 10.
constexpr long double kPixelsPerChar = 8;
// A pasted picture's width and height are the object's pixels over this, e.g. 138 pixels become
// 100.
constexpr long double kPictureScale = 1.38L;

Variant V(const QString &Text)
{
    return Variant(Text);
}

// A call whose failure the export skips, as the spreadsheet may refuse one
// setting without the workbook being worse for it.
template <class F> void Try(F Call)
{
    // Only Exception is swallowed; any other exception type still leaves the call.
    try {
        Call();
    } catch (const Exception &) {
    }
}

// Sides in the border item numbers of the application.
int BorderItem(TlvxFrameType Side)
{
    // Any other value gives 0.
    switch (Side) {
    case ftLeft: return 7;
    case ftRight: return 10;
    case ftTop: return 8;
    case ftBottom: return 9;
    }
    return 0;
}

// Packs the four sides into a bitmask with one bit per int(side). Objects with the same frame
// sides share a key, so ApplyRanges can batch them, and the frames step of ExportFast decodes the
// key with the same shifts.
int SidesKey(TlvxFrameTypes Sides)
{
    int key = 0;
    for (TlvxFrameType s : {ftLeft, ftRight, ftTop, ftBottom})
        if (Sides.Contains(s))
            key |= 1 << int(s);
    return key;
}

// The tallest row the application takes (409 points), in pixels.
constexpr long double kMaxRowPixels = 537.835L;

// The rows' heights in pixels, grown so that every line the application
// shows of a text lies inside its rows. It wraps every cell (WrapText) in
// its own column width, which is the report's pixels over kPixelsPerChar
// characters of 5.25 points, and in the style's font, or in its 10-point
// default font where no styles go out; it keeps the row heights it is
// given.
std::vector<long double> ReaderRowHeights(TlvxIEMatrix &Matrix, bool Styles)
{
    // 5.25 points at 96/72 are 7 pixels per character, so a column of 80 report pixels (10
    // characters) is measured as 70 pixels wide.
    constexpr long double kColumnScale = 5.25L * 96 / 72 / kPixelsPerChar;
    return lvxReaderRowHeights(
        Matrix,
        [Styles](const TlvxIEMObject &Obj, long double Width) {
            // Without styles, or for an object with no style or font, text is measured in 10-point
            // Arial.
            const TFont *f = Styles && Obj.Style ? Obj.Style->Font.get() : nullptr;
            TlvxReader r = f ? TlvxReader::InCalc(f->Name(), f->Size(), f->Style())
                             : TlvxReader::InCalc(QStringLiteral("Arial"), 10, {});
            r.TextScale = TlvxReader::kCalcFileTextScale;
            return r.Height(Obj, Width * kColumnScale);
        },
        kMaxRowPixels);
}

// The object's text with CR removed and trailing LF removed.
QString CellText(TlvxIEMObject *Obj)
{
    // Removing CR turns CRLF line ends into LF. Dropping every trailing LF keeps the cell from
    // ending in empty lines, e.g. "a\r\nb\r\n" becomes "a\nb".
    QString text = Obj->Memo()->Text();
    text.remove(QLatin1Char('\r'));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

// ---------------------------------------------------------------- TlvxExcel

void TlvxExcel::OpenExcel()
{
    // The order matters: the application is created, screen updating and alerts are turned off, a
    // workbook is added and its first sheet is taken. FIsOpened is set last, so a failing step
    // leaves SetVisible storing only the flag.
    Excel = Variant(CreateOleObject(QStringLiteral("Excel.Application")));
    const Variant app = OleGet(Excel, QStringLiteral("Application"));
    OlePut(app, QStringLiteral("ScreenUpdating"), false);
    OlePut(app, QStringLiteral("DisplayAlerts"), false);
    WorkBook = OleGet(OleGet(Excel, QStringLiteral("WorkBooks")), QStringLiteral("Add"));
    WorkSheet = OleGet(WorkBook, QStringLiteral("WorkSheets"), {1});
    FIsOpened = true;
}

void TlvxExcel::SetVisible(bool V)
{
    FIsVisible = V;
    if (FIsOpened)
        OlePut(Excel, QStringLiteral("Visible"), V);
}

void TlvxExcel::SetColSize(int x, long double Size)
{
    // Widths outside 0 to 256 and columns from 256 on are skipped silently; a refused width is
    // also ignored.
    if (Size > 0 && Size < 256 && x < 256)
        Try([&] {
            const Variant col = OleGet(OleGet(WorkSheet, QStringLiteral("Columns")), QStringLiteral("Columns"), {x});
            OlePut(col, QStringLiteral("ColumnWidth"), double(Size));
        });
}

void TlvxExcel::SetRowSize(int y, long double Size)
{
    // Zero or negative heights leave the row untouched. Heights are capped at 409 points. This
    // call is not wrapped in Try, so a failure here ends the export.
    if (Size <= 0)
        return;
    const Variant row = OleGet(OleGet(WorkSheet, QStringLiteral("Rows")), QStringLiteral("Rows"), {y});
    OlePut(row, QStringLiteral("RowHeight"), double(std::min<long double>(Size, 409)));
}

void TlvxExcel::SetPageMargin(long double Left, long double Right, long double Top, long double Bottom,
                              TPrinterOrientation Orientation)
{
    Try([&] {
        const Variant setup = OleGet(OleGet(Excel, QStringLiteral("ActiveSheet")), QStringLiteral("PageSetup"));
        OlePut(setup, QStringLiteral("LeftMargin"), double(Left));
        OlePut(setup, QStringLiteral("RightMargin"), double(Right));
        OlePut(setup, QStringLiteral("TopMargin"), double(Top));
        OlePut(setup, QStringLiteral("BottomMargin"), double(Bottom));
        OlePut(OleGet(WorkSheet, QStringLiteral("PageSetup")), QStringLiteral("Orientation"),
               Orientation == poLandscape ? 2 : 1);
    });
}

void TlvxExcel::SetRange(int x, int y, int dx, int dy)
{
    // Example: x = 250 and dx = 10 give dx = 5, covering columns 250 to 254. When nothing fits, or
    // dy is not positive, Range is not set.
    x = std::min(x, kMaxColumn);
    dx = std::min(dx, kMaxColumn - x);
    if (dx <= 0 || dy <= 0)
        return;
    Try([&] {
        Range = OleGet(WorkSheet, QStringLiteral("Range"), {V(CellName(x, y)), V(CellName(x + dx - 1, y + dy - 1))});
    });
}

void TlvxExcel::MergeCells()
{
    OlePut(Range, QStringLiteral("MergeCells"), true);
}

void TlvxExcel::SetCellFrame(TlvxFrameTypes Frame)
{
    for (TlvxFrameType side : {ftLeft, ftRight, ftTop, ftBottom}) {
        if (!Frame.Contains(side))
            continue;
        // The vertical sides go on every cell, the horizontal ones on the range.
        const bool cells = side == ftLeft || side == ftRight;
        const Variant owner = cells ? OleGet(Range, QStringLiteral("Cells")) : Range;
        const Variant border = OleGet(OleGet(owner, QStringLiteral("Borders")), QStringLiteral("Item"), {BorderItem(side)});
        OlePut(border, QStringLiteral("Linestyle"), kLineContinuous);
    }
}

// Two-letter names cover 1 to 702. A multiple of 26 ends in Z and borrows one from the first
// letter: 52 gives "AZ", 53 gives "BA", and 702 gives "ZZ".
QString TlvxExcel::ColumnLetters(int n)
{
    const auto letter = [](int k) { return QString(QChar(u'A' + k - 1)); };
    if (n <= 26)
        return letter(n);
    const bool multiple = n % 26 == 0;
    return letter(multiple ? n / 26 - 1 : n / 26) + (multiple ? QStringLiteral("Z") : letter(n % 26));
}

// ---------------------------------------------------------------- the filter

TlvxXLSExport::TlvxXLSExport(TComponent *AOwner) : TlvxMatrixExportFilter(AOwner)
{
    FSheetLayout = true;
    SetFilterDesc(lvxGet(8009));
    SetDefaultExt(lvxGet(8010));
}

TlvxXLSExport::~TlvxXLSExport() = default;

void TlvxXLSExport::Publish(TPublisher<TlvxXLSExport> &P)
{
    using T = TlvxXLSExport;
    P.Bool("ExportStyles", &T::GetFlag<&T::ExportStyles>, &T::SetFlag<&T::ExportStyles>).Default(true);
    P.Bool("ExportPictures", &T::GetFlag<&T::ExportPictures>, &T::SetFlag<&T::ExportPictures>).Default(true);
    P.Bool("MergeCells", &T::GetFlag<&T::MergeCells>, &T::SetFlag<&T::MergeCells>).Default(true);
    P.Bool("Wysiwyg", &T::GetFlag<&T::Wysiwyg>, &T::SetFlag<&T::Wysiwyg>).Default(true);
    P.Bool("AsText", &T::GetFlag<&T::AsText>, &T::SetFlag<&T::AsText>).Default(false);
    P.Bool("Background", &T::GetFlag<&T::Background>, &T::SetFlag<&T::Background>).Default(true);
    P.Bool("FastExport", &T::GetFlag<&T::FastExport>, &T::SetFlag<&T::FastExport>).Default(true);
    P.Bool("PageBreaks", &T::GetFlag<&T::PageBreaks>, &T::SetFlag<&T::PageBreaks>).Default(true);
    P.Bool("EmptyLines", &T::GetFlag<&T::EmptyLines>, &T::SetFlag<&T::EmptyLines>).Default(true);
    P.Bool("ExportEMF", &T::GetFlag<&T::ExportEMF>, &T::SetFlag<&T::ExportEMF>).Default(true);
    P.Bool("TruncateLongTexts", &T::GetFlag<&T::TruncateLongTexts>, &T::SetFlag<&T::TruncateLongTexts>).Default(true);
    P.Bool("GridLines", &T::GetFlag<&T::GridLines>, &T::SetFlag<&T::GridLines>).Default(true);
    P.Bool("OpenExcelAfterExport", &T::GetFlag<&T::OpenExcelAfterExport>, &T::SetFlag<&T::OpenExcelAfterExport>)
        .Default(false);
    // Unlike the flags above, it uses the base filter's accessors.
    P.Bool("OpenAfterExport", &T::OpenAfterExport, &T::SetOpenAfterExport).Default(false);
}

QString TlvxXLSExport::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("XlsOLEexport"));
}

bool TlvxXLSExport::Start()
{
    // Without a file name the export does not start. FFirstPage is reset so that each export takes
    // its page setup from its own first page.
    if (FName.isEmpty())
        return false;
    FFirstPage = true;
    return TlvxMatrixExportFilter::Start();
}

void TlvxXLSExport::SetupMatrix(TlvxIEMatrix &Matrix)
{
    auto *report = dynamic_cast<TlvxReport *>(FReport);
    // Dot-matrix layout applies only when the report is a TlvxReport that asks for it.
    Matrix.DotMatrix = report && report->DotMatrixReport;
    Matrix.ShowProgress = ShowProgress();
    Matrix.MaxCellHeight = kMaxRowPixels;
    // Background is kept only when empty lines are exported too.
    Matrix.Background = Background && EmptyLines;
    // Rich text stays on only when pictures do not go out as metafiles.
    Matrix.RichText = !ExportEMF;
    Matrix.PlainRich = !ExportEMF;
    Matrix.Inaccuracy = Wysiwyg ? 0.5L : 10;
    Matrix.RotatedAsImage = false;
    Matrix.DeleteHTMLTags = true;
    Matrix.EmptyLines = EmptyLines;
    Matrix.EMFPictures = ExportEMF;
}

void TlvxXLSExport::StartPage(TlvxReportPage *Page, int)
{
    // Only the first page's margins and orientation reach the sheet's page setup; later pages
    // cannot change them. Margins are scaled by 2.6 here.
    if (!FFirstPage)
        return;
    FFirstPage = false;
    FPageLeft = Page->LeftMargin() * 2.6L;
    FPageTop = Page->TopMargin() * 2.6L;
    FPageRight = Page->RightMargin() * 2.6L;
    FPageBottom = Page->BottomMargin() * 2.6L;
    FPageOrientation = Page->Orientation();
}

bool TlvxXLSExport::AcceptsView(TlvxView *View)
{
    // Memo views are always taken; any other view only when pictures are exported.
    return dynamic_cast<TlvxCustomMemoView *>(View) || ExportPictures;
}

void TlvxXLSExport::FreeState()
{
    TlvxMatrixExportFilter::FreeState();
    FExcel.reset();
}

void TlvxXLSExport::WriteOutput()
{
    // Each export gets a new application object, and the previous one is released by this
    // assignment. FPictureCount restarts at zero because PastePicture finds each pasted picture by
    // its count in this new sheet.
    FExcel = std::make_unique<TlvxExcel>();
    FExcel->OpenExcel();
    FCancelled = false;
    FPictureCount = 0;
    // This call is not wrapped in Try, so a refusal here ends the export.
    OlePut(OleGet(FExcel->Excel, QStringLiteral("ActiveWindow")), QStringLiteral("DisplayGridlines"), GridLines);
    if (FastExport)
        ExportFast();
    else
        ExportCellByCell();
    // A1 is selected so the workbook opens at its top; a refused selection is ignored.
    FExcel->SetRange(1, 1, 1, 1);
    Try([&] { OleCall(FExcel->Range, QStringLiteral("Select")); });
    if (OpenAfterExport())
        FExcel->SetVisible(true);
    QString name = FName;
    // A bare name such as "out.xls" becomes the current directory plus "/out.xls". A name with a
    // directory part, or starting with "./", is passed on as given.
    if (QFileInfo(name).path() == QLatin1String(".") && !name.startsWith(QLatin1String("./")))
        name = QDir::currentPath() + QLatin1Char('/') + name;
    // The guard runs when SaveWorkbook returns or throws. It quits the application unless it is to
    // stay open for the user.
    const Variant app = FExcel->Excel;
    // Alerts, screen updating and the application are put back however the
    // save ends.
    TScopeGuard restore([&] {
        Try([&] {
            const Variant a = OleGet(app, QStringLiteral("Application"));
            OlePut(a, QStringLiteral("DisplayAlerts"), true);
            OlePut(a, QStringLiteral("ScreenUpdating"), true);
        });
        if (!OpenAfterExport())
            Try([&] { OleCall(app, QStringLiteral("Quit")); });
    });
    SaveWorkbook(name);
}

void TlvxXLSExport::SaveWorkbook(const QString &Name)
{
    // Saving may take the application long (the office converts the
    // workbook): it runs on a worker thread while this one keeps the
    // windows alive and the progress window's Cancel quits the application.
    const Variant book = FExcel->WorkBook;
    // done is written by the worker and read by the timer and the guard, so it is atomic. failure
    // is written only by the worker and read after the join, which orders the two.
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            const Variant none;
            OleCall(book, QStringLiteral("SaveAs"), {V(Name), -4143, none, none, none, none, 1, none, none, none});
        } catch (...) {
            // The exception is kept instead of thrown, since an exception leaving a std::thread
            // function ends the program.
            failure = std::current_exception();
        }
        done = true;
    });
    bool stopped = false;
    {
        // However the wait ends (Cancel pressed, the program closing and
        // its loops told to end, a failure here), an unfinished save is
        // stopped and the worker joined.
        TScopeGuard join([&] {
            // stopped records whether the save was still running when the wait ended. In that case
            // the application is told to quit before the join, which waits for the worker either
            // way.
            stopped = !done;
            if (stopped)
                Try([&] { OleCall(FExcel->Excel, QStringLiteral("Quit")); });
            worker.join();
        });
        Phase(lvxResources()->Get(QStringLiteral("clSaving")), 0);
        QEventLoop loop;
        QTimer poll;
        // Polls every 50 ms while the loop processes events. Without a progress window
        // (ShowProgress off), only the save's end stops the wait.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done || (FProgress && FProgress->Terminated()))
                loop.quit();
        });
        poll.start(50);
        // Skipped when the save has already finished, so the loop never starts with nothing to
        // wait for.
        if (!done)
            loop.exec();
    }
    // The progress window is closed before any error is raised.
    FProgress.reset();
    if (!failure)
        return;
    // A save stopped by the user is reported as a termination, whatever failure the stop caused.
    if (stopped)
        throw EExportTerminated(QString());
    // An Exception is raised again with the file name and its message; any other type passes on
    // unchanged.
    try {
        std::rethrow_exception(failure);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Não foi possível salvar a planilha \"%1\".\n%2").arg(Name, e.Message()));
    }
}

// ----- progress

void TlvxXLSExport::Phase(const QString &Text, int Max)
{
    // With progress off, nothing is shown and Tick never sees a Cancel. One handle is made on
    // first use and reused by later phases until it is reset.
    if (!ShowProgress())
        return;
    if (!FProgress)
        FProgress = std::make_unique<TlvxProgressHandle>();
    FProgress->Execute(Max, Text, true, true);
}

bool TlvxXLSExport::Tick()
{
    if (FProgress) {
        FProgress->Tick();
        // FCancelled latches: once Cancel is seen, it stays set after the handle is reset, and
        // every later loop stops early.
        FCancelled = FCancelled || FProgress->Terminated();
    }
    return !FCancelled;
}

bool TlvxXLSExport::Cancelled() const
{
    return FCancelled;
}

// ----- the fast path

void TlvxXLSExport::ExportFast()
{
    // Rows, columns and styles come first; the styles must exist before any range refers to them
    // by their "S<n>" name.
    FExcel->SetPageMargin(FPageLeft, FPageRight, FPageTop, FPageBottom, FPageOrientation);
    FastRows();
    Columns();
    Styles(true);

    const int W = FMatrix->Width(), H = FMatrix->Height();
    Phase(lvxResources()->Get(QStringLiteral("ProgressObjects")), H);
    // The array is 1-based, H by W, with at least one cell, so an empty matrix still gives a valid
    // array.
    Variant values = VarArrayCreate({{1, std::max(H, 1)}, {1, std::max(W, 1)}}, varVariant);
    TKeyedList styles, frames, merges;
    std::vector<std::pair<QString, QString>> formats;
    // upper_bound keeps the list sorted by key and keeps equal keys in insertion order. Inserting
    // keys 2, 1, 2 gives 1, 2, 2, so ApplyRanges can join neighbours that share a key.
    const auto insertSorted = [](TKeyedList &List, int Key, const QString &Address) {
        auto at = std::upper_bound(List.begin(), List.end(), Key,
                                   [](int k, const std::pair<int, QString> &e) { return k < e.first; });
        List.insert(at, {Key, Address});
    };
    for (int r = 1; r <= H && !Cancelled(); ++r) {
        for (int c = 1; c <= W; ++c) {
            const int id = FMatrix->GetCell(c - 1, r - 1);
            if (id < 0)
                continue;
            TlvxIEMObject *obj = FMatrix->GetObjectById(id);
            // A spanning object appears in each of its cells. Counter marks it once written, so
            // only the first cell met row by row, its top-left one, writes it; counters must be
            // zero on entry.
            if (obj->Counter != 0)
                continue;
            obj->Counter = 1;
            int x, y, dx, dy;
            FMatrix->GetObjectPos(id, x, y, dx, dy);
            const bool spans = dx > 1 || dy > 1;
            // Example: c = 2, r = 3, dx = 3, dy = 2 give a range from CellName(2, 3) to
            // CellName(4, 4).
            const QString address = spans ? TlvxExcel::CellName(c, r) + QLatin1Char(':')
                    + TlvxExcel::CellName(c + dx - 1, r + dy - 1)
                                          : TlvxExcel::CellName(c, r);
            if (ExportStyles && obj->Style) {
                insertSorted(styles, obj->StyleIndex, address);
                if (!obj->Style->FrameTyp.IsEmpty())
                    insertSorted(frames, SidesKey(obj->Style->FrameTyp), address);
            }
            if (MergeCells && spans)
                merges.push_back({0, address});
            VarArrayPut(values, FastValue(obj, c, r, formats), {r, c});
            // A picture still gets a value in the array, and is also pasted over its range, nudged
            // by one point.
            if (!obj->IsText)
                PastePicture(obj, c, r, dx, dy, true);
        }
        Tick();
    }
    if (ExportStyles) {
        ApplyRanges(styles, lvxResources()->Get(QStringLiteral("ProgressStyles")) + QStringLiteral(" - 1"),
                    [this](int Key, const QString &Text) {
                        const Variant range = OleGet(FExcel->WorkSheet, QStringLiteral("Range"), {V(Text)});
                        OlePut(range, QStringLiteral("Style"), V(QStringLiteral("S") + QString::number(Key)));
                    });
        ApplyRanges(frames, lvxResources()->Get(QStringLiteral("ProgressStyles")) + QStringLiteral(" - 2"),
                    [this](int Key, const QString &Text) {
                        const Variant range = OleGet(FExcel->WorkSheet, QStringLiteral("Range"), {V(Text)});
                        const Variant borders = OleGet(OleGet(range, QStringLiteral("Cells")), QStringLiteral("Borders"));
                        for (TlvxFrameType side : {ftLeft, ftRight, ftTop, ftBottom})
                            if (Key & (1 << int(side)))
                                OlePut(OleGet(borders, QStringLiteral("Item"), {BorderItem(side)}),
                                       QStringLiteral("Linestyle"), kLineContinuous);
                    });
        // Number formats were collected for every numeric cell but are applied only when styles
        // are exported.
        SetNumberFormats(formats);
    }
    if (MergeCells)
        ApplyRanges(merges, lvxResources()->Get(QStringLiteral("ProgressStyles")) + QStringLiteral(" - 3"),
                    [this](int, const QString &Text) {
                        OlePut(OleGet(FExcel->WorkSheet, QStringLiteral("Range"), {V(Text)}),
                               QStringLiteral("MergeCells"), true);
                    });
    // All values go out in one call; SetRange's column clamp also limits this range.
    FExcel->SetRange(1, 1, W, H);
    OlePut(FExcel->Range, QStringLiteral("Value"), values);
    // Wrapping every cell matches how ReaderRowHeights measured the rows.
    OlePut(OleGet(FExcel->WorkSheet, QStringLiteral("Cells")), QStringLiteral("WrapText"), true);
    FProgress.reset();
}

void TlvxXLSExport::FastRows()
{
    // Sets the heights of rows 1 to H - 1 in quarter points and places the page breaks. Each run
    // of consecutive equal heights becomes a range such as "A5:A7", and the ranges are kept sorted
    // by height index. The height held by the most rows goes to the whole sheet first, and only
    // the other ranges follow.
    const int H = FMatrix->Height();
    Phase(lvxResources()->Get(QStringLiteral("ProgressRows")) + QStringLiteral(" - 1"), H);
    const std::vector<long double> heights = ReaderRowHeights(*FMatrix, ExportStyles);
    std::vector<std::pair<long double, int>> distinct; // distinct height, count
    // Counts rows, not runs, so the most common height is the one held by the most rows.
    const auto heightIndex = [&](long double h) {
        for (size_t i = 0; i < distinct.size(); ++i)
            if (distinct[i].first == h) {
                ++distinct[i].second;
                return int(i);
            }
        distinct.push_back({h, 1});
        return int(distinct.size()) - 1;
    };
    std::vector<std::pair<int, QString>> sorted; // (height index, range)
    int page = 0, runStart = 1, runIndex = -1;
    long double runHeight = 0;
    const auto closeRun = [&](int last, bool final) {
        if (runIndex < 0)
            return;
        // A single-row run that is not the last gives "A5"; any other run gives "A5:A7", and the
        // last one always ends at max(H - 1, 1).
        const QString text = runStart == last && !final ? QStringLiteral("A") + QString::number(runStart)
                                                        : QStringLiteral("A") + QString::number(runStart)
                + QStringLiteral(":A") + QString::number(last);
        auto at = std::upper_bound(sorted.begin(), sorted.end(), runIndex,
                                   [](int k, const std::pair<int, QString> &e) { return k < e.first; });
        sorted.insert(at, {runIndex, text});
    };
    for (int i = 1; i <= H - 1 && !Cancelled(); ++i) {
        // When row i reaches the next page's break position, that page starts. A manual break goes
        // on row i + 2, except at the last page.
        if (page < FMatrix->PagesCount() && FMatrix->GetPageBreak(page) <= FMatrix->GetYPosById(i)) {
            // The last page ends the sheet: a break there would print a
            // blank page.
            if (PageBreaks && page + 1 < FMatrix->PagesCount())
                Try([&] {
                    const Variant row = OleGet(OleGet(FExcel->WorkSheet, QStringLiteral("Rows")), QStringLiteral("Rows"), {i + 2});
                    OlePut(row, QStringLiteral("PageBreak"), kManualBreak);
                });
            ++page;
        }
        const long double raw = heights[size_t(i - 1)] / kPixelsPerPoint;
        // Rounding to a quarter point lets nearly equal rows share a run: 100.1 points becomes
        // round(400.4) / 4 = 100.
        const long double h = Round(double(raw * 4)) / 4.0L;
        const int index = heightIndex(h);
        // A row with the current run's height extends the run; otherwise the run closes at row i -
        // 1 and a new one starts at i.
        if (runIndex >= 0 && h == runHeight) {
            Tick();
            continue;
        }
        closeRun(i - 1, false);
        runStart = i;
        runIndex = index;
        runHeight = h;
        Tick();
    }
    closeRun(std::max(H - 1, 1), true);
    long double common = 0;
    int best = -1;
    // The strict comparison means that, on a tie, the height seen first wins.
    for (const auto &[h, count] : distinct)
        if (count > best) {
            best = count;
            common = h;
        }
    std::vector<std::pair<long double, QString>> byHeight;
    // Ranges stay grouped by height index, i.e. by order of first appearance, so equal heights sit
    // next to each other for SetRowHeights.
    for (const auto &[index, text] : sorted)
        byHeight.push_back({distinct[size_t(index)].first, text});
    if (!distinct.empty())
        SetRowHeights(byHeight, common);
}

void TlvxXLSExport::SetRowHeights(const std::vector<std::pair<long double, QString>> &Ranges, long double Common)
{
    Phase(lvxResources()->Get(QStringLiteral("ProgressRows")) + QStringLiteral(" - 2"), int(Ranges.size()));
    Try([&] {
        const Variant all = OleGet(FExcel->WorkSheet, QStringLiteral("Range"),
                                   {V(QStringLiteral("A1:A") + QString::number(FMatrix->Height()))});
        // Rows at the common height are already set by this single call, so the loop skips them.
        OlePut(all, QStringLiteral("RowHeight"), double(Common));
    });
    QString joined;
    long double height = 0;
    const auto apply = [&](bool Last) {
        if (joined.isEmpty())
            return;
        Try([&] {
            const Variant range = OleGet(FExcel->WorkSheet, QStringLiteral("Range"), {V(joined)});
            if (Last)
                OlePut(OleGet(range, QStringLiteral("Rows")), QStringLiteral("RowHeight"), double(height));
            else
                OlePut(range, QStringLiteral("RowHeight"), double(height));
        });
        joined.clear();
    };
    for (const auto &[h, text] : Ranges) {
        if (Cancelled())
            break;
        Tick();
        if (h == Common)
            continue;
        // A batch closes when the height changes or the next range would pass kMaxJoined. Example:
        // "A2:A4" plus "A9" is 5 + 1 + 2 = 8 characters, so they join as "A2:A4;A9".
        if (!joined.isEmpty() && (h != height || joined.size() + 1 + text.size() > kMaxJoined))
            apply(false);
        joined += (joined.isEmpty() ? QString() : QStringLiteral(";")) + text;
        height = h;
    }
    apply(true);
}

void TlvxXLSExport::Columns()
{
    const int W = FMatrix->Width();
    // Widths come from the gaps between consecutive column positions: positions 0 and 80 give a
    // 10-character column.
    Phase(lvxResources()->Get(QStringLiteral("ProgressColumns")), FastExport ? W : W - 1);
    for (int x = 1; x <= W - 1 && !Cancelled(); ++x) {
        FExcel->SetColSize(x, (FMatrix->GetXPosById(x) - FMatrix->GetXPosById(x - 1)) / kPixelsPerChar);
        Tick();
    }
}

void TlvxXLSExport::Styles(bool Fast)
{
    // Creates one workbook style per matrix style, named "S" plus its index, which cells later
    // take by name. The fast path skips white fills and also sets rotation.
    Phase(lvxResources()->Get(QStringLiteral("ProgressStyles")),
          Fast ? FMatrix->StylesCount() : FMatrix->StylesCount() - 1);
    const Variant styles = OleGet(OleGet(FExcel->Excel, QStringLiteral("ActiveWorkbook")), QStringLiteral("Styles"));
    for (int i = 0; i < FMatrix->StylesCount() && !Cancelled(); ++i) {
        TlvxIEMStyle *s = FMatrix->GetStyleById(i);
        const Variant style = OleGet(styles, QStringLiteral("Add"), {V(QStringLiteral("S") + QString::number(i))});
        const Variant font = OleGet(style, QStringLiteral("Font"));
        const TFontStyles fs = s->Font->Style();
        OlePut(font, QStringLiteral("Bold"), fs.Contains(fsBold));
        OlePut(font, QStringLiteral("Italic"), fs.Contains(fsItalic));
        OlePut(font, QStringLiteral("Underline"), fs.Contains(fsUnderline));
        OlePut(font, QStringLiteral("Strikethrough"), fs.Contains(fsStrikeOut));
        OlePut(font, QStringLiteral("Name"), V(s->Font->Name()));
        OlePut(font, QStringLiteral("Size"), s->Font->Size());
        OlePut(font, QStringLiteral("Color"), int32_t(ColorToRGB(s->Font->Color())));
        const bool fill = Fast ? s->Color != clNone && ColorToRGB(s->Color) != 0xFFFFFF : s->Color != clNone;
        if (fill)
            OlePut(OleGet(style, QStringLiteral("Interior")), QStringLiteral("Color"), int32_t(ColorToRGB(s->Color)));
        // The tables are indexed by the alignment values, so HAlign must lie in 0 to 3 and VAlign
        // in 0 to 2.
        static const int kH[] = {-4131, -4152, -4108, -4130};
        static const int kV[] = {-4160, -4107, -4108};
        int h = kH[s->HAlign], v = kV[s->VAlign];
        if (Fast) {
            const int r = s->Rotation;
            // Angles 1 to 90 go as they are, and 270 to 359 as negatives, e.g. 300 goes as -60; 0
            // and 91 to 269 leave the orientation unset.
            if (r >= 1 && r <= 90)
                OlePut(style, QStringLiteral("Orientation"), r);
            else if (r >= 270 && r <= 359)
                OlePut(style, QStringLiteral("Orientation"), r - 360);
            // At 90 and 270 degrees the text's axes swap, so the horizontal alignment is taken
            // from the vertical one and the vertical from the horizontal.
            if (r == 90) {
                static const int kH90[] = {-4131, -4152, -4108};
                static const int kV90[] = {-4107, -4160, -4108, -4130};
                h = kH90[s->VAlign];
                v = kV90[s->HAlign];
            } else if (r == 270) {
                static const int kH270[] = {-4152, -4131, -4108};
                static const int kV270[] = {-4160, -4107, -4108, -4130};
                h = kH270[s->VAlign];
                v = kV270[s->HAlign];
            }
        }
        OlePut(style, QStringLiteral("VerticalAlignment"), v);
        OlePut(style, QStringLiteral("HorizontalAlignment"), h);
        // Lets pending events run between styles, which can take many calls each.
        QCoreApplication::processEvents();
        Tick();
    }
}

Variant TlvxXLSExport::FastValue(TlvxIEMObject *Obj, int c, int r, std::vector<std::pair<QString, QString>> &Formats)
{
    // Builds the value of one cell. Text-formatted, unformatted or AsText cells go out as text
    // with a leading apostrophe. Other non-numeric formats go out as plain text. Numeric ones
    // record their number format for this cell and become a number when the text parses with the
    // format's separators.
    QString text = CellText(Obj);
    if (TruncateLongTexts && text.size() > kMaxText)
        text.truncate(kMaxText);
    const TlvxFormat *f = Obj->Style ? Obj->Style->DisplayFormat() : nullptr;
    // A leading apostrophe makes the application keep the value as text.
    if (AsText || !f || f->Kind == fkText)
        return V(QLatin1Char('\'') + text);
    // Empty numeric text stays an empty string rather than becoming zero.
    if (f->Kind != fkNumeric || text.isEmpty())
        return V(text);
    const TFormatSettings &fs = FormatSettings();
    const QString thousand = f->ThousandSeparator.isEmpty() ? QString(fs.ThousandSeparator) : f->ThousandSeparator;
    const QString decimal = f->DecimalSeparator.isEmpty() ? QString(fs.DecimalSeparator) : f->DecimalSeparator;
    // The format is recorded even when the text then fails to parse and stays text.
    if (!f->FormatStr.isEmpty())
        Formats.push_back({ExcelNumberFormat(f->FormatStr, !thousand.isEmpty()), TlvxExcel::CellName(c, r)});
    // Text that is not a number in these separators ("-", "1.2.3") stays text.
    QString shown = text;
    if (!fs.CurrencyString.isEmpty())
        shown.remove(fs.CurrencyString);
    double number = 0;
    if (lvxTextToNumber(shown, decimal, thousand, number))
        return Variant(number);
    return V(text);
}

QString TlvxXLSExport::ExcelNumberFormat(const QString &Fmt, bool Grouping)
{
    // Returns early because back() on an empty string is undefined.
    if (Fmt.isEmpty())
        return QString();
    // The decimal count is the run of digits after the first dot. Example: "%2.2m" gives n = 2 and
    // ends in 'm', so it becomes "#,##0.00" with grouping or "0.00" without. "%.3f" gives "0.000",
    // and any other final letter gives an empty format.
    const int dot = Fmt.indexOf(QLatin1Char('.'));
    int n = 0;
    if (dot >= 0) {
        int i = dot + 1;
        while (i < Fmt.size() && Fmt[i].isDigit())
            ++i;
        n = Fmt.mid(dot + 1, i - dot - 1).toInt();
    }
    const auto decimals = [n](QChar Digit) { return n > 0 ? QLatin1Char('.') + QString(n, Digit) : QString(); };
    switch (Fmt.back().unicode()) {
    case 'd':
        return QStringLiteral("#") + decimals(QLatin1Char('#'));
    case 'f':
        return QStringLiteral("0") + decimals(QLatin1Char('0'));
    case 'm':
    case 'n':
        return (Grouping ? QStringLiteral("#,##0") : QStringLiteral("0")) + decimals(QLatin1Char('0'));
    default:
        return QString();
    }
}

template <class F> void TlvxXLSExport::ApplyRanges(const TKeyedList &List, const QString &PhaseText, F Apply)
{
    // Joins neighbouring addresses that share a key, using the list separator from the format
    // settings, and passes each batch to Apply inside Try, so a refused batch does not stop the
    // rest. The list should be sorted by key: equal keys apart only cost more calls. Example: (1,
    // A1), (1, B2), (2, C3) give Apply(1, "A1,B2") and Apply(2, "C3").
    Phase(PhaseText, int(List.size()));
    const QString sep(FormatSettings().ListSeparator);
    QString joined;
    int key = 0;
    const auto flush = [&] {
        if (!joined.isEmpty())
            Try([&] { Apply(key, joined); });
        joined.clear();
    };
    for (const auto &[k, address] : List) {
        if (Cancelled())
            break;
        // A single address longer than kMaxJoined still goes out alone.
        if (!joined.isEmpty() && (k != key || joined.size() + sep.size() + address.size() > kMaxJoined))
            flush();
        joined += (joined.isEmpty() ? QString() : sep) + address;
        key = k;
        Tick();
    }
    // Also runs after a Cancel, so the batch gathered so far is still applied.
    flush();
}

void TlvxXLSExport::SetNumberFormats(const std::vector<std::pair<QString, QString>> &Formats)
{
    std::vector<std::pair<QString, QString>> sorted = Formats;
    // The stable sort puts equal formats together. Keys are then given in order of first
    // appearance, so they ascend along the list and ApplyRanges batches each format in one run.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::map<QString, int> keys;
    TKeyedList list;
    std::vector<QString> names;
    for (const auto &[format, address] : sorted) {
        auto it = keys.find(format);
        if (it == keys.end()) {
            it = keys.emplace(format, int(names.size())).first;
            names.push_back(format);
        }
        list.push_back({it->second, address});
    }
    ApplyRanges(list, QStringLiteral("Data formats"), [this, &names](int Key, const QString &Text) {
        OlePut(OleGet(FExcel->WorkSheet, QStringLiteral("Range"), {V(Text)}), QStringLiteral("NumberFormat"),
               V(names[size_t(Key)]));
    });
}

void TlvxXLSExport::PastePicture(TlvxIEMObject *Obj, int c, int r, int dx, int dy, bool Move)
{
    TGraphic *picture = nullptr;
    // Uses the metafile when EMF export is on and there is no bitmap, otherwise the bitmap if any;
    // with neither, or a picture under one pixel wide, nothing is pasted.
    if (ExportEMF && !Obj->HasBitmap())
        picture = Obj->Metafile();
    else if (Obj->HasBitmap())
        picture = Obj->Image();
    if (!picture || picture->Width() < 1)
        return;
    FExcel->SetRange(c, r, dx, dy);
    // The sheet's pictures are found by index in paste order, so the count is raised before the
    // paste and names the picture just pasted.
    ++FPictureCount;
    {
        TPicture clip;
        clip.SetGraphic(picture);
        SetClipboardPicture(&clip);
    }
    const Variant none;
    OleCall(FExcel->Range, QStringLiteral("PasteSpecial"), {none, none, none, none});
    const Variant pic = OleGet(FExcel->WorkSheet, QStringLiteral("Pictures"), {FPictureCount});
    // Only the fast path moves the picture, by one point right and down.
    if (Move) {
        OlePut(pic, QStringLiteral("Left"), OleGet(pic, QStringLiteral("Left")).ToDouble() + 1);
        OlePut(pic, QStringLiteral("Top"), OleGet(pic, QStringLiteral("Top")).ToDouble() + 1);
    }
    OlePut(pic, QStringLiteral("Width"), double(Obj->Width / kPictureScale));
    OlePut(pic, QStringLiteral("Height"), double(Obj->Height / kPictureScale));
}

// ----- the cell-by-cell path

void TlvxXLSExport::ExportCellByCell()
{
    // Sets each row's height on its own, placing page breaks as FastRows does, then sets columns
    // and styles. It then walks the objects: for each text it sets its range and applies style,
    // merge and borders in separate calls, and puts its text into a 0-based array; pictures are
    // pasted unmoved.
    const int W = FMatrix->Width(), H = FMatrix->Height();
    Phase(lvxResources()->Get(QStringLiteral("ProgressRows")), H - 1);
    const std::vector<long double> heights = ReaderRowHeights(*FMatrix, ExportStyles);
    int page = 0;
    for (int i = 1; i <= H - 1 && !Cancelled(); ++i) {
        if (page < FMatrix->PagesCount() && FMatrix->GetPageBreak(page) <= FMatrix->GetYPosById(i)) {
            // The last page ends the sheet: a break there would print a
            // blank page.
            if (PageBreaks && page + 1 < FMatrix->PagesCount())
                Try([&] {
                    const Variant row = OleGet(OleGet(FExcel->WorkSheet, QStringLiteral("Rows")), QStringLiteral("Rows"), {i + 2});
                    OlePut(row, QStringLiteral("PageBreak"), kManualBreak);
                });
            ++page;
        }
        // SetRowSize caps the height at 409 points and skips rows of no height.
        FExcel->SetRowSize(i, heights[size_t(i - 1)] / kPixelsPerPoint);
        Tick();
    }
    Columns();
    Styles(false);
    Phase(lvxResources()->Get(QStringLiteral("ProgressObjects")), H);
    Variant values = VarArrayCreate({{0, std::max(H - 1, 0)}, {0, std::max(W - 1, 0)}}, varVariant);
    for (int r = 1; r <= H && !Cancelled(); ++r) {
        for (int c = 1; c <= W; ++c) {
            const int id = FMatrix->GetCell(c - 1, r - 1);
            if (id < 0)
                continue;
            TlvxIEMObject *obj = FMatrix->GetObjectById(id);
            if (obj->Counter != 0)
                continue;
            obj->Counter = 1;
            int x, y, dx, dy;
            FMatrix->GetObjectPos(id, x, y, dx, dy);
            if (obj->IsText) {
                FExcel->SetRange(c, r, dx, dy);
                if (ExportStyles && obj->Style)
                    Try([&] { OlePut(FExcel->Range, QStringLiteral("Style"), V(QStringLiteral("S") + QString::number(obj->StyleIndex))); });
                if (MergeCells && (dx >= 2 || dy >= 2))
                    Try([&] { FExcel->MergeCells(); });
                if (ExportStyles && obj->Style)
                    Try([&] { FExcel->SetCellFrame(obj->Style->FrameTyp); });
                QString text = CellText(obj);
                // Text is always cut here, whatever TruncateLongTexts says.
                if (text.size() > kMaxText)
                    text.truncate(kMaxText);
                VarArrayPut(values, V(text), {r - 1, c - 1});
            } else {
                PastePicture(obj, c, r, dx, dy, false);
            }
        }
        Tick();
    }
    FExcel->SetRange(1, 1, W - 1, H - 1);
    OlePut(FExcel->Range, QStringLiteral("Value"), values);
    OlePut(OleGet(FExcel->WorkSheet, QStringLiteral("Cells")), QStringLiteral("WrapText"), true);
    FProgress.reset();
}
