#include "script/vp_idialogsrtti.h"
#include "platform/forms/Dialogs.h"

TvpRTTIModule *vpCreateDialogsFunctions(TvpScript *AScript)
{
    return new TvpDialogsFunctions(AScript);
}

namespace {
bool Is(const QString &Name, const char *What)
{
    return Name == QLatin1String(What);
}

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
    auto call = [this](TObject *I, TClass C, const QString &N, TvpMethodHelper *H) { return CallMethod(I, C, N, H); };

    for (const TEnumDecl &e : kEnums) {
        if (e.IsSet)
            s->AddEnumSet(QString::fromLatin1(e.Type), QString::fromLatin1(e.Members));
        else
            s->AddEnum(QString::fromLatin1(e.Type), QString::fromLatin1(e.Members));
    }

    if (TvpClassVariable *c = s->AddClass(TCommonDialog::StaticClass(), QStringLiteral("TComponent")))
        c->AddMethod(QStringLiteral("function Execute: Boolean"), call);
    for (TClass cls : {TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TColorDialog::StaticClass(),
                       TFontDialog::StaticClass(), TPrintDialog::StaticClass(), TPrinterSetupDialog::StaticClass()})
        s->AddClass(cls, QStringLiteral("TCommonDialog"));

    const QString other = QStringLiteral("ctOther");
    s->AddMethod(QStringLiteral("function MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint): Integer"),
                 call, other);
    s->AddMethod(QStringLiteral("function InputBox(ACaption, APrompt, ADefault: string): string"), call, other);
    s->AddMethod(QStringLiteral("function InputQuery(ACaption, APrompt: string; var Value: string): Boolean"), call, other);
}

Variant TvpDialogsFunctions::CallMethod(TObject *Instance, TClass ClassType, const QString &N, TvpMethodHelper *C)
{
    Variant result = Variant(int32_t(0));
    if (ClassType == TCommonDialog::StaticClass()) {
        if (Is(N, "EXECUTE"))
            result = Variant(vpInstanceAs<TCommonDialog>(Instance, C->Name())->Execute());
    } else if (Is(N, "MESSAGEDLG")) {
        result = Variant(int32_t(MessageDlg(VarToStr(C->GetVParam(0)), TMsgDlgType(C->GetVParam(1).ToInt32()),
                                            TMsgDlgButtons::FromBits(quint32(C->GetVParam(2).ToInt32())),
                                            C->GetVParam(3).ToInt32())));
    } else if (Is(N, "INPUTBOX")) {
        result = Variant(InputBox(VarToStr(C->GetVParam(0)), VarToStr(C->GetVParam(1)), VarToStr(C->GetVParam(2))));
    } else if (Is(N, "INPUTQUERY")) {
        QString value = VarToStr(C->GetVParam(2));
        const bool ok = InputQuery(VarToStr(C->GetVParam(0)), VarToStr(C->GetVParam(1)), value);
        if (ok)
            C->SetVParam(2, Variant(value));
        result = Variant(ok);
    }
    return result;
}
