#pragma once
// The options form of the OpenDocument exports.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxExportBaseDialog.h"

class QCheckBox;

class TlvxODFExportDialog : public TlvxBaseExportDialog {
public:
    explicit TlvxODFExportDialog(QWidget *Parent = nullptr);
    void ReadFilterOptions(TlvxCustomExportFilter *Filter) override;
    // Also stamps the document's creation time.
    void WriteFilterOptions(TlvxCustomExportFilter *Filter) override;

    QCheckBox *ContinuousCB, *PageBreaksCB, *WCB, *BackgrCB;
};
