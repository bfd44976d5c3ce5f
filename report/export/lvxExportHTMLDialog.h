#pragma once
// The options form of the HTML export.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxExportBaseDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;

class TlvxHTMLExportDialog : public TlvxBaseExportDialog {
public:
    explicit TlvxHTMLExportDialog(QWidget *Parent = nullptr);
    // The base's texts, then the picture list's first item.
    void LocalizeControls() override;
    void ReadFilterOptions(TlvxCustomExportFilter *Filter) override;
    void WriteFilterOptions(TlvxCustomExportFilter *Filter) override;

    QCheckBox *StylesCB, *PicsSameCB, *FixWidthCB, *NavigatorCB, *MultipageCB, *BackgrCB;
    QLabel *PicturesL;
    QComboBox *PFormatCB;
};
