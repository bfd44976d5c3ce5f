#pragma once
// The options form of the dBASE export, apart from the export so that the
// table writer compiles without the widgets.
#include "report/model/lvxExportBaseDialog.h"
#include <memory>

class QPlainTextEdit;
class TOpenDialog;
class TSaveDialog;

// The options form of the dBASE export: page range, code page, field names
// and whether to open the file.
class TlvxDBFExportDialog : public TForm {
public:
    explicit TlvxDBFExportDialog(QWidget *Parent = nullptr);
    ~TlvxDBFExportDialog() override;
    int ShowModal();
    // Loads the lines of a text file into mmFN; false when it cannot be read.
    bool LoadFieldNames(const QString &FileName);

    QPushButton *OkB, *CancelB, *btFNLoad;
    QGroupBox *GroupPageRange, *GroupQuality, *gbFNames;
    QRadioButton *AllRB, *CurPageRB, *PageNumbersRB, *rbFNAuto, *rbFNManual;
    QLineEdit *PageNumbersE;
    QLabel *DescrL;
    QCheckBox *OEMCB, *OpenCB;
    QPlainTextEdit *mmFN;
    std::unique_ptr<TOpenDialog> odFN;
    std::unique_ptr<TSaveDialog> sd;

protected:
    // Captions wider than the places laid out for them get room.
    void FormShow() override { FitCaptions(this); }
    bool FormKeyPress(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void btFNLoadClick();
};
