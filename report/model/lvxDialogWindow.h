#pragma once
// The window behind a report's dialog page, which owns it and mirrors
// itself into it.
#include "platform/core/Classes.h"
#include "platform/forms/Forms.h"
#include <functional>

class TlvxDialogForm : public TForm {
public:
    // The tag a dialog page carries while it creates its form in
    // thread-safe mode.
    static constexpr int ThreadSafeTag = 318;

    // ThreadSafe when AOwner exists and carries ThreadSafeTag; the form
    // itself has no owner (its dialog page frees it). Outside thread-safe
    // mode the form takes its layout; in it the form starts empty and the
    // dialog page builds it.
    explicit TlvxDialogForm(TComponent *AOwner = nullptr);

    bool ThreadSafe() const { return m_threadSafe; }
    void SetThreadSafe(bool Value) { m_threadSafe = Value; }
    // After the user moved or resized the form (the form is the sender).
    std::function<void(TlvxDialogForm *Sender)> OnModify;
    // Whether the form may close; the layout's handler refuses, and the
    // dialog page replaces it while it shows the form.
    std::function<bool()> OnCloseQuery;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void ReadLayout();
    void Modified(bool ByUser);

    bool m_threadSafe = false;
};
