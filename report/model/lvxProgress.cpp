/*
 * A frameless, always-on-top tool window with a centred label, a progress bar and a button; making
 * it disables whatever window was active, and hiding or destroying it enables that window again
 * unless HideAll marked it to stay disabled. Execute resets the run's state and shows the window.
 * Tick and SetPosition move the bar, raise the window and pump events, so a click on the button or
 * Esc can set Terminated while the caller's loop runs; the caller must poll Terminated to stop.
 * TlvxProgressHandle owns one window and forwards Execute, Tick and Terminated to it.
 */
#include "report/model/lvxProgress.h"
#include "report/model/lvxProgressHandle.h"
#include "platform/forms/EventGuard.h"
#include "report/model/lvxRes.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

// Every child sits at a fixed pixel position in a 271x101 window; the raised frame covering the
// whole window draws the border that the frameless window lacks.
TlvxProgress::TlvxProgress(QWidget *Parent) : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFixedSize(271, 101);
    QFont base(QStringLiteral("MS Sans Serif"));
    base.setPointSize(8);
    setFont(base);
    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setGeometry(0, 0, 271, 101);

    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    m_label = new QLabel(this);
    m_label->setGeometry(16, 11, 237, 20);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(tahoma);
    m_bar = new QProgressBar(this);
    m_bar->setGeometry(16, 37, 237, 17);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_cancel = new QPushButton(lvxGet(2), this);
    m_cancel->setGeometry(100, 64, 75, 25);
    m_cancel->setFont(tahoma);
    // The click only records the cancel and hides the window; the work sees it the next time it
    // reads Terminated after events were pumped.
    QObject::connect(m_cancel, &QPushButton::clicked, this, GuardSlot([this] { SetTerminated(true); }));

    // Taken here, before the window is shown, so it is the window that was active before; the
    // progress window itself is never taken, so it does not disable itself. QPointer turns a
    // window freed meanwhile into null, and every later use then skips it.
    m_activeForm = QApplication::activeWindow();
    if (m_activeForm == this)
        m_activeForm = nullptr;
    if (m_activeForm)
        m_activeForm->setEnabled(false);
    if (QApplication::layoutDirection() == Qt::RightToLeft) {
        // Placed by hand, so mirrored by hand.
        setLayoutDirection(Qt::RightToLeft);
        // Each child's x becomes width - x - childWidth; the button at x 100, width 75, moves to
        // 271 - 100 - 75 = 96.
        for (QWidget *w : {static_cast<QWidget *>(panel), static_cast<QWidget *>(m_label),
                           static_cast<QWidget *>(m_bar), static_cast<QWidget *>(m_cancel)})
            w->move(width() - w->x() - w->width(), w->y());
    }
    // A first placement only; Execute centres the window again on the screen of the window it
    // disabled.
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TlvxProgress::~TlvxProgress()
{
    // This runs even after HideAll, so the disabled window stays disabled until the progress
    // window is freed.
    enableActiveForm();
}

void TlvxProgress::enableActiveForm()
{
    if (m_activeForm)
        m_activeForm->setEnabled(true);
}

void TlvxProgress::Execute(int MaxValue, const QString &Msg, bool ShowProgress, bool ShowCancel)
{
    // A cancel from an earlier run must not stop this one. With MaxValue 0 the range is 0..0,
    // which Qt draws as a busy bar, and Tick never moves it.
    m_terminated = false;
    m_cancel->setVisible(ShowCancel);
    SetShowProgress(ShowProgress);
    m_bar->setMinimum(0);
    m_bar->setValue(0);
    m_position = 0;
    m_bar->setMaximum(MaxValue);
    SetMessage(Msg);
    if (m_activeForm && m_activeForm->screen()) {
        // Fully on the monitor of the window that was active.
        const QRect area = m_activeForm->screen()->availableGeometry();
        QRect r = geometry();
        r.moveCenter(area.center());
        move(r.topLeft());
    }
    show();
    // Lets the window paint before the caller's work holds the thread.
    QApplication::processEvents();
}

void TlvxProgress::Tick()
{
    // The bar stops at its maximum: with MaxValue 10, ticks take the position from 1 to 10, and
    // any later tick leaves it at 10.
    if (m_position >= m_bar->minimum() && m_position < m_bar->maximum())
        SetPosition(m_position + 1);
}

void TlvxProgress::SetPosition(int Value)
{
    m_position = Value;
    m_bar->setValue(Value);
    raise();
    // Keeps the window above windows opened meanwhile, and lets the Cancel click and Esc arrive
    // during the caller's loop.
    QApplication::processEvents();
}

void TlvxProgress::SetMessage(const QString &Value)
{
    m_message = Value;
    m_label->setText(Value);
    // Drawn at once, because SetMessage pumps no events.
    m_label->repaint();
}

void TlvxProgress::SetShowProgress(bool Value)
{
    m_showProgress = Value;
    m_bar->setVisible(Value);
    // The label moves down to y 35, into the space the hidden bar leaves, and returns to 15 when
    // the bar shows; either position replaces the constructor's 11.
    m_label->move(m_label->x(), Value ? 15 : 35);
}

void TlvxProgress::SetTerminated(bool Value)
{
    m_terminated = Value;
    // False only clears the flag; it does not show the window again.
    if (Value)
        hide();
}

void TlvxProgress::HideAll()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *progress = dynamic_cast<TlvxProgress *>(w); progress && progress->isVisible()) {
            // Set before hide so that hideEvent leaves the disabled window disabled.
            progress->m_keepFormDisabled = true;
            progress->hide();
        }
}

void TlvxProgress::hideEvent(QHideEvent *Event)
{
    if (!m_keepFormDisabled)
        enableActiveForm();
    QWidget::hideEvent(Event);
}

void TlvxProgress::keyPressEvent(QKeyEvent *Event)
{
    // Only a plain Esc, and only while the button can be pressed; click() takes the same path as a
    // mouse click.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier && m_cancel->isVisible()
        && m_cancel->isEnabled()) {
        m_cancel->click();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TlvxProgress::mousePressEvent(QMouseEvent *Event)
{
    // The borderless window is dragged by any point of its client area.
    m_dragOffset = Event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(Event);
}

void TlvxProgress::mouseMoveEvent(QMouseEvent *Event)
{
    if (Event->buttons() & Qt::LeftButton)
        move(Event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(Event);
}

// The window is made here, which disables the active window at this point, not when Execute shows
// it.
TlvxProgressHandle::TlvxProgressHandle() : m_window(std::make_unique<TlvxProgress>()) {}

TlvxProgressHandle::~TlvxProgressHandle() = default;

void TlvxProgressHandle::Execute(int MaxValue, const QString &Msg, bool ShowProgress, bool ShowCancel)
{
    m_window->Execute(MaxValue, Msg, ShowProgress, ShowCancel);
}

void TlvxProgressHandle::Tick()
{
    m_window->Tick();
}

bool TlvxProgressHandle::Terminated() const
{
    return m_window->Terminated();
}
