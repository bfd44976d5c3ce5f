/*
 * Small UI helpers for the report viewer. A millisecond tick counter can be replaced by an
 * injected source. Blend mixes two colours by percent or per mille. A flat editable combo box
 * paints its own frame and button and sizes and places its own drop-down list. A toolbar panel
 * picks its alignment from where it is put. A borderless popup form closes itself when it loses
 * activation and records the tick of that moment in a global, which LastCloseTick reads.
 */
#include "report/runtime/lvxCtrls.h"
#include "platform/graphics/Graphics.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QPainter>
#include <QScreen>

namespace {

std::function<qint64()> &tickSource()
{
    // Empty by default, so lvxTickCount uses its own timer until a source is set.
    static std::function<qint64()> source;
    return source;
}

QColor qc(TColor C)
{
    return ColorToQColor(C);
}

} // namespace

qint64 lvxTickCount()
{
    // An injected source takes precedence; passing an empty function to lvxSetTickSource returns
    // to the timer.
    if (tickSource())
        return tickSource()();
    // Counts milliseconds from the first call that reaches the timer.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void lvxSetTickSource(std::function<qint64()> Source)
{
    tickSource() = std::move(Source);
}

TColor Blend(TColor C1, TColor C2, int Amount)
{
    const TColor a = ColorToRGB(C1), b = ColorToRGB(C2);
    // Below 100, Amount is a percentage of C1; from 100 up, it is read per thousand.
    const int base = Amount < 100 ? 100 : 1000;
    TColor out = 0;
    for (int shift : {0, 8, 16}) {
        const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        // Rounded to nearest: Amount 50 with channels 200 and 100 gives (10000 + 5000 + 50) / 100
        // = 150.
        const int v = (x * Amount + y * (base - Amount) + base / 2) / base;
        out |= TColor(v & 0xFF) << shift;
    }
    return out;
}

int GetFontHeight(const QFont &Font)
{
    return QFontMetrics(Font).height();
}

qint16 Min(qint16 A, qint16 B)
{
    return A < B ? A : B;
}

// ----------------------------------------------------------------- combo box

namespace {

// The dropped-down list. While the box's selection is among the first
// DropDownCount items, requests to bring an item into view are ignored, so
// the list opens at its top.
class TComboList : public QListView {
public:
    explicit TComboList(TlvxCustomComboBox *Box) : m_box(Box) { setUniformItemSizes(true); }
    void scrollTo(const QModelIndex &Index, ScrollHint Hint) override
    {
        // While the selection's index is at most DropDownCount, the list does not scroll to it and
        // opens at its top.
        if (m_box->currentIndex() <= m_box->DropDownCount())
            return;
        QListView::scrollTo(Index, Hint);
    }

private:
    TlvxCustomComboBox *m_box;
};

// Fixed rows of the box's ItemHeight, so that the list's height holds
// exactly the rows it was sized for.
class TComboItem : public QStyledItemDelegate {
public:
    explicit TComboItem(TlvxCustomComboBox *Box) : QStyledItemDelegate(Box), m_box(Box) {}
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // The width comes from the default delegate; the height is always ItemHeight.
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), m_box->ItemHeight()};
    }

private:
    TlvxCustomComboBox *m_box;
};

} // namespace

TlvxCustomComboBox::TlvxCustomComboBox(QWidget *Parent) : QComboBox(Parent)
{
    // Editable with NoInsert: the user types into a line edit, but typed text is never added as an
    // item.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    FItemHeight = GetFontHeight(font());
    // The box takes the custom view, and the delegate is parented to the box, so both live as long
    // as it does.
    setView(new TComboList(this));
    view()->setItemDelegate(new TComboItem(this));
    SetDropDownCount(8);
    resize(100, height());
    // Hover changes then trigger repaints, so the frame can light up under the mouse.
    setAttribute(Qt::WA_Hover);
}

void TlvxCustomComboBox::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    // The line edit exists because the constructor made the box editable.
    if (lineEdit())
        lineEdit()->setReadOnly(Value);
}

void TlvxCustomComboBox::SetDropDownCount(int Value)
{
    FDropDownCount = Value;
    // The list always shows at least one row; ListSize follows the same rule.
    setMaxVisibleItems(std::max(1, Value));
}

void TlvxCustomComboBox::SetEditOffset(int Value)
{
    FEditOffset = Value;
    PlaceEdit();
    update();
}

QSize TlvxCustomComboBox::ListSize() const
{
    // A zero FListWidth means the list is as wide as the box.
    int w = FListWidth != 0 ? FListWidth : width();
    const int n = count();
    // Never narrower than its longest item: a zoom mode cut short reads badly.
    const QFontMetrics metrics(view() ? view()->font() : font());
    for (int i = 0; i < n; ++i)
        w = std::max(w, metrics.horizontalAdvance(itemText(i)) + 8);
    const int visible = FDropDownCount;
    // Rows shown are DropDownCount capped by the item count, plus 2 pixels for the frame. Example:
    // 20 items, a count of 8 and a height of 16 give 130 pixels. An empty list, or a count of zero
    // or less, still gets one row.
    const int h = (n == 0 || visible <= 0) ? FItemHeight + 2 : FItemHeight * std::min(visible, n) + 2;
    return {w, h};
}

void TlvxCustomComboBox::showPopup()
{
    QComboBox::showPopup();
    FDroppedDown = true;
    QWidget *popup = view() ? view()->window() : nullptr;
    // Geometry is adjusted only when the list lives in its own top-level window.
    if (popup && popup != window()) {
        const QSize size = ListSize();
        const QPoint below = mapToGlobal(QPoint(0, height()));
        const QScreen *screen = this->screen();
        // The list opens above the box when it would run past the bottom of the screen.
        FUpDropdown = screen && below.y() + size.height() > screen->geometry().bottom();
        popup->resize(size);
        popup->move(FUpDropdown ? mapToGlobal(QPoint(0, -size.height())) : below);
    }
    update();
}

void TlvxCustomComboBox::hidePopup()
{
    QComboBox::hidePopup();
    FDroppedDown = false;
    update();
}

bool TlvxCustomComboBox::Active() const
{
    // True while the list is open, the edit part has focus, or the mouse is over the box. The
    // painting uses this to light the frame.
    return FDroppedDown || (lineEdit() && lineEdit()->hasFocus()) || FMouseInControl;
}

void TlvxCustomComboBox::PlaceEdit()
{
    if (QLineEdit *edit = lineEdit())
        edit->setGeometry(FEditOffset + 3, 3, std::max(0, width() - FButtonWidth - FEditOffset - 8),
                          std::max(0, height() - 6));
}

// A flat look: a frame that lights up while the box is active and a narrow
// button with a three-line arrow.
void TlvxCustomComboBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width(), h = height();
    if (!isEnabled()) {
        p.fillRect(rect(), qc(clBtnFace));
        p.setPen(qc(clBtnShadow));
        p.drawRect(0, 0, w - 1, h - 1);
    } else {
        p.setPen(qc(Active() ? clHighlight : clBtnFace));
        p.drawRect(0, 0, w - 1, h - 1);
        p.setPen(qc(clWindow));
        p.drawRect(1, 1, w - 3, h - 3);
        p.drawRect(1, 1, w - FButtonWidth - 2 - 3, h - 3);
        // The area before the edit part is filled with the window colour.
        if (FEditOffset > 0)
            p.fillRect(QRect(2, 2, FEditOffset, h - 4), qc(clWindow));
    }
    const QRect button(w - FButtonWidth - 3, 1, FButtonWidth + 2, h - 2);
    TColor arrow = clBtnText;
    if (!isEnabled()) {
        arrow = clGrayText;
    } else if (FDroppedDown) {
        // Open: the button is filled halfway between highlight and window colours.
        p.fillRect(button, qc(Blend(clHighlight, clWindow, 50)));
        p.setPen(qc(clHighlight));
        p.drawLine(button.left(), button.top(), button.left(), button.bottom());
        arrow = clCaptionText;
    } else if (Active()) {
        p.fillRect(button, qc(Blend(clHighlight, clWindow, 30)));
        p.setPen(qc(clHighlight));
        p.drawLine(button.left(), button.top(), button.left(), button.bottom());
    } else {
        p.fillRect(button, qc(clBtnFace));
        p.setPen(qc(clWindow));
        p.drawRect(button.adjusted(0, 0, -1, -1));
        p.drawLine(button.left(), button.top(), button.left(), button.bottom());
    }
    // The arrow is three lines, 5, 3 and 1 pixels long, each one pixel lower and narrower, forming
    // a downward triangle.
    const int x = FButtonWidth / 2 + w - FButtonWidth - 4;
    const int y = (h - 4) / 2 + 1;
    p.setPen(qc(arrow));
    for (int i = 0; i < 3; ++i)
        p.drawLine(x + i, y + i, x + 5 - i - 1, y + i);
}

void TlvxCustomComboBox::resizeEvent(QResizeEvent *Event)
{
    QComboBox::resizeEvent(Event);
    PlaceEdit();
}

void TlvxCustomComboBox::enterEvent(QEnterEvent *Event)
{
    FMouseInControl = true;
    QComboBox::enterEvent(Event);
    update();
}

void TlvxCustomComboBox::leaveEvent(QEvent *Event)
{
    FMouseInControl = false;
    QComboBox::leaveEvent(Event);
    update();
}

void TlvxCustomComboBox::changeEvent(QEvent *Event)
{
    QComboBox::changeEvent(Event);
    // Rows follow a new font, because the delegate reads FItemHeight.
    if (Event->type() == QEvent::FontChange)
        FItemHeight = GetFontHeight(font());
    if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::FontChange)
        update();
}

void TlvxCustomComboBox::focusInEvent(QFocusEvent *Event)
{
    QComboBox::focusInEvent(Event);
    update();
}

void TlvxCustomComboBox::focusOutEvent(QFocusEvent *Event)
{
    QComboBox::focusOutEvent(Event);
    update();
}

// The selected item's text goes back into the box after the key's own
// handling, keeping the selection in the edit part.
void TlvxCustomComboBox::keyPressEvent(QKeyEvent *Event)
{
    QComboBox::keyPressEvent(Event);
    QLineEdit *edit = lineEdit();
    // Only keys that produce text and only a box with a current item are handled.
    if (!edit || currentIndex() < 0 || Event->text().isEmpty())
        return;
    const int start = edit->selectionStart(), length = edit->selectedText().size();
    // The item's text is put back, and the same span is selected again, only when the edit differs
    // from it and has a selection.
    if (edit->text() != itemText(currentIndex()) && length > 0) {
        edit->setText(itemText(currentIndex()));
        edit->setSelection(start, length);
    }
}

// ----------------------------------------------------------------- tool bar panel

QUIRAMOR_IMPLEMENT_CLASS(TlvxTBPanel)
QUIRAMOR_IMPLEMENT_CLASS(TlvxPopupForm)

TlvxTBPanel::TlvxTBPanel(TComponent *AOwner) : TPanel(AOwner)
{
    SetAlign(alLeft);
    // Starts at 8 by 8 pixels.
    SetBounds(Left(), Top(), 8, 8);
    Widget()->setAutoFillBackground(true);
    Widget()->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TlvxTBPanel::SetParent(TWinControl *AParent)
{
    TPanel::SetParent(AParent);
    if (auto *panel = dynamic_cast<TPanel *>(AParent)) {
        const TWinControl *holder = panel->Parent();
        // Inside a panel whose own parent is aligned left or right, the panel stacks vertically
        // (alTop); otherwise it lines up horizontally (alLeft).
        const bool side = holder && (holder->Align() == alLeft || holder->Align() == alRight);
        SetAlign(side ? alTop : alLeft);
    }
}

// ----------------------------------------------------------------- popup form

namespace {
// Shared by every popup form; 0 until the first one loses activation.
qint64 g_popupClosed = 0;
}

TlvxPopupForm::TlvxPopupForm(TComponent *AOwner) : TForm(AOwner)
{
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetHeight(-11);
    SetClientWidth(658);
    SetClientHeight(28);
    OnDeactivate = [](TObject *Sender) {
        // The tick is recorded before Close, so LastCloseTick tells callers when the last popup
        // went away.
        g_popupClosed = lvxTickCount();
        static_cast<TlvxPopupForm *>(Sender)->Close();
    };
    OnClose = [](TObject *Sender, TCloseAction &Action) {
        // A popup closed without a modal result frees itself.
        if (static_cast<TlvxPopupForm *>(Sender)->ModalResult() == mrNone)
            Action = caFree;
    };
}

qint64 TlvxPopupForm::LastCloseTick()
{
    return g_popupClosed;
}
