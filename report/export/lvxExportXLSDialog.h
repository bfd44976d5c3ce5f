/*
 * Declares the form's nine option check boxes, which the constructor creates and the two overrides
 * keep in step with a TlvxXLSExport filter's flags.
 */
#pragma once
// The options form of the spreadsheet export through automation.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxExportBaseDialog.h"

class QCheckBox;

class TlvxXLSExportDialog : public TlvxBaseExportDialog {
public:
    explicit TlvxXLSExportDialog(QWidget *Parent = nullptr);
    void ReadFilterOptions(TlvxCustomExportFilter *Filter) override;
    void WriteFilterOptions(TlvxCustomExportFilter *Filter) override;

    QCheckBox *PicturesCB, *WCB, *PageBreaksCB, *MergeCB, *FastExpCB, *ContinuousCB, *cbGrid, *BackgrCB, *AsTextCB;
};
