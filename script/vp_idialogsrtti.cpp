/*
 * Registers the dialog unit with a script. Its constructor adds the enumeration and set types the
 * dialogs use and the dialog classes under a common TCommonDialog base that carries Execute. It
 * also adds the global MessageDlg, InputBox and InputQuery functions. All registration runs once,
 * in the module's constructor, against the given script, and vpCreateDialogsFunctions is the
 * factory that runs it.
 */
#include "script/vp_idialogsrtti.h"
#include "platform/forms/Dialogs.h"
#include "script/vp_ibind.h"

TvpRTTIModule *vpCreateDialogsFunctions(TvpScript *AScript)
{
    return new TvpDialogsFunctions(AScript);
}

namespace {
// One enumeration or set type to register: IsSet chooses AddEnumSet over AddEnum, and Members is a
// comma-separated list of member names.
struct TEnumDecl {
    bool IsSet;
    const char *Type;
    const char *Members;
};

// The irregular spacing of the lists is harmless: member names are trimmed.
constexpr TEnumDecl kEnums[] = {
    {true, "TOpenOptions",
     "ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect, "
     "ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn, "
     "ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks, "
     "ofEnableIncludeNotify, ofEnableSizing"},
    {false, "TFileEditStyle", "fsEdit, fsComboBox"},
    {true, "TColorDialogOptions", "cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor"},
    {true, "TFontDialogOptions",
     "fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, fdNoOEMFonts, "
     "fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, fdLimitSize, "
     "fdScalableOnly, fdApplyButton"},
    {false, "TFontDialogDevice", "fdScreen, fdPrinter, fdBoth"},
    {false, "TPrintRange", "prAllPages, prSelection, prPageNums"},
    {true, "TPrintDialogOptions", "poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile"},
    {false, "TMsgDlgType", "mtWarning, mtError, mtInformation, mtConfirmation, mtCustom"},
    {true, "TMsgDlgButtons", "mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp"},
};
} // namespace

TvpDialogsFunctions::TvpDialogsFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    for (const TEnumDecl &e : kEnums) {
        if (e.IsSet)
            s->AddEnumSet(QString::fromLatin1(e.Type), QString::fromLatin1(e.Members));
        else
            s->AddEnum(QString::fromLatin1(e.Type), QString::fromLatin1(e.Members));
    }

    // Execute is bound once on TCommonDialog, and each concrete dialog is added with TCommonDialog
    // as its parent, so every one of them reaches Execute through that base; the binder is a
    // temporary used only for the chained call.
    TvpClassBinder<TCommonDialog>(s, QStringLiteral("TComponent"))
        .Method("function Execute: Boolean", [](TCommonDialog *o, TvpMethodHelper *) { return Variant(o->Execute()); });
    for (TClass cls : {TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TColorDialog::StaticClass(),
                       TFontDialog::StaticClass(), TPrintDialog::StaticClass(), TPrinterSetupDialog::StaticClass()})
        s->AddClass(cls, QStringLiteral("TCommonDialog"));

    // Category passed to each of the three function registrations below.
    const QString other = QStringLiteral("ctOther");
    vpAddFunction(
        s, "function MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint): Integer",
        [](TvpMethodHelper *C) {
            // Script values arrive as Variants: the dialog type is cast straight to the
            // enumeration, and the button set is rebuilt from the bits of its integer value.
            return Variant(int32_t(MessageDlg(VarToStr(C->GetVParam(0)), TMsgDlgType(C->GetVParam(1).ToInt32()),
                                              TMsgDlgButtons::FromBits(quint32(C->GetVParam(2).ToInt32())),
                                              C->GetVParam(3).ToInt32())));
        },
        other);
    vpAddFunction(
        s, "function InputBox(ACaption, APrompt, ADefault: string): string",
        [](TvpMethodHelper *C) {
            return Variant(InputBox(VarToStr(C->GetVParam(0)), VarToStr(C->GetVParam(1)), VarToStr(C->GetVParam(2))));
        },
        other);
    vpAddFunction(
        s, "function InputQuery(ACaption, APrompt: string; var Value: string): Boolean",
        [](TvpMethodHelper *C) {
            // Value is a var parameter and is written back only when the user confirms; on cancel
            // the script's variable keeps what it held.
            QString value = VarToStr(C->GetVParam(2));
            const bool ok = InputQuery(VarToStr(C->GetVParam(0)), VarToStr(C->GetVParam(1)), value);
            if (ok)
                C->SetVParam(2, Variant(value));
            return Variant(ok);
        },
        other);
}
