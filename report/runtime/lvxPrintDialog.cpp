#include "report/runtime/lvxPrintDialog.h"

#include "report/model/lvxClass.h"
#include "report/model/lvxRes.h"
#include "report/runtime/lvxPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QString res(const char *Key) { return lvxResources()->Get(QString::fromLatin1(Key)); }

template <class T> T *named(T *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}
} // namespace

TlvxPrintDialog::TlvxPrintDialog(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("lvxPrintDialog"));
    setWindowTitle(lvxGet(200));
    resize(557, 333);
    auto *grid = new QGridLayout(this);

    // Printer.
    auto *printerGB = new QGroupBox(this);
    auto *printerBox = new QGridLayout(printerGB);
    Label12 = named(new QLabel(lvxGet(201), printerGB), "Label12");
    NameL = named(new QLabel(lvxGet(212), printerGB), "NameL");
    PrintersCB = named(new QComboBox(printerGB), "PrintersCB");
    PropButton = named(new QPushButton(lvxGet(209), printerGB), "PropButton");
    WhereL = named(new QLabel(lvxGet(208), printerGB), "WhereL");
    WhereL1 = named(new QLabel(printerGB), "WhereL1");
    FileCB = named(new QCheckBox(lvxGet(210), printerGB), "FileCB");
    printerBox->addWidget(Label12, 0, 0, 1, 3);
    printerBox->addWidget(NameL, 1, 0);
    printerBox->addWidget(PrintersCB, 1, 1);
    printerBox->addWidget(PropButton, 1, 2);
    printerBox->addWidget(WhereL, 2, 0);
    printerBox->addWidget(WhereL1, 2, 1);
    printerBox->addWidget(FileCB, 2, 2);
    grid->addWidget(printerGB, 0, 0, 1, 2);

    // Pages.
    auto *pagesGB = new QGroupBox(this);
    auto *pagesBox = new QGridLayout(pagesGB);
    Label1 = named(new QLabel(lvxGet(202), pagesGB), "Label1");
    AllRB = named(new QRadioButton(lvxGet(3), pagesGB), "AllRB");
    CurPageRB = named(new QRadioButton(lvxGet(4), pagesGB), "CurPageRB");
    PageNumbersRB = named(new QRadioButton(lvxGet(5), pagesGB), "PageNumbersRB");
    PageNumbersE = named(new QLineEdit(pagesGB), "PageNumbersE");
    DescrL = named(new QLabel(lvxGet(9), pagesGB), "DescrL");
    DescrL->setWordWrap(true);
    AllRB->setChecked(true);
    pagesBox->addWidget(Label1, 0, 0, 1, 2);
    pagesBox->addWidget(AllRB, 1, 0, 1, 2);
    pagesBox->addWidget(CurPageRB, 2, 0, 1, 2);
    pagesBox->addWidget(PageNumbersRB, 3, 0);
    pagesBox->addWidget(PageNumbersE, 3, 1);
    pagesBox->addWidget(DescrL, 4, 0, 1, 2);
    grid->addWidget(pagesGB, 1, 0);

    // Copies.
    auto *copiesGB = new QGroupBox(this);
    auto *copiesBox = new QGridLayout(copiesGB);
    Label2 = named(new QLabel(lvxGet(205), copiesGB), "Label2");
    CopiesL = named(new QLabel(lvxGet(203), copiesGB), "CopiesL");
    CopiesE = named(new QSpinBox(copiesGB), "CopiesE");
    CopiesE->setRange(1, 1000);
    CopiesE->setValue(1);
    CollateCB = named(new QCheckBox(lvxGet(204), copiesGB), "CollateCB");
    CollateCB->setChecked(true);
    copiesBox->addWidget(Label2, 0, 0, 1, 2);
    copiesBox->addWidget(CopiesL, 1, 0);
    copiesBox->addWidget(CopiesE, 1, 1);
    copiesBox->addWidget(CollateCB, 2, 0, 1, 2);
    grid->addWidget(copiesGB, 1, 1);

    // Other options.
    OtherGB = named(new QGroupBox(lvxGet(207), this), "OtherGB");
    auto *otherBox = new QGridLayout(OtherGB);
    PrintL = named(new QLabel(lvxGet(206), OtherGB), "PrintL");
    OrderL = named(new QLabel(lvxGet(211), OtherGB), "OrderL");
    DuplexL = named(new QLabel(lvxGet(216), OtherGB), "DuplexL");
    PrintPagesCB = named(new QComboBox(OtherGB), "PrintPagesCB");
    PrintPagesCB->addItems({res("ppAll"), res("ppOdd"), res("ppEven")});
    OrderCB = named(new QComboBox(OtherGB), "OrderCB");
    OrderCB->addItems({res("poDirect"), res("poReverse")});
    DuplexCB = named(new QComboBox(OtherGB), "DuplexCB");
    DuplexCB->addItems({res("dupDefault"), res("dupVert"), res("dupHorz"), res("dupSimpl")});
    otherBox->addWidget(PrintL, 0, 0);
    otherBox->addWidget(PrintPagesCB, 0, 1);
    otherBox->addWidget(OrderL, 1, 0);
    otherBox->addWidget(OrderCB, 1, 1);
    otherBox->addWidget(DuplexL, 2, 0);
    otherBox->addWidget(DuplexCB, 2, 1);
    grid->addWidget(OtherGB, 2, 0);

    // Print mode.
    ScaleGB = named(new QGroupBox(lvxGet(213), this), "ScaleGB");
    auto *scaleBox = new QGridLayout(ScaleGB);
    PrintModeCB = named(new QComboBox(ScaleGB), "PrintModeCB");
    PrintModeCB->addItems({res("pmDefault"), res("pmSplit"), res("pmJoin"), res("pmScale")});
    PagSizeL = named(new QLabel(lvxGet(214), ScaleGB), "PagSizeL");
    PagPageSizeCB = named(new QComboBox(ScaleGB), "PagPageSizeCB");
    scaleBox->addWidget(PrintModeCB, 0, 0, 1, 2);
    scaleBox->addWidget(PagSizeL, 1, 0);
    scaleBox->addWidget(PagPageSizeCB, 1, 1);
    grid->addWidget(ScaleGB, 2, 1);

    auto *buttons = new QHBoxLayout;
    OkB = named(new QPushButton(lvxGet(1), this), "OkB");
    CancelB = named(new QPushButton(lvxGet(2), this), "CancelB");
    OkB->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OkB);
    buttons->addWidget(CancelB);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
    connect(PropButton, &QPushButton::clicked, this, &TlvxPrintDialog::PropButtonClick);
    connect(PrintersCB, &QComboBox::activated, this, &TlvxPrintDialog::PrintersCBClick);
    connect(PrintModeCB, &QComboBox::activated, this, &TlvxPrintDialog::PrintModeCBClick);
    connect(PageNumbersE, &QLineEdit::textEdited, this, [this] { PageNumbersRB->setChecked(true); });
    connect(PageNumbersRB, &QRadioButton::clicked, this, [this] {
        if (isVisible())
            PageNumbersE->setFocus();
    });

    TlvxPrinters *printers = lvxInstalledPrinters();
    PrintersCB->addItems(printers->Printers());
    PrintersCB->setCurrentIndex(printers->PrinterIndex());
    PrintersCBClick();
    OldIndex = printers->PrinterIndex();
    if (layoutDirection() == Qt::RightToLeft)
        setLayoutDirection(Qt::RightToLeft);
}

void TlvxPrintDialog::showEvent(QShowEvent *Event)
{
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    QDialog::showEvent(Event);
}

void TlvxPrintDialog::FormShow()
{
    TlvxPrintOptions *o = AReport ? AReport->PrintOptions() : nullptr;
    if (!o)
        return;
    CopiesE->setValue(o->Copies());
    CollateCB->setChecked(o->Collate());
    PageNumbersE->setText(o->PageNumbers());
    if (!o->PageNumbers().isEmpty())
        PageNumbersRB->setChecked(true);
    PrintPagesCB->setCurrentIndex(o->PrintPages());
    OrderCB->setCurrentIndex(o->Reverse() ? 1 : 0);
    PrintModeCB->setCurrentIndex(o->PrintMode());
    DuplexCB->setCurrentIndex(ADuplexMode);
    PrintModeCBClick();
    if (o->PrintMode() != pmDefault)
        if (TlvxCustomPrinter *p = lvxInstalledPrinters()->Printer()) {
            const int i = p->PaperIndex(o->PrintOnSheet());
            if (i > 0)
                PagPageSizeCB->setCurrentIndex(i);
        }
}

void TlvxPrintDialog::PrintersCBClick()
{
    TlvxPrinters *printers = lvxInstalledPrinters();
    int sheet = -1;
    if (PagPageSizeCB->currentIndex() > 0)
        if (TlvxCustomPrinter *old = printers->Printer())
            sheet = old->PaperNameToNumber(PagPageSizeCB->currentText());
    printers->SetPrinterIndex(PrintersCB->currentIndex());
    TlvxCustomPrinter *p = printers->Printer();
    WhereL1->setText(p ? p->Port() : QString());
    PagPageSizeCB->clear();
    PagPageSizeCB->addItem(res("pgDefault"));
    if (p)
        PagPageSizeCB->addItems(p->Papers().mid(1));
    const int i = p && sheet != -1 ? p->PaperIndex(sheet) : -1;
    PagPageSizeCB->setCurrentIndex(i > 0 ? i : 0);
}

void TlvxPrintDialog::PrintModeCBClick()
{
    if (PrintModeCB->currentIndex() == pmDefault) {
        PagPageSizeCB->setCurrentIndex(0);
        PagPageSizeCB->setEnabled(false);
        return;
    }
    PagPageSizeCB->setEnabled(true);
    if (PagPageSizeCB->currentIndex() == 0)
        if (TlvxCustomPrinter *p = lvxInstalledPrinters()->Printer()) {
            const int i = p->PaperIndex(DMPAPER_A4);
            if (i > 0)
                PagPageSizeCB->setCurrentIndex(i);
        }
}

void TlvxPrintDialog::PropButtonClick()
{
    TlvxCustomPrinter *p = lvxInstalledPrinters()->Printer();
    if (!p)
        return;
    p->PropertiesDlg();
    TlvxDuplexMode mode = dmNone;
    switch (p->Duplex()) {
    case DMDUP_SIMPLEX: mode = dmSimplex; break;
    case DMDUP_VERTICAL: mode = dmVertical; break;
    case DMDUP_HORIZONTAL: mode = dmHorizontal; break;
    default: break;
    }
    if (mode != dmNone) {
        ADuplexMode = mode;
        DuplexCB->setCurrentIndex(mode);
    }
}

void TlvxPrintDialog::done(int Result)
{
    TlvxPrinters *printers = lvxInstalledPrinters();
    if (Result == QDialog::Accepted) {
        if (TlvxCustomPrinter *p = printers->Printer()) {
            p->SetFileName(QString());
            if (FileCB->isChecked()) {
                QString filter = lvxGet(510);
                filter = filter.section(u'|', 0, 0);
                const QString name = QFileDialog::getSaveFileName(this, lvxGet(507), QString(), filter);
                if (name.isEmpty())
                    Result = QDialog::Rejected;
                else
                    p->SetFileName(QFileInfo(name).path() + u'/' + QFileInfo(name).completeBaseName() +
                                   QStringLiteral(".prn"));
            }
        }
    }
    if (Result != QDialog::Accepted)
        printers->SetPrinterIndex(OldIndex);
    TlvxPrintOptions *o = AReport ? AReport->PrintOptions() : nullptr;
    if (Result == QDialog::Accepted && o) {
        o->SetCopies(CopiesE->value() > 0 ? CopiesE->value() : 1);
        o->SetCollate(CollateCB->isChecked());
        if (AllRB->isChecked())
            o->SetPageNumbers(QString());
        else if (CurPageRB->isChecked()) {
            TlvxCustomPreviewPages *pages = AReport->PreviewPages();
            o->SetPageNumbers(QString::number(pages ? pages->CurPreviewPage() : 0));
        } else
            o->SetPageNumbers(PageNumbersE->text());
        o->SetPrintPages(TlvxPrintPages(PrintPagesCB->currentIndex()));
        ADuplexMode = TlvxDuplexMode(DuplexCB->currentIndex());
        o->SetReverse(OrderCB->currentIndex() == 1);
        o->SetPrintMode(TlvxPrintMode(PrintModeCB->currentIndex()));
        TlvxCustomPrinter *p = printers->Printer();
        o->SetPrintOnSheet(p ? p->PaperNameToNumber(PagPageSizeCB->currentText()) : DMPAPER_USER);
    }
    QDialog::done(Result);
}
