/*
 * Lays out the options form shared by the picture exports and copies a TlvxCustomImageExport's
 * settings into it and back. The constructor enlarges the base dialog, moves its buttons and
 * groups down, and adds seven controls to the quality group. ReadFilterOptions fills the controls
 * and enables only those that apply to the filter's format, and WriteFilterOptions parses the two
 * number fields and stores every option.
 */
#include "report/export/lvxExportImageDialog.h"
#include "report/model/lvxExportFilter.h"

#include "platform/core/SysUtils.h"
#include "report/export/lvxExportImage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

TlvxIMGExportDialog::TlvxIMGExportDialog(QWidget *Parent) : TlvxBaseExportDialog(Parent)
{
    setObjectName(QStringLiteral("lvxIMGExportDialog"));
    lvxSetControlTag(this, 8600);
    lvxSetControlTag(GroupQuality, 8601);
    // Fixed at 404 high, with the page control 360 high and OK and Cancel at 372; the quality
    // group grows to 130, GroupBox1 starts 134 below its top, and OpenCB sits 52 below that.
    setFixedSize(width(), 404);
    PageControl1->setGeometry(PageControl1->x(), PageControl1->y(), PageControl1->width(), 360);
    OkB->move(OkB->x(), 372);
    CancelB->move(CancelB->x(), 372);
    GroupQuality->setGeometry(GroupQuality->x(), GroupQuality->y(), GroupQuality->width(), 130);
    GroupBox1->move(GroupBox1->x(), GroupQuality->y() + 134);
    OpenCB->move(OpenCB->x(), GroupBox1->y() + 52);

    QWidget *g = GroupQuality;
    QualityL = lvxMakeControl<QLabel>(g, "QualityL", 8602, 12, 20, 140, 17);
    Quality = lvxMakeControl<QLineEdit>(g, "Quality", 0, 160, 16, 60, 21);
    ResolutionL = lvxMakeControl<QLabel>(g, "ResolutionL", 8603, 12, 46, 140, 17);
    Resolution = lvxMakeControl<QLineEdit>(g, "Resolution", 0, 160, 42, 60, 21);
    CropPage = lvxMakeControl<QCheckBox>(g, "CropPage", 8605, 12, 70, 240, 17);
    Mono = lvxMakeControl<QCheckBox>(g, "Mono", 8606, 12, 90, 240, 17);
    SeparateCB = lvxMakeControl<QCheckBox>(g, "SeparateCB", 8604, 12, 110, 240, 17);
    LocalizeControls();
}

void TlvxIMGExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::ReadFilterOptions(Filter);
    // Precondition: the filter must be an image export, as static_cast checks nothing.
    auto *image = static_cast<TlvxCustomImageExport *>(Filter);
    Quality->setText(QString::number(image->JPEGQuality()));
    Resolution->setText(QString::number(image->Resolution()));
    // Disabled fields keep their text and check state, so WriteFilterOptions still stores those
    // values.
    Quality->setEnabled(dynamic_cast<TlvxJPEGExport *>(Filter) != nullptr);
    Mono->setEnabled(dynamic_cast<TlvxGIFExport *>(Filter) == nullptr);
    CropPage->setChecked(image->CropImages());
    Mono->setChecked(image->Monochrome());
    SeparateCB->setChecked(image->SeparateFiles());
    if (Filter->SlaveExport()) {
        // The unchecked box is what WriteFilterOptions reads, so a slave export always gets
        // SeparateFiles false.
        SeparateCB->setChecked(false);
        SeparateCB->setVisible(false);
    }
}

void TlvxIMGExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    // Both texts are parsed before the base writes anything, so a text StrToInt rejects stops the
    // write before any option has changed.
    const int quality = StrToInt(Quality->text());
    const int resolution = StrToInt(Resolution->text());
    TlvxBaseExportDialog::WriteFilterOptions(Filter);
    auto *image = static_cast<TlvxCustomImageExport *>(Filter);
    image->SetJPEGQuality(quality);
    // Stored unchecked; the JPEG writer later keeps the quality's low byte, clamped to 1 to 100.
    image->SetResolution(resolution);
    image->SetCropImages(CropPage->isChecked());
    image->SetMonochrome(Mono->isChecked());
    image->SetSeparateFiles(SeparateCB->isChecked());
}

TlvxBaseExportDialog *TlvxCustomImageExport::CreateExportDialog()
{
    // Every picture export uses this one form.
    return new TlvxIMGExportDialog();
}
