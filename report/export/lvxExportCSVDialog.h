#pragma once
// The options form of the CSV export: code page and separator.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxExportBaseDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TlvxCSVExportDialog : public TlvxBaseExportDialog {
public:
    explicit TlvxCSVExportDialog(QWidget *Parent = nullptr);
    void ReadFilterOptions(TlvxCustomExportFilter *Filter) override;
    void WriteFilterOptions(TlvxCustomExportFilter *Filter) override;

    QCheckBox *OEMCB;
    QLabel *SeparatorLB;
    QLineEdit *SeparatorE;
};
