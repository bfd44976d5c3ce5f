/*
 * Prints prepared report pages on the current printer of the installed list. lvxPrintPages saves
 * the report's print options, may run the print dialog, and sets up a TPrintRun; in the scaled,
 * split and joined modes it also gives the run the sheet size. Character pages go to a file or a
 * driverless queue as raw bytes through RunRaw; all other pages are drawn through Run. Run walks
 * the print positions once per copy when collated and hands each page to OnePage, SplitPage or, in
 * the join mode, JoinPages. These share the last paper, bin, orientation and duplex sent, so
 * printer parameters change only when a page differs, and TRestoreOptions puts the options back
 * and zeroes the copy number on leaving.
 */
#include "report/runtime/lvxPrintPages.h"
#include "platform/graphics/Regions.h"
#include "report/runtime/lvxDMPClass.h"

#include "report/model/lvxPage.h"
#include "report/model/lvxServiceBases.h"
#include "report/model/lvxPreviewLock.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/runtime/lvxPrinter.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

// The whole sheets B fits into A, and the leftover A minus whole*B decides. For example, 420 over
// 210 leaves 0 and gives 2; 430 over 210 leaves 10, under 11, so it rounds 2.05 to 2; 440 over 210
// leaves 20 and gives 3; 200 over 210 leaves 200 and gives 1.
int lvxSheetCount(long double A, long double B)
{
    const long double whole = std::trunc(A / B);
    if (std::fabs(whole * B - A) < 11)
        return RoundPx(A / B);
    return RoundPx(whole) + 1;
}

void lvxSheetCounts(long double A1, long double A2, long double B1, long double B2, int &Columns, int &Rows,
                    bool &Rotated)
{
    Columns = lvxSheetCount(A1, B1);
    Rows = lvxSheetCount(A2, B2);
    const int turnedColumns = lvxSheetCount(A1, B2);
    const int turnedRows = lvxSheetCount(A2, B1);
    // Turned, the sheet's width covers A2 and its height A1. Worked: page 420x297 on sheet 210x297
    // gives 2x1 = 2, turned 2x2 = 4, so Rotated stays false; a tie also keeps the unturned sheet.
    Rotated = turnedColumns * turnedRows < Columns * Rows;
    if (Rotated) {
        Columns = turnedColumns;
        Rows = turnedRows;
    }
}

namespace {

const QString invalidPrinter = QStringLiteral("Printer selected is not valid");

// One job: the state the page loops share.
class TPrintRun {
public:
    // CopyNo and PrintScale are the caller's variables, bound by reference so memos drawing during
    // the run see each change. Pages->Report() must not be null, since the print options are read
    // from it here.
    TPrintRun(TlvxCustomPreviewPages *Pages, TlvxCustomPrinter *Printer, int &CopyNo, long double &PrintScale)
        : P(Printer), m_pages(Pages), m_report(Pages->Report()), O(m_report->PrintOptions()), m_copyNo(CopyNo),
          m_printScale(PrintScale)
    {
    }

    // Sheet sizes are in mm and stay 0 unless lvxPrintPages sets them for a non-default mode.
    // SplicingLine is the mm strip repeated between split tiles; Duplex, when not dmNone,
    // overrides each page's own mode; PageList holds 1-based page numbers as text, and empty means
    // every page.
    long double SheetWidth = 0, SheetHeight = 0, SplicingLine = 3;
    TlvxDuplexMode Duplex = dmNone;
    QStringList PageList;

    void Run();
    // Pages of a character printer: their text and printer codes as one raw
    // job, in the same choice and order of pages as drawn pages.
    void RunRaw();

private:
    // The job's start shared by both kinds: title, copies, pages to print.
    void Begin();
    void RawSequence();
    // False stops the sequence (the report was terminated); skipped pages and null pages return
    // true.
    bool RawPage(int Index);
    bool Terminated() const { return m_report->Terminated(); }
    void Pump() const
    {
        if (!m_report->EnableThreadSafe())
            QCoreApplication::processEvents();
    }
    // Maps a print position to a zero-based page index, or to -1 when the position names no
    // existing page.
    int PageIndex(int Position) const;
    // The positions in printing order.
    QList<int> Positions() const;
    void Sequence();
    bool Skipped(int Index) const;
    // Steps shared by every mode before a page prints: the copy number and
    // the host's page event; the copies a sheet is printed with.
    TlvxReportPage *StartPage(int Index, int &Copies);
    int PageDuplex(TlvxReportPage *Page);
    bool OnePage(int Index);
    bool SplitPage(int Index);
    void JoinPages();
    void Abort();
    // Converts mm to printer pixels, e.g. 25.4 mm at 600 dpi is 600 px.
    long double PxX(long double Mm) const { return Mm * P->DPI().x() / 25.4L; }
    long double PxY(long double Mm) const { return Mm * P->DPI().y() / 25.4L; }

    TlvxCustomPrinter *P;
    TlvxCustomPreviewPages *m_pages;
    TlvxComponent *m_report;
    TlvxPrintOptions *O;
    int &m_copyNo;
    long double &m_printScale;
    // The first bins of pages already sent; a later page whose first bin is in here goes to its
    // other-pages bin.
    QList<int> m_usedBins;
    int m_pagesToPrint = 0;
    // The 1-based copy being printed in a collated run.
    int m_copy = 1;
    // True between BeginDoc and EndDoc or Abort; only then is there a printer document to end.
    bool m_started = false;
    // The parameters last sent to the printer, compared per page so SetPrintParams runs only on a
    // change.
    int m_lastPaperSize = 0, m_lastWidth = 0, m_lastHeight = 0, m_lastBin = 0;
    TPrinterOrientation m_lastOrientation = poPortrait;
    int m_lastDuplex = dmNone;
    // True after the front side of a duplex sheet, so the next side is its back.
    bool m_oddSide = false;
};

// Clearing the terminated flag first lets a job start after an earlier one was stopped. A copies
// count below 1 is raised to 1 here; the restore in lvxPrintPages puts the option back afterwards.
void TPrintRun::Begin()
{
    m_report->SetTerminated(false);
    m_report->InternalOnProgressStart(ptPrinting, 0);
    const QString name = m_report->ReportName();
    P->SetTitle(name.isEmpty() ? m_report->ReportFileName() : name);
    if (O->Copies() < 1)
        O->SetCopies(1);
    m_pagesToPrint = PageList.isEmpty() ? m_pages->Count() : int(PageList.size());
}

void TPrintRun::RunRaw()
{
    // Collated, the whole sequence goes out once per copy; uncollated, one pass in which RawPage
    // repeats each page. A stop ends the loop, but EndRAWDoc still closes the job with the bytes
    // already written.
    Begin();
    P->BeginRAWDoc();
    if (O->Collate()) {
        for (m_copy = 1; m_copy <= O->Copies() && !Terminated(); ++m_copy)
            RawSequence();
    } else {
        RawSequence();
    }
    P->EndRAWDoc();
    m_report->InternalOnProgressStop(ptPrinting, 0);
}

void TPrintRun::RawSequence()
{
    for (int position : Positions()) {
        const int index = PageIndex(position);
        if (index >= 0 && !RawPage(index))
            break;
    }
}

bool TPrintRun::RawPage(int Index)
{
    // Returning true goes on with the next position; only a stop returns false.
    if (Skipped(Index))
        return true;
    if (Terminated())
        return false;
    int copies = 1;
    TlvxReportPage *page = StartPage(Index, copies);
    if (!page)
        return true;
    // No driver makes the copies of a raw job: uncollated, each page goes
    // out as many times in a row.
    const QByteArray bytes = lvxDMPPageBytes(page);
    for (int i = 0; i < copies; ++i)
        P->WriteRAWDoc(bytes);
    // Progress counts pages 1-based.
    m_report->InternalOnProgress(ptPrinting, Index + 1);
    Pump();
    m_pages->ClearPageCache();
    return true;
}

void TPrintRun::Run()
{
    // The duplex state starts empty, so the first page counts as a front side.
    Begin();
    m_lastDuplex = dmNone;
    m_oddSide = false;
    m_started = false;
    if (O->Collate()) {
        for (m_copy = 1; m_copy <= O->Copies(); ++m_copy) {
            Sequence();
            // The next copy starts on a sheet of its own.
            if (m_oddSide && m_started) {
                m_oddSide = false;
                P->BeginPage();
                P->EndPage();
            }
            if (Terminated())
                break;
        }
    } else {
        Sequence();
    }
    // EndDoc only when some page began the document; if every page was skipped, no document was
    // opened and none is sent.
    if (m_started) {
        m_started = false;
        P->EndDoc();
    }
    m_report->InternalOnProgressStop(ptPrinting, 0);
}

void TPrintRun::Abort()
{
    // P->Abort only when BeginDoc ran.
    if (m_started)
        P->Abort();
    m_started = false;
}

int TPrintRun::PageIndex(int Position) const
{
    int index;
    // With a page list, a position reads its entry: for the list "3","5", position 1 is page 5, so
    // index 4 when there are at least 5 pages; a 0 or a number above the count gives -1.
    if (!PageList.isEmpty() && Position < PageList.size()) {
        const int n = PageList[Position].toInt();
        if (n < 1 || n > m_pages->Count())
            return -1;
        index = n - 1;
    } else {
        // With no list, the positions run 0 to m_pagesToPrint - 1 over all pages.
        index = Position < m_pagesToPrint ? Position : -1;
    }
    return index < m_pages->Count() ? index : -1;
}

QList<int> TPrintRun::Positions() const
{
    QList<int> positions;
    // Reversed, 3 pages give 2, 1, 0.
    for (int i = 0; i < m_pagesToPrint; ++i)
        positions << (O->Reverse() ? m_pagesToPrint - 1 - i : i);
    return positions;
}

void TPrintRun::Sequence()
{
    // The join mode places the whole sequence itself, several pages per sheet.
    if (O->PrintMode() == pmJoin) {
        JoinPages();
        return;
    }
    for (int position : Positions()) {
        const int index = PageIndex(position);
        if (index < 0)
            continue;
        // A false from either mode means the run was stopped, so the rest of the sequence is
        // dropped.
        if (!(O->PrintMode() == pmSplit ? SplitPage(index) : OnePage(index)))
            break;
    }
}

bool TPrintRun::Skipped(int Index) const
{
    // Page numbers are Index + 1: index 1 is page 2, skipped under ppOdd.
    const bool odd = (Index + 1) % 2 == 1;
    return (O->PrintPages() == ppOdd && !odd) || (O->PrintPages() == ppEven && odd);
}

TlvxReportPage *TPrintRun::StartPage(int Index, int &Copies)
{
    TlvxReportPage *page = m_pages->GetPage(Index);
    // Collated, each pass prints one copy, numbered with the pass; uncollated, the copy number is
    // 1 and the driver is asked for all the copies at once.
    if (O->Collate()) {
        m_copyNo = m_copy;
        Copies = 1;
    } else {
        m_copyNo = 1;
        Copies = O->Copies();
    }
    // The host's page event runs before the page is drawn, with the page possibly null; callers
    // then skip a null page.
    m_report->DoPrintPage(page, m_copyNo);
    return page;
}

int TPrintRun::PageDuplex(TlvxReportPage *Page)
{
    // A change of duplex mode restarts the side count; only the two duplex modes toggle sides, so
    // simplex pages never leave a side open.
    const int d = Duplex != dmNone ? Duplex : Page->Duplex();
    if (d != m_lastDuplex)
        m_oddSide = false;
    if (d == dmVertical || d == dmHorizontal)
        m_oddSide = !m_oddSide;
    return d;
}

bool TPrintRun::OnePage(int Index)
{
    if (Skipped(Index))
        return true;
    if (Terminated()) {
        Abort();
        return false;
    }
    int copies = 1;
    TlvxReportPage *page = StartPage(Index, copies);
    if (!page)
        return true;
    // Each page's first bin is recorded whether or not it was used, so only the first page with a
    // given bin gets it.
    const int bin = m_usedBins.contains(page->Bin()) ? page->BinOtherPages() : page->Bin();
    m_usedBins << page->Bin();
    const int d = PageDuplex(page);
    const int width = RoundPx(page->PaperWidth());
    const int height = RoundPx(page->PaperHeight());
    // The scaled mode prints on the options' sheet, so only a change of bin, orientation or duplex
    // resends. The sheet size is then read back from the printer, which may have measured it anew.
    if (O->PrintMode() == pmScale) {
        if (!m_started || bin != m_lastBin || page->Orientation() != m_lastOrientation || d != m_lastDuplex) {
            P->SetPrintParams(O->PrintOnSheet(), SheetWidth, SheetHeight, page->Orientation(), bin, d, copies);
            SheetWidth = P->PaperWidth();
            SheetHeight = P->PaperHeight();
        }
    } else if (!m_started || page->PaperSize() != m_lastPaperSize || width != m_lastWidth || height != m_lastHeight ||
               bin != m_lastBin || page->Orientation() != m_lastOrientation || d != m_lastDuplex) {
        P->SetPrintParams(page->PaperSize(), page->PaperWidth(), page->PaperHeight(), page->Orientation(), bin, d,
                          copies);
    }
    // BeginDoc comes after the first SetPrintParams, so the document opens with those parameters.
    if (!m_started)
        P->BeginDoc();
    m_started = true;
    P->BeginPage();
    long double sx = 1, sy = 1;
    if (O->PrintMode() == pmScale) {
        sx = SheetWidth / page->PaperWidth();
        sy = SheetHeight / page->PaperHeight();
        // Worked: a 297 mm-wide page on a 210 mm sheet gives sx of about 0.707. Each axis keeps
        // its own factor for drawing, and the smaller one is what memos see as the print scale.
        m_printScale = std::min(sx, sy);
    }
    const QPoint dpi = P->DPI();
    // Pages are laid out at 96 dpi, so sx * dpi / 96 maps them to printer pixels; the negative
    // margins shift the drawing so the paper's corner, not the printable area's, lands at the
    // sheet's corner.
    m_pages->DrawPage(Index, P->Canvas(), sx * dpi.x() / 96, sy * dpi.y() / 96, -PxX(P->LeftMargin()),
                      -PxY(P->TopMargin()), false);
    m_report->InternalOnProgress(ptPrinting, Index + 1);
    P->EndPage();
    Pump();
    // In the scaled mode the page's paper was never sent, so the last paper stays as it was.
    if (O->PrintMode() != pmScale) {
        m_lastPaperSize = page->PaperSize();
        m_lastWidth = width;
        m_lastHeight = height;
    }
    m_lastBin = bin;
    m_lastOrientation = page->Orientation();
    m_lastDuplex = d;
    m_pages->ClearPageCache();
    return true;
}

bool TPrintRun::SplitPage(int Index)
{
    if (Skipped(Index))
        return true;
    if (Terminated()) {
        Abort();
        return false;
    }
    int copies = 1;
    TlvxReportPage *page = StartPage(Index, copies);
    if (!page)
        return true;
    // Here only the report's first page takes the first bin; every other page uses its other-pages
    // bin.
    const int bin = Index == 0 ? page->Bin() : page->BinOtherPages();
    int columns = 0, rows = 0;
    bool rotated = false;
    // The first count only tells whether more than one column or row is needed; the second, with
    // the sheet shrunk by margins plus splice strip, gives the real tiles. Worked: 420x297 on
    // 210x297 with 4 mm margins and a 3 mm strip gives 2x1, then an overlap of 11 mm, so 420 over
    // 199 gives 3 columns by 1 row.
    lvxSheetCounts(page->PaperWidth(), page->PaperHeight(), SheetWidth, SheetHeight, columns, rows, rotated);
    long double overlapX = columns > 1 ? SplicingLine + P->LeftMargin() + P->RightMargin() : 0;
    long double overlapY = rows > 1 ? SplicingLine + P->TopMargin() + P->BottomMargin() : 0;
    if (rotated)
        std::swap(overlapX, overlapY);
    lvxSheetCounts(page->PaperWidth(), page->PaperHeight(), SheetWidth - overlapX, SheetHeight - overlapY, columns,
                   rows, rotated);
    const int d = PageDuplex(page);
    const TPrinterOrientation sheetOrientation = rotated ? poLandscape : poPortrait;
    if (!m_started || sheetOrientation != m_lastOrientation)
        P->SetPrintParams(O->PrintOnSheet(), SheetWidth, SheetHeight, sheetOrientation, bin, d, copies);
    if (!m_started)
        P->BeginDoc();
    m_started = true;

    const QPoint dpi = P->DPI();
    long double sheetW = PxX(SheetWidth), sheetH = PxY(SheetHeight);
    // A turned sheet has its width and height swapped in pixels too.
    if (rotated)
        std::swap(sheetW, sheetH);
    const long double left = PxX(P->LeftMargin()), top = PxY(P->TopMargin());
    const long double right = PxX(P->RightMargin()), bottom = PxY(P->BottomMargin());
    const long double spliceX = PxX(SplicingLine), spliceY = PxY(SplicingLine);
    // The page's width in printer pixels (mm times 3.77953 is pixels at 96 dpi, rescaled by dpi /
    // 96) less the right margin and one pixel: the clip's right edge.
    const long double pageRight = page->PaperWidth() * 3.77953L * dpi.x() / 96 - right - 1;
    const long double pageBottom = page->PaperHeight() * 3.77953L * dpi.y() / 96 - bottom - 1;
    TCanvas *canvas = P->Canvas();
    // seenX and seenY are 0 for the first tile of a row or column and one splice strip after it,
    // so the clip of later tiles starts that far in.
    long double offY = -top, seenY = 0;
    for (int row = 0; row < rows; ++row) {
        long double offX = -left, seenX = 0;
        for (int column = 0; column < columns; ++column) {
            // The Restore guard's destructor undoes SaveDC even when DrawPage throws, so no clip
            // carries into the next tile.
            canvas->SaveDC();
            // The clip goes with the sheet, whatever the drawing does.
            struct Restore {
                TCanvas *C;
                ~Restore() { C->RestoreDC(-1); }
            } restore{canvas};
            canvas->SetClipRect(TRect{int(left + seenX), int(top + seenY), int(pageRight), int(pageBottom)});
            P->BeginPage();
            m_pages->DrawPage(Index, canvas, dpi.x() / 96.0L, dpi.y() / 96.0L, offX, offY, false);
            P->EndPage();
            // Each next column moves the drawing by the sheet's printable width less one splice
            // strip, so neighbouring tiles repeat that strip.
            offX -= sheetW - left - right - spliceX;
            seenX = spliceX;
        }
        offY -= sheetH - top - bottom - spliceY;
        seenY = spliceY;
    }
    m_report->InternalOnProgress(ptPrinting, Index + 1);
    Pump();
    m_lastOrientation = page->Orientation();
    m_lastDuplex = d;
    m_pages->ClearPageCache();
    return true;
}

// Places the pages of the sequence in a grid on each sheet, each page repeated once per copy in
// consecutive cells.
void TPrintRun::JoinPages()
{
    if (m_pages->Count() == 0)
        return;
    // The pages of the sequence, in order, odd or even ones only.
    QList<int> sequence;
    for (int position : Positions()) {
        const int index = PageIndex(position);
        if (index >= 0 && !Skipped(index))
            sequence << index;
    }
    if (sequence.isEmpty())
        return;
    TlvxReportPage *first = m_pages->GetPage(sequence.first());
    if (!first)
        return;
    const long double firstWidth = first->PaperWidth(), firstHeight = first->PaperHeight();
    const int firstBin = first->Bin();
    const int firstDuplex = first->Duplex();
    int columns = 0, rows = 0;
    bool rotated = false;
    // Counts how many pages fit per sheet. Worked: sheet 297x420 with pages 148x210 gives 2x2 = 4,
    // turned 2x3 = 6, so it is not turned.
    lvxSheetCounts(SheetWidth, SheetHeight, firstWidth, firstHeight, columns, rows, rotated);
    if (rotated)
        std::swap(columns, rows);
    // Copies is 1 for the printer, since the copies are drawn as cells of the sheets.
    const int d = Duplex != dmNone ? Duplex : firstDuplex;
    P->SetPrintParams(O->PrintOnSheet(), SheetWidth, SheetHeight, rotated ? poLandscape : poPortrait, firstBin, d, 1);
    if (!m_started)
        P->BeginDoc();
    m_started = true;

    const QPoint dpi = P->DPI();
    qsizetype next = 0;
    int index = -1, k = 1, lastPlaced = 0;
    // k is the copy of the current page next to be placed; a new page is taken only when k is back
    // at 1. Worked: pages A, B with 2 copies fill A, A, B, B.
    while (next < sequence.size() || k != 1) {
        P->BeginPage();
        long double offY = -PxY(P->TopMargin());
        bool exhausted = false;
        for (int row = 0; row < rows && !exhausted; ++row) {
            long double offX = -PxX(P->LeftMargin());
            for (int column = 0; column < columns; ++column) {
                m_copyNo = k;
                if (k == 1) {
                    if (next >= sequence.size()) {
                        exhausted = true;
                        break;
                    }
                    index = sequence[next];
                    lastPlaced = int(next);
                    ++next;
                }
                k = k >= O->Copies() ? 1 : k + 1;
                m_pages->DrawPage(index, P->Canvas(), dpi.x() / 96.0L, dpi.y() / 96.0L, offX, offY, false);
                // Every cell moves by the first page's size, so all pages sit on the first page's
                // grid.
                offX += firstWidth * dpi.x() / 25.4L;
            }
            offY += firstHeight * dpi.y() / 25.4L;
        }
        P->EndPage();
        // Progress here is the zero-based position of the last page placed in the sequence.
        m_report->InternalOnProgress(ptPrinting, lastPlaced);
        Pump();
        if (Terminated()) {
            Abort();
            return;
        }
        m_pages->ClearPageCache();
        // A sheet on which the sequence ran out is the last one.
        if (exhausted)
            break;
    }
}

// The report's print options as they were, whatever the job did.
struct TRestoreOptions {
    TlvxPrintOptions *Options;
    TlvxPrintOptions Saved;
    int &CopyNo;
    ~TRestoreOptions()
    {
        // Runs on every exit once built, so clamps and dialog choices never outlive the job.
        Options->Assign(&Saved);
        CopyNo = 0;
    }
};

} // namespace

bool lvxPrintPages(TlvxCustomPreviewPages *Pages, int &CopyNo, long double &PrintScale)
{
    TlvxComponent *report = Pages->Report();
    TlvxPrinters *printers = lvxInstalledPrinters();
    // A printer installed since the list was made is asked for before the
    // user is told there is none.
    if (!printers->HasPhysicalPrinters())
        printers->Refresh();
    // No physical printer is reported in an error box, and nothing prints.
    if (!printers->HasPhysicalPrinters()) {
        lvxErrorBox(lvxResources()->Get(QStringLiteral("clNoPrinters")));
        return false;
    }
    TlvxPrintOptions *options = report ? report->PrintOptions() : nullptr;
    // Without a report or options there is nothing to print, and no box is shown.
    if (!options)
        return false;
    PrintScale = 1;
    // The copy is taken before the dialog, so the dialog's choices are undone afterwards too.
    auto saved = std::make_unique<TlvxPrintOptions>();
    saved->Assign(options);
    TlvxDuplexMode duplex = options->Duplex();
    // Selects the report's printer before the dialog shows.
    report->SelectPrinter();

    if (options->ShowDialog()) {
        if (!lvxExecutePrintDialog(report, duplex)) {
            // Cancelled: nothing changed, nothing to put back.
            CopyNo = 0;
            return false;
        }
        options->SetDuplex(duplex);
    }
    // Built only after the dialog, since the cancel path above has nothing to restore.
    TRestoreOptions restore{options, {}, CopyNo};
    restore.Saved.Assign(saved.get());

    TlvxCustomPrinter *printer = printers->Printer();
    // A file named by the options takes this job only.
    struct RestoreFileName {
        TlvxCustomPrinter *P;
        QString Name;
        bool Set;
        ~RestoreFileName()
        {
            if (P && Set)
                P->SetFileName(Name);
        }
    } restoreFileName{printer, printer ? printer->FileName() : QString(), !options->PrnOutFileName().isEmpty()};
    if (printer && !options->PrnOutFileName().isEmpty())
        printer->SetFileName(options->PrnOutFileName());

    TPrintRun run(Pages, printer, CopyNo, PrintScale);
    run.Duplex = duplex;
    // In any mode but the default, the printer is set to the options' sheet in portrait; a custom
    // sheet keeps the printer's current size, and a size of 0 falls back to the printer's default
    // paper.
    if (printer && options->PrintMode() != pmDefault) {
        const bool custom = options->PrintOnSheet() == DMPAPER_USER;
        printer->SetViewParams(options->PrintOnSheet(), custom ? printer->PaperWidth() : 0,
                               custom ? printer->PaperHeight() : 0, poPortrait);
        run.SheetWidth = printer->PaperWidth() != 0 ? printer->PaperWidth() : printer->DefPaperWidth();
        run.SheetHeight = printer->PaperHeight() != 0 ? printer->PaperHeight() : printer->DefPaperHeight();
        run.SplicingLine = options->SplicingLine();
    }

    // DoPrintReport runs before any page; DoAfterPrintReport below runs on success, on a refused
    // job and on an invalid printer alike.
    report->DoPrintReport();
    TlvxCustomPreview *preview = report->Preview();
    if (preview)
        lvxLockPreview(preview);
    bool ok = true;
    try {
        if (printer && printer->Initialized()) {
            lvxParsePageList(options->PageNumbers(), run.PageList, Pages->Count());
            Pages->ClearPageCache();
            // Pages of a character printer go to it, or to the file, as text
            // and codes; a queue with a driver gets them drawn, since it
            // would print raw text as a blank sheet.
            const bool characterPages = dynamic_cast<TlvxDMPPage *>(Pages->Count() > 0 ? Pages->GetPage(0) : nullptr);
            if (characterPages && (!printer->FileName().isEmpty() || printer->TakesRawText()))
                run.RunRaw();
            else
                run.Run();
        } else {
            lvxErrorBox(invalidPrinter);
            ok = false;
        }
    } catch (const Exception &e) {
        // A job the print system refused is no job printed.
        if (printer && printer->Printing()) {
            try {
                printer->Abort();
            } catch (const Exception &) {
                // The failure already reported below says it all.
            }
        }
        lvxErrorBox(e.Message());
        ok = false;
    }
    if (preview)
        lvxUnlockPreview(preview);
    report->DoAfterPrintReport();
    return ok;
}
