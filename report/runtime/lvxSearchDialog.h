#pragma once
// The find dialog of the preview: the text, whether to search from the
// first page and whether case counts. The text typed last is offered again
// the next time the dialog opens.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TlvxSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit TlvxSearchDialog(QWidget *AOwner = nullptr);

    QWidget *Panel2, *ReplacePanel, *Panel3;
    QLabel *TextL, *ReplaceL;
    QLineEdit *TextE, *ReplaceE;
    QGroupBox *SearchL;
    QCheckBox *TopCB, *CaseCB;
    QPushButton *OkB, *CancelB;

    void done(int Result) override;
    // The process-wide remembered text.
    static QString &RememberedText();

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
};
