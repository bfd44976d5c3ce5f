/*
 * Implements the base of every export format and the run that feeds it the prepared pages. A
 * filter joins the export-filter registry when it is constructed. CreateNoRegister keeps it out by
 * raising a thread-local flag that the constructor reads once. lvxExportPages drives a run in this
 * order: it fires the before-export event, shows the optional options form, picks and opens a
 * transport, and fixes the file name and page list. It then calls DoStart, passes each chosen page
 * through exportPages and ExportPageRun (background, bands, then each band's objects), and ends
 * with DoFinish. Scope guards restore the filter and close the transport on every exit. Failures
 * become report error messages and a false result.
 */
#include "report/model/lvxClass.h"
#include "report/model/lvxClassPrivate.h"
#include "report/model/lvxExportBaseDialog.h"
#include "report/model/lvxRegistries.h"
#include "report/model/lvxIOTransportRegistry.h"
#include "platform/graphics/Regions.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "report/model/lvxXMLSerializer.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxVariables.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxChBox.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxProgress.h"
#include "report/model/lvxReportOptions.h"
#include "script/vp_iinterpreter.h"
#include "platform/core/Files.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Lists.h"
#include "platform/core/ScopeGuard.h"
#include <QCoreApplication>
#include <QStringBuilder>
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include "platform/forms/Controls.h"
#include "platform/core/TypInfo.h"
#include "platform/core/DateUtils.h"
#include "platform/os/Shell.h"

// ----------------------------------------------------------------- export filters

QUIRAMOR_IMPLEMENT_CLASS(TlvxCustomExportFilter)
QUIRAMOR_IMPLEMENT_CLASS(TlvxBaseDialogExportFilter)

namespace {
// Set while CreateNoRegister runs the virtual constructor.
thread_local bool g_noRegisterFilter = false;
} // namespace

// The flag is read and then cleared at once, so only this one construction skips registration. A
// filter that a subclass's constructor creates afterwards registers as usual.
TlvxCustomExportFilter::TlvxCustomExportFilter(TComponent *AOwner)
    : TComponent(AOwner), FNoRegister(g_noRegisterFilter)
{
    g_noRegisterFilter = false;
    if (!FNoRegister)
        lvxRegisteredExportFilters()->Register(this);
}

// The class is checked before the flag is touched. The flag is cleared on both the normal and the
// throwing path, so a failed construction cannot leave the next ordinary filter unregistered. The
// result has no owner; the caller frees it.
TlvxCustomExportFilter *TlvxCustomExportFilter::CreateNoRegister(TClass AClass)
{
    if (!AClass || !AClass->InheritsFrom(StaticClass()))
        RaiseInvalidCast();
    g_noRegisterFilter = true;
    std::unique_ptr<TObject> made;
    try {
        made.reset(AClass->Create(nullptr));
    } catch (...) {
        g_noRegisterFilter = false;
        throw;
    }
    g_noRegisterFilter = false;
    return static_cast<TlvxCustomExportFilter *>(made.release());
}

// Only a filter that registered unregisters. The default transport is owned and freed here. The
// slave export's private folder goes with its contents.
TlvxCustomExportFilter::~TlvxCustomExportFilter()
{
    if (!FNoRegister)
        lvxRegisteredExportFilters()->Unregister(this);
    FFIles.reset();
    delete FDefaultIOTransport;
    if (!m_slaveFolder.isEmpty())
        DeleteFolderTree(m_slaveFolder);
}

void TlvxCustomExportFilter::Publish(TPublisher<TlvxCustomExportFilter> &P)
{
    using F = TlvxCustomExportFilter;
    P.Bool("ExportNotPrintable", &F::ExportNotPrintable, &F::SetExportNotPrintable).Default(false);
    P.String("FileName", &F::FileName, &F::SetFileName);
    P.Bool("ShowDialog", &F::ShowDialog, &F::SetShowDialog).Default(true);
    P.Bool("UseFileCache", &F::UseFileCache, &F::SetUseFileCache);
    P.String("DefaultPath", &F::DefaultPath, &F::SetDefaultPath);
    P.Bool("ShowProgress", &F::ShowProgress, &F::SetShowProgress);
    P.Bool("OverwritePrompt", &F::OverwritePrompt, &F::SetOverwritePrompt);
    P.Event("OnBeforeExport", QStringLiteral("TNotifyEvent"), &F::OnBeforeExport, &F::OnBeforeExport);
    P.Event("OnBeginExport", QStringLiteral("TNotifyEvent"), &F::OnBeginExport, &F::OnBeginExport);
    P.Float("CreationTime", &F::CreationTime, &F::SetCreationTime);
    P.Bool("DataOnly", &F::DataOnly, &F::SetDataOnly);
}

// When the assigned transport component is destroyed, the pointer is dropped so the filter does
// not keep a dangling reference.
void TlvxCustomExportFilter::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FIOTransport)
        FIOTransport = nullptr;
}

// The transport gets the name's folder as its base path and then the full name. Example:
// "D:/out/a.pdf" sets the base path "D:/out/".
void TlvxCustomExportFilter::SetFileName(const QString &Value)
{
    FName = Value;
    if (FIOTransport) {
        FIOTransport->SetBasePath(ExtractFilePath(Value));
        FIOTransport->SetFileName(Value);
    }
}

// CreateDefaultIOTransport picks its class by FShowDialog. Dropping the current default makes the
// next DefaultIOTransport call build one that fits the new setting.
void TlvxCustomExportFilter::SetShowDialog(bool Value)
{
    FShowDialog = Value;
    SetDefaultIOTransport(nullptr);
}

void TlvxCustomExportFilter::SetFiles(std::unique_ptr<TStrings> Value)
{
    FFIles = std::move(Value);
}

TlvxCustomIOTransport *TlvxCustomExportFilter::DefaultIOTransport()
{
    if (!FDefaultIOTransport)
        FDefaultIOTransport = CreateDefaultIOTransport();
    return FDefaultIOTransport;
}

// Installing the same object again returns early, so the transport being kept is not deleted. An
// assigned transport that is the old default is detached first, so FIOTransport never points at
// freed memory.
void TlvxCustomExportFilter::SetDefaultIOTransport(TlvxCustomIOTransport *Value)
{
    if (Value == FDefaultIOTransport)
        return;
    if (FIOTransport == FDefaultIOTransport)
        FIOTransport = nullptr;
    delete FDefaultIOTransport;
    FDefaultIOTransport = Value;
}

// The dialog transport is chosen only when all of these hold: ShowDialog is set, a dialog
// transport class exists, the filter is not a slave export, and it has no caller stream. Otherwise
// the plain default class is used.
TlvxCustomIOTransport *TlvxCustomExportFilter::CreateDefaultIOTransport()
{
    TClass transportClass = lvxDefaultIOTransportClass;
    if (FShowDialog && lvxDialogIOTransportClass && !FSlaveExport && !FStream)
        transportClass = lvxDialogIOTransportClass;
    // Made like any transport, so it joins the transport registry.
    return static_cast<TlvxCustomIOTransport *>(transportClass->Create(nullptr));
}

int TlvxCustomExportFilter::ShowModal()
{
    return mrOk;
}

// ExportOne calls this for every object whose ExportInternal returns false, so a format that meets
// such objects must override it.
void TlvxCustomExportFilter::ExportObject(TlvxComponent *)
{
    AbstractError();
}

// A slave export with no name gets a fresh private folder on every call, and the previous one is
// removed first. The file takes the report file's name, or "lv" when there is none, with the
// default extension. Example: report "C:/r/sales.lvx" and extension ".pdf" give
// "<folder>/sales.pdf".
void TlvxCustomExportFilter::PrepareFileName()
{
    if (FSlaveExport && FName.isEmpty()) {
        // A private folder of its own: a name guessed in the shared
        // temporary folder could be taken between choosing and creating it.
        if (!m_slaveFolder.isEmpty())
            DeleteFolderTree(m_slaveFolder);
        m_slaveFolder = lvxCreateTempFolder();
        const QString reportFile = FReport ? FReport->ReportFileName() : QString();
        const QString base = reportFile.isEmpty() ? QStringLiteral("lv") : ExtractFileName(reportFile);
        FName = ChangeFileExt(IncludeTrailingPathDelimiter(m_slaveFolder) + base, FDefaultExt);
        if (FIOTransport)
            FIOTransport->SetBasePath(ExtractFilePath(FName));
    }
    // A bare name is placed in DefaultPath. Example: "out.pdf" with DefaultPath "D:/exp" becomes
    // "D:/exp/out.pdf". A name that already has a folder, a slave name included, is left as it is.
    if (!FName.isEmpty() && ExtractFilePath(FName).isEmpty() && !FDefaultPath.isEmpty())
        FName = IncludeTrailingPathDelimiter(FDefaultPath) + FName;
}

// The name must be final before Start, since Start is where a format begins its output.
bool TlvxCustomExportFilter::DoStart()
{
    PrepareFileName();
    return Start();
}

void TlvxCustomExportFilter::DoFinish()
{
    Finish();
    OpenResult();
}

void TlvxBaseDialogExportFilter::OpenResult()
{
    // A caller stream has no file to open, so nothing is launched then.
    if (FOpenAfterExport && !FStream)
        ShellOpen(FName);
}

TlvxBaseExportDialog *TlvxBaseDialogExportFilter::CreateExportDialog()
{
    return new TlvxBaseExportDialog();
}

// The form is loaded from the filter and written back only on mrOk, so a cancelled form leaves
// every option as it was.
int TlvxBaseDialogExportFilter::ShowModal()
{
    if (FStream)
        return mrOk;
    std::unique_ptr<TlvxBaseExportDialog> dialog(CreateExportDialog());
    dialog->ReadFilterOptions(this);
    const int result = dialog->ShowModal();
    if (result == mrOk)
        dialog->WriteFilterOptions(this);
    return result;
}

// ----------------------------------------------------------------- the export run

namespace {
// Converts millimetre sizes (margins, paper) to the pixel units the page objects use.
constexpr long double kPixelsPerMM = 3.77953L;

// Absolute object positions include the page's margins.
void placePage(TlvxReportPage *Page, int Index)
{
    // Odd zero-based indices (the second, fourth, … pages) use the right margin on the left when
    // margins are mirrored. Example: Index 1, LeftMargin 20 and RightMargin 10 give Left = 10 ×
    // 3.77953 ≈ 37.8.
    const bool mirrored = Page->MirrorMargins() && Index % 2 == 1;
    Page->SetLeft((mirrored ? Page->RightMargin() : Page->LeftMargin()) * kPixelsPerMM);
    Page->SetTop(Page->TopMargin() * kPixelsPerMM);
}

// The page's colour, frame and back picture as a picture view covering
// the page inside its margins.
std::unique_ptr<TlvxPictureView> pageBackground(TlvxReportPage *Page)
{
    auto view = std::make_unique<TlvxPictureView>();
    view->SetName(QStringLiteral("_pagebackground"));
    view->SetColor(Page->Color());
    view->SetFrame(Page->Frame());
    if (TPicture *picture = Page->BackPicture())
        view->SetPicture(picture);
    view->SetStretched(true);
    view->SetKeepAspectRatio(false);
    // Width example: paper 210 with margins 10 and 10 gives 190 × 3.77953 ≈ 718.1 pixels.
    const long double width = (Page->PaperWidth() - Page->LeftMargin() - Page->RightMargin()) * kPixelsPerMM;
    const long double height = (Page->PaperHeight() - Page->TopMargin() - Page->BottomMargin()) * kPixelsPerMM;
    view->SetBounds(0, 0, width, height);
    view->SetParent(Page);
    return view;
}

class ExportPageRun {
public:
    ExportPageRun(TlvxCustomExportFilter *Filter, TlvxComponent *Report, int PageCount)
        : m_filter(Filter), m_report(Report), m_pageCount(PageCount)
    {
    }

    // The background goes first so that every later object lies over it. Only bands and their
    // direct children are walked. With suppression on and 3 pages, the header is kept only on
    // index 0 and the footer only on index 2.
    void ExportPage(TlvxReportPage *Page, int Index)
    {
        // The temporary background view lives until the end of this statement, which covers the
        // whole ExportOne call.
        ExportOne(pageBackground(Page).get());
        const QList<TlvxComponent *> bands = Page->Objects().List();
        for (TlvxComponent *band : bands) {
            if (m_filter->SuppressPageHeadersFooters()
                && ((Index != 0 && dynamic_cast<TlvxPageHeader *>(band))
                    || (Index != m_pageCount - 1 && dynamic_cast<TlvxPageFooter *>(band))))
                continue;
            ExportOne(band);
            const QList<TlvxComponent *> objects = band->Objects().List();
            for (TlvxComponent *obj : objects)
                ExportOne(obj);
        }
    }

private:
    void ExportOne(TlvxComponent *Obj)
    {
        // With DataOnly, only children of data bands pass; the bands themselves and the page
        // background are skipped.
        if (m_filter->DataOnly() && !dynamic_cast<TlvxDataBand *>(Obj->Parent()))
            return;
        // The class tables answer without the run-time type search.
        if (Obj->Is<TlvxView>() && !static_cast<TlvxView *>(Obj)->Visibility().Contains(vsExport))
            return;
        // An object that handles its own export answers true from ExportInternal; only the others
        // go to ExportObject.
        Obj->PrepareForExport(m_pageCount);
        if (!Obj->ExportInternal(m_filter))
            m_filter->ExportObject(Obj);
        // Termination is checked after every object. The exception unwinds through the page and
        // run guards, and lvxExportPages catches it without a message.
        if (m_report && m_report->Terminated())
            throw EExportTerminated(QString());
    }

    TlvxCustomExportFilter *m_filter;
    TlvxComponent *m_report;
    int m_pageCount;
};

// The report keeps the message in its list for whoever reads it later; the
// box shows only this run's failure, since those of the build were shown
// when they happened.
void addReportError(TlvxComponent *Report, const QString &Message)
{
    // A message already in the list is not added again. The list is kept sorted.
    if (QStringList *errors = Report ? Report->ReportErrors() : nullptr) {
        if (!errors->contains(Message)) {
            errors->append(Message);
            errors->sort();
        }
    }
    lvxReportError(Report, lvxResources()->Get(QStringLiteral("clErrors")) + QLatin1Char('\n') + Message);
}

// The pages of the list (every page when it is empty), each between its
// StartPage and FinishPage, with the preview locked and progress shown.
void exportPages(TlvxCustomPreviewPages *Pages, TlvxCustomExportFilter *Filter, const QStringList &PageList)
{
    // The preview stays locked for the whole run. Unlocking and stopping the progress sit in a
    // guard, so they also happen when a stop or an error throws.
    TlvxComponent *report = Pages->Report();
    TlvxCustomPreview *preview = report ? report->Preview() : nullptr;
    if (preview)
        preview->Lock();
    const bool showProgress = Filter->ShowProgress() && report;
    if (showProgress)
        report->InternalOnProgressStart(ptExporting, 0);
    TScopeGuard endProgress([&] {
        if (preview)
            preview->Unlock();
        if (showProgress)
            report->InternalOnProgressStop(ptExporting, 0);
    });
    const int pageCount = Pages->Count();
    ExportPageRun run(Filter, report, pageCount);
    for (int i = 0; i < pageCount; ++i) {
        // PageList holds one-based numbers as text. For example, "3" selects index 2.
        if (!PageList.isEmpty() && !PageList.contains(QString::number(i + 1)))
            continue;
        TlvxReportPage *page = Pages->GetPage(i);
        if (!page)
            continue;
        if (showProgress)
            report->InternalOnProgress(ptExporting, i + 1);
        Filter->StartPage(page, i);
        {
            // The guard ensures a started page is finished even when one of its objects throws.
            TScopeGuard finishPage([&] { Filter->FinishPage(page, i); });
            placePage(page, i);
            run.ExportPage(page, i);
        }
        // With a preview, the page is moved back to 0,0 because it stays on show. Without one, the
        // pages are asked to clear their cache, which does nothing in the base.
        if (preview) {
            page->SetLeft(0);
            page->SetTop(0);
        } else {
            Pages->ClearPageCache();
        }
        // UI events are processed between pages except when the report runs thread-safe.
        if (!report || !report->EnableThreadSafe())
            QCoreApplication::processEvents();
    }
}
} // namespace

void TlvxCustomPreviewPages::ClearPageCache() {}

bool lvxExportPages(TlvxCustomPreviewPages *Pages, TlvxCustomExportFilter *Filter)
{
    TlvxComponent *report = Pages->Report();
    // The time is stamped before the event and the form, so both already see it.
    Filter->SetCreationTime(Now());
    Filter->SetReport(report);
    if (Filter->OnBeforeExport)
        Filter->OnBeforeExport(Filter);
    // A cancelled form ends the run before the error list, the transport or the file name is
    // touched.
    if (Filter->ShowDialog() && Filter->ShowModal() != mrOk)
        return false;
    // The list tells this export's errors: an earlier run's failure must not
    // make a good one read as failed. An export from inside a build (its
    // end-of-document event, say) adds to the build's errors, which the
    // build reports and answers for when it ends.
    if (QStringList *errors = report && !report->Preparing() ? report->ReportErrors() : nullptr)
        errors->clear();

    if (!Filter->IOTransport())
        Filter->SetIOTransport(Filter->DefaultIOTransport());
    TlvxCustomIOTransport *transport = Filter->IOTransport();
    transport->InitFromExport(Filter);
    // The transport's name replaces FileName below; the guard puts this one back.
    const QString savedFileName = Filter->FileName();
    // However the run ends: the file name back, the transport closed, the
    // default transport detached again.
    TScopeGuard endOfRun([Filter, transport, savedFileName] {
        // The default transport is detached only when it is the one assigned, so a transport the
        // caller set stays in place.
        Filter->SetFileName(savedFileName);
        transport->CloseFilter();
        if (Filter->HasDefaultIOTransport() && Filter->IOTransport() == Filter->DefaultIOTransport())
            Filter->SetIOTransport(nullptr);
    });

    // From here on every failure, the transport's and the format's start and
    // finish included, is reported in the report's error box and the run
    // answers false.
    bool started = false;
    // finishPartial calls Finish only after Start succeeded and before DoFinish was reached. If
    // DoFinish itself throws, Finish is not called a second time, and OpenResult never runs for a
    // partial file. Because this guard lives inside the try block, Finish runs before endOfRun
    // closes the transport.
    bool finishing = false;
    try {
        // A stopped or failed run leaves a partial file: finished, never opened.
        TScopeGuard finishPartial([&] {
            if (started && !finishing)
                Filter->Finish();
        });
        // A transport that does not open ends the run with false and no error message.
        if (!transport->OpenFilter())
            return false;
        // The name the transport settled on, possibly chosen in its dialog, is the one the format
        // writes.
        Filter->SetFileName(transport->FileName());
        TlvxCustomPreview *preview = report ? report->Preview() : nullptr;
        // The current-page option narrows the list to the preview's current page, or to "1"
        // without a preview.
        if (Filter->CurPage())
            Filter->SetPageNumbers(preview ? QString::number(Pages->CurPreviewPage()) : QStringLiteral("1"));
        // A stop left over from an earlier run would otherwise end this one at its first object.
        if (report)
            report->SetTerminated(false);
        const int pageCount = Pages->Count();
        QStringList pageList;
        // An empty result means every page, as exportPages treats it.
        lvxParsePageList(Filter->PageNumbers(), pageList, pageCount);

        if (Filter->OnBeginExport)
            Filter->OnBeginExport(Filter);
        // A format that could not start wrote nothing: the run failed.
        if (!Filter->DoStart())
            return false;
        started = true;
        exportPages(Pages, Filter, pageList);
        finishing = true;
        Filter->DoFinish();
        return true;
    } catch (const EExportTerminated &) {
        return false;
    } catch (const Exception &e) {
        addReportError(report, e.Message());
        return false;
    }
}
