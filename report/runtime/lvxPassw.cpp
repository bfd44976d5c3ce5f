/*
 * Builds the fixed-size password dialog by hand and installs it as the report options' password
 * prompt. The constructor places an icon, a label, a masked edit and two buttons at fixed pixel
 * positions, then takes their texts from the resource strings. OK ends the dialog with 1, and
 * Cancel or Esc ends it with 2. The installed prompt treats any answer but 1 as a refusal and
 * copies the edit's text only on 1.
 */
#include "report/runtime/lvxPassw.h"
#include "platform/forms/EventGuard.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

TlvxPasswordForm::TlvxPasswordForm(QWidget *Parent) : TForm(Parent)
{
    setFixedSize(252, 92);
    // Esc is the cancel button: the dialog's reject answers 2.
    SetEscCloses(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    auto *image = new QLabel(this);
    image->setGeometry(8, 8, 32, 32);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    m_label = new QLabel(this);
    m_label->setGeometry(88, 8, 157, 17);
    m_edit = new QLineEdit(this);
    m_edit->setGeometry(88, 28, 157, 21);
    m_edit->setEchoMode(QLineEdit::Password);
    m_ok = new QPushButton(this);
    m_ok->setGeometry(88, 60, 75, 25);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setGeometry(168, 60, 75, 25);
    connect(m_ok, &QPushButton::clicked, this, GuardSlot([this] { done(1); }));
    connect(m_cancel, &QPushButton::clicked, this, GuardSlot([this] { done(2); }));
    setTabOrder(m_edit, m_ok);
    setTabOrder(m_ok, m_cancel);
    m_edit->setFocus();

    setWindowTitle(lvxGet(5000));
    m_label->setText(lvxGet(5001));
    m_ok->setText(lvxGet(1));
    m_cancel->setText(lvxGet(2));
    if (QApplication::layoutDirection() == Qt::RightToLeft)
        setLayoutDirection(Qt::RightToLeft);
}

// Esc comes through reject, and answering 2 here makes it the same as pressing Cancel, which the
// prompt reads as a refusal.
void TlvxPasswordForm::reject()
{
    done(2);
}

void lvxRegisterPasswordForm()
{
    lvxSetPasswordPrompt([](QString &Password) {
        // A new dialog is made for each prompt, parented to whatever window is active, and it is
        // destroyed when the lambda returns.
        TlvxPasswordForm form(QApplication::activeWindow());
        if (form.ShowModal() != 1)
            return false;
        Password = form.PasswordE()->text();
        return true;
    });
}
