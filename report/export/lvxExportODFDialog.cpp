/*
 * The options form of the OpenDocument exports. It places four check boxes in the base dialog's
 * quality group, one each for single sheet, page breaks, wysiwyg and background. ReadFilterOptions
 * copies the filter's values and export title into the form. WriteFilterOptions copies the boxes
 * back and also sets the filter's creation time to the current moment.
 * TlvxODFExport::CreateExportDialog builds a fresh form each time it is called.
 */
#include "report/export/lvxExportODFDialog.h"
#include "report/model/lvxExportFilter.h"
#include "platform/core/DateUtils.h"
#include "report/export/lvxExportODF.h"

#include <QCheckBox>
#include <QGroupBox>

namespace {
// Every box is 120 by 17 pixels and starts checked. Its tag is set before the constructor calls
// LocalizeControls.
QCheckBox *makeBox(QWidget *Parent, const char *Name, int Tag, int X, int Y)
{
    auto *w = new QCheckBox(Parent);
    w->setObjectName(QLatin1String(Name));
    lvxSetControlTag(w, Tag);
    w->setGeometry(X, Y, 120, 17);
    w->setChecked(true);
    return w;
}
} // namespace

TlvxODFExportDialog::TlvxODFExportDialog(QWidget *Parent) : TlvxBaseExportDialog(Parent)
{
    setObjectName(QStringLiteral("lvxODFExportDialog"));
    // All four boxes are children of the quality group, so their positions are relative to that
    // group.
    QWidget *g = GroupQuality;
    ContinuousCB = makeBox(g, "ContinuousCB", 8950, 12, 20);
    PageBreaksCB = makeBox(g, "PageBreaksCB", 6, 136, 20);
    WCB = makeBox(g, "WCB", 8102, 12, 42);
    BackgrCB = makeBox(g, "BackgrCB", 8103, 136, 42);
    LocalizeControls();
}

void TlvxODFExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::ReadFilterOptions(Filter);
    // The cast takes for granted that the filter is a TlvxODFExport or one of its subclasses.
    auto *odf = static_cast<TlvxODFExport *>(Filter);
    setWindowTitle(odf->ExportTitle());
    ContinuousCB->setChecked(odf->SingleSheet());
    PageBreaksCB->setChecked(odf->ExportPageBreaks());
    WCB->setChecked(odf->Wysiwyg());
    BackgrCB->setChecked(odf->Background());
}

void TlvxODFExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::WriteFilterOptions(Filter);
    auto *odf = static_cast<TlvxODFExport *>(Filter);
    // The boxes map one to one onto the setters, in the same order that ReadFilterOptions reads
    // them.
    odf->SetSingleSheet(ContinuousCB->isChecked());
    odf->SetExportPageBreaks(PageBreaksCB->isChecked());
    odf->SetWysiwyg(WCB->isChecked());
    odf->SetBackground(BackgrCB->isChecked());
    odf->SetCreationTime(Now());
}

TlvxBaseExportDialog *TlvxODFExport::CreateExportDialog()
{
    return new TlvxODFExportDialog();
}
