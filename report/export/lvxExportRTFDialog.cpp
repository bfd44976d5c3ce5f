/*
 * Builds the RTF export's options on the base dialog's quality group, which is first grown by 28
 * to fit a header/footer row. It adds four check boxes, all checked by default, and a three-item
 * combo box. ReadFilterOptions copies a TlvxRTFExport's settings into the controls, and
 * WriteFilterOptions copies them back; each runs after the base class has done its own part. Both
 * cast the filter statically, so they must be given a TlvxRTFExport.
 */
#include "report/export/lvxExportRTFDialog.h"
#include "report/model/lvxExportFilter.h"
#include "report/export/lvxExportRTF.h"
#include "report/model/lvxRes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

TlvxRTFExportDialog::TlvxRTFExportDialog(QWidget *Parent) : TlvxBaseExportDialog(Parent)
{
    setObjectName(QStringLiteral("lvxRTFExportDialog"));
    lvxSetControlTag(this, 8500);
    // Room for the header/footer row below the check boxes.
    MakeRoomBelow(GroupQuality, 28);
    QWidget *g = GroupQuality;
    ContinuousCB = lvxMakeControl<QCheckBox>(g, "ContinuousCB", 8950, 12, 20, 120, 17);
    PicturesCB = lvxMakeControl<QCheckBox>(g, "PicturesCB", 8501, 136, 20, 125, 17);
    PageBreaksCB = lvxMakeControl<QCheckBox>(g, "PageBreaksCB", 6, 12, 42, 120, 17);
    WCB = lvxMakeControl<QCheckBox>(g, "WCB", 8502, 136, 42, 125, 17);
    HeadFootL = lvxMakeControl<QLabel>(g, "HeadFootL", 8951, 12, 68, 140, 17);
    PColontitulCB = lvxMakeControl<QComboBox>(g, "PColontitulCB", 0, 156, 64, 104, 21);
    PColontitulCB->setEditable(false);
    // The item order must match the integer values of the header/footer modes: ReadFilterOptions
    // selects int(mode), and WriteFilterOptions maps 0, 1 and anything else back to hfText,
    // hfPrint and hfNone.
    PColontitulCB->addItems({lvxGet(8952), lvxGet(8953), lvxGet(8954)});
    for (QCheckBox *b : {ContinuousCB, PicturesCB, PageBreaksCB, WCB})
        b->setChecked(true);
    LocalizeControls();
}

void TlvxRTFExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::ReadFilterOptions(Filter);
    auto *rtf = static_cast<TlvxRTFExport *>(Filter);
    ContinuousCB->setChecked(rtf->SuppressPageHeadersFooters());
    PicturesCB->setChecked(rtf->ExportPictures());
    PageBreaksCB->setChecked(rtf->ExportPageBreaks());
    WCB->setChecked(rtf->Wysiwyg());
    PColontitulCB->setCurrentIndex(int(rtf->HeaderFooterMode()));
}

void TlvxRTFExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::WriteFilterOptions(Filter);
    auto *rtf = static_cast<TlvxRTFExport *>(Filter);
    const int i = PColontitulCB->currentIndex();
    rtf->SetHeaderFooterMode(i == 0 ? hfText : i == 1 ? hfPrint : hfNone);
    // Reads the mode just set, so it must follow SetHeaderFooterMode. With the second item chosen
    // (hfPrint), suppression is on even when ContinuousCB is unchecked.
    rtf->SetSuppressPageHeadersFooters(ContinuousCB->isChecked() || rtf->HeaderFooterMode() == hfPrint);
    rtf->SetExportPictures(PicturesCB->isChecked());
    rtf->SetExportPageBreaks(PageBreaksCB->isChecked());
    rtf->SetWysiwyg(WCB->isChecked());
}

TlvxBaseExportDialog *TlvxRTFExport::CreateExportDialog()
{
    return new TlvxRTFExportDialog();
}
