#pragma once
// Controls as components: each one holds a Qt widget and gives it the
// framework's bounds, colour, font, visibility, parent, alignment and events,
// so that forms built from code and scripts reach them by property name.
#include "platform/core/Classes.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Colors.h"
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QInputEvent;
class QKeyEvent;
class QWidget;
class TFont;
class TWinControl;
class TControlEvents;

// The host event signatures (sets travel as their bits, bit n for the n-th flag).
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag>;
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(TObject *Sender)>;
using TMouseEvent = std::function<void(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject *Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject *Sender, quint16 &Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject *Sender, QChar &Key)>;
using TCloseEvent = std::function<void(TObject *Sender, TCloseAction &Action)>;
using TCloseQueryEvent = std::function<void(TObject *Sender, bool &CanClose)>;
using TCanResizeEvent = std::function<void(TObject *Sender, int &NewWidth, int &NewHeight, bool &Resize)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Text alignment and border styles are plain integers, as scripts see them.
enum : int { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum : int { bsNone = 0, bsSingle = 1, bsSizeable = 2, bsDialog = 3, bsToolWindow = 4, bsSizeToolWin = 5 };

// Cursor identifiers (TCursor).
enum : int {
    crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
    crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
    crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19,
    crHelp = -20, crHandPoint = -21, crSizeAll = -22, crSize = -22
};

// The shape of one of the framework's stock cursor identifiers; false for
// crDefault and for numbers that name none.
bool StockCursorShape(int Cursor, Qt::CursorShape &Shape);

const TEnumInfo &AlignInfo();
const TEnumInfo &AnchorKindInfo();
const TEnumInfo &TextLayoutInfo();
const TEnumInfo &EditCharCaseInfo();
const TEnumInfo &ScrollStyleInfo();

// The platform's virtual key code of a Qt key (0 for keys it has none for),
// and back (0 for none).
int QtKeyToVirtualKey(int Key, Qt::KeyboardModifiers Modifiers);
int VirtualKeyToQtKey(int VirtualKey);
// The shift state of an input event: keys held and mouse buttons down.
TShiftState ShiftStateOf(const QInputEvent *Event);

class TControl : public TComponent {
    QUIRAMOR_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent *AOwner = nullptr);
    ~TControl() override;

    QWidget *Widget() const;
    // The control that holds this one; nullptr for none.
    TWinControl *Parent() const { return m_parent; }
    virtual void SetParent(TWinControl *AParent);

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int Value) { SetBounds(Value, Top(), Width(), Height()); }
    void SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
    void SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
    void SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }
    // Asks OnCanResize first when the size changes; a refused size keeps the
    // old one.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    TAlign Align() const { return m_align; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors Value) { m_anchors = Value; }
    TColor Color() const { return m_color; }
    void SetColor(TColor Value);
    TFont *Font() const { return m_font.get(); }
    void SetFont(TFont *Value);
    virtual bool Visible() const { return m_visible; }
    virtual void SetVisible(bool Value);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool Value);
    int Cursor() const { return m_cursor; }
    void SetCursor(int Value);
    const QString &Hint() const { return m_hint; }
    void SetHint(const QString &Value);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool Value);
    // Caption and Text are one text, as in the framework; each kind of
    // control keeps it where its widget shows it.
    virtual QString Text() const { return m_text; }
    virtual void SetText(const QString &Value) { m_text = Value; }
    QString Caption() const { return Text(); }
    void SetCaption(const QString &Value) { SetText(Value); }

    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Runs OnClick.
    virtual void Click();

    TCanResizeEvent OnCanResize;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnResize;

protected:
    // For descendants that make their own widget (or are it, ownsWidget false).
    TControl(TComponent *AOwner, QWidget *AWidget, bool OwnsWidget = true);
    // Every event of the widget passes here first; true eats it.
    virtual bool WidgetEvent(QObject *Target, QEvent *Event);
    // False for controls whose widget reports its own clicks (buttons).
    virtual bool ClicksOnRelease() const { return true; }
    // The palette roles the colour paints.
    virtual void ApplyColor();
    virtual void ApplyFont();
    // The receiver of the widget's events: the context of connections.
    QObject *Events() const;
    bool IsWindow() const;

private:
    friend class TControlEvents;
    friend class TWinControl;
    static void Publish(TPublisher<TControl> &P);
    void Init();
    void ReadWidgetFont();

    QPointer<QWidget> m_widget;
    bool m_ownsWidget = true;
    TControlEvents *m_events = nullptr;
    TWinControl *m_parent = nullptr;
    std::unique_ptr<TFont> m_font;
    TAlign m_align = alNone;
    TAnchors m_anchors{akLeft, akTop};
    TColor m_color = clBtnFace;
    bool m_colorSet = false;
    bool m_visible = true;
    bool m_enabled = true;
    int m_cursor = crDefault;
    QString m_hint;
    bool m_showHint = false;
    QString m_text;
    bool m_pressed = false;
};

class TWinControl : public TControl {
    QUIRAMOR_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent *AOwner = nullptr);
    // Frees the child controls first, as the framework does.
    ~TWinControl() override;

    int ControlCount() const { return int(m_controls.size()); }
    TControl *Controls(int Index) const;
    // Where child widgets go (a scroll box's content, otherwise the widget).
    virtual QWidget *ClientWidget() const;

    void SetFocus();
    bool Focused() const;
    void Invalidate();
    int TabOrder() const;
    void SetTabOrder(int Value);
    bool TabStop() const;
    void SetTabStop(bool Value);
    // Places the children by their Align, and the others by their anchors
    // against the change of the client size since the last call.
    void AlignControls();

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

protected:
    TWinControl(TComponent *AOwner, QWidget *AWidget, bool OwnsWidget = true);
    bool WidgetEvent(QObject *Target, QEvent *Event) override;
    // The key handlers of this control; a form with key preview asks its
    // own first. True eats the key.
    bool DoKeyDown(QKeyEvent *Key);
    bool DoKeyPress(QKeyEvent *Key);
    bool DoKeyUp(QKeyEvent *Key);
    // True for a form whose key handlers see its controls' keys first.
    virtual bool WantsKeyPreview() const { return false; }
    // The client area left once the aligned children are placed.
    virtual void PlaceClientRest(const QRect &) {}

private:
    friend class TControl;
    static void Publish(TPublisher<TWinControl> &P);
    void InsertControl(TControl *AControl);
    void RemoveControl(TControl *AControl);
    void ApplyTabOrder();
    static bool Resend(QKeyEvent *Key, int NewKey, const QString &NewText);

    std::vector<TControl *> m_controls;
    int m_lastClientWidth = -1;
    int m_lastClientHeight = -1;
    bool m_resending = false;
    bool m_aligning = false;
};

class TCustomControl : public TWinControl {
    QUIRAMOR_CLASS(TCustomControl, TWinControl)
public:
    using TWinControl::TWinControl;
};

class TGraphicControl : public TControl {
    QUIRAMOR_CLASS(TGraphicControl, TControl)
public:
    using TControl::TControl;
};
