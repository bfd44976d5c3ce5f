#pragma once
// The small modeless window that shows a message, a progress bar and a
// Cancel button while a report is built in the old progress style or an
// export runs. It disables the window that was active, pumps events on
// every step, and records a cancel request in Terminated.
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class TlvxProgress : public QWidget {
public:
    explicit TlvxProgress(QWidget *Parent = nullptr);
    ~TlvxProgress() override;

    void Execute(int MaxValue, const QString &Msg, bool ShowProgress, bool ShowCancel);
    // One step, while below the maximum.
    void Tick();
    void Reset() { SetPosition(0); }
    int Position() const { return m_position; }
    void SetPosition(int Value);
    const QString &Message() const { return m_message; }
    void SetMessage(const QString &Value);
    bool ShowProgress() const { return m_showProgress; }
    void SetShowProgress(bool Value);
    bool Terminated() const { return m_terminated; }
    // True closes (hides) the window.
    void SetTerminated(bool Value);

    // Closes every progress window shown: one kept in front would cover an
    // error box and hide its text until the box is answered. The window it
    // disabled stays so until the work ends and the progress window goes.
    static void HideAll();

    QLabel *LMessage() const { return m_label; }
    QProgressBar *Bar() const { return m_bar; }
    QPushButton *CancelB() const { return m_cancel; }

protected:
    void hideEvent(QHideEvent *Event) override;
    // Esc presses the Cancel button, as in a dialog.
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

private:
    void enableActiveForm();

    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    QPointer<QWidget> m_activeForm;
    bool m_terminated = false;
    int m_position = 0;
    QString m_message;
    bool m_showProgress = true;
    bool m_keepFormDisabled = false;
    QPoint m_dragOffset;
};
