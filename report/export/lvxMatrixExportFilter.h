#pragma once
// The run shared by the exports that lay the prepared pages out on the
// layout matrix: the views of each page go into the matrix and the format
// writes its grid, either page by page into one output opened at the start
// (text, CSV) or once at the end from every page.
#include "report/model/lvxPage.h"
#include "report/model/lvxExportFilter.h"
#include <memory>

class TlvxIEMatrix;
class TlvxProgressHandle;
class TStream;

class TlvxMatrixExportFilter : public TlvxBaseDialogExportFilter {
    QUIRAMOR_CLASS(TlvxMatrixExportFilter, TlvxBaseDialogExportFilter)
public:
    explicit TlvxMatrixExportFilter(TComponent *AOwner = nullptr);
    ~TlvxMatrixExportFilter() override;

    // False, so that nothing is written, without a file name and a caller
    // stream, or when the page-by-page output cannot be opened; else the
    // matrix is made and set up for the format.
    bool Start() override;
    // A view shown in exports goes into the matrix when the format takes it.
    void ExportObject(TlvxComponent *Obj) override;
    // The page is written (page by page) or closed in the matrix.
    void FinishPage(TlvxReportPage *Page, int Index) override;
    // The grid of every page written out; the run's state is freed in every
    // case.
    void Finish() override;

protected:
    // The plain layout: text only, no pictures or fills, frames merged.
    virtual void SetupMatrix(TlvxIEMatrix &Matrix);
    // Whether a view shown in exports goes into the matrix.
    virtual bool AcceptsView(TlvxView *) { return true; }
    virtual void ViewAdded(TlvxView *) {}
    // Page by page: the prepared grid of one page to FOutput.
    virtual void WritePage(TlvxReportPage *) {}
    // At the end, after the matrix is prepared: the document to the output
    // stream, a failure reported by the report's silent mode.
    virtual void WriteOutput();
    virtual void WriteDocument(TStream *) {}
    virtual void FreeState();

    // The caller's stream, else the transport's stream for the file name
    // (a file that cannot be made raises the transport's error); nullptr
    // when the transport gave none.
    TStream *OpenOutput();
    // Saves and frees a stream the transport gave.
    void CloseOutput();
    // The filter's transport, else its default one set up for this export.
    TlvxCustomIOTransport *OutputTransport();

    std::unique_ptr<TlvxIEMatrix> FMatrix;
    std::unique_ptr<TlvxProgressHandle> FProgress;
    TStream *FOutput = nullptr;
    // Each page written at its end into the output opened at the start.
    bool FPageByPage = false;
    // A sheet or table: the page's top margin and background stay out.
    bool FSheetLayout = false;

private:
    TlvxCustomIOTransport *FOutputTransport = nullptr; // set when it gave FOutput
};
