#include "script/vp_iformsrtti.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/graphics/Canvas.h"
#include "script/vp_ievents.h"

TvpRTTIModule *vpCreateFormsFunctions(TvpScript *AScript)
{
    return new TvpFormsFunctions(AScript);
}

namespace {
bool Is(const QString &Name, const char *What)
{
    return Name == QLatin1String(What);
}

struct TIntConst {
    const char *Name;
    int Value;
};

constexpr TIntConst kModalResults[] = {
    {"mrNone", mrNone}, {"mrOk", mrOk}, {"mrCancel", mrCancel}, {"mrAbort", mrAbort}, {"mrRetry", mrRetry},
    {"mrIgnore", mrIgnore}, {"mrYes", mrYes}, {"mrNo", mrNo}, {"mrAll", mrAll}, {"mrNoToAll", mrNoToAll},
    {"mrYesToAll", mrYesToAll},
};

constexpr TIntConst kCursors[] = {
    {"crDefault", crDefault}, {"crNone", crNone}, {"crArrow", crArrow}, {"crCross", crCross}, {"crIBeam", crIBeam},
    {"crSize", crSize}, {"crSizeNESW", crSizeNESW}, {"crSizeNS", crSizeNS}, {"crSizeNWSE", crSizeNWSE},
    {"crSizeWE", crSizeWE}, {"crUpArrow", crUpArrow}, {"crHourGlass", crHourGlass}, {"crDrag", crDrag},
    {"crNoDrop", crNoDrop}, {"crHSplit", crHSplit}, {"crVSplit", crVSplit}, {"crMultiDrag", crMultiDrag},
    {"crSQLWait", crSQLWait}, {"crNo", crNo}, {"crAppStart", crAppStart}, {"crHelp", crHelp},
    {"crHandPoint", crHandPoint}, {"crSizeAll", crSizeAll},
};

constexpr TIntConst kBorderStyles[] = {
    {"bsNone", bsNone}, {"bsSingle", bsSingle}, {"bsSizeable", bsSizeable}, {"bsDialog", bsDialog},
    {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin},
};

constexpr TIntConst kKeys[] = {
    {"VK_RBUTTON", 2}, {"VK_CANCEL", 3}, {"VK_MBUTTON", 4}, {"VK_BACK", 8}, {"VK_TAB", 9}, {"VK_RETURN", 13},
    {"VK_SHIFT", 16}, {"VK_CONTROL", 17}, {"VK_MENU", 18}, {"VK_PAUSE", 19}, {"VK_CAPITAL", 20}, {"VK_ESCAPE", 27},
    {"VK_SPACE", 32}, {"VK_PRIOR", 33}, {"VK_NEXT", 34}, {"VK_END", 35}, {"VK_HOME", 36}, {"VK_LEFT", 37},
    {"VK_UP", 38}, {"VK_RIGHT", 39}, {"VK_DOWN", 40}, {"VK_INSERT", 45}, {"VK_DELETE", 46}, {"VK_HELP", 47},
    {"VK_LWIN", 91}, {"VK_RWIN", 92}, {"VK_APPS", 93}, {"VK_NUMPAD0", 96}, {"VK_NUMPAD1", 97}, {"VK_NUMPAD2", 98},
    {"VK_NUMPAD3", 99}, {"VK_NUMPAD4", 100}, {"VK_NUMPAD5", 101}, {"VK_NUMPAD6", 102}, {"VK_NUMPAD7", 103},
    {"VK_NUMPAD8", 104}, {"VK_NUMPAD9", 105}, {"VK_MULTIPLY", 106}, {"VK_ADD", 107}, {"VK_SEPARATOR", 108},
    {"VK_SUBTRACT", 109}, {"VK_DECIMAL", 110}, {"VK_DIVIDE", 111}, {"VK_F1", 112}, {"VK_F2", 113}, {"VK_F3", 114},
    {"VK_F4", 115}, {"VK_F5", 116}, {"VK_F6", 117}, {"VK_F7", 118}, {"VK_F8", 119}, {"VK_F9", 120}, {"VK_F10", 121},
    {"VK_F11", 122}, {"VK_F12", 123}, {"VK_NUMLOCK", 144}, {"VK_SCROLL", 145},
};

constexpr TIntConst kAlignments[] = {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};

template <size_t N> void AddConsts(TvpScript *S, const TIntConst (&Table)[N])
{
    for (const TIntConst &c : Table)
        S->AddConst(QString::fromLatin1(c.Name), QStringLiteral("Integer"), Variant(int32_t(c.Value)));
}

struct TEnumDecl {
    bool IsSet;
    const char *Type;
    const char *Members;
};

constexpr TEnumDecl kEnums[] = {
    {true, "TShiftState", "ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble"},
    {false, "TAlign", "alNone, alTop, alBottom, alLeft, alRight, alClient"},
    {false, "TMouseButton", "mbLeft, mbRight, mbMiddle"},
    {true, "TAnchors", "akLeft, akTop, akRight, akBottom"},
    {false, "TBevelCut", "bvNone, bvLowered, bvRaised, bvSpace"},
    {false, "TTextLayout", "tlTop, tlCenter, tlBottom"},
    {false, "TEditCharCase", "ecNormal, ecUpperCase, ecLowerCase"},
    {false, "TScrollStyle", "ssNone, ssHorizontal, ssVertical, ssBoth"},
    {false, "TComboBoxStyle", "csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable"},
    {false, "TCheckBoxState", "cbUnchecked, cbChecked, cbGrayed"},
    {false, "TListBoxStyle", "lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable"},
    {false, "TWindowState", "wsNormal, wsMinimized, wsMaximized"},
    {false, "TFormStyle", "fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop"},
    {true, "TBorderIcons", "biSystemMenu, biMinimize, biMaximize, biHelp"},
    {false, "TPosition", "poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter"},
    {false, "TCloseAction", "caNone, caHide, caFree, caMinimize"},
};
} // namespace

TvpFormsFunctions::TvpFormsFunctions(TvpScript *AScript) : TvpRTTIModule(AScript)
{
    TvpScript *s = AScript;
    auto call = [this](TObject *I, TClass C, const QString &N, TvpMethodHelper *H) { return CallMethod(I, C, N, H); };
    auto get = [this](TObject *I, TClass C, const QString &N) { return GetProp(I, C, N); };
    auto set = [this](TObject *I, TClass C, const QString &N, const Variant &V) { SetProp(I, C, N, V); };
    auto methods = [&](TvpClassVariable *c, std::initializer_list<const char *> decls) {
        for (const char *d : decls)
            c->AddMethod(QString::fromLatin1(d), call);
    };
    auto notify = vpEventClass<TvpNotifyEvent>();

    AddConsts(s, kModalResults);
    AddConsts(s, kCursors);
    AddConsts(s, kBorderStyles);
    AddConsts(s, kKeys);
    AddConsts(s, kCursors); // registered twice, as the framework's binding does: no effect
    AddConsts(s, kAlignments);

    for (const char *t : {"TFormBorderStyle", "TBorderStyle", "TAlignment", "TLeftRight"})
        s->AddType(QString::fromLatin1(t), fvtInt);
    for (const TEnumDecl &e : kEnums) {
        if (e.IsSet)
            s->AddEnumSet(QString::fromLatin1(e.Type), QString::fromLatin1(e.Members));
        else
            s->AddEnum(QString::fromLatin1(e.Type), QString::fromLatin1(e.Members));
    }

    if (TvpClassVariable *c = s->AddClass(TControl::StaticClass(), QStringLiteral("TComponent"))) {
        methods(c, {"procedure Hide", "procedure Show", "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer)"});
        c->AddProperty(QStringLiteral("Parent"), QStringLiteral("TWinControl"), get, set);
        c->AddEvent(QStringLiteral("OnCanResize"), vpEventClass<TvpCanResizeEvent>());
        c->AddEvent(QStringLiteral("OnClick"), notify);
        c->AddEvent(QStringLiteral("OnDblClick"), notify);
        c->AddEvent(QStringLiteral("OnMouseDown"), vpEventClass<TvpMouseEvent>());
        c->AddEvent(QStringLiteral("OnMouseMove"), vpEventClass<TvpMouseMoveEvent>());
        c->AddEvent(QStringLiteral("OnMouseUp"), vpEventClass<TvpMouseEvent>());
        c->AddEvent(QStringLiteral("OnResize"), notify);
    }
    if (TvpClassVariable *c = s->AddClass(TWinControl::StaticClass(), QStringLiteral("TControl"))) {
        methods(c, {"procedure SetFocus", "procedure Invalidate"});
        c->AddEvent(QStringLiteral("OnEnter"), notify);
        c->AddEvent(QStringLiteral("OnExit"), notify);
        c->AddEvent(QStringLiteral("OnKeyDown"), vpEventClass<TvpKeyEvent>());
        c->AddEvent(QStringLiteral("OnKeyPress"), vpEventClass<TvpKeyPressEvent>());
        c->AddEvent(QStringLiteral("OnKeyUp"), vpEventClass<TvpKeyEvent>());
    }
    s->AddClass(TCustomControl::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TGraphicControl::StaticClass(), QStringLiteral("TControl"));
    s->AddClass(TGroupBox::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TLabel::StaticClass(), QStringLiteral("TControl"));
    s->AddClass(TEdit::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TMemo::StaticClass(), QStringLiteral("TWinControl"));
    if (TvpClassVariable *c = s->AddClass(TCustomComboBox::StaticClass(), QStringLiteral("TWinControl"))) {
        c->AddProperty(QStringLiteral("DroppedDown"), QStringLiteral("Boolean"), get, set);
        c->AddProperty(QStringLiteral("ItemIndex"), QStringLiteral("Integer"), get, set);
        c->AddEvent(QStringLiteral("OnChange"), notify);
        c->AddEvent(QStringLiteral("OnDropDown"), notify);
        c->AddEvent(QStringLiteral("OnCloseUp"), notify);
    }
    s->AddClass(TComboBox::StaticClass(), QStringLiteral("TCustomComboBox"));
    s->AddClass(TButton::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TCheckBox::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TRadioButton::StaticClass(), QStringLiteral("TWinControl"));
    if (TvpClassVariable *c = s->AddClass(TCustomListBox::StaticClass(), QStringLiteral("TWinControl"))) {
        c->AddProperty(QStringLiteral("ItemIndex"), QStringLiteral("Integer"), get, set);
        c->AddProperty(QStringLiteral("SelCount"), QStringLiteral("Integer"), get);
        c->AddIndexProperty(QStringLiteral("Selected"), QStringLiteral("Integer"), QStringLiteral("Boolean"), call);
    }
    s->AddClass(TListBox::StaticClass(), QStringLiteral("TCustomListBox"));
    s->AddClass(TControlScrollBar::StaticClass(), QStringLiteral("TPersistent"));
    s->AddClass(TScrollingWinControl::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TScrollBox::StaticClass(), QStringLiteral("TScrollingWinControl"));
    if (TvpClassVariable *c = s->AddClass(TCustomForm::StaticClass(), QStringLiteral("TScrollingWinControl"))) {
        methods(c, {"procedure Close", "procedure Hide", "procedure Show", "function ShowModal: Integer"});
        c->AddProperty(QStringLiteral("Canvas"), QStringLiteral("TCanvas"), get);
        c->AddProperty(QStringLiteral("ModalResult"), QStringLiteral("Integer"), get, set);
        c->AddEvent(QStringLiteral("OnActivate"), notify);
        c->AddEvent(QStringLiteral("OnClose"), vpEventClass<TvpCloseEvent>());
        c->AddEvent(QStringLiteral("OnCloseQuery"), vpEventClass<TvpCloseQueryEvent>());
        for (const char *e : {"OnCreate", "OnDestroy", "OnDeactivate", "OnHide", "OnPaint", "OnShow"})
            c->AddEvent(QString::fromLatin1(e), notify);
    }
    s->AddClass(TForm::StaticClass(), QStringLiteral("TCustomForm"));
    s->AddClass(TDataModule::StaticClass(), QStringLiteral("TComponent"));
    if (TvpClassVariable *c = s->AddClass(TApplication::StaticClass(), QStringLiteral("TComponent"))) {
        methods(c, {"procedure Minimize", "procedure ProcessMessages", "procedure Restore"});
        c->AddProperty(QStringLiteral("ExeName"), QStringLiteral("String"), get);
    }

    s->AddObject(QStringLiteral("Application"), Application());
}

Variant TvpFormsFunctions::CallMethod(TObject *Instance, TClass ClassType, const QString &N, TvpMethodHelper *C)
{
    Variant result = Variant(int32_t(0));
    if (ClassType == TControl::StaticClass()) {
        auto *o = vpInstanceAs<TControl>(Instance, C->Name());
        if (Is(N, "HIDE"))
            o->Hide();
        else if (Is(N, "SHOW"))
            o->Show();
        else if (Is(N, "SETBOUNDS"))
            o->SetBounds(C->GetVParam(0).ToInt32(), C->GetVParam(1).ToInt32(), C->GetVParam(2).ToInt32(),
                         C->GetVParam(3).ToInt32());
    } else if (ClassType == TWinControl::StaticClass()) {
        auto *o = vpInstanceAs<TWinControl>(Instance, C->Name());
        if (Is(N, "SETFOCUS"))
            o->SetFocus();
        else if (Is(N, "INVALIDATE"))
            o->Invalidate();
    } else if (ClassType == TCustomListBox::StaticClass()) {
        auto *o = vpInstanceAs<TCustomListBox>(Instance, C->Name());
        if (Is(N, "SELECTED.GET"))
            result = Variant(o->Selected(C->GetVParam(0).ToInt32()));
        else if (Is(N, "SELECTED.SET"))
            o->SetSelected(C->GetVParam(0).ToInt32(), C->GetVParam(1).ToBool());
    } else if (ClassType == TCustomForm::StaticClass()) {
        auto *o = vpInstanceAs<TCustomForm>(Instance, C->Name());
        if (Is(N, "CLOSE"))
            o->Close();
        else if (Is(N, "HIDE"))
            o->Hide();
        else if (Is(N, "SHOW"))
            o->Show();
        else if (Is(N, "SHOWMODAL"))
            result = Variant(int32_t(o->ShowModal()));
    } else if (ClassType == TApplication::StaticClass()) {
        auto *o = vpInstanceAs<TApplication>(Instance, C->Name());
        if (Is(N, "MINIMIZE"))
            o->Minimize();
        else if (Is(N, "PROCESSMESSAGES"))
            o->ProcessMessages();
        else if (Is(N, "RESTORE"))
            o->Restore();
    }
    return result;
}

Variant TvpFormsFunctions::GetProp(TObject *Instance, TClass ClassType, const QString &N)
{
    if (ClassType == TControl::StaticClass()) {
        if (Is(N, "PARENT"))
            return vpObjectToVariant(vpInstanceAs<TControl>(Instance, N)->Parent());
    } else if (ClassType == TCustomComboBox::StaticClass()) {
        auto *o = vpInstanceAs<TCustomComboBox>(Instance, N);
        if (Is(N, "DROPPEDDOWN"))
            return Variant(o->DroppedDown());
        if (Is(N, "ITEMINDEX"))
            return Variant(int32_t(o->ItemIndex()));
    } else if (ClassType == TCustomListBox::StaticClass()) {
        auto *o = vpInstanceAs<TCustomListBox>(Instance, N);
        if (Is(N, "ITEMINDEX"))
            return Variant(int32_t(o->ItemIndex()));
        if (Is(N, "SELCOUNT"))
            return Variant(int32_t(o->SelCount()));
    } else if (ClassType == TCustomForm::StaticClass()) {
        auto *o = vpInstanceAs<TCustomForm>(Instance, N);
        if (Is(N, "CANVAS"))
            return vpObjectToVariant(o->Canvas());
        if (Is(N, "MODALRESULT"))
            return Variant(int32_t(o->ModalResult()));
    } else if (ClassType == TApplication::StaticClass()) {
        if (Is(N, "EXENAME"))
            return Variant(vpInstanceAs<TApplication>(Instance, N)->ExeName());
    }
    return Variant(int32_t(0));
}

void TvpFormsFunctions::SetProp(TObject *Instance, TClass ClassType, const QString &N, const Variant &Value)
{
    if (ClassType == TControl::StaticClass()) {
        if (Is(N, "PARENT"))
            vpInstanceAs<TControl>(Instance, N)->SetParent(vpVariantToObjectAs<TWinControl>(Value));
    } else if (ClassType == TCustomComboBox::StaticClass()) {
        auto *o = vpInstanceAs<TCustomComboBox>(Instance, N);
        if (Is(N, "DROPPEDDOWN"))
            o->SetDroppedDown(Value.ToBool());
        else if (Is(N, "ITEMINDEX"))
            o->SetItemIndex(Value.ToInt32());
    } else if (ClassType == TCustomListBox::StaticClass()) {
        if (Is(N, "ITEMINDEX"))
            vpInstanceAs<TCustomListBox>(Instance, N)->SetItemIndex(Value.ToInt32());
    } else if (ClassType == TCustomForm::StaticClass()) {
        // The field itself: a value other than mrNone ends a modal display.
        if (Is(N, "MODALRESULT"))
            vpInstanceAs<TCustomForm>(Instance, N)->SetModalResult(Value.ToInt32());
    }
}
