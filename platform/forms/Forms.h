#pragma once
// The form: a window shown modally or not, with the framework's habits that
// the program relies on (Esc closes only where asked, key preview, a show step).
#include <QDialog>

class QKeyEvent;

// The framework's modal results, as forms and buttons answer them.
enum TModalResult : int {
    mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo, mrClose, mrHelp, mrTryAgain, mrContinue,
    mrAll, mrNoToAll, mrYesToAll
};

class TForm : public QDialog {
public:
    explicit TForm(QWidget *parent = nullptr);

    // Shows the window modally and returns when it closes.
    int ShowModal() { return exec(); }

    void SetEscCloses(bool on) { m_escCloses = on; }
    // Enter in an edit moves to the next control (data-entry windows).
    void SetEnterAsTab(bool on) { m_enterAsTab = on; }

protected:
    // The show step, run each time the window is shown.
    virtual void FormShow() {}
    // Sees every key before the focused control when it returns true to eat it.
    virtual bool FormKeyPress(QKeyEvent *) { return false; }

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TKeyPreview;
    bool PreviewKey(QObject *watched, QKeyEvent *key);

    bool m_escCloses = false;
    bool m_enterAsTab = false;
    QObject *m_keyPreview = nullptr;
};
