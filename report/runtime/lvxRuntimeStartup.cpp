#include "report/runtime/lvxRuntimeStartup.h"
#include "report/model/lvxClassRTTI.h"
#include "report/model/lvxPreviewDesigner.h"
#include "report/model/lvxReport.h"
#include "report/runtime/lvxDMPClass.h"
#include "report/runtime/lvxDsgnIntf.h"
#include "report/runtime/lvxEngine.h"
#include "report/runtime/lvxIOTransportDialog.h"
#include "report/runtime/lvxInPlaceEditors.h"
#include "report/runtime/lvxPassw.h"
#include "report/runtime/lvxPreviewForm.h"
#include "report/runtime/lvxPreviewPages.h"
#include "report/runtime/lvxPrinter.h"

void lvxRegisterRuntimeMakers()
{
    lvxSetRuntimeMakers([](TlvxReport *R) { return new TlvxEngine(R); },
                        [](TlvxReport *R) { return new TlvxPreviewPages(R); });
}

namespace {

// Where the scripts' class list has the runtime's classes: each right after
// the class named last.
void lvxRegisterRuntimeScriptClasses()
{
    lvxSetRuntimeScriptClasses({
        {TlvxDMPMemoView::StaticClass(), "TlvxCustomMemoView", "TlvxSysMemoView"},
        {TlvxDMPLineView::StaticClass(), "TlvxCustomLineView", "TlvxLineView"},
        {TlvxDMPCommand::StaticClass(), "TlvxView", "TlvxDMPLineView"},
        {TlvxPreviewPages::StaticClass(), "TlvxCustomPreviewPages", "TlvxCustomPreviewPages",
         TlvxCustomPreviewPages::StaticClass()},
        {TlvxDMPPage::StaticClass(), "TlvxReportPage", "TlvxDialogPage"},
        {TlvxEngine::StaticClass(), "TlvxCustomEngine", "TlvxCustomEngine"},
        {TlvxOutline::StaticClass(), "TlvxCustomOutline", "TlvxCustomOutline"},
    });
}

} // namespace

// The property-editor registry and the dialog transport come before the
// model's start-up, which reads them; the preview window and the dot-matrix
// classes after it.
// Everything is started or nothing: the model's start-up is this one's
// middle step, so a started model means a started runtime.
void lvxRuntimeStartup()
{
    if (lvxClassStarted())
        return;
    lvxRegisterPropertyEditors();
    lvxRegisterInPlaceEditors();
    lvxInitDialogIOTransport();
    lvxClassStartup();
    lvxSetPrinterHooks({&lvxInstalledPrinterDefaults, &lvxSelectInstalledPrinter});
    if (!lvxHasRuntimeMakers())
        lvxRegisterRuntimeMakers();
    if (!lvxHasPreviewFormMaker())
        lvxRegisterPreviewForm();
    lvxRegisterPasswordForm();
    lvxDMPClassStartup();
    lvxRegisterRuntimeScriptClasses();
}

void lvxRuntimeShutdown()
{
    if (!lvxClassStarted())
        return;
    lvxClassShutdown();
    lvxFreeDialogIOTransport();
    lvxDMPClassShutdown();
    lvxFreeDsgnIntfRegistries();
    // Filled by the in-place editors' registration above.
    lvxFreeComponentEditors();
}
