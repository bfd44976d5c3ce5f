#pragma once
// The page settings dialog of the preview: paper size, orientation and
// margins of one page in centimetres or inches, and whether the change is
// for the current page only or for every page (then the report is
// rebuilt).
#include "report/model/lvxPage.h"
#include "report/model/lvxReport.h"
#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TlvxReport;
class TlvxReportPage;

class TlvxPageSettingsForm : public QDialog {
public:
    explicit TlvxPageSettingsForm(QWidget *AOwner = nullptr);

    // Set by the caller before showing: the page edited (not owned) and
    // the report whose settings store gives the unit.
    void SetPage(TlvxReportPage *Value) { FPage = Value; }
    void SetReport(TlvxReport *Value) { FReport = Value; }
    // After OK: the settings are for every page.
    bool NeedRebuild() const;
    // 0 centimetres, 1 inches, 2 and 3 centimetres.
    int Units() const { return FUnits; }

    // The page and the unit into the controls (run when shown).
    void FormShow();
    // The size step: the printer's dimensions of the chosen paper in the
    // chosen orientation.
    void SizeCBClick();
    void OrientationClick();

    void done(int Result) override;

    QComboBox *SizeCB;
    QLineEdit *WidthE, *HeightE, *MarginLeftE, *MarginTopE, *MarginRightE, *MarginBottomE;
    QRadioButton *PortraitRB, *LandscapeRB, *ApplyToCurRB, *ApplyToAllRB;
    QLabel *PortraitImg, *LandscapeImg;
    QLabel *WidthL, *HeightL, *LeftL, *TopL, *RightL, *BottomL;
    QLabel *UnitL1, *UnitL2, *UnitL3, *UnitL4, *UnitL5, *UnitL6;
    QGroupBox *SizeL, *OrientationL, *MarginsL, *OtherL;
    QPushButton *OKB, *CancelB;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    // Millimetres as shown in the unit, and back; text that is no number
    // gives Fallback.
    QString ToUnits(long double MM) const;
    long double FromUnits(const QLineEdit *Edit, long double Fallback) const;
    void SetTexts();
    void WritePage();

    TlvxReportPage *FPage = nullptr;
    TlvxReport *FReport = nullptr;
    int FUnits = 0;
    bool FUpdating = false;
    bool m_landscapeShown = false;
};

// Shows the form for Page; true when the user confirmed it, with
// NeedRebuild telling whether every page takes the settings.
bool lvxShowPageSettings(TlvxReportPage *Page, TlvxReport *Report, bool &NeedRebuild, QWidget *Parent = nullptr);
