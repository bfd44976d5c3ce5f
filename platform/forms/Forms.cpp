#include "platform/forms/Forms.h"

#include <QApplication>
#include <QKeyEvent>

TForm::TForm(QWidget *parent) : QDialog(parent) {}

void TForm::showEvent(QShowEvent *event)
{
    if (!m_filterInstalled) {
        // Key preview: the form sees keys of all its controls first.
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    QDialog::showEvent(event);
    FormShow();
}

bool TForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == this || isAncestorOf(w)) && w->window() == this) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (FormKeyPress(key))
                return true;
            if (m_enterAsTab && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && key->modifiers() == Qt::NoModifier) {
                focusNextChild();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !m_escCloses) {
        event->ignore();
        return;
    }
    // Enter must not press a default button behind the program's back.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_enterAsTab) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
