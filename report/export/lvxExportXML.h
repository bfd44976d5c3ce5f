#pragma once
// The spreadsheet export in the XML Spreadsheet 2003 format: one workbook
// whose styles are the layout matrix's cell styles and whose worksheets
// follow the matrix grid, optionally split by report page or row count.
#include "report/model/lvxPage.h"
#include "report/export/lvxMatrixExportFilter.h"
#include "report/runtime/lvxPrinter.h"
#include "platform/core/TypInfo.h"
#include <QStringList>
#include <memory>
#include <unordered_set>
#include <vector>

class TlvxIEMObject;
class TlvxIEMStyle;
class TStream;

enum TlvxSplitToSheet { ssNotSplit, ssRPages, ssPrintOnPrev, ssRowsCount };
const TEnumInfo &TlvxSplitToSheetInfo();

class TlvxXMLExport : public TlvxMatrixExportFilter {
    QUIRAMOR_CLASS(TlvxXMLExport, TlvxMatrixExportFilter)
public:
    explicit TlvxXMLExport(TComponent *AOwner = nullptr);

    QString GetDescription() const override;
    TlvxBaseExportDialog *CreateExportDialog() override;
    bool Start() override;
    void StartPage(TlvxReportPage *Page, int Index) override;

    // The spreadsheet's number format for a display format string.
    static QString ConvertFormat(const QString &Fmt);
    // A name the spreadsheet accepts: at most 31 characters, none of
    // []:*?/\, and different (in any case) from the names in Used.
    static QString ValidSheetName(const QString &Name, const QStringList &Used);

    bool ExportStyles() const { return FExportStyles; }
    void SetExportStyles(bool Value) { FExportStyles = Value; }
    bool ExportPageBreaks() const { return FExportPageBreaks; }
    void SetExportPageBreaks(bool Value) { FExportPageBreaks = Value; }
    bool Wysiwyg() const { return FWysiwyg; }
    void SetWysiwyg(bool Value) { FWysiwyg = Value; }
    bool Background() const { return FBackground; }
    void SetBackground(bool Value) { FBackground = Value; }
    const QString &Creator() const { return FCreator; }
    void SetCreator(const QString &Value) { FCreator = Value; }
    bool EmptyLines() const { return FEmptyLines; }
    void SetEmptyLines(bool Value) { FEmptyLines = Value; }
    TlvxSplitToSheet Split() const { return FSplit; }
    void SetSplit(TlvxSplitToSheet Value) { FSplit = Value; }
    int RowsCount() const { return FRowsCount; }
    // Above 0 also splits by rows; 0 or less means no split.
    void SetRowsCount(int Value);
    bool OpenExcelAfterExport() const { return OpenAfterExport(); }
    void SetOpenExcelAfterExport(bool Value) { SetOpenAfterExport(Value); }

protected:
    void SetupMatrix(TlvxIEMatrix &Matrix) override;
    void WriteDocument(TStream *Out) override;
    void FreeState() override;

private:
    static void Publish(TPublisher<TlvxXMLExport> &P);
    void WriteLn(const QString &Line);
    void ExportDocument();
    void WriteHead();
    // Which styles have texts of several lines, and the rows' heights (in
    // pixels) grown to hold their texts as the readers lay them out again.
    void LayOutForReaders();
    // A style whose cells are written justified.
    bool JustifiedStyle(int StyleIndex) const;
    // A centred or right-aligned style with texts Calc shows on several
    // lines, which go out in a justified copy of it ("s" + index + "j").
    bool JustifiedVariant(int StyleIndex) const;
    // The object's cell is written justified.
    bool Justified(const TlvxIEMObject *Obj) const;
    QString StyleId(const TlvxIEMObject *Obj) const;
    // Pixels the object's text needs in a cell Width pixels wide.
    long double ReadersHeight(const TlvxIEMObject &Obj, long double Width) const;
    void WriteStyles();
    void WriteStyle(int Index, bool Justify);
    void OpenSheet(const QString &Name);
    void CloseSheet();
    void WriteRow(int r);
    // The cell's value: a date or a number the report's text reads as, else
    // the text in the report's lines.
    void WriteCellData(const TlvxIEMObject *Obj);

    bool FExportStyles = true;
    bool FExportPageBreaks = true;
    bool FWysiwyg = true;
    bool FBackground = true;
    QString FCreator;
    bool FEmptyLines = true;
    TlvxSplitToSheet FSplit = ssNotSplit;
    int FRowsCount = 0;

    long double FPageLeft = 0, FPageTop = 0, FPageRight = 0, FPageBottom = 0;
    TPrinterOrientation FPageOrientation = poPortrait;
    std::unique_ptr<QStringList> FPaperNames;
    std::vector<int> FPaperSizes;
    std::vector<TPrinterOrientation> FPaperOrientations;
    // The cached stream over the output while the document is written.
    TStream *FOut = nullptr;
    // The sheet being written.
    QString FSheetPageName;
    QStringList FSheetNames;
    int FPageCounter = 0;
    int FRowsOfEarlierSheets = 0;
    std::vector<int> FRowBreaks;
    std::vector<bool> FSeveralLines;
    // Texts Calc shows on several lines.
    std::unordered_set<const TlvxIEMObject *> FShownOnSeveralLines;
    std::vector<long double> FRowHeights;
    bool FCancelled = false;
};
