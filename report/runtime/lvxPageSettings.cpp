/*
 * A fixed-size dialog for a report page's paper size, width and height, orientation and margins,
 * and for whether the change applies to the current page or to all pages. FormShow fills the
 * widgets from FPage, converting millimetres into the unit stored in the report's ini file.
 * SizeCBClick and OrientationClick send the chosen paper and orientation to the installed
 * printer's SetViewParams and read the resulting sheet size back into the fields. FUpdating is
 * held while the form fills its own fields. done writes the page only when the dialog is accepted,
 * and lvxShowPageSettings runs it modally.
 */
#include "report/runtime/lvxPageSettings.h"

#include "platform/core/Exceptions.h"
#include "platform/core/IniFiles.h"
#include "platform/forms/EventGuard.h"
#include "report/model/lvxChm.h"
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "report/runtime/lvxPrinter.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

namespace {

// Paper number of the custom sheet. FormShow selects it when the page's paper is not in the
// printer's list, and SizeCBClick exchanges its sides when the orientation is turned.
constexpr int kCustomPaper = 256;

// With no width given (W < 0) the widget keeps its own size and is only moved. Returning the
// widget lets each line create, name and place a member in one assignment.
template <class T> T *placed(T *Widget, const char *Name, int X, int Y, int W = -1, int H = -1)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    if (W < 0)
        Widget->move(X, Y);
    else
        Widget->setGeometry(X, Y, W, H);
    return Widget;
}

// A sheet with a folded corner, upright or lying.
QPixmap pageSymbol(bool Landscape)
{
    // Landscape swaps the sides. The pixmap is 2 px larger because the outline runs from 1 to w
    // and h.
    const int w = Landscape ? 40 : 30, h = Landscape ? 30 : 40;
    QPixmap pixmap(w + 2, h + 2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const int fold = 9;
    // The outline cuts the top-right corner by fold pixels, and the grey triangle drawn next fills
    // that cut.
    const QPolygon sheet({QPoint(1, 1), QPoint(w - fold, 1), QPoint(w, 1 + fold), QPoint(w, h), QPoint(1, h)});
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.setBrush(QColor(220, 220, 220));
    p.drawPolygon(QPolygon({QPoint(w - fold, 1), QPoint(w - fold, 1 + fold), QPoint(w, 1 + fold)}));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    // Text lines start at y = 14, every 5 px, stopping 4 px above the bottom. Portrait (h = 40)
    // gets 14, 19, 24, 29 and 34; landscape (h = 30) gets 14, 19 and 24.
    for (int y = 14; y < h - 4; y += 5)
        p.drawLine(6, y, w - 6, y);
    return pixmap;
}

} // namespace

TlvxPageSettingsForm::TlvxPageSettingsForm(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("lvxPageSettingsForm"));
    setFixedSize(286, 359);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    SizeL = placed(new QGroupBox(this), "SizeL", 4, 4, 277, 101);
    SizeCB = placed(new QComboBox(SizeL), "SizeCB", 8, 18, 261, 21);
    WidthL = placed(new QLabel(SizeL), "WidthL", 8, 48);
    WidthE = placed(new QLineEdit(SizeL), "WidthE", 64, 46, 45, 21);
    UnitL1 = placed(new QLabel(SizeL), "UnitL1", 112, 48);
    HeightL = placed(new QLabel(SizeL), "HeightL", 8, 72);
    HeightE = placed(new QLineEdit(SizeL), "HeightE", 64, 70, 45, 21);
    UnitL2 = placed(new QLabel(SizeL), "UnitL2", 112, 72);

    OrientationL = placed(new QGroupBox(this), "OrientationL", 4, 108, 277, 65);
    PortraitRB = placed(new QRadioButton(OrientationL), "PortraitRB", 8, 20, 109, 17);
    LandscapeRB = placed(new QRadioButton(OrientationL), "LandscapeRB", 8, 40, 109, 17);
    PortraitImg = placed(new QLabel(OrientationL), "PortraitImg", 148, 21);
    LandscapeImg = placed(new QLabel(OrientationL), "LandscapeImg", 145, 25);
    PortraitImg->setPixmap(pageSymbol(false));
    PortraitImg->adjustSize();
    LandscapeImg->setPixmap(pageSymbol(true));
    LandscapeImg->adjustSize();

    MarginsL = placed(new QGroupBox(this), "MarginsL", 4, 176, 277, 73);
    LeftL = placed(new QLabel(MarginsL), "LeftL", 8, 20);
    MarginLeftE = placed(new QLineEdit(MarginsL), "MarginLeftE", 64, 18, 40, 21);
    UnitL3 = placed(new QLabel(MarginsL), "UnitL3", 108, 20);
    TopL = placed(new QLabel(MarginsL), "TopL", 8, 44);
    MarginTopE = placed(new QLineEdit(MarginsL), "MarginTopE", 64, 42, 40, 21);
    UnitL4 = placed(new QLabel(MarginsL), "UnitL4", 108, 44);
    RightL = placed(new QLabel(MarginsL), "RightL", 156, 20);
    MarginRightE = placed(new QLineEdit(MarginsL), "MarginRightE", 212, 18, 40, 21);
    UnitL5 = placed(new QLabel(MarginsL), "UnitL5", 256, 20);
    BottomL = placed(new QLabel(MarginsL), "BottomL", 156, 44);
    MarginBottomE = placed(new QLineEdit(MarginsL), "MarginBottomE", 212, 42, 40, 21);
    UnitL6 = placed(new QLabel(MarginsL), "UnitL6", 256, 44);

    OtherL = placed(new QGroupBox(this), "OtherL", 4, 252, 277, 65);
    ApplyToCurRB = placed(new QRadioButton(OtherL), "ApplyToCurRB", 8, 20, 261, 17);
    ApplyToAllRB = placed(new QRadioButton(OtherL), "ApplyToAllRB", 8, 40, 261, 17);
    // With "current page" checked by default, NeedRebuild stays false unless the user picks all
    // pages.
    ApplyToCurRB->setChecked(true);

    OKB = placed(new QPushButton(this), "OKB", 126, 328, 75, 25);
    CancelB = placed(new QPushButton(this), "CancelB", 206, 328, 75, 25);
    OKB->setDefault(true);

    connect(OKB, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
    connect(PortraitRB, &QRadioButton::clicked, this, GuardSlot([this] { OrientationClick(); }));
    connect(LandscapeRB, &QRadioButton::clicked, this, GuardSlot([this] { OrientationClick(); }));
    connect(SizeCB, &QComboBox::activated, this, GuardSlot([this] { SizeCBClick(); }));
    // A size the user types by hand moves the paper list to its first entry. FUpdating keeps the
    // form's own fills from doing so.
    for (QLineEdit *edit : {WidthE, HeightE})
        connect(edit, &QLineEdit::textEdited, this, GuardSlot([this] {
            if (!FUpdating && SizeCB->count() > 0)
                SizeCB->setCurrentIndex(0);
        }));
    SetTexts();
}

void TlvxPageSettingsForm::SetTexts()
{
    setWindowTitle(lvxGet(400));
    SizeL->setTitle(lvxGet(403));
    WidthL->setText(lvxGet(401));
    HeightL->setText(lvxGet(402));
    OrientationL->setTitle(lvxGet(404));
    PortraitRB->setText(lvxGet(410));
    LandscapeRB->setText(lvxGet(411));
    MarginsL->setTitle(lvxGet(409));
    LeftL->setText(lvxGet(405));
    TopL->setText(lvxGet(406));
    RightL->setText(lvxGet(407));
    BottomL->setText(lvxGet(408));
    OtherL->setTitle(lvxGet(412));
    ApplyToCurRB->setText(lvxGet(413));
    ApplyToAllRB->setText(lvxGet(414));
    OKB->setText(lvxGet(1));
    CancelB->setText(lvxGet(2));
    for (QLabel *label : {WidthL, HeightL, LeftL, TopL, RightL, BottomL})
        label->adjustSize();
}

bool TlvxPageSettingsForm::NeedRebuild() const
{
    return ApplyToAllRB->isChecked();
}

// FUnits 1 is inches and every other value is centimetres, for example 210 mm gives 21 and 25.4 mm
// gives 1.
QString TlvxPageSettingsForm::ToUnits(long double MM) const
{
    return lvxFloatToStr(FUnits == 1 ? MM / 25.4L : MM / 10);
}

// Inverse of ToUnits. Text that lvxStrToFloat rejects with EConvertError yields Fallback, so a
// field that does not parse leaves the value unchanged.
long double TlvxPageSettingsForm::FromUnits(const QLineEdit *Edit, long double Fallback) const
{
    try {
        const long double value = lvxStrToFloat(Edit->text());
        return FUnits == 1 ? value * 25.4L : value * 10;
    } catch (const EConvertError &) {
        return Fallback;
    }
}

void TlvxPageSettingsForm::showEvent(QShowEvent *Event)
{
    Guarded([&] {
        QDialog::showEvent(Event);
        FormShow();
    });
}

void TlvxPageSettingsForm::FormShow()
{
    // FUpdating stays set until the end, so the OrientationClick below only switches the images:
    // its call to SizeCBClick returns at once and does not push the page to the printer.
    FUpdating = true;
    SetTexts();
    // Units fall back to 0 (centimetres) without a report or an ini store. Values 0, 2 and 3 show
    // the centimetre label and 1 the inch label; any other value leaves the labels empty.
    FUnits = 0;
    if (FReport) {
        std::unique_ptr<TCustomIniFile> store(FReport->GetIniFile());
        if (store)
            FUnits = store->ReadInteger(QStringLiteral("Form5.TlvxDesignerForm"), QStringLiteral("Units"), 0);
    }
    QString unit;
    if (FUnits == 0 || FUnits == 2 || FUnits == 3)
        unit = lvxResources()->Get(QStringLiteral("uCm"));
    else if (FUnits == 1)
        unit = lvxResources()->Get(QStringLiteral("uInch"));
    for (QLabel *label : {UnitL1, UnitL2, UnitL3, UnitL4, UnitL5, UnitL6}) {
        label->setText(unit);
        label->adjustSize();
    }

    SizeCB->clear();
    if (TlvxCustomPrinter *printer = lvxInstalledPrinters()->Printer()) {
        SizeCB->addItems(printer->Papers());
        // If neither the page's paper nor the custom entry is found, the index stays -1 and the
        // list shows no selection.
        int index = FPage ? printer->PaperIndex(FPage->PaperSize()) : -1;
        if (index < 0)
            index = printer->PaperIndex(kCustomPaper);
        SizeCB->setCurrentIndex(index);
    }
    if (FPage) {
        WidthE->setText(ToUnits(FPage->PaperWidth()));
        HeightE->setText(ToUnits(FPage->PaperHeight()));
        MarginLeftE->setText(ToUnits(FPage->LeftMargin()));
        MarginRightE->setText(ToUnits(FPage->RightMargin()));
        MarginTopE->setText(ToUnits(FPage->TopMargin()));
        MarginBottomE->setText(ToUnits(FPage->BottomMargin()));
        PortraitRB->setChecked(FPage->Orientation() == poPortrait);
        LandscapeRB->setChecked(FPage->Orientation() == poLandscape);
    }
    // Records the orientation currently displayed, so SizeCBClick can tell a real turn from a
    // repeated click.
    m_landscapeShown = LandscapeRB->isChecked();
    OrientationClick();
    FUpdating = false;
}

void TlvxPageSettingsForm::OrientationClick()
{
    PortraitImg->setVisible(PortraitRB->isChecked());
    LandscapeImg->setVisible(LandscapeRB->isChecked());
    SizeCBClick();
}

// For example, a custom 21 × 29.7 cm portrait sheet turned to landscape is sent as 297 × 210 mm. A
// named paper instead takes its sizes from the printer, which are read back into the fields.
// Without a page, fields that do not parse count as 0.
void TlvxPageSettingsForm::SizeCBClick()
{
    if (FUpdating)
        return;
    TlvxCustomPrinter *printer = lvxInstalledPrinters()->Printer();
    if (!printer)
        return;
    FUpdating = true;
    const int paper = printer->PaperNameToNumber(SizeCB->currentText());
    const long double width = FromUnits(WidthE, FPage ? FPage->PaperWidth() : 0);
    const long double height = FromUnits(HeightE, FPage ? FPage->PaperHeight() : 0);
    const bool landscape = !PortraitRB->isChecked();
    // A custom sheet is turned by exchanging its sides, and only when the
    // orientation changes: choosing the custom entry again keeps the sizes
    // the user typed.
    if (paper == kCustomPaper && landscape != m_landscapeShown)
        printer->SetViewParams(paper, height, width, landscape ? poLandscape : poPortrait);
    else
        printer->SetViewParams(paper, width, height, landscape ? poLandscape : poPortrait);
    m_landscapeShown = landscape;
    WidthE->setText(ToUnits(printer->PaperWidth()));
    HeightE->setText(ToUnits(printer->PaperHeight()));
    FUpdating = false;
}

void TlvxPageSettingsForm::WritePage()
{
    if (!FPage)
        return;
    // Each FromUnits fallback is the page's current value, read before that value is set, so a
    // field that does not parse leaves its property unchanged. The paper number is written only
    // when a printer is installed.
    FPage->SetOrientation(PortraitRB->isChecked() ? poPortrait : poLandscape);
    FPage->SetPaperWidth(FromUnits(WidthE, FPage->PaperWidth()));
    FPage->SetPaperHeight(FromUnits(HeightE, FPage->PaperHeight()));
    if (TlvxCustomPrinter *printer = lvxInstalledPrinters()->Printer())
        FPage->SetPaperSize(printer->PaperNameToNumber(SizeCB->currentText()));
    FPage->SetLeftMargin(FromUnits(MarginLeftE, FPage->LeftMargin()));
    FPage->SetRightMargin(FromUnits(MarginRightE, FPage->RightMargin()));
    FPage->SetTopMargin(FromUnits(MarginTopE, FPage->TopMargin()));
    FPage->SetBottomMargin(FromUnits(MarginBottomE, FPage->BottomMargin()));
    // Runs last, once every size and margin has been written.
    FPage->AlignChildren(false, 0);
}

void TlvxPageSettingsForm::done(int Result)
{
    Guarded([&] {
        // The page is written only on acceptance and before QDialog::done closes the dialog; a
        // rejection closes it without touching the page.
        if (Result == QDialog::Accepted)
            WritePage();
        QDialog::done(Result);
    });
}

void TlvxPageSettingsForm::keyPressEvent(QKeyEvent *Event)
{
    // F1 opens the form's help topic and is not passed on; every other key goes to QDialog, which
    // handles Enter and Esc.
    if (Event->key() == Qt::Key_F1) {
        lvxShowHelpTopic(this, lvxResources()->HelpPath(QStringLiteral("TlvxPageSettingsForm")));
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool lvxShowPageSettings(TlvxReportPage *Page, TlvxReport *Report, bool &NeedRebuild, QWidget *Parent)
{
    TlvxPageSettingsForm form(Parent);
    // The page and report must be set before exec, because FormShow reads them when the dialog is
    // shown.
    form.SetPage(Page);
    form.SetReport(Report);
    // NeedRebuild is cleared first, so a cancelled dialog reports false with it. After acceptance
    // it is true only when "all pages" was chosen.
    NeedRebuild = false;
    if (form.exec() != QDialog::Accepted)
        return false;
    NeedRebuild = form.NeedRebuild();
    return true;
}
