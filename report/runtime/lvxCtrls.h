#pragma once
// Small controls of the report engine's windows: the flat drop-down box of
// the preview's zoom, the panel that sits in a tool bar, the borderless
// popup form and the text box of the in-place text editor, with the colour
// and font-metric helpers they paint with.
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/graphics/Colors.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

class QFont;

// Mixes two colours channel by channel; Amount is a percentage of C1 below
// 100 and per mille from 100 up. System colours are resolved first.
TColor Blend(TColor C1, TColor C2, int Amount);
// The height of a font's text metrics in screen pixels.
int GetFontHeight(const QFont &Font);
qint16 Min(qint16 A, qint16 B);

// Milliseconds of a monotonic clock, as the preview times clicks and build
// progress; tests put their own clock in (an empty source restores it).
qint64 lvxTickCount();
void lvxSetTickSource(std::function<qint64()> Source);

class TlvxCustomComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TlvxCustomComboBox(QWidget *Parent = nullptr);

    int ListWidth() const { return FListWidth; }
    void SetListWidth(int Value) { FListWidth = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int Value);
    int ItemHeight() const { return FItemHeight; }
    int ButtonWidth() const { return FButtonWidth; }
    int EditOffset() const { return FEditOffset; }
    void SetEditOffset(int Value);
    // The size the dropped-down list takes: ListWidth (the box's width when
    // 0) by ItemHeight * min(DropDownCount, items) + 2.
    QSize ListSize() const;
    // Whether the list, opened now, would not fit below the box.
    bool UpDropdown() const { return FUpDropdown; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    bool Active() const;
    void PlaceEdit();

    int FButtonWidth = 11;
    int FDropDownCount = 8;
    int FEditOffset = 0;
    int FListWidth = 0;
    int FItemHeight = 0;
    bool FReadOnly = false;
    bool FMouseInControl = false;
    bool FDroppedDown = false;
    bool FUpDropdown = false;
};

class TlvxComboBox : public TlvxCustomComboBox {
    Q_OBJECT
public:
    using TlvxCustomComboBox::TlvxCustomComboBox;
};

// A panel that hosts other controls inside a tool bar (the zoom box, the
// page number box); left-aligned and 8 by 8 until sized, painting its own
// background.
class TlvxTBPanel : public TPanel {
    QUIRAMOR_CLASS(TlvxTBPanel, TPanel)
public:
    explicit TlvxTBPanel(TComponent *AOwner = nullptr);
    // Inside a panel it lines up along that panel's run: on top of each
    // other when the panel's holder stands on a side, side by side otherwise.
    void SetParent(TWinControl *AParent) override;
};

// The borderless, always-on-top strip of the designer editors: it closes
// as soon as it loses the activation, and frees itself when it closes
// without a modal result.
class TlvxPopupForm : public TForm {
    QUIRAMOR_CLASS(TlvxPopupForm, TForm)
public:
    explicit TlvxPopupForm(TComponent *AOwner = nullptr);
    // The tick count of the last deactivation.
    static qint64 LastCloseTick();
};

// The text box of the in-place text editor.
class TUnicodeMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
};
