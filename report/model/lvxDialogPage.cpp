/*
 * Implements the report page that appears as a dialog window. Each page owns a TlvxDialogForm,
 * created in the constructor and freed last in the destructor, and forwards its geometry, caption,
 * color and font to it. ShowModal calls Initialize first, which hides the window, applies the
 * stored position and window state, and binds the form's events to the script procedures named in
 * the page's published properties. The window's actual bounds flow back into the page through
 * TakeWindowBounds, on activation and on each modification during the modal run. Client sizes are
 * set on the window and the resulting outer size is copied into the page.
 */
#include "report/model/lvxDialogPage.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "report/model/lvxDialogControl.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxDialogWindow.h"

#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/core/Variant.h"
#include "platform/graphics/Graphics.h"
#include "script/vp_iinterpreter.h"

#include <mutex>

QUIRAMOR_IMPLEMENT_CLASS(TlvxDialogPage)

namespace {

int toPixels(long double Value)
{
    return int(Round(double(Value)));
}

// Low eight bits of the shift set, as the script sees a shift state.
int shiftByte(TShiftState Shift)
{
    return int(Shift.Bits() & 0xFF);
}

} // namespace

// The six names live in a function-local static, so the table is built on the first call and
// shared by every later one.
const TEnumInfo &TFormBorderStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TFormBorderStyle"),
                                {QStringLiteral("bsNone"), QStringLiteral("bsSingle"), QStringLiteral("bsSizeable"),
                                 QStringLiteral("bsDialog"), QStringLiteral("bsToolWindow"),
                                 QStringLiteral("bsSizeToolWin")});
    return info;
}

// The tag changes only around the form's construction. It holds ThreadSafeTag while the form is
// built, when the report enables thread-safe mode, and is then restored, so the page keeps its own
// tag.
TlvxDialogPage::TlvxDialogPage(TComponent *AOwner) : TlvxPage(AOwner)
{
    // The form tells thread-safe mode from its owner's tag.
    const int oldTag = Tag();
    TlvxComponent *report = Report();
    SetTag(report && report->EnableThreadSafe() ? TlvxDialogForm::ThreadSafeTag : 0);
    m_form = std::make_unique<TlvxDialogForm>(this);
    SetTag(oldTag);

    // Key preview lets the page's key handlers see keys before the focused control does.
    m_form->SetKeyPreview(true);
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetSize(8);
    // Going through the page's own setter keeps m_color and the window's color the same.
    SetColor(clBtnFace);
    m_form->setAttribute(Qt::WA_AlwaysShowToolTips);
    m_form->SetShowHint(true);
    m_form->Font()->Assign(Font());
}

// Under the report unit lock, the page leaves the tree, clears itself and deletes its objects from
// the last one back. The loop ends only because each deletion takes the object out of Objects().
// The form is freed only after every element that could host a control on it is gone.
TlvxDialogPage::~TlvxDialogPage()
{
    std::lock_guard<std::recursive_mutex> guard(lvxReportUnitLock());
    SetParent(nullptr);
    Clear();
    while (Objects().Count() > 0)
        delete Objects().Items(Objects().Count() - 1);
    m_form.reset();
}

void TlvxDialogPage::Publish(TPublisher<TlvxDialogPage> &P)
{
    using T = TlvxDialogPage;
    P.Enum("BorderStyle", TFormBorderStyleInfo(), &T::BorderStyle, &T::SetBorderStyle).Default(bsSizeable);
    P.String("Caption", &T::Caption, &T::SetCaption);
    P.Integer("Color", &T::Color, &T::SetColor).Default(clBtnFace);
    P.Bool("DoubleBuffered", &T::DoubleBuffered, &T::SetDoubleBuffered);
    P.Float("Left", &TlvxComponent::Left, &TlvxComponent::SetLeft);
    P.Float("Top", &TlvxComponent::Top, &TlvxComponent::SetTop);
    P.Float("Width", &TlvxComponent::Width, &TlvxComponent::SetWidth);
    P.Float("Height", &TlvxComponent::Height, &TlvxComponent::SetHeight);
    P.Float("ClientWidth", &T::ClientWidth, &T::SetClientWidth).Stored(&T::IsClientWidthStored);
    P.Float("ClientHeight", &T::ClientHeight, &T::SetClientHeight).Stored(&T::IsClientHeightStored);
    P.Enum("Position", PositionInfo(), &T::Position, &T::SetPosition).Default(poScreenCenter);
    P.Bool("Scaled", &T::Scaled, &T::SetScaled);
    P.Enum("WindowState", WindowStateInfo(), &T::WindowState, &T::SetWindowState).Default(wsNormal);
    P.String("OnActivate", &T::OnActivate, &T::OnActivate);
    P.String("OnClick", &T::OnClick, &T::OnClick);
    P.String("OnCloseQuery", &T::OnCloseQuery, &T::OnCloseQuery);
    P.String("OnDeactivate", &T::OnDeactivate, &T::OnDeactivate);
    P.String("OnHide", &T::OnHide, &T::OnHide);
    P.String("OnKeyDown", &T::OnKeyDown, &T::OnKeyDown);
    P.String("OnKeyPress", &T::OnKeyPress, &T::OnKeyPress);
    P.String("OnKeyUp", &T::OnKeyUp, &T::OnKeyUp);
    P.String("OnShow", &T::OnShow, &T::OnShow);
    P.String("OnResize", &T::OnResize, &T::OnResize);
}

QString TlvxDialogPage::GetDescription() const
{
    return lvxResources()->Get(QStringLiteral("obDlgPage"));
}

void TlvxDialogPage::SetLeft(long double Value)
{
    TlvxPage::SetLeft(Value);
    m_form->SetLeft(toPixels(Value));
}

void TlvxDialogPage::SetTop(long double Value)
{
    TlvxPage::SetTop(Value);
    m_form->SetTop(toPixels(Value));
}

// A stored client size decides the window's size while a template loads.
void TlvxDialogPage::SetWidth(long double Value)
{
    // While loading, once a nonzero client width is set, a Width value updates only the page and
    // leaves the window at its client-derived width. Otherwise the window takes the rounded width.
    TlvxPage::SetWidth(Value);
    if (!(IsLoading() && m_clientWidth != 0))
        m_form->SetWidth(toPixels(Value));
}

void TlvxDialogPage::SetHeight(long double Value)
{
    TlvxPage::SetHeight(Value);
    if (!(IsLoading() && m_clientHeight != 0))
        m_form->SetHeight(toPixels(Value));
}

long double TlvxDialogPage::ClientWidth() const
{
    return m_form->ClientWidth();
}

void TlvxDialogPage::SetClientWidth(long double Value)
{
    // The window works out its outer width from the client width, and that outer width goes into
    // the page through the base setter, so the window is not resized again. For example, client
    // 300 with a frame of 16 pixels gives a page width of 316.
    m_form->SetClientWidth(toPixels(Value));
    m_clientWidth = Value;
    TlvxPage::SetWidth(m_form->Width());
}

long double TlvxDialogPage::ClientHeight() const
{
    return m_form->ClientHeight();
}

void TlvxDialogPage::SetClientHeight(long double Value)
{
    m_form->SetClientHeight(toPixels(Value));
    m_clientHeight = Value;
    TlvxPage::SetHeight(m_form->Height());
}

void TlvxDialogPage::SetCaption(const QString &Value)
{
    // Caption and color are kept both in page fields and on the window.
    m_caption = Value;
    m_form->SetCaption(Value);
}

void TlvxDialogPage::SetColor(TColor Value)
{
    m_color = Value;
    m_form->SetColor(Value);
}

void TlvxDialogPage::FontChanged(TObject *Sender)
{
    TlvxPage::FontChanged(Sender);
    // m_form is null until the constructor creates it, so font notifications raised before then
    // update only the page.
    if (m_form)
        m_form->Font()->Assign(Font());
}

int TlvxDialogPage::ModalResult() const
{
    return m_form->ModalResult();
}

void TlvxDialogPage::SetModalResult(int Value)
{
    m_form->SetModalResult(Value);
}

bool TlvxDialogPage::IsContain(long double X, long double Y) const
{
    // Hit tests take page-relative coordinates and shift them by the page's absolute position; for
    // example, (10, 5) on a page at (100, 50) is tested as (110, 55).
    return TlvxPage::IsContain(X + AbsLeft(), Y + AbsTop());
}

// Through the component base: the window already has these values.
void TlvxDialogPage::TakeWindowBounds()
{
    TlvxPage::SetLeft(m_form->Left());
    TlvxPage::SetTop(m_form->Top());
    TlvxPage::SetWidth(m_form->Width());
    TlvxPage::SetHeight(m_form->Height());
}

void TlvxDialogPage::NotifyEvent(const QString &EventName)
{
    // The form, not the page, is the sender the script sees, here and in the other page handlers.
    if (TlvxComponent *report = Report())
        report->DoNotifyEvent(m_form.get(), EventName, true);
}

// Same read-back as the controls' key handlers: after the script runs, element 1 replaces Key,
// truncated to 16 bits.
void TlvxDialogPage::KeyEvent(const QString &EventName, quint16 &Key, TShiftState Shift)
{
    TlvxComponent *report = Report();
    if (!report || EventName.isEmpty())
        return;
    Variant params = VarArrayOf({vpObjectToVariant(m_form.get()), Variant(int(Key)), Variant(shiftByte(Shift))});
    report->DoParamEvent(EventName, params, true);
    Key = quint16(VarArrayGet(params, {1}).ToInt32());
}

// Runs at the start of every ShowModal, so the handlers are bound again each time. A visible
// window is hidden first, then takes the page's stored position and window state.
void TlvxDialogPage::Initialize()
{
    TlvxDialogForm *f = m_form.get();
    if (f->Visible())
        f->Hide();
    f->SetPosition(m_position);
    f->SetWindowState(m_windowState);

    f->OnActivate = [this](TObject *) {
        // On activation the page first copies the window's real bounds, then runs its script. It
        // then calls each dialog control's host-set OnActivate with the page as sender and skips
        // controls that have none.
        TakeWindowBounds();
        NotifyEvent(OnActivate);
        for (TlvxComponent *c : AllObjects())
            if (auto *control = dynamic_cast<TlvxDialogControl *>(c); control && control->OnActivate)
                control->OnActivate(this);
    };
    f->TControl::OnClick = [this](TObject *) { NotifyEvent(OnClick); };
    f->OnDeactivate = [this](TObject *) { NotifyEvent(OnDeactivate); };
    f->OnHide = [this](TObject *) { NotifyEvent(OnHide); };
    f->TControl::OnResize = [this](TObject *) { NotifyEvent(OnResize); };
    // Qt moves the focus to the window's focus widget and tells it on its
    // own, so only the script is left to run.
    f->OnShow = [this](TObject *) { NotifyEvent(OnShow); };
    // The page answers the close query instead of the form's own handler,
    // which refuses.
    f->TlvxDialogForm::OnCloseQuery = nullptr;
    // With no report or no procedure, CanClose keeps the value the form passed in. Otherwise
    // element 1 decides, so a script that sets it to false keeps the window open.
    f->TCustomForm::OnCloseQuery = [this](TObject *, bool &CanClose) {
        TlvxComponent *report = Report();
        if (!report || OnCloseQuery.isEmpty())
            return;
        Variant params = VarArrayOf({vpObjectToVariant(m_form.get()), Variant(CanClose)});
        report->DoParamEvent(OnCloseQuery, params, true);
        CanClose = VarArrayGet(params, {1}).ToBool();
    };
    f->OnKeyDown = [this](TObject *, quint16 &Key, TShiftState Shift) { KeyEvent(OnKeyDown, Key, Shift); };
    f->OnKeyUp = [this](TObject *, quint16 &Key, TShiftState Shift) { KeyEvent(OnKeyUp, Key, Shift); };
    f->OnKeyPress = [this](TObject *, QChar &Key) {
        TlvxComponent *report = Report();
        if (!report || OnKeyPress.isEmpty())
            return;
        Variant params = VarArrayOf({vpObjectToVariant(m_form.get()), Variant(QString(Key))});
        report->DoParamEvent(OnKeyPress, params, true);
        const QString text = VarArrayGet(params, {1}).ToString();
        Key = text.isEmpty() ? QChar(0) : text.at(0);
    };
    // Each mouse move over the window passes an empty message to the report's SetProgressMessage.
    f->TControl::OnMouseMove = [this](TObject *, TShiftState, int, int) {
        if (TlvxComponent *report = Report())
            report->SetProgressMessage(QString(), true, true);
    };
}

// Applies the stored border style; ShowModal sets it too.
void TlvxDialogPage::ApplyBorderStyle()
{
    m_form->SetBorderStyle(m_borderStyle);
}

bool TlvxDialogPage::HasControls() const
{
    // Counts the form's direct child controls, not the page's elements.
    return m_form->ControlCount() != 0;
}

int TlvxDialogPage::ShowModal()
{
    // Initialize must come first: it rebinds the handlers and hides the window before the border
    // style and normal form style are set. During the run, OnModify copies the window bounds into
    // the page whenever the form reports a change.
    Initialize();
    TlvxDialogForm *f = m_form.get();
    f->SetBorderStyle(m_borderStyle);
    f->SetFormStyle(fsNormal);
    f->OnModify = [this](TlvxDialogForm *) { TakeWindowBounds(); };
    // The window stays on top afterwards, even when the modal run failed.
    struct StayOnTop {
        TlvxDialogForm *f;
        ~StayOnTop() { f->SetFormStyle(fsStayOnTop); }
    } stayOnTop{f};
    // The guard's destructor runs only after ShowModal has returned its result or thrown.
    return f->ShowModal();
}
