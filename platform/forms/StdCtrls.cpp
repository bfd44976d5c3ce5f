/*
 * Wraps Qt widgets as the standard controls. Each constructor creates its widget and hands it to
 * the base control, and most properties read and write that widget directly; only settings with no
 * Qt counterpart live in member fields. User actions come back through Qt signals connected with
 * GuardSlot to Events(), and they call Click, Change or the control's sync code. Memo, combo box
 * and list box own a TStringList whose change callback rebuilds the widget. The memo also syncs
 * from the editor back to the lines, and m_syncing stops the two directions from feeding each
 * other. Each Publish lists the control's properties with their accessors and defaults.
 */
#include "platform/forms/StdCtrls.h"
#include "platform/core/ErrorTexts.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/forms/EventGuard.h"
#include "platform/forms/Forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTimer>

QUIRAMOR_IMPLEMENT_CLASS(TPanel)
QUIRAMOR_IMPLEMENT_CLASS(TGroupBox)
QUIRAMOR_IMPLEMENT_CLASS(TLabel)
QUIRAMOR_IMPLEMENT_CLASS(TEdit)
QUIRAMOR_IMPLEMENT_CLASS(TMemo)
QUIRAMOR_IMPLEMENT_CLASS(TCustomComboBox)
QUIRAMOR_IMPLEMENT_CLASS(TComboBox)
QUIRAMOR_IMPLEMENT_CLASS(TButton)
QUIRAMOR_IMPLEMENT_CLASS(TCheckBox)
QUIRAMOR_IMPLEMENT_CLASS(TRadioButton)
QUIRAMOR_IMPLEMENT_CLASS(TCustomListBox)
QUIRAMOR_IMPLEMENT_CLASS(TListBox)

namespace {
// Turns the literal names into a QStringList for the enum tables below, reading each one as
// Latin-1.
QStringList Names(std::initializer_list<const char *> List)
{
    QStringList r;
    for (const char *n : List)
        r << QString::fromLatin1(n);
    return r;
}

// Maps a horizontal alignment value to Qt. taRightJustify and taCenter have their own flags; every
// other value, taLeftJustify included, falls back to left.
Qt::Alignment Horizontal(int Alignment)
{
    return Alignment == taRightJustify ? Qt::AlignRight : Alignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
}

// Returns the text upper- or lower-cased as the setting asks; ecNormal and any other value leave
// it as it is.
QString ApplyCase(const QString &Text, TEditCharCase Case)
{
    switch (Case) {
    case TEditCharCase::ecUpperCase: return Text.toUpper();
    case TEditCharCase::ecLowerCase: return Text.toLower();
    default: return Text;
    }
}

// Text boxes paint their colour as the base, not the window.
void PaintBase(QWidget *W, TColor Color)
{
    // Copies the palette, changes only the Base role and writes it back, so the widget's other
    // colours stay.
    QPalette pal = W->palette();
    pal.setColor(QPalette::Base, ColorToQColor(Color));
    W->setPalette(pal);
}

// A left- or right-justified check box or radio button: the framework's
// taLeftJustify puts the caption left of the box.
void SetBoxAlignment(QWidget *W, int Value)
{
    // taRightJustify and every other value keep left-to-right, which puts the box left of its
    // caption.
    W->setLayoutDirection(Value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// The item list a combo or list box owns, and the widget it mirrors.
std::unique_ptr<TStringList> NewItems(std::function<void()> Changed)
{
    auto items = std::make_unique<TStringList>();
    // The list's OnChange drops its sender argument and calls the owner's callback, so every
    // change to the items reaches the widget.
    items->OnChange = [Changed](TObject *) { Changed(); };
    return items;
}
} // namespace

// The names are listed in the order of the TComboBoxStyle values. The function-local static is
// built on the first call and shared by every later one.
const TEnumInfo &ComboBoxStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TComboBoxStyle"),
                                Names({"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}));
    return info;
}

// Built once on first use; the names follow the order of TCheckBoxState.
const TEnumInfo &CheckBoxStateInfo()
{
    static const TEnumInfo info(QStringLiteral("TCheckBoxState"), Names({"cbUnchecked", "cbChecked", "cbGrayed"}));
    return info;
}

// Built once on first use; the names follow the order of TListBoxStyle.
const TEnumInfo &ListBoxStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TListBoxStyle"),
                                Names({"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"}));
    return info;
}

// ---------------------------------------------------------------- TPanel

TPanel::TPanel(TComponent *AOwner) : TCustomControl(AOwner, new QFrame) {}

// ---------------------------------------------------------------- TGroupBox

TGroupBox::TGroupBox(TComponent *AOwner) : TCustomControl(AOwner, new QGroupBox) {}

void TGroupBox::Publish(TPublisher<TGroupBox> &P)
{
    P.String("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption);
}

// Widget() is the QGroupBox made in the constructor, so the static cast holds; the other controls
// below cast their own widgets the same way.
QGroupBox *TGroupBox::Box() const { return static_cast<QGroupBox *>(Widget()); }
QString TGroupBox::Text() const { return Box()->title(); }
void TGroupBox::SetText(const QString &Value) { Box()->setTitle(Value); }

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent *AOwner) : TGraphicControl(AOwner, new QLabel)
{
    // Pushes the default top-left alignment to the new QLabel at once, since otherwise only the
    // setters apply it.
    ApplyAlignment();
}

void TLabel::Publish(TPublisher<TLabel> &P)
{
    P.Integer("Alignment", &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify);
    P.Bool("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true);
    P.String("Caption", &TLabel::Caption, &TLabel::SetCaption);
    P.Reference("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
    P.Enum("Layout", TextLayoutInfo(), &TLabel::Layout, &TLabel::SetLayout).Default(tlTop);
    P.Bool("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(false);
    P.Bool("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false);
}

QLabel *TLabel::Label() const { return static_cast<QLabel *>(Widget()); }
QString TLabel::Text() const { return Label()->text(); }

void TLabel::SetText(const QString &Value)
{
    Label()->setText(Value);
    // Refits after the text changes, so an AutoSize label takes the size of its new text.
    Fit();
}

void TLabel::SetAlignment(int Value)
{
    m_alignment = Value;
    ApplyAlignment();
}

void TLabel::SetLayout(TTextLayout Value)
{
    m_layout = Value;
    ApplyAlignment();
}

void TLabel::ApplyAlignment()
{
    // Combines both parts into one Qt alignment. tlCenter gives vertical centre, tlBottom gives
    // bottom, and tlTop or any other value gives top. For example, taCenter with tlBottom gives
    // AlignHCenter | AlignBottom.
    const Qt::Alignment v = m_layout == tlCenter ? Qt::AlignVCenter : m_layout == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    Label()->setAlignment(Horizontal(m_alignment) | v);
}

void TLabel::SetAutoSize(bool Value)
{
    m_autoSize = Value;
    // Turning AutoSize on resizes at once; turning it off keeps the current bounds.
    Fit();
}

void TLabel::Fit()
{
    // Resizes only with AutoSize on, and always keeps Left and Top.
    if (!m_autoSize)
        return;
    // A wrapping label keeps its width and grows downwards.
    const QSize hint = Label()->sizeHint();
    if (WordWrap())
        SetBounds(Left(), Top(), Width(), Label()->heightForWidth(Width()));
    else
        SetBounds(Left(), Top(), hint.width(), hint.height());
}

bool TLabel::WordWrap() const { return Label()->wordWrap(); }

void TLabel::SetWordWrap(bool Value)
{
    Label()->setWordWrap(Value);
    Fit();
}

// Transparent is the inverse of Qt filling the background: a label that fills nothing shows its
// parent through.
bool TLabel::Transparent() const { return !Label()->autoFillBackground(); }
void TLabel::SetTransparent(bool Value) { Label()->setAutoFillBackground(!Value); }

void TLabel::SetFocusControl(TWinControl *Value)
{
    // Drops the free notification on the old control before switching, so only the current focus
    // control reports its removal to this label.
    if (m_focusControl)
        m_focusControl->RemoveFreeNotification(this);
    m_focusControl = Value;
    if (Value)
        Value->FreeNotification(this);
    // Making the control the QLabel's buddy lets the caption's mnemonic move focus to it; a null
    // value clears the buddy.
    Label()->setBuddy(Value ? Value->Widget() : nullptr);
}

void TLabel::Notification(TComponent *AComponent, TOperation Operation)
{
    TGraphicControl::Notification(AComponent, Operation);
    // When the focus control is being freed, the label forgets it and clears the buddy, so no
    // pointer to the removed control is kept.
    if (Operation == opRemove && AComponent == m_focusControl) {
        m_focusControl = nullptr;
        Label()->setBuddy(nullptr);
    }
}

// ---------------------------------------------------------------- TEdit

TEdit::TEdit(TComponent *AOwner) : TWinControl(AOwner, new QLineEdit)
{
    // textEdited fires only on user edits, not on setText, so the recasing here does not trigger
    // itself again.
    QObject::connect(Edit(), &QLineEdit::textEdited, Events(), GuardSlot([this](const QString &Text) {
        const QString cased = ApplyCase(Text, m_charCase);
        if (cased != Text) {
            // setText puts the cursor at the end, so the position typed at is saved and restored.
            const int at = Edit()->cursorPosition();
            Edit()->setText(cased);
            Edit()->setCursorPosition(at);
        }
    }));
}

void TEdit::Publish(TPublisher<TEdit> &P)
{
    P.Bool("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect).Default(true);
    P.Enum("CharCase", EditCharCaseInfo(), &TEdit::CharCase, &TEdit::SetCharCase).Default(TEditCharCase::ecNormal);
    P.Integer("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength).Default(0);
    P.Char("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar).Default(QChar());
    P.Bool("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly).Default(false);
    P.String("Text", &TEdit::Text, &TEdit::SetText);
}

QLineEdit *TEdit::Edit() const { return static_cast<QLineEdit *>(Widget()); }
QString TEdit::Text() const { return Edit()->text(); }
// Text set from code is cased too, so the case rule holds however the text arrives.
void TEdit::SetText(const QString &Value) { Edit()->setText(ApplyCase(Value, m_charCase)); }

void TEdit::SetMaxLength(int Value)
{
    // Negative values clamp to 0. For example, 10 limits the line edit to 10 characters, while -5
    // or 0 both give Qt's 32767.
    m_maxLength = std::max(Value, 0);
    // 0 is no limit; Qt's own limit stands for it.
    Edit()->setMaxLength(m_maxLength ? m_maxLength : 32767);
}

bool TEdit::ReadOnly() const { return Edit()->isReadOnly(); }
void TEdit::SetReadOnly(bool Value) { Edit()->setReadOnly(Value); }

void TEdit::SetPasswordChar(QChar Value)
{
    // Qt masks with the style's own character; any other than #0 masks.
    m_passwordChar = Value;
    // The stored character is what PasswordChar returns; only whether it is #0 reaches the widget.
    Edit()->setEchoMode(Value.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

void TEdit::SetCharCase(TEditCharCase Value)
{
    m_charCase = Value;
    // Rewrites the current text through SetText so the new case applies to what is already shown;
    // switching back to ecNormal leaves that text as it was cased.
    SetText(Text());
}

void TEdit::ApplyColor()
{
    PaintBase(Widget(), Color());
}

bool TEdit::WidgetEvent(QObject *Target, QEvent *Event)
{
    // On focus-in with AutoSelect, selectAll is posted with a zero-delay timer so it runs after
    // the line edit has finished handling the focus event. The event still goes on to the base
    // handler either way.
    if (Target == Widget() && Event->type() == QEvent::FocusIn && m_autoSelect)
        QTimer::singleShot(0, Edit(), &QLineEdit::selectAll);
    return TWinControl::WidgetEvent(Target, Event);
}

// ---------------------------------------------------------------- TMemo

TMemo::TMemo(TComponent *AOwner)
    : TWinControl(AOwner, new QPlainTextEdit), m_lines(NewItems([this] { LinesChanged(); }))
{
    // Turns the editor's scroll bars off to agree with the ssNone default of m_scrollBars.
    SetScrollBars(ssNone);
    // Every editor change, whether typed or made by setPlainText, reaches TextEdited, which copies
    // it into m_lines unless a sync is already running.
    QObject::connect(Editor(), &QPlainTextEdit::textChanged, Events(), GuardSlot([this] { TextEdited(); }));
}

TMemo::~TMemo() = default;

void TMemo::Publish(TPublisher<TMemo> &P)
{
    P.Integer("Alignment", &TMemo::Alignment, &TMemo::SetAlignment).Default(taLeftJustify);
    // Lines is an object property, so loading assigns into the owned list through SetLines rather
    // than replacing it.
    P.Object("Lines", &TMemo::Lines, &TMemo::SetLines);
    P.Integer("MaxLength", &TMemo::MaxLength, &TMemo::SetMaxLength).Default(0);
    P.Bool("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly).Default(false);
    P.Enum("ScrollBars", ScrollStyleInfo(), &TMemo::ScrollBars, &TMemo::SetScrollBars).Default(ssNone);
    P.Bool("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns).Default(true);
    P.Bool("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs).Default(false);
    P.Bool("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap).Default(true);
}

QPlainTextEdit *TMemo::Editor() const { return static_cast<QPlainTextEdit *>(Widget()); }
TStrings *TMemo::Lines() const { return m_lines.get(); }

void TMemo::SetLines(TStrings *Value)
{
    // Copies the given lines into the owned list, whose change then runs LinesChanged; a null
    // value leaves the lines as they are.
    if (Value)
        m_lines->Assign(Value);
}

// The framework's memo text ends each line with CR LF; the editor holds LF.
QString TMemo::Text() const { return m_lines->Text(); }

void TMemo::SetText(const QString &Value)
{
    // Text goes through the line list, whose change callback refreshes the editor, so both sides
    // stay equal.
    m_lines->SetText(Value);
}

void TMemo::LinesChanged()
{
    // m_syncing is set while either direction runs. setPlainText below emits textChanged, and
    // TextEdited then returns early instead of writing the lines back.
    if (m_syncing)
        return;
    m_syncing = true;
    QStringList lines;
    for (int i = 0; i < m_lines->Count(); ++i)
        lines << m_lines->Get(i);
    // The lines are joined with LF, the editor's own line break; for example, lines "a" and "b"
    // show as "a\nb".
    Editor()->setPlainText(lines.join(QLatin1Char('\n')));
    m_syncing = false;
}

void TMemo::TextEdited()
{
    if (m_syncing)
        return;
    m_syncing = true;
    QString text = Editor()->toPlainText();
    // For example, with MaxLength 5 the typed text "abcdefg" becomes "abcde" with the cursor at
    // its end. The setPlainText here emits textChanged again, but m_syncing makes that call
    // return.
    if (m_maxLength > 0 && text.size() > m_maxLength) {
        text.truncate(m_maxLength);
        Editor()->setPlainText(text);
        Editor()->moveCursor(QTextCursor::End);
    }
    // An empty editor has no lines; otherwise each paragraph is one.
    m_lines->SetList(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
    m_syncing = false;
}

bool TMemo::ReadOnly() const { return Editor()->isReadOnly(); }
void TMemo::SetReadOnly(bool Value) { Editor()->setReadOnly(Value); }
// Any wrap mode other than NoWrap counts as WordWrap, so the getter agrees with SetWordWrap below.
bool TMemo::WordWrap() const { return Editor()->lineWrapMode() != QPlainTextEdit::NoWrap; }

void TMemo::SetWordWrap(bool Value)
{
    Editor()->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle Value)
{
    m_scrollBars = Value;
    // For example, ssVertical gives no horizontal bar and an always-shown vertical one, while
    // ssNone hides both even when the text overflows.
    const bool h = Value == ssHorizontal || Value == ssBoth;
    const bool v = Value == ssVertical || Value == ssBoth;
    Editor()->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Editor()->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::SetAlignment(int Value)
{
    m_alignment = Value;
    // Changes only the alignment in the document's default text option, keeps its other settings,
    // and writes the option back.
    QTextOption o = Editor()->document()->defaultTextOption();
    o.setAlignment(Horizontal(Value));
    Editor()->document()->setDefaultTextOption(o);
}

// WantTabs is the inverse of Qt's tab-changes-focus: without it, Tab leaves the memo.
bool TMemo::WantTabs() const { return !Editor()->tabChangesFocus(); }
void TMemo::SetWantTabs(bool Value) { Editor()->setTabChangesFocus(!Value); }

void TMemo::ApplyColor()
{
    PaintBase(Widget(), Color());
}

bool TMemo::WidgetEvent(QObject *Target, QEvent *Event)
{
    // The base handler goes first, and if it consumes the event the memo's own key rule is not
    // applied.
    if (TWinControl::WidgetEvent(Target, Event))
        return true;
    // Without WantReturns, Enter is the form's (its default button).
    if (!m_wantReturns && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        // Enter with Ctrl held is not stopped here and goes on to the editor.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & Qt::ControlModifier)) {
            // Returning true keeps the editor from receiving the key, and the event is marked
            // ignored so it does not count as accepted here.
            Event->ignore();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- TCustomComboBox

// The combo box widget, telling its control when the list drops down and
// closes up.
class TComboBoxWidget : public QComboBox {
public:
    // The control this widget reports to. The control's destructor sets it back to null, and every
    // use below checks it first.
    TCustomComboBox *Control = nullptr;
    void showPopup() override
    {
        // OnDropDown runs before the popup opens, so a handler can still change the items it will
        // show; DroppedDown turns true only after the popup is shown.
        if (Control && Control->OnDropDown)
            Control->OnDropDown(Control);
        QComboBox::showPopup();
        if (Control)
            Control->m_droppedDown = true;
    }
    void hidePopup() override
    {
        // DroppedDown turns false before OnCloseUp runs, so the handler sees the list as closed.
        QComboBox::hidePopup();
        if (Control) {
            Control->m_droppedDown = false;
            if (Control->OnCloseUp)
                Control->OnCloseUp(Control);
        }
    }
};

TCustomComboBox::TCustomComboBox(TComponent *AOwner)
    : TWinControl(AOwner, new TComboBoxWidget), m_items(NewItems([this] { ItemsChanged(); }))
{
    // Links the widget back to its control for the popup callbacks.
    static_cast<TComboBoxWidget *>(Combo())->Control = this;
    // Applies the csDropDown default, which makes the box editable and wires its line edit.
    SetStyle(csDropDown);
    // activated fires when the user picks an item, and it runs Change.
    QObject::connect(Combo(), &QComboBox::activated, Events(), GuardSlot([this](int) { Change(); }));
}

TCustomComboBox::~TCustomComboBox()
{
    // Unlinks the widget, so popup calls made while it is being torn down find no control.
    static_cast<TComboBoxWidget *>(Combo())->Control = nullptr;
}

void TCustomComboBox::Publish(TPublisher<TCustomComboBox> &P)
{
    P.Enum("CharCase", EditCharCaseInfo(), &TCustomComboBox::CharCase, &TCustomComboBox::SetCharCase)
        .Default(TEditCharCase::ecNormal);
    P.Integer("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount).Default(8);
    P.Object("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
    P.Integer("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength).Default(0);
    P.Bool("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(false);
    P.Enum("Style", ComboBoxStyleInfo(), &TCustomComboBox::Style, &TCustomComboBox::SetStyle).Default(csDropDown);
    P.String("Text", &TCustomComboBox::Text, &TCustomComboBox::SetText);
    P.Event("OnChange", "TNotifyEvent", &TCustomComboBox::OnChange, &TCustomComboBox::OnChange);
    P.Event("OnCloseUp", "TNotifyEvent", &TCustomComboBox::OnCloseUp, &TCustomComboBox::OnCloseUp);
    P.Event("OnDropDown", "TNotifyEvent", &TCustomComboBox::OnDropDown, &TCustomComboBox::OnDropDown);
}

QComboBox *TCustomComboBox::Combo() const { return static_cast<QComboBox *>(Widget()); }
TStrings *TCustomComboBox::Items() const { return m_items.get(); }

void TCustomComboBox::SetItems(TStrings *Value)
{
    if (Value)
        m_items->Assign(Value);
}

void TCustomComboBox::Change()
{
    // OnChange is skipped while the control itself is changing the widget.
    if (OnChange && !m_syncing)
        OnChange(this);
}

void TCustomComboBox::ItemsChanged()
{
    m_syncing = true;
    // Clearing the widget loses the text, so it is read first. An editable box gets that text back
    // with no item selected; a list-only box ends with no selection and empty text.
    const QString text = Text();
    Combo()->clear();
    for (int i = 0; i < m_items->Count(); ++i)
        Combo()->addItem(m_items->Get(i));
    if (Combo()->isEditable()) {
        Combo()->setCurrentIndex(-1);
        Combo()->setEditText(text);
    } else {
        Combo()->setCurrentIndex(-1);
    }
    m_syncing = false;
}

QString TCustomComboBox::Text() const
{
    // A list-only box with no selected item reads as empty; an editable box returns whatever its
    // line edit holds.
    return Combo()->isEditable() ? Combo()->currentText() : Combo()->currentIndex() < 0 ? QString() : Combo()->currentText();
}

void TCustomComboBox::SetText(const QString &Value)
{
    m_syncing = true;
    if (Combo()->isEditable()) {
        // Text set from code is cased like typed text.
        Combo()->setEditText(ApplyCase(Value, m_charCase));
    } else {
        // A list-only box shows only its lines: the text selects the line.
        Combo()->setCurrentIndex(m_items->IndexOf(Value));
    }
    m_syncing = false;
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value)
{
    m_style = Value;
    // csDropDown, csSimple and csOwnerDrawVariable get a line edit; csDropDownList and
    // csOwnerDrawFixed are list-only.
    const bool editable = Value == csDropDown || Value == csSimple || Value == csOwnerDrawVariable;
    // Returns early only when the box is already editable with a line edit in place; a list-only
    // box has no line edit, so it always goes on.
    if (editable == Combo()->isEditable() && Combo()->lineEdit())
        return;
    // The text is read before switching, so it can be put into the new line edit.
    const QString text = Text();
    Combo()->setEditable(editable);
    if (editable) {
        ConnectEdit();
        Combo()->setEditText(text);
    }
}

void TCustomComboBox::ConnectEdit()
{
    // Called after each switch to editable. The filter, the max length and the case handler are
    // all set on the line edit the box holds at that moment.
    QLineEdit *edit = Combo()->lineEdit();
    edit->installEventFilter(Events());
    SetMaxLength(m_maxLength);
    QObject::connect(edit, &QLineEdit::textEdited, Events(), GuardSlot([this, edit](const QString &Text) {
        const QString cased = ApplyCase(Text, m_charCase);
        if (cased != Text) {
            const int at = edit->cursorPosition();
            edit->setText(cased);
            edit->setCursorPosition(at);
        }
        // Typing in the edit part runs Change after the case has been fixed.
        Change();
    }));
}

int TCustomComboBox::ItemIndex() const { return Combo()->currentIndex(); }

void TCustomComboBox::SetItemIndex(int Value)
{
    m_syncing = true;
    // Any index outside the items selects nothing: with 3 items, both 3 and -2 give -1. Only a
    // negative value also empties an editable box's text.
    Combo()->setCurrentIndex(Value >= 0 && Value < m_items->Count() ? Value : -1);
    if (Value < 0 && Combo()->isEditable())
        Combo()->setEditText(QString());
    m_syncing = false;
}

void TCustomComboBox::SetDroppedDown(bool Value)
{
    // Showing and hiding go through the widget's overrides, so OnDropDown and OnCloseUp run here
    // too.
    if (Value)
        Combo()->showPopup();
    else
        Combo()->hidePopup();
}

int TCustomComboBox::DropDownCount() const { return Combo()->maxVisibleItems(); }
// At least one row shows, so 0 or less becomes 1.
void TCustomComboBox::SetDropDownCount(int Value) { Combo()->setMaxVisibleItems(std::max(Value, 1)); }
// Sorted is kept by the item list, not by the widget.
bool TCustomComboBox::Sorted() const { return m_items->Sorted(); }
void TCustomComboBox::SetSorted(bool Value) { m_items->SetSorted(Value); }

void TCustomComboBox::SetMaxLength(int Value)
{
    // Negative values become 0. The value is stored even for a list-only box, and ConnectEdit
    // applies it when a line edit appears.
    m_maxLength = std::max(Value, 0);
    if (QLineEdit *edit = Combo()->lineEdit())
        edit->setMaxLength(m_maxLength ? m_maxLength : 32767);
}

void TCustomComboBox::ApplyColor()
{
    PaintBase(Widget(), Color());
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TComponent *AOwner) : TWinControl(AOwner, new QPushButton)
{
    // With autoDefault off, focusing the button does not make it the default one; only SetDefault
    // does.
    Button()->setAutoDefault(false);
    // Every click, by mouse or by keyboard, runs the control's Click.
    QObject::connect(Button(), &QPushButton::clicked, Events(), GuardSlot([this] { Click(); }));
}

void TButton::Publish(TPublisher<TButton> &P)
{
    P.Bool("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
    P.String("Caption", &TButton::Caption, &TButton::SetCaption);
    P.Bool("Default", &TButton::Default, &TButton::SetDefault).Default(false);
    P.Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(0);
}

QPushButton *TButton::Button() const { return static_cast<QPushButton *>(Widget()); }
QString TButton::Text() const { return Button()->text(); }
void TButton::SetText(const QString &Value) { Button()->setText(Value); }
bool TButton::Default() const { return Button()->isDefault(); }
void TButton::SetDefault(bool Value) { Button()->setDefault(Value); }

void TButton::Click()
{
    // The form learns the result after the click's own handler ran.
    TWinControl::Click();
    // 0 means no modal result, so only the ordinary click runs.
    if (m_modalResult == 0)
        return;
    // Walks up to the topmost parent. If that parent is a form, it gets the result; otherwise
    // nothing more happens.
    TWinControl *form = Parent();
    while (form && form->Parent())
        form = form->Parent();
    if (auto *f = dynamic_cast<TCustomForm *>(form))
        f->SetModalResult(m_modalResult);
}

// ---------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(TComponent *AOwner) : TWinControl(AOwner, new QCheckBox)
{
    // Starts with the caption right of the box, matching the Alignment default taRightJustify.
    SetBoxAlignment(Widget(), taRightJustify);
    // stateChanged fires for changes from code too, so SetState and SetChecked also run Click.
    QObject::connect(Box(), &QCheckBox::stateChanged, Events(), GuardSlot([this](int) { Click(); }));
}

void TCheckBox::Publish(TPublisher<TCheckBox> &P)
{
    P.Integer("Alignment", &TCheckBox::Alignment, &TCheckBox::SetAlignment).Default(taRightJustify);
    P.Bool("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
    P.String("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption);
    P.Bool("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
    P.Enum("State", CheckBoxStateInfo(), &TCheckBox::State, &TCheckBox::SetState).Default(cbUnchecked);
}

QCheckBox *TCheckBox::Box() const { return static_cast<QCheckBox *>(Widget()); }
QString TCheckBox::Text() const { return Box()->text(); }
void TCheckBox::SetText(const QString &Value) { Box()->setText(Value); }

TCheckBoxState TCheckBox::State() const
{
    // Maps Qt's check state onto the three states; any other value reads as unchecked.
    switch (Box()->checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
    }
}

void TCheckBox::SetState(TCheckBoxState Value)
{
    // Grayed needs a tristate box, so setting it turns AllowGrayed on; the other states leave
    // AllowGrayed as it was.
    if (Value == cbGrayed)
        Box()->setTristate(true);
    Box()->setCheckState(Value == cbChecked ? Qt::Checked : Value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

bool TCheckBox::AllowGrayed() const { return Box()->isTristate(); }
void TCheckBox::SetAllowGrayed(bool Value) { Box()->setTristate(Value); }
// Read back from the layout direction: right-to-left means taLeftJustify, anything else
// taRightJustify. So taCenter, once set, reads back as taRightJustify.
int TCheckBox::Alignment() const { return Widget()->layoutDirection() == Qt::RightToLeft ? taLeftJustify : taRightJustify; }
void TCheckBox::SetAlignment(int Value) { SetBoxAlignment(Widget(), Value); }

// ---------------------------------------------------------------- TRadioButton

TRadioButton::TRadioButton(TComponent *AOwner) : TWinControl(AOwner, new QRadioButton)
{
    SetBoxAlignment(Widget(), taRightJustify);
    // toggled also fires when the button is unchecked; only becoming checked runs Click.
    QObject::connect(Button(), &QRadioButton::toggled, Events(), GuardSlot([this](bool On) {
        if (On)
            Click();
    }));
}

void TRadioButton::Publish(TPublisher<TRadioButton> &P)
{
    P.Integer("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment).Default(taRightJustify);
    P.String("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption);
    P.Bool("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
}

QRadioButton *TRadioButton::Button() const { return static_cast<QRadioButton *>(Widget()); }
QString TRadioButton::Text() const { return Button()->text(); }
void TRadioButton::SetText(const QString &Value) { Button()->setText(Value); }
bool TRadioButton::Checked() const { return Button()->isChecked(); }

void TRadioButton::SetChecked(bool Value)
{
    // Qt refuses to uncheck the checked button of an exclusive group.
    Button()->setAutoExclusive(Value);
    Button()->setChecked(Value);
    Button()->setAutoExclusive(true);
}

int TRadioButton::Alignment() const { return Widget()->layoutDirection() == Qt::RightToLeft ? taLeftJustify : taRightJustify; }
void TRadioButton::SetAlignment(int Value) { SetBoxAlignment(Widget(), Value); }

// ---------------------------------------------------------------- TCustomListBox

TCustomListBox::TCustomListBox(TComponent *AOwner)
    : TWinControl(AOwner, new QListWidget), m_items(NewItems([this] { ItemsChanged(); }))
{
    // Applies the single-selection default to the new widget.
    ApplySelectionMode();
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::Publish(TPublisher<TCustomListBox> &P)
{
    P.Integer("Columns", &TCustomListBox::Columns, &TCustomListBox::SetColumns).Default(0);
    P.Bool("ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect).Default(true);
    P.Integer("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight);
    P.Object("Items", &TCustomListBox::Items, &TCustomListBox::SetItems);
    P.Bool("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect).Default(false);
    P.Bool("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted).Default(false);
    P.Enum("Style", ListBoxStyleInfo(), &TCustomListBox::Style, &TCustomListBox::SetStyle).Default(lbStandard);
}

QListWidget *TCustomListBox::List() const { return static_cast<QListWidget *>(Widget()); }
TStrings *TCustomListBox::Items() const { return m_items.get(); }

void TCustomListBox::SetItems(TStrings *Value)
{
    if (Value)
        m_items->Assign(Value);
}

void TCustomListBox::ItemsChanged()
{
    // Rebuilds every row from the items; clearing the widget also drops the current row and the
    // selection.
    List()->clear();
    for (int i = 0; i < m_items->Count(); ++i)
        List()->addItem(m_items->Get(i));
}

int TCustomListBox::ItemIndex() const { return List()->currentRow(); }

void TCustomListBox::SetItemIndex(int Value)
{
    // Out-of-range values, -1 included, clear both the selection and the current row.
    if (Value < 0 || Value >= List()->count()) {
        List()->clearSelection();
        List()->setCurrentRow(-1);
        return;
    }
    // With MultiSelect only the focus moves and the selection stays; without it, the line becomes
    // the only selected one.
    List()->setCurrentRow(Value, m_multiSelect ? QItemSelectionModel::Current : QItemSelectionModel::ClearAndSelect);
}

int TCustomListBox::SelCount() const
{
    return m_multiSelect ? int(List()->selectedItems().size()) : -1;
}

void TCustomListBox::CheckIndex(int Index) const
{
    // The widget's row count sets the range: with 4 rows, indexes 0 to 3 pass and 4 throws.
    if (Index < 0 || Index >= List()->count())
        throw EListError(ListIndexErrorText(Index));
}

bool TCustomListBox::Selected(int Index) const
{
    CheckIndex(Index);
    return List()->item(Index)->isSelected();
}

void TCustomListBox::SetSelected(int Index, bool Value)
{
    CheckIndex(Index);
    // In single selection, selecting a line replaces the old selection and makes it current.
    // Deselecting, or any change with MultiSelect, touches only that item.
    if (!m_multiSelect && Value)
        List()->setCurrentRow(Index, QItemSelectionModel::ClearAndSelect);
    else
        List()->item(Index)->setSelected(Value);
}

void TCustomListBox::SetMultiSelect(bool Value)
{
    m_multiSelect = Value;
    ApplySelectionMode();
}

void TCustomListBox::SetExtendedSelect(bool Value)
{
    m_extendedSelect = Value;
    ApplySelectionMode();
}

void TCustomListBox::ApplySelectionMode()
{
    // Without MultiSelect the list allows one selected line. With MultiSelect and ExtendedSelect
    // it uses Qt's extended mode, where Shift and Ctrl pick ranges and extra lines; without
    // ExtendedSelect each click toggles a line.
    List()->setSelectionMode(!m_multiSelect     ? QAbstractItemView::SingleSelection
                             : m_extendedSelect ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::MultiSelection);
}

bool TCustomListBox::Sorted() const { return m_items->Sorted(); }
void TCustomListBox::SetSorted(bool Value) { m_items->SetSorted(Value); }

void TCustomListBox::SetColumns(int Value)
{
    // Columns fill top to bottom and wrap, as the framework's list box does.
    m_columns = std::max(Value, 0);
    List()->setFlow(QListView::TopToBottom);
    // Any positive count turns wrapping on, so rows fill one column top to bottom and then start
    // the next; 0 keeps a single column.
    List()->setWrapping(m_columns > 0);
}

void TCustomListBox::ApplyColor()
{
    PaintBase(Widget(), Color());
}
