#pragma once
// The form of the mail export: the message, the attachment's format and the
// account. Apart from the export so that sending compiles without widgets.
#include "platform/forms/Forms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TlvxMailExportDialog : public TForm {
public:
    explicit TlvxMailExportDialog(QWidget *Parent = nullptr);
    ~TlvxMailExportDialog() override;

    // Checks the required fields; true when the form may close.
    bool OkBClick();
    // "--", the greeting and the sender's lines into SignatureM.
    void SignBuildBtnClick();

    QTabWidget *PageControl;
    QWidget *ExportSheet, *AccountSheet;
    QGroupBox *MessageGroup, *AttachGroup, *AccountGroup, *ConnectionGroup;
    QLabel *AddressLB, *SubjectLB, *MessageLB, *ExportsLB, *TransportLB;
    QComboBox *AddressE, *SubjectE, *ExportsCombo;
    QPlainTextEdit *MessageM, *SignatureM;
    QCheckBox *ReadingCB, *SettingCB, *RememberCB;
    QRadioButton *Radio_SMTP, *Radio_MAPI, *Radio_Outlook;
    QLabel *FromNameLB, *FromAddrLB, *OrgLB, *SignatureLB, *HostLB, *PortLB, *LoginLB, *PasswordLB, *TimeoutLB;
    QLineEdit *FromNameE, *FromAddrE, *OrgE, *HostE, *PortE, *LoginE, *PasswordE, *TimeoutE;
    QPushButton *SignBuildBtn, *OkB, *CancelB;
    QLabel *ReqLB;

protected:
    // Captions wider than the places laid out for them get room.
    void FormShow() override { FitCaptions(this); }
    // F1 opens the help.
    bool FormKeyPress(QKeyEvent *Event) override;
};
