/*
 * Builds the options form of the spreadsheet export and moves its settings to and from the filter.
 * The constructor enlarges the base dialog's quality group and lays nine check boxes into it, then
 * localizes the form. ReadFilterOptions fills the boxes from the filter after the base class has
 * read its own options, and WriteFilterOptions writes them back the same way. Both cast the filter
 * with static_cast, so the filter passed in must be a TlvxXLSExport.
 */
#include "report/export/lvxExportXLSDialog.h"
#include "report/model/lvxExportFilter.h"
#include "report/export/lvxExportXLS.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>

namespace {
// Makes a 122 by 17 box at X, Y inside Parent, with the given object name and tag; Parent owns it
// as a Qt child widget.
QCheckBox *makeBox(QWidget *Parent, const char *Name, int Tag, int X, int Y)
{
    auto *w = new QCheckBox(Parent);
    w->setObjectName(QLatin1String(Name));
    lvxSetControlTag(w, Tag);
    w->setGeometry(X, Y, 122, 17);
    return w;
}
} // namespace

TlvxXLSExportDialog::TlvxXLSExportDialog(QWidget *Parent) : TlvxBaseExportDialog(Parent)
{
    setObjectName(QStringLiteral("lvxXLSExportDialog"));
    lvxSetControlTag(this, 8000);
    // Room for five rows of check boxes.
    MakeRoomBelow(GroupQuality, 16);
    QWidget *g = GroupQuality;
    // Two columns at x 12 and 136, in rows 20 apart from 18 to 98; the ninth box leaves the right
    // slot of the last row empty.
    PicturesCB = makeBox(g, "PicturesCB", 8002, 12, 18);
    WCB = makeBox(g, "WCB", 8005, 136, 18);
    PageBreaksCB = makeBox(g, "PageBreaksCB", 6, 12, 38);
    MergeCB = makeBox(g, "MergeCB", 8003, 136, 38);
    FastExpCB = makeBox(g, "FastExpCB", 8004, 12, 58);
    ContinuousCB = makeBox(g, "ContinuousCB", 8950, 136, 58);
    cbGrid = makeBox(g, "cbGrid", 9155, 12, 78);
    BackgrCB = makeBox(g, "BackgrCB", 8007, 136, 78);
    AsTextCB = makeBox(g, "AsTextCB", 8006, 12, 98);
    // Runs after every box exists, so the new boxes are part of the form when it is localized.
    LocalizeControls();
}

void TlvxXLSExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::ReadFilterOptions(Filter);
    auto *xls = static_cast<TlvxXLSExport *>(Filter);
    PicturesCB->setChecked(xls->ExportPictures);
    WCB->setChecked(xls->Wysiwyg);
    PageBreaksCB->setChecked(xls->PageBreaks);
    MergeCB->setChecked(xls->MergeCells);
    FastExpCB->setChecked(xls->FastExport);
    // One box stands for two settings: it shows checked when empty lines are off or page headers
    // and footers are suppressed.
    ContinuousCB->setChecked(!xls->EmptyLines || xls->SuppressPageHeadersFooters());
    cbGrid->setChecked(xls->GridLines);
    BackgrCB->setChecked(xls->Background);
    AsTextCB->setChecked(xls->AsText);
}

void TlvxXLSExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::WriteFilterOptions(Filter);
    auto *xls = static_cast<TlvxXLSExport *>(Filter);
    xls->ExportPictures = PicturesCB->isChecked();
    xls->Wysiwyg = WCB->isChecked();
    xls->PageBreaks = PageBreaksCB->isChecked();
    xls->MergeCells = MergeCB->isChecked();
    xls->FastExport = FastExpCB->isChecked();
    // A checked box turns empty lines off and suppresses page headers and footers, so both
    // settings follow it after a write.
    xls->EmptyLines = !ContinuousCB->isChecked();
    xls->SetSuppressPageHeadersFooters(ContinuousCB->isChecked());
    xls->GridLines = cbGrid->isChecked();
    xls->Background = BackgrCB->isChecked();
    xls->AsText = AsTextCB->isChecked();
}

TlvxBaseExportDialog *TlvxXLSExport::CreateExportDialog()
{
    return new TlvxXLSExportDialog();
}
