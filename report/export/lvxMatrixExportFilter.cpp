/*
 * Collects the report's exportable views into a TlvxIEMatrix and writes them out through WritePage
 * or WriteDocument. Start builds the matrix and, in page-by-page mode, also opens the output.
 * ExportObject fills the matrix. FinishPage either writes and clears each page, or records the
 * page's geometry for a single document that Finish writes. The output stream is FStream when the
 * caller gave one; otherwise it comes from an IO transport, which saves and frees it in
 * CloseOutput.
 */
#include "report/export/lvxMatrixExportFilter.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"
#include "report/export/lvxExportMatrix.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxProgressHandle.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxUtils.h"
#include <utility>

QUIRAMOR_IMPLEMENT_CLASS(TlvxMatrixExportFilter)

TlvxMatrixExportFilter::TlvxMatrixExportFilter(TComponent *AOwner) : TlvxBaseDialogExportFilter(AOwner) {}

TlvxMatrixExportFilter::~TlvxMatrixExportFilter()
{
    CloseOutput();
}

bool TlvxMatrixExportFilter::Start()
{
    // Without a file name or a stream there is nowhere to write, so the export is refused.
    if (FName.isEmpty() && !FStream)
        return false;
    const QString tempDir = FReport && FReport->EngineOptions() ? FReport->EngineOptions()->TempDir() : QString();
    FMatrix = std::make_unique<TlvxIEMatrix>(UseFileCache(), tempDir);
    FMatrix->Printable = ExportNotPrintable();
    FMatrix->BackgroundImage = false;
    SetupMatrix(*FMatrix);
    if (!FPageByPage)
        return true;
    // A file that cannot be made fails the export with its reason.
    TScopeGuard dropMatrix([this] { FMatrix.reset(); });
    if (!OpenOutput())
        return false;
    dropMatrix.Dismiss();
    return true;
}

void TlvxMatrixExportFilter::SetupMatrix(TlvxIEMatrix &Matrix)
{
    Matrix.Background = false;
    Matrix.RichText = true;
    Matrix.PlainRich = true;
    Matrix.AreaFill = false;
    Matrix.CropAreaFill = true;
    // The same 0.5 serves as the page top in sheet layout in ExportObject.
    Matrix.Inaccuracy = 0.5L;
    Matrix.DeleteHTMLTags = true;
    Matrix.Images = false;
    Matrix.WrapText = true;
    Matrix.ShowProgress = false;
    Matrix.FramesOptimization = true;
}

void TlvxMatrixExportFilter::ExportObject(TlvxComponent *Obj)
{
    if (!FMatrix)
        return;
    if (FSheetLayout) {
        // Rows start at the printable top: the sheet has margins of its own.
        if (auto *page = Obj->Page())
            page->SetTop(FMatrix->Inaccuracy);
        if (Obj->Name() == QLatin1String("_pagebackground"))
            return;
    }
    auto *view = dynamic_cast<TlvxView *>(Obj);
    // Only views marked for export that the subclass accepts reach the matrix.
    if (!view || !view->Visibility().Contains(vsExport) || !AcceptsView(view))
        return;
    FMatrix->AddObject(view);
    ViewAdded(view);
}

void TlvxMatrixExportFilter::FinishPage(TlvxReportPage *Page, int Index)
{
    if (!FMatrix)
        return;
    if (FPageByPage) {
        FMatrix->Prepare();
        WritePage(Page);
        FMatrix->Clear();
        return;
    }
    FMatrix->AddPage(Page->Orientation(), Page->Width(), Page->Height(), Page->LeftMargin(), Page->TopMargin(),
                     Page->RightMargin(), Page->BottomMargin(), Page->MirrorMargins(), Index);
    // AddPage has just appended this page, so it is the last one.
    if (TlvxIEMPage *p = FMatrix->IEPages(FMatrix->PagesCount() - 1)) {
        p->PageName = Page->Name();
        p->PrintOnPreviousPage = Page->PrintOnPreviousPage();
    }
}

void TlvxMatrixExportFilter::Finish()
{
    if (!FMatrix)
        return;
    // Runs on every exit, including an exception from WriteOutput. In page-by-page mode the pages
    // are already written and only this cleanup remains.
    TScopeGuard free([this] {
        CloseOutput();
        FreeState();
    });
    if (FPageByPage)
        return;
    FMatrix->Prepare();
    WriteOutput();
}

void TlvxMatrixExportFilter::WriteOutput()
{
    // Write errors are reported through lvxReportError instead of being raised, and the output is
    // closed first.
    TStream *out = OpenOutput();
    try {
        if (!out)
            throw Exception(CreateFileErrorText(FName, QString()));
        WriteDocument(out);
    } catch (const Exception &e) {
        CloseOutput();
        lvxReportError(FReport, e.Message(), TlvxErrorSource::Export);
        return;
    }
    CloseOutput();
}

void TlvxMatrixExportFilter::FreeState()
{
    FProgress.reset();
    FMatrix.reset();
}

TlvxCustomIOTransport *TlvxMatrixExportFilter::OutputTransport()
{
    TlvxCustomIOTransport *transport = IOTransport();
    if (!transport) {
        // The default transport is set up from this filter's settings on each call when none was
        // given.
        transport = DefaultIOTransport();
        transport->InitFromExport(this);
    }
    return transport;
}

TStream *TlvxMatrixExportFilter::OpenOutput()
{
    CloseOutput();
    // A caller's stream leaves FOutputTransport empty, so CloseOutput neither saves nor frees it.
    if (FStream)
        return FOutput = FStream;
    TlvxCustomIOTransport *transport = OutputTransport();
    FOutput = transport->GetStream(FName);
    if (FOutput)
        FOutputTransport = transport;
    return FOutput;
}

void TlvxMatrixExportFilter::CloseOutput()
{
    // Both fields are cleared before use, so a second call, such as the one in the destructor,
    // does nothing.
    TStream *out = std::exchange(FOutput, nullptr);
    if (TlvxCustomIOTransport *transport = std::exchange(FOutputTransport, nullptr); transport && out) {
        transport->DoFilterSave(out);
        transport->FreeStream(out);
    }
}
