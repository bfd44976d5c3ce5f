#pragma once
// Each prepared page as a block of fixed-width text lines: the page's
// objects are scaled onto a character grid sized from their text density,
// optionally framed with "|" and "-", and written line by line.
#include "report/model/lvxPage.h"
#include "report/export/lvxMatrixExportFilter.h"
#include "platform/core/TypInfo.h"
#include <QByteArray>
#include <vector>

class TlvxIEMObject;

class TlvxSimpleTextExport : public TlvxMatrixExportFilter {
    QUIRAMOR_CLASS(TlvxSimpleTextExport, TlvxMatrixExportFilter)
public:
    explicit TlvxSimpleTextExport(TComponent *AOwner = nullptr);

    QString GetDescription() const override;
    TlvxBaseExportDialog *CreateExportDialog() override;

    bool PageBreaks() const { return FPageBreaks; }
    void SetPageBreaks(bool Value) { FPageBreaks = Value; }
    bool Frames() const { return FFrames; }
    void SetFrames(bool Value) { FFrames = Value; }
    bool EmptyLines() const { return FEmptyLines; }
    void SetEmptyLines(bool Value) { FEmptyLines = Value; }
    bool OEMCodepage() const { return FOEMCodepage; }
    void SetOEMCodepage(bool Value) { FOEMCodepage = Value; }
    bool DeleteEmptyColumns() const { return FDeleteEmptyColumns; }
    void SetDeleteEmptyColumns(bool Value) { FDeleteEmptyColumns = Value; }

protected:
    void WritePage(TlvxReportPage *Page) override;

private:
    static void Publish(TPublisher<TlvxSimpleTextExport> &P);
    void MeasureCells();
    void DrawObject(TlvxIEMObject *Obj);
    void PutChar(int x, int y, char c);
    void RemoveEmptyColumns();
    void WriteGrid();

    bool FPageBreaks = true;
    bool FFrames = false;
    bool FEmptyLines = false;
    bool FOEMCodepage = false;
    bool FDeleteEmptyColumns = true;

    long double pX = 65535, pY = 65535;
    // The page's character grid, one byte array per row.
    std::vector<QByteArray> FGrid;
    int FCols = 0;
};
