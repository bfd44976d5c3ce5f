#pragma once
// The options form the picture exports share: JPEG quality, resolution,
// cropping, monochrome and separate files.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxExportBaseDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TlvxIMGExportDialog : public TlvxBaseExportDialog {
public:
    explicit TlvxIMGExportDialog(QWidget *Parent = nullptr);

    // Quality only for JPEG, no monochrome for GIF, no separate files for
    // a slave export.
    void ReadFilterOptions(TlvxCustomExportFilter *Filter) override;
    // Quality and resolution must be whole numbers; a refused form changes
    // no option.
    void WriteFilterOptions(TlvxCustomExportFilter *Filter) override;

    QLabel *QualityL, *ResolutionL;
    QLineEdit *Quality, *Resolution;
    QCheckBox *CropPage, *Mono, *SeparateCB;
};
