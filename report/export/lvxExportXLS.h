#pragma once
// The spreadsheet export through the spreadsheet application's automation
// interface ("Excel.Application"): the layout matrix's grid becomes a
// workbook, filled either in a few grouped calls (fast path) or object by
// object, and saved as an .xls file.
#include "report/model/lvxPage.h"
#include "report/export/lvxMatrixExportFilter.h"
#include "report/runtime/lvxPrinter.h"
#include "platform/core/Variant.h"
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TlvxIEMObject;
class TlvxIEMStyle;

// The application, its workbook, first worksheet and a current range.
class TlvxExcel {
public:
    TlvxExcel() = default;
    ~TlvxExcel() = default;

    // Creates the application and a workbook; errors propagate.
    void OpenExcel();
    bool IsOpened() const { return FIsOpened; }
    bool Visible() const { return FIsVisible; }
    void SetVisible(bool V);
    void SetColSize(int x, long double Size);
    void SetRowSize(int y, long double Size);
    void SetPageMargin(long double Left, long double Right, long double Top, long double Bottom,
                       TPrinterOrientation Orientation);
    // 1-based column, row, width and height in cells.
    void SetRange(int x, int y, int dx, int dy);
    void MergeCells();
    void SetCellFrame(TlvxFrameTypes Frame);

    static QString ColumnLetters(int n);
    static QString CellName(int x, int y) { return ColumnLetters(x) + QString::number(y); }

    Variant Excel, WorkBook, WorkSheet, Range;

private:
    bool FIsOpened = false;
    bool FIsVisible = false;
};

class TlvxXLSExport : public TlvxMatrixExportFilter {
    QUIRAMOR_CLASS(TlvxXLSExport, TlvxMatrixExportFilter)
public:
    explicit TlvxXLSExport(TComponent *AOwner = nullptr);
    ~TlvxXLSExport() override;

    QString GetDescription() const override;
    TlvxBaseExportDialog *CreateExportDialog() override;
    // False without a file name: the workbook is saved by name.
    bool Start() override;
    void StartPage(TlvxReportPage *Page, int Index) override;
    void OpenResult() override {}

    // The spreadsheet's number format for a display format string, in the
    // spreadsheet's own codes ("," groups thousands, "." starts the
    // decimals, whatever separators the user's locale shows); Grouping
    // false for a format without a thousand separator.
    static QString ExcelNumberFormat(const QString &Fmt, bool Grouping);

    bool ExportStyles = true;
    bool ExportPictures = true;
    bool MergeCells = true;
    bool Wysiwyg = true;
    bool AsText = false;
    bool Background = true;
    bool FastExport = true;
    bool PageBreaks = true;
    bool EmptyLines = true;
    bool ExportEMF = true;
    bool TruncateLongTexts = true;
    bool GridLines = true;
    bool OpenExcelAfterExport = false;

protected:
    void SetupMatrix(TlvxIEMatrix &Matrix) override;
    bool AcceptsView(TlvxView *View) override;
    // The workbook through automation; a failure goes on to the caller.
    void WriteOutput() override;
    // SaveAs off the window's thread, with the progress window's Cancel;
    // raises a failed save, and EExportTerminated when it was cancelled.
    void SaveWorkbook(const QString &Name);
    void FreeState() override;

private:
    static void Publish(TPublisher<TlvxXLSExport> &P);
    template <bool TlvxXLSExport::*F> bool GetFlag() const { return this->*F; }
    template <bool TlvxXLSExport::*F> void SetFlag(bool Value) { this->*F = Value; }

    using TKeyedList = std::vector<std::pair<int, QString>>;
    void ExportFast();
    void ExportCellByCell();
    void FastRows();
    void SetRowHeights(const std::vector<std::pair<long double, QString>> &Ranges, long double Common);
    void Columns();
    void Styles(bool Fast);
    void PastePicture(TlvxIEMObject *Obj, int c, int r, int dx, int dy, bool Move);
    // The cell value of the fast path; adds the number format entry.
    Variant FastValue(TlvxIEMObject *Obj, int c, int r, std::vector<std::pair<QString, QString>> &Formats);
    template <class F> void ApplyRanges(const TKeyedList &List, const QString &Phase, F Apply);
    void SetNumberFormats(const std::vector<std::pair<QString, QString>> &Formats);
    // A progress phase; false once Cancel was pressed.
    void Phase(const QString &Text, int Max);
    bool Tick();
    bool Cancelled() const;

    std::unique_ptr<TlvxExcel> FExcel;
    bool FFirstPage = true;
    long double FPageLeft = 0, FPageTop = 0, FPageRight = 0, FPageBottom = 0;
    TPrinterOrientation FPageOrientation = poPortrait;
    bool FCancelled = false;
    int FPictureCount = 0;
};
