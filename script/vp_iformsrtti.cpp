/*
 * Registers the forms library with a script: integer constants, enum and set types, the control
 * and form classes with their methods, properties and events, and the global Application object.
 * Constants and types come first, then classes. Each class is registered after the class it names
 * as its parent, so the chain runs from TComponent down through TControl and TWinControl to forms.
 * Methods and properties are bound through TvpClassBinder chains whose lambdas convert between
 * Variant and the native values. Events are attached to the class variable that Class() returns at
 * the end of a chain.
 */
#include "script/vp_iformsrtti.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/graphics/Canvas.h"
#include "script/vp_ibind.h"
#include "script/vp_ievents.h"

// Factory for the module: every registration happens in the constructor, so creating the object is
// what fills AScript.
TvpRTTIModule *vpCreateFormsFunctions(TvpScript *AScript)
{
    return new TvpFormsFunctions(AScript);
}

namespace {
// One named integer constant; the tables below are lists of these, registered in table order.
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

// Key codes are written as literal integers rather than taken from platform constants.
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

// N is deduced from the array, so every entry of the table is registered. Each constant is typed
// "Integer", and its value is stored as int32_t.
template <size_t N> void AddConsts(TvpScript *S, const TIntConst (&Table)[N])
{
    for (const TIntConst &c : Table)
        S->AddConst(QString::fromLatin1(c.Name), QStringLiteral("Integer"), Variant(int32_t(c.Value)));
}

// One enum or set declaration. Members is a single comma-separated string of member names, passed
// to the script unsplit.
struct TEnumDecl {
    bool IsSet;
    const char *Type;
    const char *Members;
};

// IsSet picks between a set type (TShiftState, TAnchors, TBorderIcons) and a plain enum for each
// entry.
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
    using C_ = TvpMethodHelper;
    // One notify event class, shared by every event below that carries no arguments beyond the
    // sender.
    auto notify = vpEventClass<TvpNotifyEvent>();

    AddConsts(s, kModalResults);
    AddConsts(s, kCursors);
    AddConsts(s, kBorderStyles);
    AddConsts(s, kKeys);
    AddConsts(s, kCursors); // registered twice, as the framework's binding does: no effect
    AddConsts(s, kAlignments);

    // These four are registered as plain integer types, matching the Integer-typed constants from
    // the tables above, such as the border styles and alignments.
    for (const char *t : {"TFormBorderStyle", "TBorderStyle", "TAlignment", "TLeftRight"})
        s->AddType(QString::fromLatin1(t), fvtInt);
    // Set types go through AddEnumSet and the rest through AddEnum, in table order.
    for (const TEnumDecl &e : kEnums) {
        if (e.IsSet)
            s->AddEnumSet(QString::fromLatin1(e.Type), QString::fromLatin1(e.Members));
        else
            s->AddEnum(QString::fromLatin1(e.Type), QString::fromLatin1(e.Members));
    }

    // The chain binds methods and properties, and Class() ends it by returning the class variable.
    // The event block runs only when that pointer is non-null.
    if (TvpClassVariable *c = TvpClassBinder<TControl>(s, QStringLiteral("TComponent"))
                                  .Method("procedure Hide", [](TControl *o, C_ *) { o->Hide(); })
                                  .Method("procedure Show", [](TControl *o, C_ *) { o->Show(); })
                                  .Method("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer)",
                                          [](TControl *o, C_ *C) {
                                              // Script arguments are read by position in the
                                              // declared order (ALeft, ATop, AWidth, AHeight) and
                                              // converted to 32-bit integers.
                                              o->SetBounds(C->GetVParam(0).ToInt32(), C->GetVParam(1).ToInt32(),
                                                           C->GetVParam(2).ToInt32(), C->GetVParam(3).ToInt32());
                                          })
                                  .Property(
                                      "Parent", "TWinControl", [](TControl *o) { return vpObjectToVariant(o->Parent()); },
                                      [](TControl *o, const Variant &V) {
                                          // The Parent setter converts the script value to a
                                          // TWinControl before handing it to SetParent.
                                          o->SetParent(vpVariantToObjectAs<TWinControl>(V));
                                      })
                                  .Class()) {
        // Each event gets an event class that matches its handler signature; mouse down and up
        // share one class, and mouse move has its own.
        c->AddEvent(QStringLiteral("OnCanResize"), vpEventClass<TvpCanResizeEvent>());
        c->AddEvent(QStringLiteral("OnClick"), notify);
        c->AddEvent(QStringLiteral("OnDblClick"), notify);
        c->AddEvent(QStringLiteral("OnMouseDown"), vpEventClass<TvpMouseEvent>());
        c->AddEvent(QStringLiteral("OnMouseMove"), vpEventClass<TvpMouseMoveEvent>());
        c->AddEvent(QStringLiteral("OnMouseUp"), vpEventClass<TvpMouseEvent>());
        c->AddEvent(QStringLiteral("OnResize"), notify);
    }
    // TWinControl is bound with TControl as its parent, so it inherits the members and events
    // bound just above.
    if (TvpClassVariable *c = TvpClassBinder<TWinControl>(s, QStringLiteral("TControl"))
                                  .Method("procedure SetFocus", [](TWinControl *o, C_ *) { o->SetFocus(); })
                                  .Method("procedure Invalidate", [](TWinControl *o, C_ *) { o->Invalidate(); })
                                  .Class()) {
        c->AddEvent(QStringLiteral("OnEnter"), notify);
        c->AddEvent(QStringLiteral("OnExit"), notify);
        // Key down and key up share one event class, while key press uses a separate one.
        c->AddEvent(QStringLiteral("OnKeyDown"), vpEventClass<TvpKeyEvent>());
        c->AddEvent(QStringLiteral("OnKeyPress"), vpEventClass<TvpKeyPressEvent>());
        c->AddEvent(QStringLiteral("OnKeyUp"), vpEventClass<TvpKeyEvent>());
    }
    // AddClass registers a class with no members of its own; it takes only what its named parent
    // provides.
    s->AddClass(TCustomControl::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TGraphicControl::StaticClass(), QStringLiteral("TControl"));
    s->AddClass(TGroupBox::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TLabel::StaticClass(), QStringLiteral("TControl"));
    s->AddClass(TEdit::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TMemo::StaticClass(), QStringLiteral("TWinControl"));
    // Combo box properties are bound on TCustomComboBox, so TComboBox, registered below with it as
    // parent, gets them through inheritance.
    if (TvpClassVariable *c =
            TvpClassBinder<TCustomComboBox>(s, QStringLiteral("TWinControl"))
                .Property(
                    "DroppedDown", "Boolean", [](TCustomComboBox *o) { return Variant(o->DroppedDown()); },
                    [](TCustomComboBox *o, const Variant &V) { o->SetDroppedDown(V.ToBool()); })
                .Property(
                    "ItemIndex", "Integer", [](TCustomComboBox *o) { return Variant(int32_t(o->ItemIndex())); },
                    [](TCustomComboBox *o, const Variant &V) { o->SetItemIndex(V.ToInt32()); })
                .Class()) {
        c->AddEvent(QStringLiteral("OnChange"), notify);
        c->AddEvent(QStringLiteral("OnDropDown"), notify);
        c->AddEvent(QStringLiteral("OnCloseUp"), notify);
    }
    // TComboBox is registered after its parent TCustomComboBox, following the same order as the
    // rest.
    s->AddClass(TComboBox::StaticClass(), QStringLiteral("TCustomComboBox"));
    s->AddClass(TButton::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TCheckBox::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TRadioButton::StaticClass(), QStringLiteral("TWinControl"));
    // No events are added to the list box, so the class variable that Class() would return is not
    // requested.
    TvpClassBinder<TCustomListBox>(s, QStringLiteral("TWinControl"))
        .Property(
            "ItemIndex", "Integer", [](TCustomListBox *o) { return Variant(int32_t(o->ItemIndex())); },
            [](TCustomListBox *o, const Variant &V) { o->SetItemIndex(V.ToInt32()); })
        .Property("SelCount", "Integer", [](TCustomListBox *o) { return Variant(int32_t(o->SelCount())); })
        .Indexed(
            "Selected", "Integer", "Boolean",
            [](TCustomListBox *o, C_ *C) { return Variant(o->Selected(C->GetVParam(0).ToInt32())); },
            [](TCustomListBox *o, C_ *C) { o->SetSelected(C->GetVParam(0).ToInt32(), C->GetVParam(1).ToBool()); });
    s->AddClass(TListBox::StaticClass(), QStringLiteral("TCustomListBox"));
    s->AddClass(TControlScrollBar::StaticClass(), QStringLiteral("TPersistent"));
    s->AddClass(TScrollingWinControl::StaticClass(), QStringLiteral("TWinControl"));
    s->AddClass(TScrollBox::StaticClass(), QStringLiteral("TScrollingWinControl"));
    // The form's Hide and Show are bound again here, so form objects call TCustomForm's own
    // methods rather than the TControl bindings.
    if (TvpClassVariable *c =
            TvpClassBinder<TCustomForm>(s, QStringLiteral("TScrollingWinControl"))
                .Method("procedure Close", [](TCustomForm *o, C_ *) { o->Close(); })
                .Method("procedure Hide", [](TCustomForm *o, C_ *) { o->Hide(); })
                .Method("procedure Show", [](TCustomForm *o, C_ *) { o->Show(); })
                .Method("function ShowModal: Integer",
                        [](TCustomForm *o, C_ *) { return Variant(int32_t(o->ShowModal())); })
                .Property("Canvas", "TCanvas", [](TCustomForm *o) { return vpObjectToVariant(o->Canvas()); })
                // The field itself: a value other than mrNone ends a modal display.
                .Property(
                    "ModalResult", "Integer", [](TCustomForm *o) { return Variant(int32_t(o->ModalResult())); },
                    [](TCustomForm *o, const Variant &V) { o->SetModalResult(V.ToInt32()); })
                .Class()) {
        c->AddEvent(QStringLiteral("OnActivate"), notify);
        c->AddEvent(QStringLiteral("OnClose"), vpEventClass<TvpCloseEvent>());
        c->AddEvent(QStringLiteral("OnCloseQuery"), vpEventClass<TvpCloseQueryEvent>());
        // The remaining form events all use the shared notify event class.
        for (const char *e : {"OnCreate", "OnDestroy", "OnDeactivate", "OnHide", "OnPaint", "OnShow"})
            c->AddEvent(QString::fromLatin1(e), notify);
    }
    s->AddClass(TForm::StaticClass(), QStringLiteral("TCustomForm"));
    s->AddClass(TDataModule::StaticClass(), QStringLiteral("TComponent"));
    // TApplication exposes three methods and the read-only ExeName. Its class is bound here before
    // the Application object is registered below.
    TvpClassBinder<TApplication>(s, QStringLiteral("TComponent"))
        .Method("procedure Minimize", [](TApplication *o, C_ *) { o->Minimize(); })
        .Method("procedure ProcessMessages", [](TApplication *o, C_ *) { o->ProcessMessages(); })
        .Method("procedure Restore", [](TApplication *o, C_ *) { o->Restore(); })
        .Property("ExeName", "String", [](TApplication *o) { return Variant(o->ExeName()); });

    // The single Application instance is published under the name Application, after its class has
    // been registered.
    s->AddObject(QStringLiteral("Application"), Application());
}
