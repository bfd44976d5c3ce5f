/*
 * Implements the report elements that stand for window controls on a dialog page: a base that owns
 * a framework control and keeps it in step with the element, plus a push button and a one-line
 * edit. A concrete constructor builds its control and passes it to InitControl. InitControl sizes
 * the control from the element's geometry in rounded pixels, copies the font, parents it through
 * HostControl and wires its events through ConnectEvents. The button and edit constructors then
 * set their default sizes through the overridden setters, so the element and the control agree.
 * From then on, the geometry, visibility, anchor and font setters update the element first and the
 * control second, while caption, color, enabled, hint and tab-stop values exist only on the
 * control. Events reach the report's script by procedure name, and the key handlers read back
 * whatever the script changed.
 */
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxComponent.h"
#include "report/model/lvxParentForm.h"
#include "report/model/lvxDialogPage.h"

#include "platform/core/SysUtils.h"
#include "report/model/lvxDialogWindow.h"
#include "platform/core/TypInfo.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pictures.h"
#include "script/vp_iinterpreter.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

QUIRAMOR_IMPLEMENT_CLASS(TlvxDialogControl)
QUIRAMOR_IMPLEMENT_CLASS(TlvxButtonControl)
QUIRAMOR_IMPLEMENT_CLASS(TlvxEditControl)

namespace {

// Rounds a model coordinate to whole pixels, so 74.6 becomes 75; every geometry value sent to the
// control passes through here.
int toPixels(long double Value)
{
    return int(Round(double(Value)));
}

// The element's name without the first "Tlvx" and the first "Control".
QString baseNameOf(QString ClassName)
{
    // For "TlvxButtonControl", removing "Tlvx" at index 0 leaves "ButtonControl", and removing
    // "Control" at index 6 then leaves "Button". A name that contains neither part comes back
    // unchanged.
    const int tlvx = ClassName.indexOf(QLatin1String("Tlvx"));
    if (tlvx >= 0)
        ClassName.remove(tlvx, 4);
    const int control = ClassName.indexOf(QLatin1String("Control"));
    if (control >= 0)
        ClassName.remove(control, 7);
    return ClassName;
}

} // namespace

// TlvxHostedControl is the first listed base of TlvxDialogControl, so this destructor runs last,
// after the report-component base has been torn down. Deleting a null FControl does nothing.
TlvxHostedControl::~TlvxHostedControl()
{
    delete FControl;
}

// ---------------------------------------------------------------- dialog control

TlvxDialogControl::TlvxDialogControl(TComponent *AOwner) : TlvxReportComponent(AOwner) {}

TlvxDialogControl::~TlvxDialogControl() = default;

// Font is written only when IsFontStored allows it. The defaults match what the control answers on
// its own: enabled, no hint shown and anchored left and top.
void TlvxDialogControl::Publish(TPublisher<TlvxDialogControl> &P)
{
    P.Set("Anchors", TlvxAnchorInfo(), &TlvxComponent::Anchors, &TlvxComponent::SetAnchors)
        .Default(TlvxAnchors{lvaLeft, lvaTop});
    P.Float("Left", &TlvxComponent::Left, &TlvxComponent::SetLeft);
    P.Float("Top", &TlvxComponent::Top, &TlvxComponent::SetTop);
    P.Float("Width", &TlvxComponent::Width, &TlvxComponent::SetWidth);
    P.Float("Height", &TlvxComponent::Height, &TlvxComponent::SetHeight);
    P.Object("Font", &TlvxComponent::Font, &TlvxComponent::SetFont).Stored(&TlvxComponent::IsFontStored);
    P.Integer("GroupIndex", &TlvxComponent::GroupIndex, &TlvxComponent::SetGroupIndex).Default(0);
    P.Bool("ParentFont", &TlvxComponent::ParentFont, &TlvxComponent::SetParentFont).Default(true);
    P.Bool("Enabled", &TlvxDialogControl::Enabled, &TlvxDialogControl::SetEnabled).Default(true);
    P.String("Hint", &TlvxDialogControl::Hint, &TlvxDialogControl::SetHint);
    P.Bool("ShowHint", &TlvxDialogControl::ShowHint, &TlvxDialogControl::SetShowHint).Default(false);
    P.Bool("Visible", &TlvxComponent::Visible, &TlvxComponent::SetVisible).Default(true);
}

// Must run exactly once, from a concrete constructor; the assert catches a second call. Setters
// called before this change only the element. Bounds are taken from the element's current
// geometry, so later SetWidth and SetHeight calls in the constructor resize the control through
// the overridden setters. Events are connected last, after the control has a parent.
void TlvxDialogControl::InitControl(TControl *AControl)
{
    Q_ASSERT(!FControl);
    FControl = AControl;
    SetBaseName(baseNameOf(ClassName()));
    FControl->SetBounds(toPixels(Left()), toPixels(Top()), toPixels(Width()), toPixels(Height()));
    FControl->Font()->Assign(Font());
    HostControl();
    ConnectEvents();
}

// Null when the control is not windowed. Enter, exit, key handling, tab stop and focus all depend
// on a non-null result.
TWinControl *TlvxDialogControl::WinControl() const
{
    return dynamic_cast<TWinControl *>(FControl);
}

// The enclosing dialog control's control, else the dialog page's form,
// else the hidden form: a control is never left without a window.
void TlvxDialogControl::HostControl()
{
    // SetParent also calls this, so an element that has no control yet just keeps its new parent.
    if (!FControl)
        return;
    TWinControl *host = nullptr;
    // A nested control takes the enclosing control's window. That window is null when the
    // enclosing control is not windowed, and that case falls through to the hidden form.
    if (auto *enclosing = dynamic_cast<TlvxDialogControl *>(Parent()))
        host = enclosing->WinControl();
    else if (auto *page = dynamic_cast<TlvxDialogPage *>(Parent()))
        host = page->DialogForm();
    if (!host)
        host = lvxParentForm();
    FControl->SetParent(host);
}

void TlvxDialogControl::NotifyEvent(const QString &EventName)
{
    // Unlike the mouse and key handlers, this does not check for an empty procedure name; it
    // passes the name straight to DoNotifyEvent, with the element as the sender.
    if (TlvxComponent *report = Report())
        report->DoNotifyEvent(this, EventName, true);
}

// The control's events call the script procedures named in the element;
// parameters the script may change are read back from the array.
void TlvxDialogControl::ConnectEvents()
{
    // Each handler reads the procedure-name field when the event fires, not when it is connected,
    // so names set later through the published properties take effect.
    FControl->OnClick = [this](TObject *) { NotifyEvent(OnClick); };
    FControl->OnDblClick = [this](TObject *) { NotifyEvent(OnDblClick); };
    // Shared by mouse down and mouse up. It passes sender, button, shift byte, X and Y to the
    // named procedure and reads nothing back. With no report or no procedure name, nothing runs.
    auto mouse = [this](const QString &Event, int Button, TShiftState Shift, int X, int Y) {
        TlvxComponent *report = Report();
        if (!report || Event.isEmpty())
            return;
        Variant params = VarArrayOf({vpObjectToVariant(this), Variant(Button), Variant(int(Shift.Bits() & 0xFF)),
                                     Variant(X), Variant(Y)});
        report->DoParamEvent(Event, params, true);
    };
    FControl->OnMouseDown = [this, mouse](TObject *, TMouseButton B, TShiftState S, int X, int Y) {
        mouse(OnMouseDown, int(B), S, X, Y);
    };
    FControl->OnMouseUp = [this, mouse](TObject *, TMouseButton B, TShiftState S, int X, int Y) {
        mouse(OnMouseUp, int(B), S, X, Y);
    };
    // A move has no button, so its array is sender, shift, X and Y, and it cannot use the shared
    // helper.
    FControl->OnMouseMove = [this](TObject *, TShiftState S, int X, int Y) {
        TlvxComponent *report = Report();
        if (!report || OnMouseMove.isEmpty())
            return;
        Variant params = VarArrayOf({vpObjectToVariant(this), Variant(int(S.Bits() & 0xFF)), Variant(X), Variant(Y)});
        report->DoParamEvent(OnMouseMove, params, true);
    };
    // Controls that are not windowed stop here and get no enter, exit or key handlers.
    TWinControl *w = WinControl();
    if (!w)
        return;
    w->OnEnter = [this](TObject *) { NotifyEvent(OnEnter); };
    w->OnExit = [this](TObject *) { NotifyEvent(OnExit); };
    // Key down and key up read element 1 back after the script runs, so a script that sets it to 0
    // replaces the key. A value above 65535 keeps only its low 16 bits; for example, 65549 becomes
    // 13.
    auto key = [this](const QString &Event, quint16 &Key, TShiftState Shift) {
        TlvxComponent *report = Report();
        if (!report || Event.isEmpty())
            return;
        Variant params = VarArrayOf({vpObjectToVariant(this), Variant(int(Key)), Variant(int(Shift.Bits() & 0xFF))});
        report->DoParamEvent(Event, params, true);
        Key = quint16(VarArrayGet(params, {1}).ToInt32());
    };
    w->OnKeyDown = [this, key](TObject *, quint16 &Key, TShiftState Shift) { key(OnKeyDown, Key, Shift); };
    w->OnKeyUp = [this, key](TObject *, quint16 &Key, TShiftState Shift) { key(OnKeyUp, Key, Shift); };
    // The character goes to the script as a one-character string. On return, the first character
    // of element 1 replaces Key, so "ab" gives 'a', and an empty string gives QChar(0).
    w->OnKeyPress = [this](TObject *, QChar &Key) {
        TlvxComponent *report = Report();
        if (!report || OnKeyPress.isEmpty())
            return;
        Variant params = VarArrayOf({vpObjectToVariant(this), Variant(QString(Key))});
        report->DoParamEvent(OnKeyPress, params, true);
        const QString text = VarArrayGet(params, {1}).ToString();
        Key = text.isEmpty() ? QChar(0) : text.at(0);
    };
}

// Each geometry setter stores the value in the element first, then moves the control to the
// rounded pixel value.
void TlvxDialogControl::SetLeft(long double Value)
{
    TlvxReportComponent::SetLeft(Value);
    if (FControl)
        FControl->SetLeft(toPixels(Value));
}

void TlvxDialogControl::SetTop(long double Value)
{
    TlvxReportComponent::SetTop(Value);
    if (FControl)
        FControl->SetTop(toPixels(Value));
}

void TlvxDialogControl::SetWidth(long double Value)
{
    TlvxReportComponent::SetWidth(Value);
    if (FControl)
        FControl->SetWidth(toPixels(Value));
}

void TlvxDialogControl::SetHeight(long double Value)
{
    TlvxReportComponent::SetHeight(Value);
    if (FControl)
        FControl->SetHeight(toPixels(Value));
}

void TlvxDialogControl::SetVisible(bool Value)
{
    TlvxReportComponent::SetVisible(Value);
    if (FControl)
        FControl->SetVisible(Value);
}

// Builds the framework anchor set from an empty one, adding the matching kind for each of the four
// element anchors present. For example, {lvaLeft, lvaBottom} becomes {akLeft, akBottom}, and an
// empty element set clears every anchor on the control.
void TlvxDialogControl::SetAnchors(TlvxAnchors Value)
{
    TlvxReportComponent::SetAnchors(Value);
    if (!FControl)
        return;
    TAnchors a;
    const std::pair<TlvxAnchor, TAnchorKind> pairs[] = {
        {lvaLeft, akLeft}, {lvaTop, akTop}, {lvaRight, akRight}, {lvaBottom, akBottom}};
    for (const auto &[from, to] : pairs)
        if (Value.Contains(from))
            a = a + TAnchors{to};
    FControl->SetAnchors(a);
}

// The base settles which font the element uses, then the control's font is assigned from it.
void TlvxDialogControl::SetParentFont(bool Value)
{
    TlvxReportComponent::SetParentFont(Value);
    if (FControl)
        FControl->Font()->Assign(Font());
}

void TlvxDialogControl::FontChanged(TObject *Sender)
{
    TlvxReportComponent::FontChanged(Sender);
    if (FControl)
        FControl->Font()->Assign(Font());
}

// Re-hosting after every parent change means moving the element to another dialog control or page
// also moves its window.
void TlvxDialogControl::SetParent(TlvxComponent *Value)
{
    TlvxReportComponent::SetParent(Value);
    HostControl();
}

// The old name is read before the base renames the element. The caption follows only when the
// class opts in, the caption still equals the old name and no template is loading. For example,
// renaming Button1 to OkButton changes a caption of Button1 to OkButton but leaves a caption of OK
// as it is. SetCaption takes Name() rather than NewName, so it gets whatever name the base settled
// on.
void TlvxDialogControl::SetName(const QString &NewName)
{
    const QString oldName = Name();
    const bool follow = FControl && CaptionFollowsName() && Caption() == oldName && !IsLoading();
    TlvxReportComponent::SetName(NewName);
    if (follow)
        SetCaption(Name());
}

// Only a dialog page or another dialog control is accepted as a parent; any other parent,
// including null, is refused.
bool TlvxDialogControl::IsAcceptAsChild(const TlvxComponent *AParent) const
{
    return dynamic_cast<const TlvxDialogPage *>(AParent) || dynamic_cast<const TlvxDialogControl *>(AParent);
}

bool TlvxDialogControl::IsAcceptControls() const
{
    return ControlAcceptsControls();
}

// Walks up through enclosing dialog controls and answers false at the first parent that is not
// one. In this code the result is therefore false unless a subclass up the chain overrides it.
bool TlvxDialogControl::IsOwnerDraw() const
{
    auto *enclosing = dynamic_cast<const TlvxDialogControl *>(Parent());
    return enclosing && enclosing->IsOwnerDraw();
}

// The control paints itself (and its children) into a bitmap of its size;
// the bitmap goes to the canvas at the element's absolute position, whatever
// the scale and offset.
void TlvxDialogControl::Draw(TCanvas *Canvas, long double, long double, long double, long double)
{
    // Nothing is drawn for a null canvas or for a size that rounds to zero or less, such as a
    // width of 0.4.
    const int w = toPixels(Width());
    const int h = toPixels(Height());
    if (!Canvas || w <= 0 || h <= 0)
        return;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // The button-face fill shows wherever there is no widget or the widget leaves pixels
    // unpainted.
    image.fill(ColorToQColor(clBtnFace));
    if (FControl && FControl->Widget()) {
        QPainter p(&image);
        // An empty region paints the whole widget at the image origin. Because the flags omit
        // DrawWindowBackground, the fill stays as the background.
        FControl->Widget()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    TBitmap bitmap;
    bitmap.SetImage(image);
    Canvas->Draw(toPixels(AbsLeft()), toPixels(AbsTop()), &bitmap);
}

// These values have no copy in the element. Without a control the getters answer an empty caption,
// clBtnFace, enabled, an empty hint and ShowHint off, and the setters do nothing.
QString TlvxDialogControl::Caption() const
{
    return FControl ? FControl->Caption() : QString();
}

void TlvxDialogControl::SetCaption(const QString &Value)
{
    if (FControl)
        FControl->SetCaption(Value);
}

TColor TlvxDialogControl::Color() const
{
    return FControl ? FControl->Color() : clBtnFace;
}

void TlvxDialogControl::SetColor(TColor Value)
{
    if (FControl)
        FControl->SetColor(Value);
}

bool TlvxDialogControl::Enabled() const
{
    return FControl ? FControl->Enabled() : true;
}

void TlvxDialogControl::SetEnabled(bool Value)
{
    if (FControl)
        FControl->SetEnabled(Value);
}

QString TlvxDialogControl::Hint() const
{
    return FControl ? FControl->Hint() : QString();
}

void TlvxDialogControl::SetHint(const QString &Value)
{
    if (FControl)
        FControl->SetHint(Value);
}

bool TlvxDialogControl::ShowHint() const
{
    return FControl ? FControl->ShowHint() : false;
}

void TlvxDialogControl::SetShowHint(bool Value)
{
    if (FControl)
        FControl->SetShowHint(Value);
}

bool TlvxDialogControl::TabStop() const
{
    const TWinControl *w = WinControl();
    return w ? w->TabStop() : true;
}

void TlvxDialogControl::SetTabStop(bool Value)
{
    if (TWinControl *w = WinControl())
        w->SetTabStop(Value);
}

void TlvxDialogControl::SetFocus()
{
    if (TWinControl *w = WinControl())
        w->SetFocus();
}

// ---------------------------------------------------------------- button

TlvxButtonControl::TlvxButtonControl(TComponent *AOwner) : TlvxDialogControl(AOwner)
{
    // The button exists before InitControl runs, and its default 75 by 25 size goes through the
    // overridden setters, so both the element and the button get it.
    auto *button = new TButton;
    InitControl(button);
    SetWidth(75);
    SetHeight(25);
}

TButton *TlvxButtonControl::Button() const
{
    // The static_cast relies on the constructor having installed a TButton.
    return static_cast<TButton *>(Control());
}

// Neither this publisher nor the base one lists OnDblClick or the mouse events for buttons.
void TlvxButtonControl::Publish(TPublisher<TlvxButtonControl> &P)
{
    using T = TlvxButtonControl;
    P.String("Caption", &T::Caption, &T::SetCaption);
    P.Bool("Cancel", &T::Cancel, &T::SetCancel).Default(false);
    P.Bool("Default", &T::Default, &T::SetDefault).Default(false);
    P.Integer("ModalResult", &T::ModalResult, &T::SetModalResult).Default(0);
    P.String("OnClick", &T::OnClick, &T::OnClick);
    P.String("OnEnter", &T::OnEnter, &T::OnEnter);
    P.String("OnExit", &T::OnExit, &T::OnExit);
    P.String("OnKeyDown", &T::OnKeyDown, &T::OnKeyDown);
    P.String("OnKeyPress", &T::OnKeyPress, &T::OnKeyPress);
    P.String("OnKeyUp", &T::OnKeyUp, &T::OnKeyUp);
}

// Each accessor forwards straight to the button, which holds the only copy of the value.
int TlvxButtonControl::ModalResult() const { return Button()->ModalResult(); }
void TlvxButtonControl::SetModalResult(int Value) { Button()->SetModalResult(Value); }
bool TlvxButtonControl::Default() const { return Button()->Default(); }
void TlvxButtonControl::SetDefault(bool Value) { Button()->SetDefault(Value); }
bool TlvxButtonControl::Cancel() const { return Button()->Cancel(); }
void TlvxButtonControl::SetCancel(bool Value) { Button()->SetCancel(Value); }

// ---------------------------------------------------------------- edit

TlvxEditControl::TlvxEditControl(TComponent *AOwner) : TlvxDialogControl(AOwner)
{
    // Same pattern as the button, with a default edit size of 121 by 21.
    auto *edit = new TEdit;
    InitControl(edit);
    SetWidth(121);
    SetHeight(21);
}

TEdit *TlvxEditControl::Edit() const
{
    return static_cast<TEdit *>(Control());
}

// Publishes OnDblClick on top of the button's event set, but still no mouse events.
void TlvxEditControl::Publish(TPublisher<TlvxEditControl> &P)
{
    using T = TlvxEditControl;
    P.String("Text", &T::Text, &T::SetText);
    P.Integer("MaxLength", &T::MaxLength, &T::SetMaxLength).Default(0);
    P.Bool("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
    P.String("OnClick", &T::OnClick, &T::OnClick);
    P.String("OnDblClick", &T::OnDblClick, &T::OnDblClick);
    P.String("OnEnter", &T::OnEnter, &T::OnEnter);
    P.String("OnExit", &T::OnExit, &T::OnExit);
    P.String("OnKeyDown", &T::OnKeyDown, &T::OnKeyDown);
    P.String("OnKeyPress", &T::OnKeyPress, &T::OnKeyPress);
    P.String("OnKeyUp", &T::OnKeyUp, &T::OnKeyUp);
}

// Text, MaxLength and ReadOnly exist only on the edit control; these accessors forward to it.
QString TlvxEditControl::Text() const { return Edit()->Text(); }
void TlvxEditControl::SetText(const QString &Value) { Edit()->SetText(Value); }
int TlvxEditControl::MaxLength() const { return Edit()->MaxLength(); }
void TlvxEditControl::SetMaxLength(int Value) { Edit()->SetMaxLength(Value); }
bool TlvxEditControl::ReadOnly() const { return Edit()->ReadOnly(); }
void TlvxEditControl::SetReadOnly(bool Value) { Edit()->SetReadOnly(Value); }
