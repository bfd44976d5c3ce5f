/*
 * Declares a base export dialog with four public check boxes, which its ReadFilterOptions and
 * WriteFilterOptions keep in step with the text filter's flags.
 */
#pragma once
// The options form of the plain text export.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxExportBaseDialog.h"

class QCheckBox;

class TlvxSimpleTextExportDialog : public TlvxBaseExportDialog {
public:
    explicit TlvxSimpleTextExportDialog(QWidget *Parent = nullptr);
    void ReadFilterOptions(TlvxCustomExportFilter *Filter) override;
    void WriteFilterOptions(TlvxCustomExportFilter *Filter) override;

    QCheckBox *PageBreaksCB, *FramesCB, *EmptyLinesCB, *OEMCB;
};
