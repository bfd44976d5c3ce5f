#pragma once
// The print dialog: printer, pages, copies and collation, odd or even
// pages, order, duplex and the print mode with its sheet. Writes the
// choices into the report's print options and hands back the duplex mode.
#include "report/model/lvxComponent.h"
#include "report/model/lvxReportOptions.h"

#include <QDialog>
#include <QImage>
#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TlvxComponent;

class TlvxPrintDialog : public QDialog {
    Q_OBJECT
public:
    explicit TlvxPrintDialog(QWidget *AOwner = nullptr);

    // Set by the caller before showing.
    TlvxComponent *AReport = nullptr;
    TlvxDuplexMode ADuplexMode = dmNone;
    // The printer current when the dialog opened.
    int OldIndex = -1;

    // The choices of the report's print options into the controls.
    void FormShow();
    void PrintersCBClick();
    void PrintModeCBClick();
    void PropButtonClick();

    QComboBox *PrintersCB, *PrintPagesCB, *OrderCB, *DuplexCB, *PrintModeCB, *PagPageSizeCB;
    QPushButton *PropButton, *OkB, *CancelB;
    QLabel *Label12, *NameL, *WhereL, *WhereL1, *Label1, *DescrL, *Label2, *CopiesL, *PrintL, *OrderL, *DuplexL,
        *PagSizeL;
    QCheckBox *FileCB, *CollateCB;
    QRadioButton *AllRB, *CurPageRB, *PageNumbersRB;
    QLineEdit *PageNumbersE;
    QSpinBox *CopiesE;
    QLabel *CopiesPB;
    QGroupBox *OtherGB, *ScaleGB;
    // The copies pictures and one picture per print mode, drawn for the
    // screen's pixel density.
    QImage CollateImg, NonCollateImg;
    QList<QImage> PrintModeIL;

    // A layout length of 96 dpi at Dpi: kept at 96 dpi and below.
    static int ScaleForDpi(int Value, int Dpi);
    int Scaled(int Value) const;
    void PaintCopies();

    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    bool m_shown = false;
};
