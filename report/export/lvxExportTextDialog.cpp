/*
 * Builds the plain text export's options form: four check boxes that makeBox places in the base
 * dialog's quality group. ReadFilterOptions copies a TlvxSimpleTextExport's flags into them.
 * WriteFilterOptions copies them back, plus the open-after-export flag taken from the base
 * dialog's OpenCB. Both call the base class first and cast the filter statically, so the filter
 * must be a TlvxSimpleTextExport.
 */
#include "report/export/lvxExportTextDialog.h"
#include "report/model/lvxExportFilter.h"
#include "report/export/lvxExportText.h"

#include <QCheckBox>
#include <QGroupBox>

namespace {
// Every box is 120 by 17 pixels and starts checked; ReadFilterOptions later replaces the check
// state with the filter's value.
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

TlvxSimpleTextExportDialog::TlvxSimpleTextExportDialog(QWidget *Parent) : TlvxBaseExportDialog(Parent)
{
    setObjectName(QStringLiteral("lvxSimpleTextExportDialog"));
    lvxSetControlTag(this, 8800);
    lvxSetControlTag(GroupQuality, 8302);
    QWidget *g = GroupQuality;
    PageBreaksCB = makeBox(g, "PageBreaksCB", 6, 12, 20);
    FramesCB = makeBox(g, "FramesCB", 8312, 136, 20);
    EmptyLinesCB = makeBox(g, "EmptyLinesCB", 8305, 12, 42);
    OEMCB = makeBox(g, "OEMCB", 8304, 136, 42);
    LocalizeControls();
}

void TlvxSimpleTextExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::ReadFilterOptions(Filter);
    auto *text = static_cast<TlvxSimpleTextExport *>(Filter);
    PageBreaksCB->setChecked(text->PageBreaks());
    FramesCB->setChecked(text->Frames());
    EmptyLinesCB->setChecked(text->EmptyLines());
    OEMCB->setChecked(text->OEMCodepage());
}

void TlvxSimpleTextExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::WriteFilterOptions(Filter);
    auto *text = static_cast<TlvxSimpleTextExport *>(Filter);
    text->SetPageBreaks(PageBreaksCB->isChecked());
    text->SetFrames(FramesCB->isChecked());
    text->SetEmptyLines(EmptyLinesCB->isChecked());
    text->SetOEMCodepage(OEMCB->isChecked());
    text->SetOpenAfterExport(OpenCB->isChecked());
}

// The dialog is made without a parent widget, so no widget deletes it along with itself; the
// caller holds it.
TlvxBaseExportDialog *TlvxSimpleTextExport::CreateExportDialog()
{
    return new TlvxSimpleTextExportDialog();
}
