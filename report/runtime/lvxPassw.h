#pragma once
// The prompt for the password of a protected report template.
#include "platform/forms/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TlvxPasswordForm : public TForm {
public:
    explicit TlvxPasswordForm(QWidget *Parent = nullptr);
    // 1 when confirmed, 2 when cancelled.
    int ShowModal() { return exec(); }
    void reject() override;

    QLabel *PasswordL() const { return m_label; }
    QLineEdit *PasswordE() const { return m_edit; }
    QPushButton *OkB() const { return m_ok; }
    QPushButton *CancelB() const { return m_cancel; }

private:
    QLabel *m_label;
    QLineEdit *m_edit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

// Installs this form as the report options' password prompt, over the
// active window.
void lvxRegisterPasswordForm();
