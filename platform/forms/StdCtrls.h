/*
 * Declares the standard controls, each one a framework control over a single Qt widget that it
 * creates in its constructor. Qt types are only forward-declared here, and the implementation
 * reaches the widgets through casts. Controls with item lists own a TStringList and hand it out as
 * TStrings; assigning to it copies into the owned list. Each class keeps in fields only what its
 * widget has no place for, such as MaxLength, CharCase or ModalResult, and reads the rest straight
 * from the widget.
 */
#pragma once
// The standard controls over Qt widgets: panel, group box, label, edit, memo,
// combo box, button, check box, radio button and list box.
#include "platform/forms/Controls.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TStringList;
class TStrings;
class TComboBoxWidget;

// The values are in the same order as the name lists built by ComboBoxStyleInfo, CheckBoxStateInfo
// and ListBoxStyleInfo.
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };

// Each returns one shared table, built on first use.
const TEnumInfo &ComboBoxStyleInfo();
const TEnumInfo &CheckBoxStateInfo();
const TEnumInfo &ListBoxStyleInfo();

// A plain container: other controls sit on it and align within it.
class TPanel : public TCustomControl {
    QUIRAMOR_CLASS(TPanel, TCustomControl)
public:
    explicit TPanel(TComponent *AOwner = nullptr);
};

// A framed container with a caption, which is held as the Qt group box title.
class TGroupBox : public TCustomControl {
    QUIRAMOR_CLASS(TGroupBox, TCustomControl)
public:
    explicit TGroupBox(TComponent *AOwner = nullptr);
    QString Text() const override;
    void SetText(const QString &Value) override;

private:
    static void Publish(TPublisher<TGroupBox> &P);
    QGroupBox *Box() const;
};

// A caption that can resize itself to fit its text and can pass focus to a FocusControl through
// its mnemonic.
class TLabel : public TGraphicControl {
    QUIRAMOR_CLASS(TLabel, TGraphicControl)
public:
    explicit TLabel(TComponent *AOwner = nullptr);
    QString Text() const override;
    void SetText(const QString &Value) override;
    // Alignment is an int holding ta values; any value other than right or centre is shown left.
    int Alignment() const { return m_alignment; }
    void SetAlignment(int Value);
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout Value);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool Value);
    bool WordWrap() const;
    void SetWordWrap(bool Value);
    bool Transparent() const;
    void SetTransparent(bool Value);
    // FocusControl is not owned. The label registers for its free notification and clears the
    // pointer when the control goes.
    TWinControl *FocusControl() const { return m_focusControl; }
    void SetFocusControl(TWinControl *Value);

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    static void Publish(TPublisher<TLabel> &P);
    QLabel *Label() const;
    void ApplyAlignment();
    void Fit();
    // Alignment and layout are kept here because the QLabel holds them combined in one set of
    // flags.
    int m_alignment = taLeftJustify;
    TTextLayout m_layout = tlTop;
    bool m_autoSize = true;
    TWinControl *m_focusControl = nullptr;
};

// A one-line edit that applies its case rule, password mode and auto-select around a QLineEdit.
class TEdit : public TWinControl {
    QUIRAMOR_CLASS(TEdit, TWinControl)
public:
    explicit TEdit(TComponent *AOwner = nullptr);
    QString Text() const override;
    void SetText(const QString &Value) override;
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int Value);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    QChar PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(QChar Value);
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase Value);
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool Value) { m_autoSelect = Value; }

protected:
    bool WidgetEvent(QObject *Target, QEvent *Event) override;
    void ApplyColor() override;

private:
    static void Publish(TPublisher<TEdit> &P);
    QLineEdit *Edit() const;
    // 0 means no limit here, while the widget holds 32767 for that case.
    int m_maxLength = 0;
    // Only whether it is null decides whether the edit masks its text.
    QChar m_passwordChar;
    TEditCharCase m_charCase = TEditCharCase::ecNormal;
    bool m_autoSelect = true;
};

// A multi-line editor whose lines are a TStringList kept in step with a QPlainTextEdit.
class TMemo : public TWinControl {
    QUIRAMOR_CLASS(TMemo, TWinControl)
public:
    explicit TMemo(TComponent *AOwner = nullptr);
    ~TMemo() override;
    QString Text() const override;
    void SetText(const QString &Value) override;
    // The lines, kept equal to the text shown both ways.
    TStrings *Lines() const;
    void SetLines(TStrings *Value);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    bool WordWrap() const;
    void SetWordWrap(bool Value);
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle Value);
    int Alignment() const { return m_alignment; }
    void SetAlignment(int Value);
    int MaxLength() const { return m_maxLength; }
    // Only stored here; the limit takes effect the next time the text is edited, when TextEdited
    // trims it.
    void SetMaxLength(int Value) { m_maxLength = std::max(Value, 0); }
    bool WantReturns() const { return m_wantReturns; }
    // Read by WidgetEvent on each Enter key press.
    void SetWantReturns(bool Value) { m_wantReturns = Value; }
    bool WantTabs() const;
    void SetWantTabs(bool Value);

protected:
    bool WidgetEvent(QObject *Target, QEvent *Event) override;
    void ApplyColor() override;

private:
    static void Publish(TPublisher<TMemo> &P);
    QPlainTextEdit *Editor() const;
    void LinesChanged();
    void TextEdited();
    // The owned line list; its OnChange runs LinesChanged.
    std::unique_ptr<TStringList> m_lines;
    TScrollStyle m_scrollBars = ssNone;
    int m_alignment = taLeftJustify;
    int m_maxLength = 0;
    bool m_wantReturns = true;
    // True while one sync direction runs, so the other direction returns at once.
    bool m_syncing = false;
};

// A combo box in any of the styles; the style decides whether it has an edit part.
class TCustomComboBox : public TWinControl {
    QUIRAMOR_CLASS(TCustomComboBox, TWinControl)
public:
    explicit TCustomComboBox(TComponent *AOwner = nullptr);
    ~TCustomComboBox() override;
    QString Text() const override;
    void SetText(const QString &Value) override;
    TStrings *Items() const;
    void SetItems(TStrings *Value);
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle Value);
    int ItemIndex() const;
    void SetItemIndex(int Value);
    bool DroppedDown() const { return m_droppedDown; }
    void SetDroppedDown(bool Value);
    int DropDownCount() const;
    void SetDropDownCount(int Value);
    bool Sorted() const;
    void SetSorted(bool Value);
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int Value);
    TEditCharCase CharCase() const { return m_charCase; }
    // The case rule applies to text set or typed after the change; text already shown keeps its
    // case.
    void SetCharCase(TEditCharCase Value) { m_charCase = Value; }

    // Change runs OnChange when the user picks an item or types, but not while the control updates
    // the widget itself.
    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    void ApplyColor() override;

private:
    // The widget subclass sets m_droppedDown and calls OnDropDown and OnCloseUp.
    friend class TComboBoxWidget;
    static void Publish(TPublisher<TCustomComboBox> &P);
    QComboBox *Combo() const;
    void ItemsChanged();
    void Change();
    void ConnectEdit();
    std::unique_ptr<TStringList> m_items;
    TComboBoxStyle m_style = csDropDown;
    int m_maxLength = 0;
    TEditCharCase m_charCase = TEditCharCase::ecNormal;
    bool m_droppedDown = false;
    bool m_syncing = false;
};

// Takes over the base class constructor unchanged.
class TComboBox : public TCustomComboBox {
    QUIRAMOR_CLASS(TComboBox, TCustomComboBox)
public:
    using TCustomComboBox::TCustomComboBox;
};

// A push button that can also set its form's modal result when clicked.
class TButton : public TWinControl {
    QUIRAMOR_CLASS(TButton, TWinControl)
public:
    explicit TButton(TComponent *AOwner = nullptr);
    QString Text() const override;
    void SetText(const QString &Value) override;
    bool Default() const;
    void SetDefault(bool Value);
    // Esc on the form clicks a cancel button.
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool Value) { m_cancel = Value; }
    // Clicking sets the form's modal result to this value (0 = none).
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int Value) { m_modalResult = Value; }
    // Runs the base click first, then passes a nonzero ModalResult to the topmost parent form.
    void Click() override;

protected:
    bool ClicksOnRelease() const override { return false; }

private:
    static void Publish(TPublisher<TButton> &P);
    QPushButton *Button() const;
    bool m_cancel = false;
    int m_modalResult = 0;
};

// A check box with two states or, with AllowGrayed, three.
class TCheckBox : public TWinControl {
    QUIRAMOR_CLASS(TCheckBox, TWinControl)
public:
    explicit TCheckBox(TComponent *AOwner = nullptr);
    QString Text() const override;
    void SetText(const QString &Value) override;
    // Changing the state runs OnClick, from code too, as the framework does.
    bool Checked() const { return State() == cbChecked; }
    void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const;
    void SetState(TCheckBoxState Value);
    bool AllowGrayed() const;
    void SetAllowGrayed(bool Value);
    int Alignment() const;
    void SetAlignment(int Value);

protected:
    bool ClicksOnRelease() const override { return false; }

private:
    static void Publish(TPublisher<TCheckBox> &P);
    QCheckBox *Box() const;
};

class TRadioButton : public TWinControl {
    QUIRAMOR_CLASS(TRadioButton, TWinControl)
public:
    explicit TRadioButton(TComponent *AOwner = nullptr);
    QString Text() const override;
    void SetText(const QString &Value) override;
    // Checking runs OnClick, from code too; the siblings are unchecked.
    bool Checked() const;
    void SetChecked(bool Value);
    int Alignment() const;
    void SetAlignment(int Value);

protected:
    bool ClicksOnRelease() const override { return false; }

private:
    static void Publish(TPublisher<TRadioButton> &P);
    QRadioButton *Button() const;
};

// A list of lines over a QListWidget, with single, extended or multiple selection.
class TCustomListBox : public TWinControl {
    QUIRAMOR_CLASS(TCustomListBox, TWinControl)
public:
    explicit TCustomListBox(TComponent *AOwner = nullptr);
    ~TCustomListBox() override;
    TStrings *Items() const;
    void SetItems(TStrings *Value);
    // The focused line, -1 for none; assigning selects that line.
    int ItemIndex() const;
    void SetItemIndex(int Value);
    // The number of selected lines with MultiSelect; -1 without, as the
    // platform's list box answers.
    int SelCount() const;
    // EListError outside the lines.
    bool Selected(int Index) const;
    void SetSelected(int Index, bool Value);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool Value);
    bool ExtendedSelect() const { return m_extendedSelect; }
    void SetExtendedSelect(bool Value);
    bool Sorted() const;
    void SetSorted(bool Value);
    int Columns() const { return m_columns; }
    void SetColumns(int Value);
    TListBoxStyle Style() const { return m_style; }
    // Style and ItemHeight are only stored; the widget is left as it is.
    void SetStyle(TListBoxStyle Value) { m_style = Value; }
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int Value) { m_itemHeight = Value; }

protected:
    void ApplyColor() override;

private:
    static void Publish(TPublisher<TCustomListBox> &P);
    QListWidget *List() const;
    void ItemsChanged();
    void ApplySelectionMode();
    void CheckIndex(int Index) const;
    std::unique_ptr<TStringList> m_items;
    // Decides the Qt selection mode in ApplySelectionMode, together with m_extendedSelect.
    bool m_multiSelect = false;
    bool m_extendedSelect = true;
    // Clamped to 0 or more; any positive value only turns wrapping on.
    int m_columns = 0;
    TListBoxStyle m_style = lbStandard;
    int m_itemHeight = 16;
};

class TListBox : public TCustomListBox {
    QUIRAMOR_CLASS(TListBox, TCustomListBox)
public:
    using TCustomListBox::TCustomListBox;
};
