#pragma once
// The options form of the Excel 2003 XML export: layout, page breaks,
// background and how the workbook is split into sheets.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxExportBaseDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

class TlvxXMLExportDialog : public TlvxBaseExportDialog {
public:
    explicit TlvxXMLExportDialog(QWidget *Parent = nullptr);
    void ReadFilterOptions(TlvxCustomExportFilter *Filter) override;
    void WriteFilterOptions(TlvxCustomExportFilter *Filter) override;

    QCheckBox *WCB, *ContinuousCB, *PageBreaksCB, *BackgrCB;
    QGroupBox *SplitToSheetGB;
    QRadioButton *NotSplitRB, *RPagesRB, *PrintOnPrevRB, *RowsCountRB;
    QLineEdit *ERows;
};
