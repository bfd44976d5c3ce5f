/*
 * The window behind a dialog page. Unless its owner carries the thread-safe tag, it takes a
 * default layout whose close handler refuses every close. Close, move and resize events run inside
 * Guarded, and only moves and resizes the user made reach OnModify.
 */
#include "report/model/lvxDialogWindow.h"
#include "platform/forms/EventGuard.h"

#include <QCloseEvent>
#include <QFont>
#include <QMoveEvent>
#include <QPalette>
#include <QResizeEvent>

TlvxDialogForm::TlvxDialogForm(TComponent *AOwner) : TForm(static_cast<TComponent *>(nullptr))
{
    m_threadSafe = AOwner && AOwner->Tag() == ThreadSafeTag;
    if (!m_threadSafe)
        ReadLayout();
}

void TlvxDialogForm::ReadLayout()
{
    setWindowTitle(QStringLiteral(" "));
    resize(116, 59);
    setBackgroundRole(QPalette::Button);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    OnCloseQuery = [] { return false; };
}

void TlvxDialogForm::closeEvent(QCloseEvent *Event)
{
    Guarded([&] {
        // With no OnCloseQuery set the window closes as usual; a handler that returns false keeps
        // it open by ignoring the event.
        if (OnCloseQuery && !OnCloseQuery()) {
            Event->ignore();
            return;
        }
        TForm::closeEvent(Event);
    });
}

// Only a move or resize the user made (a spontaneous one) counts.
void TlvxDialogForm::Modified(bool ByUser)
{
    if (ByUser && OnModify)
        OnModify(this);
}

void TlvxDialogForm::moveEvent(QMoveEvent *Event)
{
    Guarded([&] {
        TForm::moveEvent(Event);
        Modified(Event->spontaneous());
    });
}

void TlvxDialogForm::resizeEvent(QResizeEvent *Event)
{
    Guarded([&] {
        TForm::resizeEvent(Event);
        Modified(Event->spontaneous());
    });
}
