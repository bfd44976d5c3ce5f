#include "platform/forms/Forms.h"
#include "platform/core/Exceptions.h"
#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

// Key preview: sees the keys of all the form's controls before they do. A
// separate object, so that the form's own eventFilter stays for its subclasses.
class TKeyPreview : public QObject {
public:
    explicit TKeyPreview(TForm *form) : QObject(form), m_form(form) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress
            && m_form->PreviewKey(watched, static_cast<QKeyEvent *>(event));
    }

private:
    TForm *m_form;
};

TForm::TForm(QWidget *parent) : QDialog(parent) {}

void TForm::showEvent(QShowEvent *event)
{
    if (!m_keyPreview) {
        m_keyPreview = new TKeyPreview(this);
        qApp->installEventFilter(m_keyPreview);
    }
    QDialog::showEvent(event);
    // The window system showing it again (after a minimize) is no new show.
    // A failure of the show step goes to the default handler: exceptions
    // must not cross the event loop.
    if (!event->spontaneous()) {
        try {
            FormShow();
        } catch (const Exception &e) {
            ShowException(e.Message());
        }
    }
}

bool TForm::PreviewKey(QObject *watched, QKeyEvent *key)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!isVisible() || !w || w->window() != this)
        return false;
    try {
        if (FormKeyPress(key))
            return true;
    } catch (const Exception &e) {
        ShowException(e.Message());
        return true;
    }
    if (m_enterAsTab && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && key->modifiers() == Qt::NoModifier) {
        // A focused push button takes Enter as its click, as it always does.
        if (auto *botao = qobject_cast<QPushButton *>(w); botao && botao->isEnabled())
            botao->click();
        else
            focusNextChild();
        return true;
    }
    return false;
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
