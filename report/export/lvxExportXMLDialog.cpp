/*
 * Connects the options form of the XML spreadsheet export to a TlvxXMLExport filter. The
 * constructor adds a sheet-splitting group and extra check boxes inside the quality group.
 * ReadFilterOptions copies the filter's settings into the controls, and WriteFilterOptions writes
 * the controls back into the filter. Each calls the base dialog's method first.
 */
#include "report/export/lvxExportXMLDialog.h"
#include "report/model/lvxExportFilter.h"
#include "platform/forms/EventGuard.h"
#include "report/export/lvxExportXML.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QRadioButton>
#include <QRegularExpressionValidator>

TlvxXMLExportDialog::TlvxXMLExportDialog(QWidget *Parent) : TlvxBaseExportDialog(Parent)
{
    setObjectName(QStringLiteral("lvxXMLExportDialog"));
    lvxSetControlTag(this, 8100);
    // Room for the sheet-splitting group below the check boxes.
    MakeRoomBelow(GroupQuality, 40);
    QWidget *g = GroupQuality;
    WCB = lvxMakeControl<QCheckBox>(g, "WCB", 8102, 12, 20, 120, 17);
    ContinuousCB = lvxMakeControl<QCheckBox>(g, "ContinuousCB", 8950, 136, 20, 125, 17);
    PageBreaksCB = lvxMakeControl<QCheckBox>(g, "PageBreaksCB", 6, 12, 42, 120, 17);
    BackgrCB = lvxMakeControl<QCheckBox>(g, "BackgrCB", 8103, 136, 42, 125, 17);
    SplitToSheetGB = lvxMakeControl<QGroupBox>(g, "SplitToSheetGB", 9001, 8, 62, 252, 70);
    QWidget *sg = SplitToSheetGB;
    NotSplitRB = lvxMakeControl<QRadioButton>(sg, "NotSplitRB", 9002, 8, 18, 116, 17);
    RPagesRB = lvxMakeControl<QRadioButton>(sg, "RPagesRB", 9003, 128, 18, 120, 17);
    PrintOnPrevRB = lvxMakeControl<QRadioButton>(sg, "PrintOnPrevRB", 9004, 8, 42, 116, 17);
    RowsCountRB = lvxMakeControl<QRadioButton>(sg, "RowsCountRB", 9000, 128, 42, 76, 17);
    ERows = lvxMakeControl<QLineEdit>(sg, "ERows", 0, 206, 40, 40, 21);
    NotSplitRB->setChecked(true);
    // The field accepts only digits or nothing, so toInt later gets a plain non-negative number or
    // an empty text.
    ERows->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ERows));
    // Editing the row count picks the rows-count split, so a typed number is not ignored by
    // WriteFilterOptions.
    connect(ERows, &QLineEdit::textEdited, this, GuardSlot([this] { RowsCountRB->setChecked(true); }));
    LocalizeControls();
}

void TlvxXMLExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::ReadFilterOptions(Filter);
    auto *xml = static_cast<TlvxXMLExport *>(Filter);
    // The continuous layout is shown when the filter drops empty lines or suppresses page headers
    // and footers, the two settings WriteFilterOptions ties to this box.
    ContinuousCB->setChecked(!xml->EmptyLines() || xml->SuppressPageHeadersFooters());
    // Page breaks cannot be shown together with the continuous layout.
    PageBreaksCB->setChecked(xml->ExportPageBreaks() && !ContinuousCB->isChecked());
    WCB->setChecked(xml->Wysiwyg());
    BackgrCB->setChecked(xml->Background());
    // The array follows the enum's order: ssNotSplit, ssRPages, ssPrintOnPrev, ssRowsCount.
    // Split() therefore indexes the matching button directly.
    QRadioButton *const buttons[] = {NotSplitRB, RPagesRB, PrintOnPrevRB, RowsCountRB};
    buttons[xml->Split()]->setChecked(true);
    // A non-zero row count overrides the stored split and selects the rows-count button.
    if (xml->RowsCount() != 0) {
        ERows->setText(QString::number(xml->RowsCount()));
        RowsCountRB->setChecked(true);
    }
}

void TlvxXMLExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::WriteFilterOptions(Filter);
    auto *xml = static_cast<TlvxXMLExport *>(Filter);
    if (RowsCountRB->isChecked()) {
        xml->SetSplit(ssRowsCount);
        // An empty field gives 0, which SetRowsCount takes as no split.
        xml->SetRowsCount(ERows->text().toInt());
    } else {
        xml->SetSplit(RPagesRB->isChecked() ? ssRPages : PrintOnPrevRB->isChecked() ? ssPrintOnPrev : ssNotSplit);
    }
    // Page breaks are kept only when the continuous layout is off, the same rule used when
    // reading.
    xml->SetExportPageBreaks(PageBreaksCB->isChecked() && !ContinuousCB->isChecked());
    // One check box drives both settings: continuous means no empty lines and no page headers or
    // footers.
    xml->SetEmptyLines(!ContinuousCB->isChecked());
    xml->SetSuppressPageHeadersFooters(ContinuousCB->isChecked());
    xml->SetWysiwyg(WCB->isChecked());
    xml->SetBackground(BackgrCB->isChecked());
}

TlvxBaseExportDialog *TlvxXMLExport::CreateExportDialog()
{
    return new TlvxXMLExportDialog();
}
