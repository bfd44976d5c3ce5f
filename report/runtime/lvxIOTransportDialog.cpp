/*
 * Builds a file transport that asks the user for a file name in an open or save dialog before any
 * stream is made. OpenFilter fills the dialog's type list with this transport's own filter,
 * followed by a clone of each registered transport offered to the same kind of caller. Picking a
 * clone's type makes that clone the chosen filter, and GetStream, FreeStream and DoFilterSave then
 * go through it. CloseFilter drops the clone and the dialog. The free functions keep one
 * process-wide registered instance, made at start-up and unregistered before it is freed.
 */
#include "report/runtime/lvxIOTransportDialog.h"
#include "report/model/lvxComponent.h"
#include "report/model/lvxRes.h"
#include "report/runtime/lvxIOTransportIntf.h"
#include "platform/core/Files.h"
#include "platform/core/Lists.h"
#include "platform/forms/Dialogs.h"
#include <QFileDialog>

QUIRAMOR_IMPLEMENT_CLASS(TlvxIOTransportFileDialog)

namespace {
// The one instance made by lvxInitDialogIOTransport; this pointer owns the object the registry is
// given.
std::unique_ptr<TlvxCustomIOTransport> g_dialogTransport;
} // namespace

// Maps a caller kind (designer, preview, export) to the state used to list file types for it; any
// other kind gets fvOther.
TlvxFilterVisibleState lvxFileFilterState(TlvxFilterVisibleState State)
{
    switch (State) {
    case fvDesigner:
        return fvDesignerFileFilter;
    case fvPreview:
        return fvPreviewFileFilter;
    case fvExport:
        return fvExportFileFilter;
    default:
        return fvOther;
    }
}

TlvxIOTransportFileDialog::TlvxIOTransportFileDialog(TComponent *AOwner) : TlvxIOTransportFile(AOwner)
{
    SetVisibility(kInitialVisibility);
}

TlvxIOTransportFileDialog::~TlvxIOTransportFileDialog() = default;

QString TlvxIOTransportFileDialog::GetDescription() const
{
    return lvxGet(163);
}

bool TlvxIOTransportFileDialog::RunDialog(QFileDialog &Dialog)
{
    return Dialog.exec() == QDialog::Accepted;
}

bool TlvxIOTransportFileDialog::OpenFilter()
{
    // A new dialog on each call; it replaces one left from an earlier call and lives until
    // CloseFilter.
    FSaveDialog = std::make_unique<QFileDialog>();
    QFileDialog &dialog = *FSaveDialog;
    // Writing asks for a save dialog that accepts a new name; reading accepts only an existing
    // file.
    const bool saving = FilterAccess() == faWrite;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt());
    // The suffix is handed to the dialog as the bare extension, without its leading dot.
    QString ext = DefaultExt();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    dialog.setDefaultSuffix(ext);

    // With no name yet, the report's own file name with the default extension is proposed, so a
    // report file sales.lvx is offered as sales plus that extension.
    if (FileName().isEmpty() && Report())
        SetFileName(ChangeFileExt(ExtractFileName(Report()->ReportFileName()), DefaultExt()));
    // The dialog is shown the name without folder or extension, so /out/sales.pdf is proposed as
    // sales.
    QString proposed = ExtractFileName(FileName());
    if (const int dot = proposed.lastIndexOf(QLatin1Char('.')); dot >= 0)
        proposed.truncate(dot);

    // The other transports offered for this kind of caller, each a clone.
    std::vector<std::unique_ptr<TlvxCustomIOTransport>> clones;
    TStringList names;
    FillIOTransportNames(&names, lvxFileFilterState(CreatedFrom()));
    QString filterText = FilterString();
    // How many dialog types this transport's own filter yields, counted before the clones' filters
    // are appended to the same string.
    const int ownTypes = int(FilterToQt(filterText).size());
    for (int i = 0; i < names.Count(); ++i) {
        // Each listed object is a registered transport; its clone is made for the same caller kind
        // and is kept alive here until one is chosen or the method returns.
        auto *transport = static_cast<TlvxCustomIOTransport *>(names.GetObject(i));
        clones.emplace_back(transport->CreateFilterClone(CreatedFrom()));
        if (!filterText.isEmpty())
            filterText += QLatin1Char('|');
        filterText += clones.back()->FilterString();
    }
    SetFilterString(filterText);
    const QStringList filters = FilterToQt(filterText);
    dialog.setNameFilters(filters);

    // Start folder: the current file name's folder, else the default path, else the folder the
    // last file dialog used.
    const QString folder = ExtractFilePath(FileName());
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    else if (!DefaultPath().isEmpty())
        dialog.setDirectory(DefaultPath());
    else
        dialog.setDirectory(FileDialogFolder());
    dialog.selectFile(proposed);

    if (!RunDialog(dialog))
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    // Remembered so that the next dialog with no folder of its own opens where this one ended.
    RememberFileDialogFolder(chosen.first());
    SetFileName(chosen.first());
    SetBasePath(ExtractFilePath(chosen.first()));
    // The first type is this transport's own; a later one is a clone's.
    const int typeIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    const int clone = typeIndex - 1 - ownTypes;
    if (typeIndex >= 2 && clone >= 0 && clone < int(clones.size())) {
        // The chosen clone is moved out of the list so it outlives the method, and the others are
        // freed on return. It takes this transport's access and report and is opened in turn; its
        // result becomes the method's result.
        FFilter = std::move(clones[size_t(clone)]);
        FFilter->SetFilterAccess(FilterAccess());
        FFilter->SetReport(Report());
        const bool result = FFilter->OpenFilter();
        SetFileName(FileName() + FFilter->DefaultExt());
        return result;
    }
    // Own type chosen: no filter is set, so streams come from the plain file transport.
    return true;
}

TStream *TlvxIOTransportFileDialog::GetStream(const QString &aFileName)
{
    // Streams go through the chosen type's transport when one was picked, else through the plain
    // file transport.
    return FFilter ? FFilter->GetStream(aFileName) : TlvxIOTransportFile::GetStream(aFileName);
}

void TlvxIOTransportFileDialog::FreeStream(TStream *aStream, const QString &aFileName)
{
    if (FFilter)
        FFilter->FreeStream(aStream, aFileName);
    else
        TlvxIOTransportFile::FreeStream(aStream, aFileName);
}

bool TlvxIOTransportFileDialog::DoFilterSave(TStream *aStream)
{
    // Without a chosen type there is nothing to save through here, so the result is false.
    return FFilter ? FFilter->DoFilterSave(aStream) : false;
}

void TlvxIOTransportFileDialog::CloseFilter()
{
    // The base closes first; then the chosen transport and the dialog are released, so the next
    // OpenFilter starts with neither.
    TlvxIOTransportFile::CloseFilter();
    FFilter.reset();
    FSaveDialog.reset();
}

TlvxCustomIOTransport *lvxDialogIOTransport()
{
    return g_dialogTransport.get();
}

void lvxInitDialogIOTransport()
{
    // A class set beforehand is kept; only an unset class falls back to this one.
    if (!lvxDialogIOTransportClass)
        lvxDialogIOTransportClass = TlvxIOTransportFileDialog::StaticClass();
    // A second call finds the instance and changes nothing. The instance is made without
    // registering and is then registered here, once.
    if (!g_dialogTransport) {
        g_dialogTransport.reset(TlvxCustomIOTransport::CreateNoRegister(lvxDialogIOTransportClass));
        lvxRegisteredIOTransports()->Register(g_dialogTransport.get());
    }
}

void lvxFreeDialogIOTransport()
{
    // Unregistered before it is freed, so the list never holds a freed transport.
    if (g_dialogTransport)
        lvxRegisteredIOTransports()->Unregister(g_dialogTransport.get());
    g_dialogTransport.reset();
}
