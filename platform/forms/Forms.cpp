/*
 * Implements the forms layer over Qt: scroll bars and scrolling containers, forms built on
 * QDialog, and helpers that act on whole widget trees or on the application. A
 * TScrollingWinControl wraps a QScrollArea whose content widget FitContent sizes from the two
 * TControlScrollBar ranges; it runs again whenever a range, a bar's visibility or the viewport
 * size changes. TCustomForm is at once a QDialog and a control over that same dialog, and Close,
 * closeEvent, ShowModal and SetModalResult share m_inModal, m_closingModal and m_modalResult, so
 * every way of closing passes through CloseQuery and OnClose. Program handlers reached from show,
 * paint, key and close events run through Guarded, so their exceptions never unwind into Qt. The
 * free functions scale, widen or grow hand-placed widgets, find the active MDI area, and
 * Application() creates the single TApplication on first use.
 */
#include "platform/forms/Forms.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"
#include "platform/forms/StdCtrls.h"
#include "platform/graphics/Canvas.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>

QUIRAMOR_IMPLEMENT_CLASS(TControlScrollBar)
QUIRAMOR_IMPLEMENT_CLASS(TScrollingWinControl)
QUIRAMOR_IMPLEMENT_CLASS(TScrollBox)
QUIRAMOR_IMPLEMENT_CLASS(TCustomForm)
QUIRAMOR_IMPLEMENT_CLASS(TForm)
QUIRAMOR_IMPLEMENT_CLASS(TDataModule)
QUIRAMOR_IMPLEMENT_CLASS(TApplication)

namespace {
// Converts each literal with fromLatin1, so the names must be plain Latin-1; each list below
// repeats its enum's values in the declaration order of FormTypes.h and has to change with it.
QStringList Names(std::initializer_list<const char *> List)
{
    QStringList r;
    for (const char *n : List)
        r << QString::fromLatin1(n);
    return r;
}
} // namespace

// A function-local static: built on the first call only, and C++ makes that first initialisation
// run once even if several threads call at the same time.
const TEnumInfo &WindowStateInfo()
{
    static const TEnumInfo info(QStringLiteral("TWindowState"), Names({"wsNormal", "wsMinimized", "wsMaximized"}));
    return info;
}

const TEnumInfo &FormStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TFormStyle"), Names({"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}));
    return info;
}

const TEnumInfo &BorderIconInfo()
{
    // The third argument names the set type, because BorderIcons is published as a set (P.Set in
    // TCustomForm::Publish) rather than as a single enum value.
    static const TEnumInfo info(QStringLiteral("TBorderIcon"), Names({"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}),
                                QStringLiteral("TBorderIcons"));
    return info;
}

const TEnumInfo &PositionInfo()
{
    static const TEnumInfo info(QStringLiteral("TPosition"),
                                Names({"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                                       "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"}));
    return info;
}

// ---------------------------------------------------------------- TControlScrollBar

TControlScrollBar::TControlScrollBar() = default;

void TControlScrollBar::Publish(TPublisher<TControlScrollBar> &P)
{
    P.Integer("Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement).Default(8);
    P.Integer("Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition).Default(0);
    P.Integer("Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange).Default(0);
    P.Bool("Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible).Default(true);
}

void TControlScrollBar::Assign(TPersistent *Source)
{
    if (auto *s = dynamic_cast<TControlScrollBar *>(Source)) {
        SetIncrement(s->Increment());
        SetRange(s->Range());
        SetVisible(s->Visible());
        // Position goes last because SetPosition clamps to the current range: with the old range
        // at 0, setting Position 50 before Range 200 would store 0.
        SetPosition(s->Position());
        return;
    }
    TPersistent::Assign(Source);
}

// Attaching the Qt bar re-sends the stored increment, so an increment set before the bar existed
// still reaches it.
void TControlScrollBar::SetBar(QScrollBar *Bar)
{
    m_bar = Bar;
    SetIncrement(m_increment);
}

void TControlScrollBar::SetIncrement(int Value)
{
    // Zero or negative increments become 1; the same value is stored and given to the bar.
    m_increment = std::max(Value, 1);
    if (m_bar)
        m_bar->setSingleStep(m_increment);
}

int TControlScrollBar::Position() const
{
    // Once a bar is attached its value is the one that counts, since the user may have scrolled;
    // before that, the stored copy answers.
    return m_bar ? m_bar->value() : m_position;
}

void TControlScrollBar::SetPosition(int Value)
{
    // The stored copy is clamped to 0..range: with range 200, 250 gives 200 and -5 gives 0;
    // QScrollBar clamps the value it receives to its own limits.
    m_position = std::clamp(Value, 0, std::max(m_range, 0));
    if (m_bar)
        m_bar->setValue(Value);
}

void TControlScrollBar::SetRange(int Value)
{
    // Negative ranges are stored as 0; OnRangeChanged lets the owning control refit its content
    // (TScrollingWinControl sets it to FitContent).
    m_range = std::max(Value, 0);
    if (OnRangeChanged)
        OnRangeChanged();
}

void TControlScrollBar::SetVisible(bool Value)
{
    // Visibility changes the scroll bar policy in FitContent, so it fires the same callback as a
    // range change.
    m_visible = Value;
    if (OnRangeChanged)
        OnRangeChanged();
}

// ---------------------------------------------------------------- TScrollingWinControl

TScrollingWinControl::TScrollingWinControl(TComponent *AOwner) : TScrollingWinControl(AOwner, new QScrollArea, true)
{
    // The delegating constructor has already made a new QScrollArea this control's widget, owned
    // by it; the cast only recovers its type.
    m_area = static_cast<QScrollArea *>(Widget());
    m_content = new QWidget;
    m_area->setWidget(m_content);
    // Not resizable, so the content keeps the size FitContent gives it and ranges larger than the
    // view can actually scroll.
    m_area->setWidgetResizable(false);
    // The viewport's resize events reach WidgetEvent through this filter, which refits the content
    // to the new view.
    m_area->viewport()->installEventFilter(Events());
    m_horz->SetBar(m_area->horizontalScrollBar());
    m_vert->SetBar(m_area->verticalScrollBar());
    FitContent();
}

// Forms use this constructor directly with their own widget, so m_area and m_content stay null,
// FitContent does nothing and the bars never get a Qt bar.
TScrollingWinControl::TScrollingWinControl(TComponent *AOwner, QWidget *AWidget, bool OwnsWidget)
    : TWinControl(AOwner, AWidget, OwnsWidget), m_horz(std::make_unique<TControlScrollBar>()),
      m_vert(std::make_unique<TControlScrollBar>())
{
    // The callbacks capture this; the bars are owned by members of this object, so they cannot
    // outlive it.
    m_horz->OnRangeChanged = [this] { FitContent(); };
    m_vert->OnRangeChanged = [this] { FitContent(); };
}

// Deleting the last control each time only ends because a deleted control leaves its parent's
// list.
TScrollingWinControl::~TScrollingWinControl()
{
    // The children go while their content widget still exists.
    while (ControlCount() > 0)
        delete Controls(ControlCount() - 1);
}

void TScrollingWinControl::Publish(TPublisher<TScrollingWinControl> &P)
{
    P.Object("HorzScrollBar", &TScrollingWinControl::HorzScrollBar, &TScrollingWinControl::SetHorzScrollBar);
    P.Object("VertScrollBar", &TScrollingWinControl::VertScrollBar, &TScrollingWinControl::SetVertScrollBar);
}

// With a scroll area, children live in the content widget; without one (forms), in the control's
// own widget.
QWidget *TScrollingWinControl::ClientWidget() const
{
    return m_content ? m_content : Widget();
}

void TScrollingWinControl::FitContent()
{
    if (!m_area)
        return;
    // The content is as large as the view, or as the ranges ask.
    const QSize view = m_area->viewport()->size();
    // For example, a 300x200 view with horizontal range 500 and vertical range 0 gives a 500x200
    // content, so only the horizontal bar appears.
    m_content->resize(std::max(view.width(), m_horz->Range()), std::max(view.height(), m_vert->Range()));
    // An invisible bar is switched off even when the content is wider than the view, which then
    // cannot be scrolled that way.
    m_area->setHorizontalScrollBarPolicy(m_horz->Visible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_area->setVerticalScrollBarPolicy(m_vert->Visible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool TScrollingWinControl::WidgetEvent(QObject *Target, QEvent *Event)
{
    // Returning false lets the viewport handle its resize too; AlignControls then lays the
    // children out against the refitted content.
    if (m_area && Target == m_area->viewport() && Event->type() == QEvent::Resize) {
        FitContent();
        AlignControls();
        return false;
    }
    return TWinControl::WidgetEvent(Target, Event);
}

// ---------------------------------------------------------------- TScrollBox

TScrollBox::TScrollBox(TComponent *AOwner) : TScrollingWinControl(AOwner) {}

void TScrollBox::Publish(TPublisher<TScrollBox> &P)
{
    P.Integer("BorderStyle", &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle).Default(bsSingle);
}

int TScrollBox::BorderStyle() const
{
    // Any frame shape other than NoFrame reads back as bsSingle.
    return static_cast<QFrame *>(Widget())->frameShape() == QFrame::NoFrame ? bsNone : bsSingle;
}

void TScrollBox::SetBorderStyle(int Value)
{
    // Every value other than bsNone gives a styled panel frame.
    static_cast<QFrame *>(Widget())->setFrameShape(Value == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

// ---------------------------------------------------------------- TCustomForm

// Key preview for the program's forms: sees the keys of all the form's
// controls before they do. A separate object, so that the form's own
// eventFilter stays for its subclasses.
class TKeyPreview : public QObject {
public:
    // Parented to the form, so it is deleted with it; showEvent installs it on the whole
    // application, so it sees every key press of every window.
    explicit TKeyPreview(TCustomForm *form) : QObject(form), m_form(form) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses are previewed; returning true stops the key from reaching the watched
        // widget.
        return event->type() == QEvent::KeyPress && m_form->PreviewKey(watched, static_cast<QKeyEvent *>(event));
    }

private:
    TCustomForm *m_form;
};

// OwnsWidget is false because the widget is this object itself, which the control must not delete.
TCustomForm::TCustomForm(TComponent *AOwner)
    : QDialog(nullptr), TScrollingWinControl(AOwner, static_cast<QDialog *>(this), false)
{
    SetColor(clBtnFace);
    if (OnCreate)
        OnCreate(this);
}

// Built under a Qt parent: no owner, no background colour set and no OnCreate call.
TCustomForm::TCustomForm(QWidget *Parent) : QDialog(Parent), TScrollingWinControl(nullptr, static_cast<QDialog *>(this), false) {}

// OnDestroy runs before the controls go, so its handler can still reach them; DestroyComponents
// then frees the components this form owns.
TCustomForm::~TCustomForm()
{
    if (OnDestroy)
        OnDestroy(this);
    // The controls go while the window is still whole.
    while (ControlCount() > 0)
        delete Controls(ControlCount() - 1);
    DestroyComponents();
}

void TCustomForm::Publish(TPublisher<TCustomForm> &P)
{
    P.Set("BorderIcons", BorderIconInfo(), &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
        .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    P.Integer("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
    P.String("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
    P.Integer("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight);
    P.Integer("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth);
    P.Enum("FormStyle", FormStyleInfo(), &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
    P.Bool("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false);
    P.Enum("Position", PositionInfo(), &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned);
    // Forms start hidden, so the published Visible default is redeclared as false.
    P.Redeclare("Visible").Default(false);
    P.Enum("WindowState", WindowStateInfo(), &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
    P.Event("OnActivate", "TNotifyEvent", &TCustomForm::OnActivate, &TCustomForm::OnActivate);
    P.Event("OnClose", "TCloseEvent", &TCustomForm::OnClose, &TCustomForm::OnClose);
    P.Event("OnCloseQuery", "TCloseQueryEvent", &TCustomForm::OnCloseQuery, &TCustomForm::OnCloseQuery);
    P.Event("OnCreate", "TNotifyEvent", &TCustomForm::OnCreate, &TCustomForm::OnCreate);
    P.Event("OnDeactivate", "TNotifyEvent", &TCustomForm::OnDeactivate, &TCustomForm::OnDeactivate);
    P.Event("OnDestroy", "TNotifyEvent", &TCustomForm::OnDestroy, &TCustomForm::OnDestroy);
    P.Event("OnHide", "TNotifyEvent", &TCustomForm::OnHide, &TCustomForm::OnHide);
    P.Event("OnPaint", "TNotifyEvent", &TCustomForm::OnPaint, &TCustomForm::OnPaint);
    P.Event("OnShow", "TNotifyEvent", &TCustomForm::OnShow, &TCustomForm::OnShow);
}

bool TCustomForm::Visible() const { return QDialog::isVisible(); }

void TCustomForm::SetVisible(bool Value)
{
    // Centering happens only on the hidden-to-visible step, so showing an already visible form
    // never moves it.
    if (Value && !QDialog::isVisible() && (m_position == poScreenCenter || m_position == poDesktopCenter))
        Center();
    QDialog::setVisible(Value);
}

QString TCustomForm::Text() const { return windowTitle(); }
void TCustomForm::SetText(const QString &Value) { setWindowTitle(Value); }

// Both poScreenCenter and poDesktopCenter use the primary screen's available area: an area at
// (0,0) of 1920x1040 and a 400x300 form give (760, 370).
void TCustomForm::Center()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QDialog::move(area.left() + (area.width() - QDialog::width()) / 2, area.top() + (area.height() - QDialog::height()) / 2);
}

// Throws when the form is already visible or disabled; otherwise runs a nested event loop until
// done is called and returns the modal result then recorded.
int TCustomForm::ShowModal()
{
    if (QDialog::isVisible() || !QDialog::isEnabled())
        throw EInvalidOperation(QStringLiteral("Não é possível tornar modal uma janela visível"));
    if (m_position == poScreenCenter || m_position == poDesktopCenter)
        Center();
    // Reset so that the result returned is only what done or SetModalResult set during this run.
    m_modalResult = mrNone;
    // While set, Close and closeEvent turn into SetModalResult(mrCancel) instead of hiding the
    // window.
    m_inModal = true;
    exec();
    m_inModal = false;
    const int result = m_modalResult;
    // A caFree chosen in OnClose is kept until exec has returned and the result is read, then the
    // form is released.
    if (m_releaseAfterModal) {
        m_releaseAfterModal = false;
        Release();
    }
    return result;
}

// Records every close code, so a plain accept gives ShowModal 1 (mrOk) and reject, as the Esc
// preview uses, gives 0 (mrNone).
void TCustomForm::done(int r)
{
    m_modalResult = r;
    QDialog::done(r);
}

// Outside a modal run the value is only stored; inside one, any non-zero value closes the form,
// except while CloseModal's own handlers are running, which keeps a handler that sets ModalResult
// from recursing.
void TCustomForm::SetModalResult(int Value)
{
    m_modalResult = Value;
    if (m_inModal && Value != mrNone && !m_closingModal)
        CloseModal();
}

bool TCustomForm::CloseQuery()
{
    // OnCloseQuery may set canClose to false to keep the window open.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

TCloseAction TCustomForm::DoClose(TCloseAction Action)
{
    // OnClose may replace the action, for example with caNone to refuse or caFree to destroy the
    // form.
    if (OnClose)
        OnClose(this, Action);
    return Action;
}

void TCustomForm::CloseModal()
{
    m_closingModal = true;
    // Taken before the handlers run, so done gets the result that started the close even if a
    // handler sets another.
    const int result = m_modalResult;
    TCloseAction action = caNone;
    if (CloseQuery())
        action = DoClose(caHide);
    m_closingModal = false;
    // Refused: the form stays open and ModalResult reads mrNone again, so a later non-zero value
    // can try again.
    if (action == caNone) {
        m_modalResult = mrNone;
        return;
    }
    // Any action but caNone ends the modal run; caFree also asks ShowModal to release the form
    // afterwards.
    if (action == caFree)
        m_releaseAfterModal = true;
    done(result);
}

void TCustomForm::Close()
{
    if (m_inModal) {
        SetModalResult(mrCancel);
        return;
    }
    // Outside a modal run the action chosen by OnClose is applied directly; caNone leaves the
    // window as it is.
    if (!CloseQuery())
        return;
    switch (DoClose(caHide)) {
    case caHide: QDialog::hide(); break;
    case caMinimize: QDialog::showMinimized(); break;
    case caFree: Release(); break;
    default: break;
    }
}

// Deletion waits for the event loop, so a handler of this form may call it and still return into
// the form's own code.
void TCustomForm::Release()
{
    QDialog::hide();
    QDialog::deleteLater();
}

TCanvas *TCustomForm::Canvas()
{
    // Created on first use: an image of the window's size, at least 1x1, fully transparent;
    // drawing goes into it and paintEvent copies it onto the window.
    if (!m_canvas) {
        m_surface = std::make_unique<QImage>(QDialog::size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_surface->fill(Qt::transparent);
        m_canvas = std::make_unique<TPainterCanvas>(m_surface.get());
    }
    return m_canvas.get();
}

void TCustomForm::ApplyWindowFlags()
{
    // The border style picks the window kind, then border icons and the stay-on-top style add
    // their hints; bsDialog never gets minimize or maximize buttons.
    Qt::WindowFlags f = Qt::Dialog;
    switch (m_borderStyle) {
    case bsNone: f = Qt::Window | Qt::FramelessWindowHint; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool; break;
    default: break;
    }
    if (m_borderStyle != bsNone) {
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (m_borderIcons.Contains(biSystemMenu))
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (m_borderIcons.Contains(biMinimize) && m_borderStyle != bsDialog)
            f |= Qt::WindowMinimizeButtonHint;
        if (m_borderIcons.Contains(biMaximize) && m_borderStyle != bsDialog)
            f |= Qt::WindowMaximizeButtonHint;
        if (m_borderIcons.Contains(biHelp))
            f |= Qt::WindowContextHelpButtonHint;
    }
    if (m_formStyle == fsStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    // Qt hides a visible widget when its window flags change, so the visibility is taken first and
    // the window shown again after.
    const bool shown = QDialog::isVisible();
    setWindowFlags(f);
    // Single and dialog borders do not resize.
    if (m_borderStyle == bsSingle || m_borderStyle == bsDialog || m_borderStyle == bsToolWindow)
        setFixedSize(QDialog::size());
    else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (shown)
        QDialog::show();
}

void TCustomForm::SetBorderStyle(int Value)
{
    m_borderStyle = Value;
    ApplyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value)
{
    m_borderIcons = Value;
    ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle Value)
{
    m_formStyle = Value;
    if (Value == fsMDIForm && !m_mdiArea) {
        // The MDI area is a child of the client widget, lowered so hand-placed controls stay above
        // it; AlignControls gives it its place through PlaceClientRest.
        m_mdiArea = new QMdiArea(ClientWidget());
        m_mdiArea->lower();
        m_mdiArea->show();
        AlignControls();
    } else if (Value != fsMDIForm && m_mdiArea) {
        // Leaving the MDI style deletes the area, and with it, as Qt children, any windows it
        // holds.
        delete m_mdiArea;
        m_mdiArea = nullptr;
    }
    ApplyWindowFlags();
}

void TCustomForm::PlaceClientRest(const QRect &Rest)
{
    // Only an MDI form has an area to place; for other forms the rectangle is ignored.
    if (m_mdiArea)
        m_mdiArea->setGeometry(Rest);
}

TWindowState TCustomForm::WindowState() const
{
    const Qt::WindowStates s = windowState();
    // Minimized wins when Qt reports both minimized and maximized.
    return s & Qt::WindowMinimized ? wsMinimized : s & Qt::WindowMaximized ? wsMaximized : wsNormal;
}

void TCustomForm::SetWindowState(TWindowState Value)
{
    setWindowState(Value == wsMinimized ? Qt::WindowMinimized : Value == wsMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TCustomForm::showEvent(QShowEvent *event)
{
    // Installed on the first show only, and on the whole application, so keys aimed at any control
    // of this window pass PreviewKey first.
    if (!m_keyPreviewFilter) {
        m_keyPreviewFilter = new TKeyPreview(this);
        qApp->installEventFilter(m_keyPreviewFilter);
    }
    QDialog::showEvent(event);
    // The window system showing it again (after a minimize) is no new show.
    // A failure of the show step goes to the default handler: exceptions
    // must not cross the event loop.
    if (!event->spontaneous())
        Guarded([this] {
            FormShow();
            if (OnShow)
                OnShow(this);
        });
}

bool TCustomForm::PreviewKey(QObject *watched, QKeyEvent *key)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // Every shown form's preview sees every key, so each one keeps only the keys of widgets inside
    // its own visible window.
    if (!QDialog::isVisible() || !w || w->window() != this)
        return false;
    bool eaten = true;
    // A key is eaten when FormKeyPress says so or when it threw, so a failed handler never lets
    // the key go on.
    if (!Guarded([&] { eaten = FormKeyPress(key); }) || eaten)
        return true;
    if (m_escCloses && key->matches(QKeySequence::Cancel)) {
        // Seen here, before the focused control: a browser page or an edit
        // would take the key and keep the window open.
        reject();
        return true;
    }
    if (m_enterAsTab && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && key->modifiers() == Qt::NoModifier) {
        // A focused push button takes Enter as its click, as it always does.
        if (auto *botao = qobject_cast<QPushButton *>(w); botao && botao->isEnabled())
            botao->click();
        else
            focusNextChild();
        return true;
    }
    return false;
}

// Searches the controls depth-first in their order and clicks the first visible, enabled button
// marked Cancel; true when one was clicked.
bool TCustomForm::ClickCancelButton(TWinControl *Parent)
{
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl *c = Parent->Controls(i);
        if (auto *b = dynamic_cast<TButton *>(c); b && b->Cancel() && b->Visible() && b->Enabled()) {
            b->Click();
            return true;
        }
        if (auto *w = dynamic_cast<TWinControl *>(c); w && ClickCancelButton(w))
            return true;
    }
    return false;
}

void TCustomForm::keyPressEvent(QKeyEvent *event)
{
    // This only runs when the preview let the key through and the focused widget passed it up;
    // QDialog's own Esc handling is never reached from here.
    if (event->key() == Qt::Key_Escape && !m_escCloses) {
        // Esc presses the form's cancel button, if it has one.
        bool clicked = true;
        Guarded([&] { clicked = ClickCancelButton(this); });
        // Without a cancel button the key is ignored and goes on to the parent; if the search
        // threw, clicked stays true and the key counts as handled.
        if (!clicked)
            event->ignore();
        return;
    }
    // Enter must not press a default button behind the program's back.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_enterAsTab) {
        // Accepting the key here keeps QDialog from pressing its default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCustomForm::closeEvent(QCloseEvent *event)
{
    // Closing the window is the form's Close, with its query and action.
    event->ignore();
    // In a modal run the close becomes mrCancel, which runs the query and OnClose through
    // CloseModal.
    if (m_inModal) {
        Guarded([this] { SetModalResult(mrCancel); });
        return;
    }
    // If the handlers threw, the action stays caNone and the window stays open.
    TCloseAction action = caNone;
    Guarded([&] {
        if (CloseQuery())
            action = DoClose(caHide);
    });
    switch (action) {
    case caHide:
        // The dialog's own closing, through done(), which forms extend.
        QDialog::closeEvent(event);
        break;
    case caMinimize: QDialog::showMinimized(); break;
    case caFree:
        // The same closing as caHide, then the dialog is deleted once control returns to the event
        // loop.
        QDialog::closeEvent(event);
        QDialog::deleteLater();
        break;
    default: break;
    }
}

void TCustomForm::paintEvent(QPaintEvent *event)
{
    // OnPaint draws into the surface, which Canvas creates on first use; what was drawn stays
    // there, so drawing done outside OnPaint also shows on the next paint.
    if (OnPaint)
        Guarded([this] {
            Canvas();
            OnPaint(this);
        });
    if (m_surface) {
        // The canvas is suspended while a second painter copies the surface onto the window, and
        // resumed after.
        m_canvas->Suspend();
        QPainter p(this);
        p.drawImage(0, 0, *m_surface);
        p.end();
        m_canvas->Resume();
    }
    QDialog::paintEvent(event);
}

bool TCustomForm::WidgetEvent(QObject *Target, QEvent *Event)
{
    if (Target == static_cast<QDialog *>(this)) {
        switch (Event->type()) {
        case QEvent::Hide:
            // Only hides asked for by the program fire OnHide; the window system hiding it does
            // not.
            if (!Event->spontaneous() && OnHide)
                OnHide(this);
            break;
        case QEvent::WindowActivate:
            if (OnActivate)
                OnActivate(this);
            break;
        case QEvent::WindowDeactivate:
            if (OnDeactivate)
                OnDeactivate(this);
            break;
        case QEvent::Resize:
            // The surface follows the window and keeps what was drawn.
            if (m_surface && m_surface->size() != QDialog::size()) {
                m_canvas->Suspend();
                QImage bigger(QDialog::size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
                bigger.fill(Qt::transparent);
                QPainter(&bigger).drawImage(0, 0, *m_surface);
                *m_surface = bigger;
                m_canvas->Resume();
            }
            break;
        default: break;
        }
    }
    return TScrollingWinControl::WidgetEvent(Target, Event);
}

// ---------------------------------------------------------------- TApplication

namespace {

void scaleOne(QWidget *W, int M, int D)
{
    // Scales by M/D through MulDiv but leaves QWIDGETSIZE_MAX as it is, so unbounded maxima stay
    // unbounded; with M 144 and D 96, 100 becomes 150.
    auto sc = [M, D](int V) { return V == QWIDGETSIZE_MAX ? V : MulDiv(V, M, D); };
    // Only a font set explicitly on the widget and sized in pixels is scaled; inherited fonts and
    // point sizes are left alone.
    if (W->testAttribute(Qt::WA_SetFont) && W->font().pixelSize() > 0) {
        QFont f = W->font();
        f.setPixelSize(sc(f.pixelSize()));
        W->setFont(f);
    }
    if (QLayout *layout = W->layout()) {
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(sc(m.left()), sc(m.top()), sc(m.right()), sc(m.bottom()));
        if (layout->spacing() > 0)
            layout->setSpacing(sc(layout->spacing()));
    }
    const QSize minimum = W->minimumSize(), maximum = W->maximumSize();
    W->setMinimumSize(sc(minimum.width()), sc(minimum.height()));
    W->setMaximumSize(sc(maximum.width()), sc(maximum.height()));
    const QWidget *parent = W->parentWidget();
    // A widget placed by its parent's layout keeps its geometry, which the layout recomputes; a
    // window only has its size scaled, never its position.
    const bool laidOut = !W->isWindow() && parent && parent->layout() && parent->layout()->indexOf(W) >= 0;
    const QRect g = W->geometry();
    if (W->isWindow())
        W->resize(sc(g.width()), sc(g.height()));
    else if (!laidOut)
        W->setGeometry(sc(g.x()), sc(g.y()), sc(g.width()), sc(g.height()));
}

} // namespace

void ScaleBy(QWidget *W, int M, int D)
{
    // Nothing to do for a null widget, a factor of one, or a zero divisor.
    if (!W || M == D || D == 0)
        return;
    scaleOne(W, M, D);
    // findChildren reaches every descendant; child windows such as dialogs parented here are
    // skipped and keep their own scale.
    for (QWidget *child : W->findChildren<QWidget *>())
        if (!child->isWindow())
            scaleOne(child, M, D);
}

namespace {

// A control placed by hand: its parent is the window itself, a group box or
// a plain panel; the insides of tab widgets, combo boxes and the like are
// placed by their owners.
bool placedByHand(const QWidget *W, const QWidget *Window)
{
    const QWidget *p = W->parentWidget();
    // A widget placed by a layout is never placed by hand; neither is a window or a widget without
    // parent.
    if (W->isWindow() || !p || (p->layout() && p->layout()->indexOf(const_cast<QWidget *>(W)) >= 0))
        return false;
    // The exact QWidget and QFrame types only, not their subclasses: a tab page is a plain widget,
    // but its own parent is a stack, so the page itself is not placed by hand while its contents
    // are.
    return p == Window || qobject_cast<const QGroupBox *>(p) || p->metaObject() == &QWidget::staticMetaObject
           || p->metaObject() == &QFrame::staticMetaObject;
}

// Shown with the window, on whichever tab of a tab widget it is.
bool shownWith(const QWidget *W, const QWidget *Window)
{
    // Any hidden widget on the way up to the window hides it, except a page of a stack, which is
    // hidden only until its tab is chosen.
    for (const QWidget *w = W; w && w != Window; w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<const QStackedWidget *>(w->parentWidget()))
            return false;
    return true;
}

bool captioned(const QWidget *W)
{
    // The controls whose width depends on their caption: check boxes, radio buttons and
    // single-line labels with text.
    if (qobject_cast<const QCheckBox *>(W) || qobject_cast<const QRadioButton *>(W))
        return true;
    const auto *label = qobject_cast<const QLabel *>(W);
    return label && !label->wordWrap() && !label->text().isEmpty();
}

// The width a control may take: up to the next shown control that starts to
// its right on its row, or its parent's inner edge.
int roomOnRow(const QWidget *C)
{
    const QWidget *p = C->parentWidget();
    // A tab not brought forward yet may not have its size: its stack's is.
    const auto *stack = qobject_cast<const QStackedWidget *>(p->parentWidget());
    // Six pixels are kept from the parent's edge and four from the next control on the row.
    int limit = (stack ? stack->width() : p->width()) - 6;
    for (const QObject *o : p->children()) {
        const auto *s = qobject_cast<const QWidget *>(o);
        if (!s || s == C || s->isWindow() || s->isHidden())
            continue;
        const bool sameRow = s->y() < C->y() + C->height() && C->y() < s->y() + s->height();
        if (sameRow && s->x() > C->x())
            limit = std::min(limit, s->x() - 4);
    }
    // For example, a parent 300 wide, the control at x 10 and another control on its row at x 150
    // give a limit of 146 and a room of 136.
    return limit - C->x();
}

// Widens the controls that do not fit as far as their room allows; returns
// the stretch that would give the neediest one its width (1 when all fit).
double widenCaptions(QWidget *W)
{
    double stretch = 1;
    for (QWidget *c : W->findChildren<QWidget *>()) {
        if (!captioned(c) || !shownWith(c, W) || !placedByHand(c, W))
            continue;
        const int need = c->sizeHint().width();
        if (need <= c->width())
            continue;
        const int room = roomOnRow(c);
        // Never narrower than before, and no wider than its room or its need.
        c->resize(std::max(c->width(), std::min(need, room)), c->height());
        // Stretched by s, the room between two controls becomes about
        // (room + 4) * s - 4.
        if (need > room && room + 4 > 0)
            stretch = std::max(stretch, double(need + 4) / (room + 4));
    }
    return stretch;
}

} // namespace

void FitCaptions(QWidget *W)
{
    const double stretch = widenCaptions(W);
    if (stretch <= 1)
        return;
    // Some 2 % beyond the need absorbs the rounding of every position.
    const double s = std::min(stretch * 1.02, 2.0);
    for (QWidget *child : W->findChildren<QWidget *>()) {
        if (!placedByHand(child, W))
            continue;
        const QRect g = child->geometry();
        // Left and right edges are rounded separately so neighbours keep their order: x 100 and
        // width 50 at 1.2648 become left 126, right 190, width 64.
        const int left = qRound(g.x() * s), right = qRound((g.x() + g.width()) * s);
        child->setGeometry(left, g.y(), right - left, g.height());
    }
    const int width = qRound(W->width() * s);
    // A window of fixed width stays fixed, at the new width.
    if (W->minimumWidth() == W->maximumWidth())
        W->setFixedWidth(width);
    else
        W->resize(width, W->height());
    // A second pass uses the room the stretch has just made.
    widenCaptions(W);
}

// Walks from W up to its window; at each hand-placed level every sibling starting at or below the
// widget's bottom moves down by Extra and the widget grows by Extra. A control at y 40 of height
// 20 with Extra 30 pushes siblings at y 60 or more down 30 and becomes 50 high, then its group box
// does the same.
void MakeRoomBelow(QWidget *W, int Extra)
{
    QWidget *window = W->window();
    for (QWidget *w = W; w != window; w = w->parentWidget()) {
        // What a layout places grows with the control holding it.
        if (!placedByHand(w, window))
            continue;
        const int bottom = w->y() + w->height();
        for (QWidget *sibling : w->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (sibling != w && !sibling->isWindow() && sibling->y() >= bottom)
                sibling->move(sibling->x(), sibling->y() + Extra);
        w->resize(w->width(), w->height() + Extra);
    }
    // A window of fixed height stays fixed, at the new height.
    if (window->minimumHeight() == window->maximumHeight())
        window->setFixedHeight(window->height() + Extra);
    else
        window->resize(window->width(), window->height() + Extra);
}

QMdiArea *ActiveMDIArea()
{
    auto areaOf = [](QWidget *W) -> QMdiArea * {
        auto *form = dynamic_cast<TCustomForm *>(W);
        return form && form->FormStyle() == fsMDIForm && form->QDialog::isVisible() ? form->MDIArea() : nullptr;
    };
    // The active window wins when it is a visible MDI form; otherwise the first such form among
    // the top-level widgets, or null.
    if (QMdiArea *area = areaOf(QApplication::activeWindow()))
        return area;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QMdiArea *area = areaOf(w))
            return area;
    return nullptr;
}

TApplication::TApplication(TComponent *AOwner) : TComponent(AOwner) {}

void TApplication::Minimize()
{
    // Minimizes every visible top-level window, not only the forms.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->showMinimized();
}

void TApplication::Restore()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isMinimized())
            w->showNormal();
}

void TApplication::ProcessMessages()
{
    // Handles the events waiting now and returns without waiting for more.
    QCoreApplication::processEvents();
}

QString TApplication::ExeName() const
{
    return QCoreApplication::applicationFilePath();
}

namespace {
TApplication *g_application = nullptr;
// Registered with qAddPostRoutine, so it runs when the Qt application object is destroyed.
void FreeApplication()
{
    // Before the Qt application goes, while the windows it owns can close.
    delete g_application;
    g_application = nullptr;
}
} // namespace

TApplication *Application()
{
    // Created on the first call, named "Application", and freed by the post routine rather than by
    // any owner.
    if (!g_application) {
        g_application = new TApplication;
        g_application->SetName(QStringLiteral("Application"));
        qAddPostRoutine(&FreeApplication);
    }
    return g_application;
}
