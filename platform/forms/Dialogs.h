#pragma once
// Message boxes with the platform's flag words and answers, over Qt.
#include <QString>
#include <functional>

class QWidget;

enum : unsigned {
    MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_YESNOCANCEL = 0x03, MB_YESNO = 0x04,
    MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Shows a modal message box and returns the button pressed (IDOK, IDYES...).
int MessageBox(QWidget *parent, const QString &text, const QString &caption, unsigned flags);

// The plain message window, captioned with the application's title.
void ShowMessage(const QString &text);

// The framework's default handler for an exception that reached the event
// loop: an error box with the message, captioned with the application title.
void ShowException(const QString &message);

// Headless runs answer message boxes through this hook instead of a window;
// it receives text, caption and flags and returns the answer. Empty = real box.
using TMessageBoxHook = std::function<int(const QString &, const QString &, unsigned)>;
void SetMessageBoxHook(TMessageBoxHook hook);

// --- The common dialogs as components: each keeps its settings as published
// properties and shows the matching Qt dialog in Execute.

#include "platform/core/Classes.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Colors.h"
#include <memory>

class TFont;
class TStringList;
class TStrings;

enum TOpenOption {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect,
    ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn,
    ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks,
    ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, ofForceShowHidden
};
using TOpenOptions = TSet<TOpenOption>;
enum TFileEditStyle { fsEdit, fsComboBox };
enum TColorDialogOption { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = TSet<TColorDialogOption>;
enum TFontDialogOption {
    fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, fdNoOEMFonts,
    fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, fdLimitSize,
    fdScalableOnly, fdApplyButton
};
using TFontDialogOptions = TSet<TFontDialogOption>;
enum TFontDialogDevice { fdScreen, fdPrinter, fdBoth };
enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = TSet<TPrintDialogOption>;

// The framework's "Text|*.txt|All|*.*" filter as Qt's "Text (*.txt);;All (*.*)";
// every file dialog's types are made here. A description that shows masks
// in brackets ("Text (*.txt)|*.txt") is not given them a second time.
QStringList FilterToQt(const QString &Filter);

// Where a file dialog opens when its caller names no folder: the folder of
// the last file the user chose in this run, at first the documents folder;
// never the working folder, which is the program's hidden data folder.
QString FileDialogFolder();
// Remembers the folder of a file the user chose, for the next dialog.
void RememberFileDialogFolder(const QString &FileName);

class TCommonDialog : public TComponent {
    QUIRAMOR_CLASS(TCommonDialog, TComponent)
public:
    explicit TCommonDialog(TComponent *AOwner = nullptr);
    // Shows the dialog modally; true when the user confirmed.
    virtual bool Execute() = 0;
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int Value) { m_helpContext = Value; }

private:
    static void Publish(TPublisher<TCommonDialog> &P);
    int m_helpContext = 0;
};

class TOpenDialog : public TCommonDialog {
    QUIRAMOR_CLASS(TOpenDialog, TCommonDialog)
public:
    explicit TOpenDialog(TComponent *AOwner = nullptr);
    ~TOpenDialog() override;
    bool Execute() override;

    QString DefaultExt;
    QString FileName;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    TOpenOptions Options{ofHideReadOnly, ofEnableSizing};
    QString Title;
    TFileEditStyle FileEditStyle = fsEdit;
    // The files chosen (several with ofAllowMultiSelect).
    TStrings *Files() const;

protected:
    virtual bool IsSave() const { return false; }

private:
    static void Publish(TPublisher<TOpenDialog> &P);
    std::unique_ptr<TStringList> m_files;
};

class TSaveDialog : public TOpenDialog {
    QUIRAMOR_CLASS(TSaveDialog, TOpenDialog)
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool IsSave() const override { return true; }
};

class TColorDialog : public TCommonDialog {
    QUIRAMOR_CLASS(TColorDialog, TCommonDialog)
public:
    explicit TColorDialog(TComponent *AOwner = nullptr);
    ~TColorDialog() override;
    bool Execute() override;

    TColor Color = clBlack;
    TColorDialogOptions Options;
    // Lines "ColorA=RRGGBB" .. "ColorP=...": the dialog's sixteen custom colours.
    TStrings *CustomColors() const;
    void SetCustomColors(TStrings *Value);

private:
    static void Publish(TPublisher<TColorDialog> &P);
    std::unique_ptr<TStringList> m_customColors;
};

class TFontDialog : public TCommonDialog {
    QUIRAMOR_CLASS(TFontDialog, TCommonDialog)
public:
    explicit TFontDialog(TComponent *AOwner = nullptr);
    ~TFontDialog() override;
    bool Execute() override;

    TFont *Font() const { return m_font.get(); }
    void SetFont(TFont *Value);
    TFontDialogDevice Device = fdScreen;
    int MinFontSize = 0;
    int MaxFontSize = 0;
    TFontDialogOptions Options{fdEffects};

private:
    static void Publish(TPublisher<TFontDialog> &P);
    std::unique_ptr<TFont> m_font;
};

class TPrintDialog : public TCommonDialog {
    QUIRAMOR_CLASS(TPrintDialog, TCommonDialog)
public:
    using TCommonDialog::TCommonDialog;
    bool Execute() override;

    bool Collate = false;
    int Copies = 0;
    int FromPage = 0;
    int ToPage = 0;
    int MinPage = 0;
    int MaxPage = 0;
    TPrintDialogOptions Options;
    TPrintRange PrintRange = prAllPages;
    bool PrintToFile = false;

private:
    static void Publish(TPublisher<TPrintDialog> &P);
};

class TPrinterSetupDialog : public TCommonDialog {
    QUIRAMOR_CLASS(TPrinterSetupDialog, TCommonDialog)
public:
    using TCommonDialog::TCommonDialog;
    bool Execute() override;
};

// --- Message and input boxes of scripts.

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// A message box with the type's icon and caption and the buttons of the
// set; returns the modal result (mrYes...) of the button pressed.
int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
// The text entered, or ADefault when cancelled.
QString InputBox(const QString &ACaption, const QString &APrompt, const QString &ADefault);
// True when confirmed, and Value then holds the text entered.
bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value);
