/*
 * Binds the HTML export's options to a form. The constructor adds six check boxes, a label and a
 * picture-format list to the base dialog's quality group. ReadFilterOptions copies a
 * TlvxHTMLExport's fields into these controls, and WriteFilterOptions copies them back. The list's
 * index stands for the picture choice both ways: 0 no pictures, 1 JPEG, 2 BMP, 3 GIF. A slave
 * export has its picture and page options forced and their boxes disabled.
 */
#include "report/export/lvxExportHTMLDialog.h"
#include "report/model/lvxExportFilter.h"
#include "report/export/lvxExportHTML.h"
#include "report/model/lvxRes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

TlvxHTMLExportDialog::TlvxHTMLExportDialog(QWidget *Parent) : TlvxBaseExportDialog(Parent)
{
    setObjectName(QStringLiteral("lvxHTMLExportDialog"));
    lvxSetControlTag(this, 8200);
    QWidget *g = GroupQuality;
    // Each control gets the group as parent, an object name, a number for lvxMakeControl and a
    // left, top, width, height; boxes sit in two columns at 12 and 136, with rows 20 apart.
    StylesCB = lvxMakeControl<QCheckBox>(g, "StylesCB", 8202, 12, 18, 120, 17);
    PicsSameCB = lvxMakeControl<QCheckBox>(g, "PicsSameCB", 8204, 136, 18, 125, 17);
    FixWidthCB = lvxMakeControl<QCheckBox>(g, "FixWidthCB", 8205, 12, 38, 120, 17);
    NavigatorCB = lvxMakeControl<QCheckBox>(g, "NavigatorCB", 8206, 136, 38, 125, 17);
    MultipageCB = lvxMakeControl<QCheckBox>(g, "MultipageCB", 8207, 12, 58, 120, 17);
    BackgrCB = lvxMakeControl<QCheckBox>(g, "BackgrCB", 8209, 136, 58, 125, 17);
    PicturesL = lvxMakeControl<QLabel>(g, "PicturesL", 8203, 12, 78, 60, 17);
    PFormatCB = lvxMakeControl<QComboBox>(g, "PFormatCB", 0, 136, 76, 120, 21);
    PFormatCB->addItems({QStringLiteral("Nenhuma"), QStringLiteral("JPEG"), QStringLiteral("BMP"), QStringLiteral("GIF")});
    // Runs after every control exists, so the override below finds the list already filled.
    LocalizeControls();
}

void TlvxHTMLExportDialog::LocalizeControls()
{
    TlvxBaseExportDialog::LocalizeControls();
    // Only item 0 gets localized text; the three format names stay as written.
    if (PFormatCB && PFormatCB->count() > 0)
        PFormatCB->setItemText(0, lvxGet(8313));
}

void TlvxHTMLExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::ReadFilterOptions(Filter);
    // Precondition: Filter must really be a TlvxHTMLExport, as static_cast checks nothing.
    auto *html = static_cast<TlvxHTMLExport *>(Filter);
    // The fields are forced before the boxes are set from them, so the form shows the forced
    // values; WriteFilterOptions later stores whatever the disabled boxes hold.
    if (html->SlaveExport()) {
        for (QCheckBox *box : {MultipageCB, BackgrCB, NavigatorCB, PicsSameCB})
            box->setEnabled(false);
        html->ExportPictures = true;
        html->PicsInSameFolder = true;
        html->Navigator = false;
        html->Multipage = false;
        html->Background = false;
    }
    if (!html->ExportPictures)
        PFormatCB->setCurrentIndex(0);
    else
        PFormatCB->setCurrentIndex(html->PictureType == gpBMP ? 2 : html->PictureType == gpGIF ? 3 : 1);
    StylesCB->setChecked(html->ExportStyles);
    PicsSameCB->setChecked(html->PicsInSameFolder);
    FixWidthCB->setChecked(html->FixedWidth);
    NavigatorCB->setChecked(html->Navigator);
    MultipageCB->setChecked(html->Multipage);
    BackgrCB->setChecked(html->Background);
}

void TlvxHTMLExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::WriteFilterOptions(Filter);
    auto *html = static_cast<TlvxHTMLExport *>(Filter);
    const int item = PFormatCB->currentIndex();
    html->ExportPictures = item > 0;
    // Index 0, or -1 for an empty list, gives ExportPictures false and gpPNG.
    html->PictureType = item == 1 ? gpJPG : item == 2 ? gpBMP : item == 3 ? gpGIF : gpPNG;
    html->ExportStyles = StylesCB->isChecked();
    html->PicsInSameFolder = PicsSameCB->isChecked();
    html->FixedWidth = FixWidthCB->isChecked();
    html->Navigator = NavigatorCB->isChecked();
    html->Multipage = MultipageCB->isChecked();
    html->Background = BackgrCB->isChecked();
}

TlvxBaseExportDialog *TlvxHTMLExport::CreateExportDialog()
{
    return new TlvxHTMLExportDialog();
}
