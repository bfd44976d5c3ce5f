#pragma once
// The window that asks what to do when a report made to inherit from a base
// template holds objects of the same names: delete or rename them.
#include "platform/forms/Forms.h"

class QLabel;
class QRadioButton;
class QPushButton;
class QWidget;

class TlvxInheritErrorForm : public TForm {
public:
    explicit TlvxInheritErrorForm(QWidget *Parent = nullptr);
    // 1 for OK, 2 for Cancel.
    int ShowModal() { return exec(); }
    // Esc and closing the window cancel.
    void reject() override;

    QLabel *MessageL() const { return m_message; }
    QWidget *PaintBox1() const { return m_paintBox; }
    QRadioButton *DeleteRB() const { return m_delete; }
    QRadioButton *RenameRB() const { return m_rename; }
    QPushButton *OkB() const { return m_ok; }
    QPushButton *CancelB() const { return m_cancel; }

private:
    QLabel *m_message;
    QWidget *m_paintBox;
    QRadioButton *m_delete;
    QRadioButton *m_rename;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
