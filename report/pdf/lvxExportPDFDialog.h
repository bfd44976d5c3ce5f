#pragma once
// The options form of the PDF export: the PDF settings on the export page
// and the information, security and viewer pages.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxExportBaseDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class TlvxPDFExportDialog : public TlvxBaseExportDialog {
public:
    explicit TlvxPDFExportDialog(QWidget *Parent = nullptr);

    // The base's texts, then the standard and version lists.
    void LocalizeControls() override;
    void ReadFilterOptions(TlvxCustomExportFilter *Filter) override;
    // A quality that is not a whole number is refused before any option changes.
    void WriteFilterOptions(TlvxCustomExportFilter *Filter) override;
    // The rules of the chosen standard applied to the controls.
    void PDFStandardComboBoxChange();

    QLabel *PDFStandardLabel, *PDFVersionLabel, *Label2;
    QComboBox *PDFStandardComboBox, *PDFVersionComboBox;
    QCheckBox *CompressedCB, *EmbeddedCB, *PrintOptCB, *OutlineCB, *BackgrCB, *TransparentCB;
    QLineEdit *QualityEdit;
    QWidget *InfoPage, *SecurityPage, *ViewerPage;
    QGroupBox *DocInfoGB, *SecGB, *PermGB, *ViewerGB;
    QLabel *TitleL, *AuthorL, *SubjectL, *KeywordsL, *CreatorL, *ProducerL, *OwnPassL, *UserPassL;
    QLineEdit *TitleE, *AuthorE, *SubjectE, *KeywordsE, *CreatorE, *ProducerE, *OwnPassE, *UserPassE;
    QCheckBox *PrintCB, *ModCB, *CopyCB, *AnnotCB;
    QCheckBox *HideToolbarCB, *HideMenubarCB, *HideWindowUICB, *FitWindowCB, *CenterWindowCB, *PrintScalingCB;
};
