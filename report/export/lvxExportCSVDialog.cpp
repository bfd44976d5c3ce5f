/*
 * Builds the CSV options form inside the base dialog's quality group and moves the code page and
 * separator between the form and a TlvxCSVExport. ReadFilterOptions fills the controls from the
 * filter and WriteFilterOptions writes them back. Each first lets the base dialog handle its own
 * options.
 */
#include "report/export/lvxExportCSVDialog.h"
#include "report/model/lvxExportFilter.h"
#include "report/export/lvxExportCSV.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

TlvxCSVExportDialog::TlvxCSVExportDialog(QWidget *Parent) : TlvxBaseExportDialog(Parent)
{
    setObjectName(QStringLiteral("lvxCSVExportDialog"));
    lvxSetControlTag(this, 8850);
    lvxSetControlTag(GroupQuality, 8302);
    QWidget *g = GroupQuality;
    OEMCB = lvxMakeControl<QCheckBox>(g, "OEMCB", 8304, 12, 20, 240, 17);
    SeparatorLB = lvxMakeControl<QLabel>(g, "SeparatorLB", 8853, 12, 46, 120, 17);
    SeparatorE = lvxMakeControl<QLineEdit>(g, "SeparatorE", 0, 136, 44, 40, 21);
    // Stays checked until ReadFilterOptions sets it from the filter.
    OEMCB->setChecked(true);
    LocalizeControls();
}

void TlvxCSVExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::ReadFilterOptions(Filter);
    // Filter must be a TlvxCSVExport; the cast is not checked.
    auto *csv = static_cast<TlvxCSVExport *>(Filter);
    OEMCB->setChecked(csv->OEMCodepage());
    SeparatorE->setText(csv->Separator());
}

void TlvxCSVExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::WriteFilterOptions(Filter);
    auto *csv = static_cast<TlvxCSVExport *>(Filter);
    csv->SetOEMCodepage(OEMCB->isChecked());
    csv->SetSeparator(SeparatorE->text());
}

TlvxBaseExportDialog *TlvxCSVExport::CreateExportDialog()
{
    return new TlvxCSVExportDialog();
}
