/*
 * Runs the dBASE export's options form. ShowModal copies the filter's page range, code page, open
 * flag and field names into a TlvxDBFExportDialog and shows it. It then copies the choices back
 * and, for a stand-alone export, asks for the file name with the save dialog. The form places its
 * controls at fixed positions and sets their captions from their tags. It mirrors them for
 * right-to-left layouts, loads field names from a text file and limits the page box to digits,
 * commas and hyphens.
 */
#include "report/export/lvxExportDBFDialog.h"
#include "report/export/lvxExportDBF.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Lists.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/EventGuard.h"
#include "report/model/lvxChm.h"
#include "report/model/lvxRes.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

int TlvxDBFExport::ShowModal()
{
    // With a caller stream there is nothing to ask, so no form is shown.
    if (FStream)
        return mrOk;
    TlvxDBFExportDialog form;
    // For a slave export the open option is hidden and forced off, and no file name is asked for
    // below.
    if (FSlaveExport) {
        form.OpenCB->hide();
        FOpenAfterExport = false;
    }
    if (FOverwritePrompt)
        form.sd->Options.Include(ofOverwritePrompt);
    QString name = FName;
    // The default name is the report file's name with the dialog's extension. Backslashes become
    // slashes first so that ExtractFileName finds the last part.
    if (name.isEmpty() && !FSlaveExport && FReport)
        name = ChangeFileExt(ExtractFileName(FReport->ReportFileName().replace(QLatin1Char('\\'), QLatin1Char('/'))),
                             form.sd->DefaultExt);
    form.sd->FileName = name;
    form.OpenCB->setChecked(FOpenAfterExport);
    form.OEMCB->setChecked(FOEMCodepage);
    // A stored page list selects the page-numbers choice.
    if (!FPageNumbers.isEmpty()) {
        form.PageNumbersE->setText(FPageNumbers);
        form.PageNumbersRB->setChecked(true);
    }
    // Stored field names select manual naming and show one per line.
    if (FFieldNames->Count() > 0) {
        QStringList lines;
        for (int i = 0; i < FFieldNames->Count(); ++i)
            lines << FFieldNames->Get(i);
        form.mmFN->setPlainText(lines.join(QLatin1Char('\n')));
        form.rbFNManual->setChecked(true);
    }
    const int result = form.ShowModal();
    if (result != mrOk)
        return result;
    // The page choice is rebuilt from scratch: all pages, unless the current page or a page list
    // is chosen.
    FPageNumbers.clear();
    FCurPage = false;
    if (form.CurPageRB->isChecked())
        FCurPage = true;
    else if (form.PageNumbersRB->isChecked())
        FPageNumbers = form.PageNumbersE->text();
    FOpenAfterExport = form.OpenCB->isChecked();
    FOEMCodepage = form.OEMCB->isChecked();
    // Field names are taken from the memo whichever naming option is checked. An empty memo leaves
    // the list empty, so names are made automatically. Each line, blank ones too, becomes one
    // entry.
    FFieldNames->Clear();
    const QString names = form.mmFN->toPlainText();
    if (!names.isEmpty())
        for (const QString &line : names.split(QLatin1Char('\n')))
            FFieldNames->Add(line);
    if (!FSlaveExport) {
        if (!FDefaultPath.isEmpty())
            form.sd->InitialDir = FDefaultPath;
        // Cancelling the save dialog cancels the export, even though the options above are already
        // stored in the filter.
        if (!form.sd->Execute())
            return mrCancel;
        FName = form.sd->FileName;
    }
    return mrOk;
}

TlvxDBFExportDialog::TlvxDBFExportDialog(QWidget *Parent)
    : TForm(Parent), odFN(std::make_unique<TOpenDialog>()), sd(std::make_unique<TSaveDialog>())
{
    setObjectName(QStringLiteral("lvxDBFExportDialog"));
    setFixedSize(292, 440);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    GroupPageRange = lvxMakeControl<QGroupBox>(this, "GroupPageRange", 7, 8, 8, 276, 120);
    AllRB = lvxMakeControl<QRadioButton>(GroupPageRange, "AllRB", 3, 12, 20, 152, 17);
    AllRB->setChecked(true);
    CurPageRB = lvxMakeControl<QRadioButton>(GroupPageRange, "CurPageRB", 4, 12, 40, 152, 17);
    PageNumbersRB = lvxMakeControl<QRadioButton>(GroupPageRange, "PageNumbersRB", 5, 12, 60, 92, 17);
    PageNumbersE = lvxMakeControl<QLineEdit>(GroupPageRange, "PageNumbersE", 0, 108, 58, 156, 21);
    DescrL = lvxMakeControl<QLabel>(GroupPageRange, "DescrL", 9, 12, 82, 252, 32);
    DescrL->setWordWrap(true);
    GroupQuality = lvxMakeControl<QGroupBox>(this, "GroupQuality", 8302, 8, 132, 276, 232);
    OEMCB = lvxMakeControl<QCheckBox>(GroupQuality, "OEMCB", 8304, 12, 20, 252, 17);
    OEMCB->setChecked(true);
    gbFNames = lvxMakeControl<QGroupBox>(GroupQuality, "gbFNames", 9106, 8, 42, 260, 182);
    rbFNAuto = lvxMakeControl<QRadioButton>(gbFNames, "rbFNAuto", 9107, 12, 20, 120, 17);
    rbFNAuto->setChecked(true);
    rbFNManual = lvxMakeControl<QRadioButton>(gbFNames, "rbFNManual", 9108, 136, 20, 120, 17);
    btFNLoad = lvxMakeControl<QPushButton>(gbFNames, "btFNLoad", 9109, 12, 42, 236, 25);
    mmFN = lvxMakeControl<QPlainTextEdit>(gbFNames, "mmFN", 0, 12, 72, 236, 100);
    OpenCB = lvxMakeControl<QCheckBox>(this, "OpenCB", 8706, 12, 372, 264, 17);
    OpenCB->setChecked(true);
    OkB = lvxMakeControl<QPushButton>(this, "OkB", 1, 128, 404, 75, 25);
    OkB->setDefault(true);
    CancelB = lvxMakeControl<QPushButton>(this, "CancelB", 2, 209, 404, 75, 25);
    connect(OkB, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
    // Typing in the page box selects the page-numbers choice.
    connect(PageNumbersE, &QLineEdit::textEdited, this, GuardSlot([this] { PageNumbersRB->setChecked(true); }));
    connect(btFNLoad, &QPushButton::clicked, this, GuardSlot([this] { btFNLoadClick(); }));
    // eventFilter drops the keys a page list cannot hold.
    PageNumbersE->installEventFilter(this);

    odFN->Filter = lvxGet(9110);
    sd->DefaultExt = QStringLiteral(".dbf");
    sd->Filter = lvxGet(9111);
    // Captions come from each control's tag. Controls made with tag 0, such as the edit boxes, are
    // left alone.
    for (QWidget *w : findChildren<QWidget *>()) {
        const int tag = lvxControlTag(w);
        if (tag <= 0)
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->setText(lvxGet(tag));
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            g->setTitle(lvxGet(tag));
        else if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(lvxGet(tag));
    }
    setWindowTitle(lvxGet(9101));
    // Each direct child is mirrored across the form's width. OpenCB, at x 12 and 264 wide on the
    // 292-wide form, moves to x 16. Controls inside the group boxes keep their places within them.
    if (layoutDirection() == Qt::RightToLeft)
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->move(width() - child->x() - child->width(), child->y());
}

TlvxDBFExportDialog::~TlvxDBFExportDialog() = default;

int TlvxDBFExportDialog::ShowModal()
{
    // Maps the dialog result onto the mr codes that the export's ShowModal compares against.
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

bool TlvxDBFExportDialog::LoadFieldNames(const QString &FileName)
{
    TStringList lines;
    try {
        // A file that cannot be read leaves the memo as it was and returns false.
        lines.LoadFromFile(FileName);
    } catch (const Exception &) {
        return false;
    }
    QStringList text;
    for (int i = 0; i < lines.Count(); ++i)
        text << lines.Get(i);
    mmFN->setPlainText(text.join(QLatin1Char('\n')));
    return true;
}

void TlvxDBFExportDialog::btFNLoadClick()
{
    // Cancelling the open dialog does nothing.
    if (!odFN->Execute())
        return;
    if (!LoadFieldNames(odFN->FileName))
        MessageBox(this, lvxGet(9104), lvxGet(9105), MB_OK | MB_ICONERROR);
}

bool TlvxDBFExportDialog::FormKeyPress(QKeyEvent *Event)
{
    // F1 opens this form's help topic; other keys return false and go on.
    if (Event->key() != Qt::Key_F1)
        return false;
    lvxShowHelpTopic(this, lvxResources()->HelpPath(QStringLiteral("TlvxDBFExportDialog")));
    return true;
}

bool TlvxDBFExportDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PageNumbersE && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // Keys without text give a null character, which is not printable, so navigation and
        // control keys pass.
        const QChar c = key->text().isEmpty() ? QChar() : key->text().at(0);
        // Printable characters other than digits, comma and hyphen are swallowed, and Backspace
        // always passes: "1-3,5" can be typed, "a" cannot.
        if (key->key() != Qt::Key_Backspace && c.isPrint() && c != QLatin1Char(',') && c != QLatin1Char('-')
            && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return true;
    }
    return TForm::eventFilter(Watched, Event);
}
