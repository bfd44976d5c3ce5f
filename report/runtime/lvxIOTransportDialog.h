#pragma once
// The file transport that first asks the user for the file name with an
// open or save dialog; a later file type of the dialog's list hands the
// work to that type's transport.
#include "report/model/lvxIOTransport.h"
#include <memory>

class QFileDialog;

class TlvxIOTransportFileDialog : public TlvxIOTransportFile {
    QUIRAMOR_CLASS(TlvxIOTransportFileDialog, TlvxIOTransportFile)
public:
    explicit TlvxIOTransportFileDialog(TComponent *AOwner = nullptr);
    ~TlvxIOTransportFileDialog() override;

    // Offered wherever it is set to be (unlike the plain file transport).
    void SetVisibility(TlvxFilterVisibility Value) override { FVisibility = Value; }
    TStream *GetStream(const QString &aFileName = QString()) override;
    void FreeStream(TStream *aStream, const QString &aFileName = QString()) override;
    bool DoFilterSave(TStream *aStream) override;
    // The dialog: true with a chosen file (and, for a later file type, that
    // type's transport opened); false when cancelled.
    bool OpenFilter() override;
    void CloseFilter() override;
    QString GetDescription() const override;

    // The transport of the file type chosen in the dialog, or nullptr.
    TlvxCustomIOTransport *ChosenFilter() const { return FFilter.get(); }

protected:
    // Runs the dialog; true when confirmed. Tests answer it themselves.
    virtual bool RunDialog(QFileDialog &Dialog);

private:
    std::unique_ptr<QFileDialog> FSaveDialog;
    std::unique_ptr<TlvxCustomIOTransport> FFilter;
};

// The file-type state of a transport's caller kind.
TlvxFilterVisibleState lvxFileFilterState(TlvxFilterVisibleState State);

// The registered instance of the dialog transport class, made at start-up.
TlvxCustomIOTransport *lvxDialogIOTransport();
// Start-up: the dialog transport class (unless one is set) and its one
// registered instance. Shutdown frees the instance.
void lvxInitDialogIOTransport();
void lvxFreeDialogIOTransport();
