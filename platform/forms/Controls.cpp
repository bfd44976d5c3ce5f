/*
 * Wraps widgets in controls. An event filter forwards each widget event to the control's
 * WidgetEvent, which turns mouse, resize, focus and key events into the control's On handlers. A
 * TWinControl keeps a list of child controls, and the order of that list is both the tab order and
 * the order in which AlignControls stacks aligned children. Keys are given to handlers as virtual
 * key codes; a code or character a handler changes is sent to the widget again as a new key event,
 * and a handler that zeroes it stops the event. Publish registers each control's properties and
 * events with their defaults.
 */
#include "platform/forms/Controls.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/forms/EventGuard.h"
#include "platform/graphics/Graphics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

QUIRAMOR_IMPLEMENT_CLASS(TControl)
QUIRAMOR_IMPLEMENT_CLASS(TWinControl)
QUIRAMOR_IMPLEMENT_CLASS(TCustomControl)
QUIRAMOR_IMPLEMENT_CLASS(TGraphicControl)

namespace {
// Converts a list of C strings to a QStringList, reading each as Latin-1.
QStringList Names(std::initializer_list<const char *> List)
{
    QStringList r;
    for (const char *n : List)
        r << QString::fromLatin1(n);
    return r;
}

// One row per key: the platform's virtual key code and the Qt key.
struct TKeyPair {
    int VirtualKey;
    int QtKey;
};
// Some codes appear twice, as with Tab and Backtab. QtKeyToVirtualKey maps both Qt keys to the
// shared code, while VirtualKeyToQtKey returns the first row's Qt key.
constexpr TKeyPair kKeys[] = {
    {3, Qt::Key_Cancel}, {8, Qt::Key_Backspace}, {9, Qt::Key_Tab}, {9, Qt::Key_Backtab}, {12, Qt::Key_Clear},
    {13, Qt::Key_Return}, {13, Qt::Key_Enter}, {16, Qt::Key_Shift}, {17, Qt::Key_Control}, {18, Qt::Key_Alt},
    {19, Qt::Key_Pause}, {20, Qt::Key_CapsLock}, {27, Qt::Key_Escape}, {32, Qt::Key_Space}, {33, Qt::Key_PageUp},
    {34, Qt::Key_PageDown}, {35, Qt::Key_End}, {36, Qt::Key_Home}, {37, Qt::Key_Left}, {38, Qt::Key_Up},
    {39, Qt::Key_Right}, {40, Qt::Key_Down}, {44, Qt::Key_Print}, {45, Qt::Key_Insert}, {46, Qt::Key_Delete},
    {47, Qt::Key_Help}, {91, Qt::Key_Meta}, {93, Qt::Key_Menu}, {144, Qt::Key_NumLock}, {145, Qt::Key_ScrollLock},
    {106, Qt::Key_multiply}, {107, Qt::Key_Plus}, {109, Qt::Key_Minus}, {111, Qt::Key_Slash},
    {186, Qt::Key_Semicolon}, {187, Qt::Key_Equal}, {188, Qt::Key_Comma}, {190, Qt::Key_Period},
    {192, Qt::Key_QuoteLeft}, {219, Qt::Key_BracketLeft}, {220, Qt::Key_Backslash}, {221, Qt::Key_BracketRight},
    {222, Qt::Key_Apostrophe},
};

struct TCursorPair {
    int Cursor;
    Qt::CursorShape Shape;
};
// Several cursors share a shape: crHourGlass and crSQLWait both give the wait cursor. Lookup is by
// cursor only, so the shared shapes do no harm.
constexpr TCursorPair kCursors[] = {
    {crNone, Qt::BlankCursor}, {crArrow, Qt::ArrowCursor}, {crCross, Qt::CrossCursor}, {crIBeam, Qt::IBeamCursor},
    {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor}, {crSizeNWSE, Qt::SizeFDiagCursor},
    {crSizeWE, Qt::SizeHorCursor}, {crUpArrow, Qt::UpArrowCursor}, {crHourGlass, Qt::WaitCursor},
    {crDrag, Qt::DragMoveCursor}, {crNoDrop, Qt::ForbiddenCursor}, {crHSplit, Qt::SplitHCursor},
    {crVSplit, Qt::SplitVCursor}, {crMultiDrag, Qt::DragCopyCursor}, {crSQLWait, Qt::WaitCursor},
    {crNo, Qt::ForbiddenCursor}, {crAppStart, Qt::BusyCursor}, {crHelp, Qt::WhatsThisCursor},
    {crHandPoint, Qt::PointingHandCursor}, {crSizeAll, Qt::SizeAllCursor},
};

TMouseButton ButtonOf(Qt::MouseButton B)
{
    // Every button other than right and middle, including extra buttons and no button, reports
    // mbLeft.
    return B == Qt::RightButton ? mbRight : B == Qt::MiddleButton ? mbMiddle : mbLeft;
}

// A key event sent again with a key or character a handler changed: the
// handlers do not see it a second time.
bool g_resending = false;
// The widget that received the key being handled, where a changed key goes.
QObject *g_keyTarget = nullptr;
} // namespace

// A linear search of kCursors. Shape is left untouched when the cursor is not in the table.
bool StockCursorShape(int Cursor, Qt::CursorShape &Shape)
{
    for (const TCursorPair &c : kCursors)
        if (c.Cursor == Cursor) {
            Shape = c.Shape;
            return true;
        }
    return false;
}

const TEnumInfo &AlignInfo()
{
    // Built once, on first use; later calls return the same object.
    static const TEnumInfo info(QStringLiteral("TAlign"),
                                Names({"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}));
    return info;
}

const TEnumInfo &AnchorKindInfo()
{
    // Besides the element names, this info carries the set name; Publish uses it for the Anchors
    // set property.
    static const TEnumInfo info(QStringLiteral("TAnchorKind"), Names({"akLeft", "akTop", "akRight", "akBottom"}),
                                QStringLiteral("TAnchors"));
    return info;
}

const TEnumInfo &TextLayoutInfo()
{
    static const TEnumInfo info(QStringLiteral("TTextLayout"), Names({"tlTop", "tlCenter", "tlBottom"}));
    return info;
}

const TEnumInfo &EditCharCaseInfo()
{
    static const TEnumInfo info(QStringLiteral("TEditCharCase"), Names({"ecNormal", "ecUpperCase", "ecLowerCase"}));
    return info;
}

const TEnumInfo &ScrollStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TScrollStyle"), Names({"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}));
    return info;
}

int QtKeyToVirtualKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    // The keypad is tested first, so keypad digits get their own codes instead of the digit codes.
    // For example, keypad 7 gives 96 + 7 = 103, while top-row 7 gives Qt::Key_7 itself.
    if (Modifiers & Qt::KeypadModifier) {
        if (Key >= Qt::Key_0 && Key <= Qt::Key_9)
            return 96 + (Key - Qt::Key_0); // VK_NUMPAD0..9
        if (Key == Qt::Key_Asterisk)
            return 106;
        if (Key == Qt::Key_Plus)
            return 107;
        if (Key == Qt::Key_Minus)
            return 109;
        if (Key == Qt::Key_Period || Key == Qt::Key_Comma)
            return 110;
        if (Key == Qt::Key_Slash)
            return 111;
    }
    if ((Key >= Qt::Key_0 && Key <= Qt::Key_9) || (Key >= Qt::Key_A && Key <= Qt::Key_Z))
        return Key; // the same codes as ASCII
    // F5 gives 112 + 4 = 116. A key found nowhere gives 0, which DoKeyDown and DoKeyUp treat as no
    // key.
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
        return 112 + (Key - Qt::Key_F1);
    for (const TKeyPair &k : kKeys)
        if (k.QtKey == Key)
            return k.VirtualKey;
    return 0;
}

int VirtualKeyToQtKey(int VirtualKey)
{
    if ((VirtualKey >= '0' && VirtualKey <= '9') || (VirtualKey >= 'A' && VirtualKey <= 'Z'))
        return VirtualKey;
    // Keypad codes come back as plain digit keys; the keypad modifier is not restored.
    if (VirtualKey >= 96 && VirtualKey <= 105)
        return Qt::Key_0 + (VirtualKey - 96);
    if (VirtualKey >= 112 && VirtualKey <= 135)
        return Qt::Key_F1 + (VirtualKey - 112);
    for (const TKeyPair &k : kKeys)
        if (k.VirtualKey == VirtualKey)
            return k.QtKey;
    return 0;
}

TShiftState ShiftStateOf(const QInputEvent *Event)
{
    TShiftState s;
    const Qt::KeyboardModifiers m = Event->modifiers();
    if (m & Qt::ShiftModifier)
        s.Include(ssShift);
    if (m & Qt::AltModifier)
        s.Include(ssAlt);
    if (m & Qt::ControlModifier)
        s.Include(ssCtrl);
    // This relies on Qt's event numbering, which puts the mouse press, release, double-click and
    // move events in one run.
    if (Event->type() >= QEvent::MouseButtonPress && Event->type() <= QEvent::MouseMove) {
        const auto *me = static_cast<const QMouseEvent *>(Event);
        Qt::MouseButtons b = me->buttons();
        // A release no longer holds its button; the framework still names it.
        if (Event->type() == QEvent::MouseButtonRelease)
            b |= me->button();
        if (b & Qt::LeftButton)
            s.Include(ssLeft);
        if (b & Qt::RightButton)
            s.Include(ssRight);
        if (b & Qt::MiddleButton)
            s.Include(ssMiddle);
        if (Event->type() == QEvent::MouseButtonDblClick)
            s.Include(ssDouble);
    }
    return s;
}

// The widget's events reach the control through this filter.
class TControlEvents : public QObject {
public:
    explicit TControlEvents(TControl *AControl) : m_control(AControl) {}
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        bool eaten = false;
        Guarded([&] { eaten = m_control->WidgetEvent(Watched, Event); });
        return eaten;
    }

private:
    TControl *m_control;
};

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent *AOwner) : TControl(AOwner, new QWidget, true) {}

// The font object is created before Init, because Init reads the widget's font into it.
TControl::TControl(TComponent *AOwner, QWidget *AWidget, bool OwnsWidget)
    : TComponent(AOwner), m_widget(AWidget), m_ownsWidget(OwnsWidget), m_font(std::make_unique<TFont>())
{
    Init();
}

void TControl::Init()
{
    // The filter is also installed on the focus proxy, so keys and focus changes that go to the
    // inner widget reach this control.
    m_events = new TControlEvents(this);
    m_widget->installEventFilter(m_events);
    if (QWidget *proxy = m_widget->focusProxy())
        proxy->installEventFilter(m_events);
    // Mouse tracking lets OnMouseMove fire with no button held.
    m_widget->setMouseTracking(true);
    ReadWidgetFont();
    // The change handler is attached only after ReadWidgetFont, so filling the font from the
    // widget does not write it straight back.
    m_font->OnChange = [this](TObject *) { ApplyFont(); };
}

TControl::~TControl()
{
    // Leaving the parent's list first is what lets the parent's destructor loop end.
    if (m_parent)
        m_parent->RemoveControl(this);
    delete m_events;
    m_events = nullptr;
    // A widget supplied with OwnsWidget false is not deleted here.
    if (m_ownsWidget)
        delete m_widget.data();
}

void TControl::Publish(TPublisher<TControl> &P)
{
    P.Enum("Align", AlignInfo(), &TControl::Align, &TControl::SetAlign).Default(alNone);
    P.Set("Anchors", AnchorKindInfo(), &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop});
    P.Integer("Color", &TControl::Color, &TControl::SetColor);
    P.Integer("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault);
    P.Bool("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
    P.Object("Font", &TControl::Font, &TControl::SetFont);
    P.Integer("Height", &TControl::Height, &TControl::SetHeight);
    P.String("Hint", &TControl::Hint, &TControl::SetHint);
    P.Integer("Left", &TControl::Left, &TControl::SetLeft);
    P.Bool("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(false);
    P.Integer("Top", &TControl::Top, &TControl::SetTop);
    P.Bool("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    P.Integer("Width", &TControl::Width, &TControl::SetWidth);
    P.Event("OnCanResize", "TCanResizeEvent", &TControl::OnCanResize, &TControl::OnCanResize);
    P.Event("OnClick", "TNotifyEvent", &TControl::OnClick, &TControl::OnClick);
    P.Event("OnDblClick", "TNotifyEvent", &TControl::OnDblClick, &TControl::OnDblClick);
    P.Event("OnMouseDown", "TMouseEvent", &TControl::OnMouseDown, &TControl::OnMouseDown);
    P.Event("OnMouseMove", "TMouseMoveEvent", &TControl::OnMouseMove, &TControl::OnMouseMove);
    P.Event("OnMouseUp", "TMouseEvent", &TControl::OnMouseUp, &TControl::OnMouseUp);
    P.Event("OnResize", "TNotifyEvent", &TControl::OnResize, &TControl::OnResize);
}

QWidget *TControl::Widget() const
{
    return m_widget;
}

QObject *TControl::Events() const
{
    return m_events;
}

bool TControl::IsWindow() const
{
    // Only forms are their own widget.
    return !m_ownsWidget;
}

void TControl::ReadWidgetFont()
{
    const QFont f = m_widget->font();
    m_font->SetName(f.family());
    // A font sized in pixels is converted at 72/96, so 16 px gives 12 pt.
    m_font->SetSize(f.pointSize() > 0 ? f.pointSize() : int(std::nearbyint(f.pixelSize() * 72.0 / 96.0)));
    TFontStyles st;
    if (f.bold())
        st.Include(fsBold);
    if (f.italic())
        st.Include(fsItalic);
    if (f.underline())
        st.Include(fsUnderline);
    if (f.strikeOut())
        st.Include(fsStrikeOut);
    m_font->SetStyle(st);
    m_font->SetColor(clWindowText);
}

void TControl::ApplyFont()
{
    // A font size of zero or less leaves the widget's size unchanged; the colour goes to all three
    // text roles.
    QFont f = m_widget->font();
    f.setFamily(m_font->Name());
    if (m_font->Size() > 0)
        f.setPointSize(m_font->Size());
    f.setBold(m_font->Style().Contains(fsBold));
    f.setItalic(m_font->Style().Contains(fsItalic));
    f.setUnderline(m_font->Style().Contains(fsUnderline));
    f.setStrikeOut(m_font->Style().Contains(fsStrikeOut));
    m_widget->setFont(f);
    QPalette pal = m_widget->palette();
    const QColor c = ColorToQColor(m_font->Color());
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(r, c);
    m_widget->setPalette(pal);
}

void TControl::ApplyColor()
{
    QPalette pal = m_widget->palette();
    const QColor c = ColorToQColor(m_color);
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Button, c);
    m_widget->setPalette(pal);
    // Without auto-fill, the Window colour set above would not be painted.
    m_widget->setAutoFillBackground(true);
}

void TControl::SetParent(TWinControl *AParent)
{
    if (AParent == m_parent)
        return;
    // Walks up from the new parent, so placing a control inside one of its own descendants throws.
    for (TWinControl *p = AParent; p; p = p->Parent())
        if (p == this)
            throw EInvalidOperation(QStringLiteral("Um controle não pode ser o seu próprio pai"));
    if (m_parent)
        m_parent->RemoveControl(this);
    m_parent = AParent;
    // The geometry is saved before reparenting and restored afterwards.
    const QRect r = m_widget->geometry();
    if (AParent) {
        // Clearing the window-type bits makes the widget a child widget. Reparenting hides it, so
        // its visibility is set again from m_visible.
        m_widget->setParent(AParent->ClientWidget(), m_widget->windowFlags() & ~Qt::WindowType_Mask);
        AParent->InsertControl(this);
        m_widget->setGeometry(r);
        m_widget->setVisible(m_visible);
        AParent->AlignControls();
    } else if (!IsWindow()) {
        // A control with no parent is detached and stays hidden, since SetVisible does not show
        // it.
        m_widget->setParent(nullptr);
        m_widget->setGeometry(r);
    }
}

int TControl::Left() const { return m_widget->x(); }
int TControl::Top() const { return m_widget->y(); }
int TControl::Width() const { return m_widget->width(); }
int TControl::Height() const { return m_widget->height(); }

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Negative sizes become 0.
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    // OnCanResize runs only when the size changes. A veto keeps the current size but still applies
    // the new position.
    if ((AWidth != Width() || AHeight != Height()) && OnCanResize) {
        bool resize = true;
        OnCanResize(this, AWidth, AHeight, resize);
        if (!resize) {
            AWidth = Width();
            AHeight = Height();
        }
    }
    if (IsWindow()) {
        // A window is moved and resized separately, so the position places its frame and the size
        // is the client size.
        m_widget->move(ALeft, ATop);
        m_widget->resize(AWidth, AHeight);
    } else {
        m_widget->setGeometry(ALeft, ATop, AWidth, AHeight);
    }
    // A hidden widget gets its resize event only when shown: the children
    // are placed now.
    if (auto *self = dynamic_cast<TWinControl *>(this))
        self->AlignControls();
    // The parent is realigned only when this control takes part in alignment.
    if (m_parent && m_align != alNone)
        m_parent->AlignControls();
}

void TControl::SetAlign(TAlign Value)
{
    m_align = Value;
    if (m_parent)
        m_parent->AlignControls();
}

void TControl::SetColor(TColor Value)
{
    m_color = Value;
    m_colorSet = true;
    ApplyColor();
}

void TControl::SetFont(TFont *Value)
{
    if (Value)
        m_font->Assign(Value);
}

void TControl::SetVisible(bool Value)
{
    // The value is kept even while the widget stays hidden, so SetParent can apply it later.
    m_visible = Value;
    // A control without a parent stays hidden: shown, it would be a window.
    if (m_parent || IsWindow())
        m_widget->setVisible(Value);
}

void TControl::SetEnabled(bool Value)
{
    m_enabled = Value;
    m_widget->setEnabled(Value);
}

void TControl::SetCursor(int Value)
{
    m_cursor = Value;
    // crDefault, and any value StockCursorShape does not know, fall back to the widget's default
    // cursor.
    if (Value == crDefault) {
        m_widget->unsetCursor();
        return;
    }
    Qt::CursorShape shape;
    if (StockCursorShape(Value, shape))
        m_widget->setCursor(shape);
    else
        m_widget->unsetCursor();
}

void TControl::SetHint(const QString &Value)
{
    m_hint = Value;
    // The tooltip stays empty while ShowHint is false; SetShowHint reapplies the stored hint.
    m_widget->setToolTip(m_showHint ? m_hint : QString());
}

void TControl::SetShowHint(bool Value)
{
    m_showHint = Value;
    SetHint(m_hint);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

// Handles only events aimed at the widget itself, not its focus proxy. It always returns false, so
// Qt still processes each event normally.
bool TControl::WidgetEvent(QObject *Target, QEvent *Event)
{
    if (Target != m_widget)
        return false;
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(Event);
        // m_pressed records a left press on this widget. A release then counts as a click only
        // after such a press and only inside the widget's rectangle.
        if (me->button() == Qt::LeftButton)
            m_pressed = true;
        if (OnMouseDown)
            OnMouseDown(this, ButtonOf(me->button()), ShiftStateOf(me), int(me->position().x()), int(me->position().y()));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(Event);
        const bool click = me->button() == Qt::LeftButton && m_pressed
                           && m_widget->rect().contains(me->position().toPoint());
        if (me->button() == Qt::LeftButton)
            m_pressed = false;
        if (OnMouseUp)
            OnMouseUp(this, ButtonOf(me->button()), ShiftStateOf(me), int(me->position().x()), int(me->position().y()));
        // The click fires after OnMouseUp, and only when ClicksOnRelease agrees.
        if (click && ClicksOnRelease())
            Click();
        break;
    }
    // Qt sends press, release, double-click and release. The double-click does not set m_pressed,
    // so the second release makes no click, and a double click gives one Click plus OnDblClick.
    // OnMouseDown here carries ssDouble.
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(Event);
        if (OnDblClick)
            OnDblClick(this);
        if (OnMouseDown)
            OnMouseDown(this, ButtonOf(me->button()), ShiftStateOf(me), int(me->position().x()), int(me->position().y()));
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(Event);
        if (OnMouseMove)
            OnMouseMove(this, ShiftStateOf(me), int(me->position().x()), int(me->position().y()));
        break;
    }
    case QEvent::Resize:
        if (OnResize)
            OnResize(this);
        break;
    default: break;
    }
    return false;
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent *AOwner) : TWinControl(AOwner, new QWidget, true) {}

TWinControl::TWinControl(TComponent *AOwner, QWidget *AWidget, bool OwnsWidget)
    : TControl(AOwner, AWidget, OwnsWidget)
{
    // Windowed controls take focus by both click and Tab.
    AWidget->setFocusPolicy(Qt::StrongFocus);
}

TWinControl::~TWinControl()
{
    // Each child's destructor removes it from m_controls, so the list shrinks until the loop ends.
    // Children are deleted last first.
    while (!m_controls.empty())
        delete m_controls.back(); // leaves the list in its destructor
}

void TWinControl::Publish(TPublisher<TWinControl> &P)
{
    P.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    P.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    P.Event("OnEnter", "TNotifyEvent", &TWinControl::OnEnter, &TWinControl::OnEnter);
    P.Event("OnExit", "TNotifyEvent", &TWinControl::OnExit, &TWinControl::OnExit);
    P.Event("OnKeyDown", "TKeyEvent", &TWinControl::OnKeyDown, &TWinControl::OnKeyDown);
    P.Event("OnKeyPress", "TKeyPressEvent", &TWinControl::OnKeyPress, &TWinControl::OnKeyPress);
    P.Event("OnKeyUp", "TKeyEvent", &TWinControl::OnKeyUp, &TWinControl::OnKeyUp);
}

TControl *TWinControl::Controls(int Index) const
{
    // A bad index throws EListError, with the text for that index.
    if (Index < 0 || Index >= ControlCount())
        throw EListError(ListIndexErrorText(Index));
    return m_controls[size_t(Index)];
}

QWidget *TWinControl::ClientWidget() const
{
    // SetParent puts children into this widget, and AlignControls lays them out within its
    // rectangle.
    return Widget();
}

void TWinControl::InsertControl(TControl *AControl)
{
    // A new child goes last in the tab order; the Qt tab chain is rebuilt to match.
    m_controls.push_back(AControl);
    ApplyTabOrder();
}

void TWinControl::RemoveControl(TControl *AControl)
{
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), AControl), m_controls.end());
}

void TWinControl::SetFocus()
{
    if (!Widget()->isVisible() || !Widget()->isEnabled())
        throw EInvalidOperation(QStringLiteral("Não é possível focar uma janela desativada ou invisível"));
    Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    return Widget()->hasFocus();
}

void TWinControl::Invalidate()
{
    Widget()->update();
}

// Counts only the windowed siblings before this one, so graphic controls take no place. It returns
// -1 without a parent.
int TWinControl::TabOrder() const
{
    if (!Parent())
        return -1;
    int order = 0;
    for (TControl *c : Parent()->m_controls) {
        if (c == this)
            return order;
        if (dynamic_cast<TWinControl *>(c))
            ++order;
    }
    return -1;
}

// The control is removed, then reinserted before the first entry reached once Value windowed
// siblings have been passed. For example, for [A, L, B, C] with only L graphic, C.SetTabOrder(1)
// gives [A, C, L, B], and C's TabOrder becomes 1. A value past the end appends; zero or less puts
// the control first.
void TWinControl::SetTabOrder(int Value)
{
    TWinControl *p = Parent();
    if (!p)
        return;
    std::vector<TControl *> &list = p->m_controls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    int order = 0;
    auto at = list.begin();
    for (; at != list.end() && order < Value; ++at)
        if (dynamic_cast<TWinControl *>(*at))
            ++order;
    list.insert(at, this);
    p->ApplyTabOrder();
}

// Chains the windowed children pairwise in list order, so Tab follows m_controls.
void TWinControl::ApplyTabOrder()
{
    QWidget *previous = nullptr;
    for (TControl *c : m_controls) {
        if (!dynamic_cast<TWinControl *>(c))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, c->Widget());
        previous = c->Widget();
    }
}

bool TWinControl::TabStop() const
{
    // StrongFocus includes TabFocus and ClickFocus does not, so SetTabStop(false) still leaves the
    // control focusable by mouse.
    return (Widget()->focusPolicy() & Qt::TabFocus) != 0;
}

void TWinControl::SetTabStop(bool Value)
{
    Widget()->setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::AlignControls()
{
    // A call made while children are being moved returns at once instead of laying them out again.
    if (m_aligning)
        return;
    m_aligning = true;
    QWidget *client = ClientWidget();
    QRect rest = client->rect();
    // The first call, with the last size at -1, records the size and gives no change. For example,
    // a client that grows from 400 to 500 wide gives dw = 100.
    const int dw = m_lastClientWidth < 0 ? 0 : rest.width() - m_lastClientWidth;
    const int dh = m_lastClientHeight < 0 ? 0 : rest.height() - m_lastClientHeight;
    m_lastClientWidth = rest.width();
    m_lastClientHeight = rest.height();
    // The framework's order: top, bottom, left, right, then client.
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl *c : m_controls) {
            if (c->Align() != a || !c->Visible())
                continue;
            QWidget *w = c->Widget();
            switch (a) {
            case alTop:
                w->setGeometry(rest.left(), rest.top(), rest.width(), w->height());
                rest.setTop(rest.top() + w->height());
                break;
            case alBottom:
                // QRect's bottom is inclusive, hence the +1. In a client 300 high starting at 0, a
                // 20-high bottom control goes to y = 280.
                w->setGeometry(rest.left(), rest.bottom() + 1 - w->height(), rest.width(), w->height());
                rest.setBottom(rest.bottom() - w->height());
                break;
            case alLeft:
                w->setGeometry(rest.left(), rest.top(), w->width(), rest.height());
                rest.setLeft(rest.left() + w->width());
                break;
            case alRight:
                w->setGeometry(rest.right() + 1 - w->width(), rest.top(), w->width(), rest.height());
                rest.setRight(rest.right() - w->width());
                break;
            // alClient takes whatever is left, and several client-aligned controls all get that
            // same rectangle.
            default: w->setGeometry(rest); break;
            }
        }
    }
    PlaceClientRest(rest);
    // Anchors move only unaligned controls, and only when the client size changed since the last
    // call. With dw = 100, a control anchored left and right widens by 100, while one anchored
    // only right moves 100 to the right.
    if (dw || dh) {
        for (TControl *c : m_controls) {
            if (c->Align() != alNone)
                continue;
            QRect g = c->Widget()->geometry();
            const TAnchors an = c->Anchors();
            if (an.Contains(akRight)) {
                if (an.Contains(akLeft))
                    g.setWidth(std::max(0, g.width() + dw));
                else
                    g.moveLeft(g.left() + dw);
            }
            if (an.Contains(akBottom)) {
                if (an.Contains(akTop))
                    g.setHeight(std::max(0, g.height() + dh));
                else
                    g.moveTop(g.top() + dh);
            }
            c->Widget()->setGeometry(g);
        }
    }
    m_aligning = false;
}

bool TWinControl::WidgetEvent(QObject *Target, QEvent *Event)
{
    // Events sent to the focus proxy also count, so focus and keys on an inner widget fire this
    // control's handlers.
    const bool mine = Target == Widget() || (Widget()->focusProxy() && Target == Widget()->focusProxy());
    if (!mine)
        return false;
    switch (Event->type()) {
    case QEvent::FocusIn:
        if (OnEnter)
            OnEnter(this);
        break;
    case QEvent::FocusOut:
        if (OnExit)
            OnExit(this);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A resent key is let straight through, to be handled by the widget as a normal key.
        if (g_resending)
            return false;
        auto *key = static_cast<QKeyEvent *>(Event);
        g_keyTarget = Target;
        // A form with key preview sees its controls' keys first.
        TWinControl *preview = nullptr;
        // Only the topmost ancestor, the one with no parent, can preview, and only if
        // WantsKeyPreview says so.
        for (TWinControl *p = Parent(); p; p = p->Parent())
            if (!p->Parent() && p->WantsKeyPreview())
                preview = p;
        if (Event->type() == QEvent::KeyRelease)
            return (preview && preview->DoKeyUp(key)) || DoKeyUp(key);
        // The preview form's KeyDown runs first, then this control's. KeyPress runs only when
        // neither ate the key.
        if ((preview && preview->DoKeyDown(key)) || DoKeyDown(key))
            return true;
        return (preview && preview->DoKeyPress(key)) || DoKeyPress(key);
    }
    case QEvent::Resize:
        // After realigning, the event falls through to TControl::WidgetEvent, which fires
        // OnResize.
        AlignControls();
        break;
    default: break;
    }
    return Target == Widget() && TControl::WidgetEvent(Target, Event);
}

bool TWinControl::DoKeyDown(QKeyEvent *Key)
{
    if (!OnKeyDown)
        return false;
    // A key with no virtual code never reaches the handler.
    const int vk = QtKeyToVirtualKey(Key->key(), Key->modifiers());
    if (!vk)
        return false;
    quint16 k = quint16(vk);
    // The handler can zero the code to eat the key. It can also change the code, which is resent
    // as the matching Qt key with no text; for example, a change to 'A' sends Qt::Key_A.
    OnKeyDown(this, k, ShiftStateOf(Key));
    if (k == 0)
        return true;
    if (k != vk)
        return Resend(Key, VirtualKeyToQtKey(k), QString());
    return false;
}

bool TWinControl::DoKeyPress(QKeyEvent *Key)
{
    if (!OnKeyPress || Key->text().isEmpty())
        return false;
    // Only the first character of the event's text is offered. A null character eats the key, and
    // a changed one is resent with the same key and the new text.
    const QChar original = Key->text().at(0);
    QChar c = original;
    OnKeyPress(this, c);
    if (c.isNull())
        return true;
    if (c != original)
        return Resend(Key, Key->key(), QString(c));
    return false;
}

bool TWinControl::DoKeyUp(QKeyEvent *Key)
{
    if (!OnKeyUp)
        return false;
    const int vk = QtKeyToVirtualKey(Key->key(), Key->modifiers());
    if (!vk)
        return false;
    quint16 k = quint16(vk);
    OnKeyUp(this, k, ShiftStateOf(Key));
    // Only eating is honoured here; a changed code has no effect on key release.
    return k == 0;
}

bool TWinControl::Resend(QKeyEvent *Key, int NewKey, const QString &NewText)
{
    // The new event keeps the original's type and modifiers.
    QKeyEvent changed(Key->type(), NewKey, Key->modifiers(), NewText);
    g_resending = true;
    // Sent synchronously to the widget or proxy that received the original key. With g_resending
    // set, the filter passes it on unhandled. Returning true then eats the original.
    QCoreApplication::sendEvent(g_keyTarget, &changed);
    g_resending = false;
    return true;
}
