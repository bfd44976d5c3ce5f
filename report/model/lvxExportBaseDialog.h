#pragma once
// The options form most export formats derive theirs from: page range, the
// format's own settings (GroupQuality), where to save (the transports),
// and whether to open the result. Texts come from the string table by each
// control's "Tag" (the form's number keys).
#include "platform/forms/Forms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TlvxCustomExportFilter;

class TlvxBaseExportDialog : public TForm {
public:
    explicit TlvxBaseExportDialog(QWidget *Parent = nullptr);
    ~TlvxBaseExportDialog() override;

    // Texts by Tag, the tab's text, the transports list. A single tab's
    // controls move onto the form and right-to-left mirrors it when the
    // form is first shown: only then have descendants added their tabs.
    virtual void LocalizeControls();
    // Before the form is shown: the filter's settings into the controls.
    virtual void ReadFilterOptions(TlvxCustomExportFilter *Filter);
    // After OK: the controls into the filter.
    virtual void WriteFilterOptions(TlvxCustomExportFilter *Filter);

    // mrOk when confirmed, mrCancel otherwise.
    int ShowModal();

    QTabWidget *PageControl1;
    QWidget *ExportPage;
    QGroupBox *GroupPageRange;
    QRadioButton *AllRB;
    QRadioButton *CurPageRB;
    QRadioButton *PageNumbersRB;
    QLineEdit *PageNumbersE;
    QLabel *DescrL;
    QGroupBox *GroupQuality;
    QGroupBox *GroupBox1;
    QComboBox *FiltersNameCB;
    QCheckBox *OpenCB;
    QPushButton *OkB;
    QPushButton *CancelB;

protected:
    void FormCreate();
    void PageNumbersEChange();
    // Only backspace, ",", "-" and the digits pass.
    bool PageNumbersEKeyPress(QChar Key) const;
    bool FormKeyPress(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void OkBClick() {}
    void FormShow() override;

private:
    // The transport chosen in FiltersNameCB: the selection, or the
    // filter's own transport's position (-1 for none).
    int ChosenTransport(TlvxCustomExportFilter *Filter, int Selected) const;
    bool FArranged = false;
};

// The number of the localized text a control shows (its "Tag").
int lvxControlTag(const QObject *Control);
void lvxSetControlTag(QObject *Control, int Tag);

// A control of an options form: named, tagged with its text's number, placed.
template <class W> W *lvxMakeControl(QWidget *Parent, const char *Name, int Tag, int X, int Y, int Width, int Height)
{
    auto *w = new W(Parent);
    w->setObjectName(QLatin1String(Name));
    lvxSetControlTag(w, Tag);
    w->setGeometry(X, Y, Width, Height);
    return w;
}
