#pragma once
// The options form of the RTF export: pictures, page breaks, layout and what
// becomes of page headers and footers.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxExportBaseDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;

class TlvxRTFExportDialog : public TlvxBaseExportDialog {
public:
    explicit TlvxRTFExportDialog(QWidget *Parent = nullptr);
    void ReadFilterOptions(TlvxCustomExportFilter *Filter) override;
    void WriteFilterOptions(TlvxCustomExportFilter *Filter) override;

    QCheckBox *ContinuousCB, *PicturesCB, *PageBreaksCB, *WCB;
    QLabel *HeadFootL;
    QComboBox *PColontitulCB;
};
