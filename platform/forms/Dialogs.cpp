/*
 * Message boxes, input boxes and the common dialogs (open/save, colour, font, print, printer
 * setup) built on Qt dialogs parented to the active window. Each common dialog's Publish registers
 * its properties, their defaults and the name tables for its enums and sets. Its Execute copies
 * those properties into a Qt dialog, runs it modally, and copies the results back only when the
 * user accepts. On cancel it returns false and leaves the properties alone. MessageBox, and with
 * it ShowMessage and ShowException, can be diverted through a process-wide hook. All file dialogs
 * share one remembered folder.
 */
#include "platform/forms/Dialogs.h"

#include "platform/core/Lists.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Graphics.h"

#include <QApplication>
#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFontDialog>
#include <QInputDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

namespace {
// One hook for the whole process, empty until SetMessageBoxHook stores one.
TMessageBoxHook &Hook()
{
    static TMessageBoxHook hook;
    return hook;
}
} // namespace

// Storing an empty hook brings back the real message box.
void SetMessageBoxHook(TMessageBoxHook hook)
{
    Hook() = std::move(hook);
}

// The flags carry the icon in the bits masked by 0xF0 and the buttons in those masked by 0x0F.
// MB_YESNO | MB_ICONQUESTION gives a question icon with Yes and No. Unknown button bits fall back
// to a single Ok.
int MessageBox(QWidget *parent, const QString &text, const QString &caption, unsigned flags)
{
    // Extra pixels for the title bar's icon and window buttons, added to the caption's bold width.
    constexpr int kTitleBarRoom = 160;
    if (Hook())
        return Hook()(text, caption, flags);
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    // Message texts break lines with "\r" (often doubled), "\n" or "\r\n";
    // a plain-text label shows only "\n" as a break.
    box.setTextFormat(Qt::PlainText);
    // "Linha 1\r\rLinha 2" becomes "Linha 1\n\nLinha 2". "\r\n" is replaced first, so it does not
    // become two breaks.
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n'));
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (flags & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // A short text makes a narrow box whose title bar cuts the caption
    // ("Men… em"): the box is kept wide enough for the caption in a bold
    // title font, with room for the title bar's icon and buttons.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarRoom;
    // A zero-height spacer row spanning every column sets the box's minimum width. This only
    // happens when the box's layout is a grid.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    // Any result other than Yes, No or Cancel, Ok included, is reported as IDOK.
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

// Both helpers go through MessageBox, so a hook set by SetMessageBoxHook intercepts them too.
void ShowMessage(const QString &text)
{
    MessageBox(QApplication::activeWindow(), text, QApplication::applicationName(), MB_OK);
}

void ShowException(const QString &message)
{
    MessageBox(QApplication::activeWindow(), message, QApplication::applicationName(),
               MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------- common dialogs

QUIRAMOR_IMPLEMENT_CLASS(TCommonDialog)
QUIRAMOR_IMPLEMENT_CLASS(TOpenDialog)
QUIRAMOR_IMPLEMENT_CLASS(TSaveDialog)
QUIRAMOR_IMPLEMENT_CLASS(TColorDialog)
QUIRAMOR_IMPLEMENT_CLASS(TFontDialog)
QUIRAMOR_IMPLEMENT_CLASS(TPrintDialog)
QUIRAMOR_IMPLEMENT_CLASS(TPrinterSetupDialog)

namespace {
// Converts the literal names with Latin-1 into the list that TEnumInfo takes.
QStringList Names(std::initializer_list<const char *> List)
{
    QStringList r;
    for (const char *n : List)
        r << QString::fromLatin1(n);
    return r;
}

// Name tables for the published enum and set properties. Each one is built once, on first use.
const TEnumInfo &OpenOptionInfo()
{
    static const TEnumInfo info(
        QStringLiteral("TOpenOption"),
        Names({"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
               "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
               "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
               "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
               "ofDontAddToRecent", "ofForceShowHidden"}),
        QStringLiteral("TOpenOptions"));
    return info;
}

const TEnumInfo &FileEditStyleInfo()
{
    static const TEnumInfo info(QStringLiteral("TFileEditStyle"), Names({"fsEdit", "fsComboBox"}));
    return info;
}

const TEnumInfo &ColorDialogOptionInfo()
{
    static const TEnumInfo info(QStringLiteral("TColorDialogOption"),
                                Names({"cdFullOpen", "cdPreventFullOpen", "cdShowHelp", "cdSolidColor", "cdAnyColor"}),
                                QStringLiteral("TColorDialogOptions"));
    return info;
}

const TEnumInfo &FontDialogOptionInfo()
{
    static const TEnumInfo info(
        QStringLiteral("TFontDialogOption"),
        Names({"fdAnsiOnly", "fdTrueTypeOnly", "fdEffects", "fdFixedPitchOnly", "fdForceFontExist", "fdNoFaceSel",
               "fdNoOEMFonts", "fdNoSimulations", "fdNoSizeSel", "fdNoStyleSel", "fdNoVectorFonts", "fdShowHelp",
               "fdWysiwyg", "fdLimitSize", "fdScalableOnly", "fdApplyButton"}),
        QStringLiteral("TFontDialogOptions"));
    return info;
}

const TEnumInfo &FontDialogDeviceInfo()
{
    static const TEnumInfo info(QStringLiteral("TFontDialogDevice"), Names({"fdScreen", "fdPrinter", "fdBoth"}));
    return info;
}

const TEnumInfo &PrintRangeInfo()
{
    static const TEnumInfo info(QStringLiteral("TPrintRange"), Names({"prAllPages", "prSelection", "prPageNums"}));
    return info;
}

const TEnumInfo &PrintDialogOptionInfo()
{
    static const TEnumInfo info(QStringLiteral("TPrintDialogOption"),
                                Names({"poPrintToFile", "poPageNums", "poSelection", "poWarning", "poHelp",
                                       "poDisablePrintToFile"}),
                                QStringLiteral("TPrintDialogOptions"));
    return info;
}

// May return null when no window is active, and the dialog then opens top-level.
QWidget *DialogParent()
{
    return QApplication::activeWindow();
}
} // namespace

// "Arquivo PDF (*.pdf)|*.pdf;*.PDF" gives "Arquivo PDF (*.pdf *.PDF)". The trailing bracket is
// dropped only when it holds a wildcard, so "(novo)" stays. A last description without a mask is
// ignored.
QStringList FilterToQt(const QString &Filter)
{
    // Most descriptions show their masks already ("Arquivo PDF (*.pdf)");
    // the bracket they end with gives way to the masks that really filter,
    // so each type reads its masks once.
    static const QRegularExpression shownMasks(QStringLiteral("\\s*\\([^()]*[*?][^()]*\\)\\s*$"));
    QStringList result;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString description = QString(parts[i]).remove(shownMasks).trimmed();
        result << description + QStringLiteral(" (") + masks.simplified() + QLatin1Char(')');
    }
    return result;
}

TCommonDialog::TCommonDialog(TComponent *AOwner) : TComponent(AOwner) {}

void TCommonDialog::Publish(TPublisher<TCommonDialog> &P)
{
    P.Integer("HelpContext", &TCommonDialog::HelpContext, &TCommonDialog::SetHelpContext).Default(0);
}

TOpenDialog::TOpenDialog(TComponent *AOwner) : TCommonDialog(AOwner), m_files(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

namespace {
// Shared by every file dialog in the process. It is set by RememberFileDialogFolder after each
// accepted choice.
QString &LastFileDialogFolder()
{
    static QString folder;
    return folder;
}
} // namespace

// Falls back to the user's documents folder until some file has been chosen.
QString FileDialogFolder()
{
    const QString &last = LastFileDialogFolder();
    return !last.isEmpty() ? last : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Keeps the file's absolute folder. An empty name changes nothing.
void RememberFileDialogFolder(const QString &FileName)
{
    if (!FileName.isEmpty())
        LastFileDialogFolder() = QFileInfo(FileName).absolutePath();
}

TStrings *TOpenDialog::Files() const
{
    return m_files.get();
}

void TOpenDialog::Publish(TPublisher<TOpenDialog> &P)
{
    P.String("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::DefaultExt);
    P.Enum("FileEditStyle", FileEditStyleInfo(), &TOpenDialog::FileEditStyle, &TOpenDialog::FileEditStyle).Default(fsEdit);
    P.String("FileName", &TOpenDialog::FileName, &TOpenDialog::FileName);
    P.String("Filter", &TOpenDialog::Filter, &TOpenDialog::Filter);
    P.Integer("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::FilterIndex).Default(1);
    P.String("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::InitialDir);
    P.Set("Options", OpenOptionInfo(), &TOpenDialog::Options, &TOpenDialog::Options)
        .Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
    P.String("Title", &TOpenDialog::Title, &TOpenDialog::Title);
}

// The file mode is picked in order: saving allows any name, then multi-select, then a file that
// must exist, then any name.
bool TOpenDialog::Execute()
{
    // Qt's own dialog: the same on every desktop and under tests.
    QFileDialog d(DialogParent(), Title);
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (IsSave())
        d.setFileMode(QFileDialog::AnyFile);
    else if (Options.Contains(ofAllowMultiSelect))
        d.setFileMode(QFileDialog::ExistingFiles);
    else if (Options.Contains(ofFileMustExist))
        d.setFileMode(QFileDialog::ExistingFile);
    else
        d.setFileMode(QFileDialog::AnyFile);
    // Without ofOverwritePrompt, Qt's own overwrite question is switched off.
    d.setOption(QFileDialog::DontConfirmOverwrite, !Options.Contains(ofOverwritePrompt));
    d.setOption(QFileDialog::ReadOnly, Options.Contains(ofReadOnly) && !IsSave());
    const QStringList filters = FilterToQt(Filter);
    if (!filters.isEmpty()) {
        d.setNameFilters(filters);
        // FilterIndex counts from 1 and is clamped to the list. With 3 filters, 0 picks the first
        // and 5 picks the third.
        d.selectNameFilter(filters.value(std::clamp(FilterIndex, 1, int(filters.size())) - 1));
    }
    if (!DefaultExt.isEmpty())
        d.setDefaultSuffix(DefaultExt.startsWith(QLatin1Char('.')) ? DefaultExt.mid(1) : DefaultExt);
    const QFileInfo current(FileName);
    // The start folder is chosen in order: InitialDir, then the folder of an absolute FileName,
    // then the remembered folder.
    if (!InitialDir.isEmpty())
        d.setDirectory(InitialDir);
    else if (!FileName.isEmpty() && current.isAbsolute())
        d.setDirectory(current.absolutePath());
    else
        d.setDirectory(FileDialogFolder());
    // Only the name part is preselected, since the folder has already been set.
    if (!FileName.isEmpty())
        d.selectFile(current.fileName());
    if (d.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = d.selectedFiles();
    if (!chosen.isEmpty())
        RememberFileDialogFolder(chosen.first());
    // Files gets every chosen path and FileName the first. FilterIndex is stored back counting
    // from 1.
    m_files->SetList(chosen);
    FileName = chosen.value(0);
    if (!filters.isEmpty())
        FilterIndex = int(filters.indexOf(d.selectedNameFilter())) + 1;
    return true;
}

TColorDialog::TColorDialog(TComponent *AOwner) : TCommonDialog(AOwner), m_customColors(std::make_unique<TStringList>()) {}

TColorDialog::~TColorDialog() = default;

TStrings *TColorDialog::CustomColors() const
{
    return m_customColors.get();
}

// A null source is ignored. Otherwise the lines are copied, not shared.
void TColorDialog::SetCustomColors(TStrings *Value)
{
    if (Value)
        m_customColors->Assign(Value);
}

void TColorDialog::Publish(TPublisher<TColorDialog> &P)
{
    P.Integer("Color", &TColorDialog::Color, &TColorDialog::Color).Default(clBlack);
    P.Object("CustomColors", &TColorDialog::CustomColors, &TColorDialog::SetCustomColors);
    P.Set("Options", ColorDialogOptionInfo(), &TColorDialog::Options, &TColorDialog::Options).Default(TColorDialogOptions{});
}

// Each "ColorA=BBGGRR" line is read as hex into slot 0, "ColorB" into slot 1, and so on. Lines
// that are missing or not hex leave their slot as it is.
bool TColorDialog::Execute()
{
    // The custom colours travel as "ColorA=BBGGRR" lines, A to P.
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
        const QString v = m_customColors->Values(QStringLiteral("Color") + QChar(u'A' + i));
        bool ok = false;
        const uint bgr = v.toUInt(&ok, 16);
        if (ok)
            QColorDialog::setCustomColor(i, ColorToQColor(TColor(bgr)));
    }
    QColorDialog d(ColorToQColor(Color), DialogParent());
    d.setOption(QColorDialog::DontUseNativeDialog);
    if (d.exec() != QDialog::Accepted)
        return false;
    Color = QColorToColor(d.selectedColor());
    // After acceptance every slot is written back in uppercase hex, so lines that were missing are
    // added.
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
        m_customColors->SetValues(QStringLiteral("Color") + QChar(u'A' + i),
                                  QString::number(uint(QColorToColor(QColorDialog::customColor(i))), 16).toUpper());
    return true;
}

TFontDialog::TFontDialog(TComponent *AOwner) : TCommonDialog(AOwner), m_font(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

// A null font is ignored. Otherwise its values are copied into the owned font.
void TFontDialog::SetFont(TFont *Value)
{
    if (Value)
        m_font->Assign(Value);
}

void TFontDialog::Publish(TPublisher<TFontDialog> &P)
{
    P.Enum("Device", FontDialogDeviceInfo(), &TFontDialog::Device, &TFontDialog::Device).Default(fdScreen);
    P.Object("Font", &TFontDialog::Font, &TFontDialog::SetFont);
    P.Integer("MaxFontSize", &TFontDialog::MaxFontSize, &TFontDialog::MaxFontSize).Default(0);
    P.Integer("MinFontSize", &TFontDialog::MinFontSize, &TFontDialog::MinFontSize).Default(0);
    P.Set("Options", FontDialogOptionInfo(), &TFontDialog::Options, &TFontDialog::Options).Default(TFontDialogOptions{fdEffects});
}

bool TFontDialog::Execute()
{
    // A size of 0 or less keeps Qt's default size for the family.
    QFont initial(m_font->Name());
    if (m_font->Size() > 0)
        initial.setPointSize(m_font->Size());
    const TFontStyles st = m_font->Style();
    initial.setBold(st.Contains(fsBold));
    initial.setItalic(st.Contains(fsItalic));
    initial.setUnderline(st.Contains(fsUnderline));
    initial.setStrikeOut(st.Contains(fsStrikeOut));
    QFontDialog d(initial, DialogParent());
    // Only the fixed-pitch and scalable/TrueType options reach Qt. The other options do not change
    // the dialog.
    QFontDialog::FontDialogOptions o = QFontDialog::DontUseNativeDialog;
    if (Options.Contains(fdFixedPitchOnly))
        o |= QFontDialog::MonospacedFonts;
    if (Options.Contains(fdScalableOnly) || Options.Contains(fdTrueTypeOnly))
        o |= QFontDialog::ScalableFonts;
    d.setOptions(o);
    if (d.exec() != QDialog::Accepted)
        return false;
    const QFont f = d.selectedFont();
    int size = f.pointSize();
    // With fdLimitSize the size stays within MinFontSize..MaxFontSize.
    if (Options.Contains(fdLimitSize)) {
        if (MinFontSize > 0)
            size = std::max(size, MinFontSize);
        if (MaxFontSize > 0)
            size = std::min(size, MaxFontSize);
    }
    m_font->SetName(f.family());
    // pointSize() is -1 for a font sized in pixels, and then the old size is kept.
    if (size > 0)
        m_font->SetSize(size);
    // The styles are rebuilt from the chosen font, so any style the user turned off is dropped.
    TFontStyles out;
    if (f.bold())
        out.Include(fsBold);
    if (f.italic())
        out.Include(fsItalic);
    if (f.underline())
        out.Include(fsUnderline);
    if (f.strikeOut())
        out.Include(fsStrikeOut);
    m_font->SetStyle(out);
    return true;
}

void TPrintDialog::Publish(TPublisher<TPrintDialog> &P)
{
    P.Bool("Collate", &TPrintDialog::Collate, &TPrintDialog::Collate).Default(false);
    P.Integer("Copies", &TPrintDialog::Copies, &TPrintDialog::Copies).Default(0);
    P.Integer("FromPage", &TPrintDialog::FromPage, &TPrintDialog::FromPage).Default(0);
    P.Integer("MaxPage", &TPrintDialog::MaxPage, &TPrintDialog::MaxPage).Default(0);
    P.Integer("MinPage", &TPrintDialog::MinPage, &TPrintDialog::MinPage).Default(0);
    P.Set("Options", PrintDialogOptionInfo(), &TPrintDialog::Options, &TPrintDialog::Options).Default(TPrintDialogOptions{});
    P.Enum("PrintRange", PrintRangeInfo(), &TPrintDialog::PrintRange, &TPrintDialog::PrintRange).Default(prAllPages);
    P.Bool("PrintToFile", &TPrintDialog::PrintToFile, &TPrintDialog::PrintToFile).Default(false);
    P.Integer("ToPage", &TPrintDialog::ToPage, &TPrintDialog::ToPage).Default(0);
}

bool TPrintDialog::Execute()
{
    QPrinter printer;
    // Copies of 0, the published default, starts the dialog at one copy.
    printer.setCopyCount(std::max(Copies, 1));
    printer.setCollateCopies(Collate);
    if (PrintToFile)
        printer.setOutputFileName(QStringLiteral("output.pdf"));
    QPrintDialog d(&printer, DialogParent());
    // The page size and collate choices are always offered, whatever Options holds.
    QAbstractPrintDialog::PrintDialogOptions o = QAbstractPrintDialog::PrintShowPageSize;
    if (Options.Contains(poPrintToFile) && !Options.Contains(poDisablePrintToFile))
        o |= QAbstractPrintDialog::PrintToFile;
    if (Options.Contains(poPageNums))
        o |= QAbstractPrintDialog::PrintPageRange;
    if (Options.Contains(poSelection))
        o |= QAbstractPrintDialog::PrintSelection;
    o |= QAbstractPrintDialog::PrintCollateCopies;
    d.setOptions(o);
    // A MaxPage below MinPage is raised to it: MinPage 5 with MaxPage 0 gives 5..5. FromPage and
    // ToPage are treated the same way.
    if (MinPage > 0 || MaxPage > 0)
        d.setMinMax(MinPage, std::max(MinPage, MaxPage));
    if (FromPage > 0)
        d.setFromTo(FromPage, std::max(FromPage, ToPage));
    d.setPrintRange(PrintRange == prSelection  ? QAbstractPrintDialog::Selection
                    : PrintRange == prPageNums ? QAbstractPrintDialog::PageRange
                                               : QAbstractPrintDialog::AllPages);
    if (d.exec() != QDialog::Accepted)
        return false;
    Copies = printer.copyCount();
    Collate = printer.collateCopies();
    FromPage = d.fromPage();
    ToPage = d.toPage();
    // Print to file is read back from whether the printer now has an output file name.
    PrintToFile = !printer.outputFileName().isEmpty();
    switch (d.printRange()) {
    case QAbstractPrintDialog::Selection: PrintRange = prSelection; break;
    case QAbstractPrintDialog::PageRange: PrintRange = prPageNums; break;
    default: PrintRange = prAllPages; break;
    }
    return true;
}

// Runs on a fresh printer that is discarded afterwards. Only the acceptance is reported.
bool TPrinterSetupDialog::Execute()
{
    QPrinter printer;
    QPageSetupDialog d(&printer, DialogParent());
    return d.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------- message and input boxes

int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx)
{
    (void)HelpCtx; // no help file is shown from message boxes
    // A single table serves both ways: framework buttons to Qt buttons before the box opens, and
    // the pressed Qt button to a modal result afterwards.
    struct TButtonRow {
        TMsgDlgBtn Button;
        QMessageBox::StandardButton Qt;
        int Result;
    };
    static const TButtonRow rows[] = {
        {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
        {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::SaveAll, mrYesToAll},
        {mbHelp, QMessageBox::Help, mrHelp},
    };
    // Types outside mtWarning..mtCustom are shown as mtCustom, with the application name as
    // caption.
    if (DlgType < mtWarning || DlgType > mtCustom)
        DlgType = mtCustom;
    QMessageBox box(DialogParent());
    // Indexed by the message type. The last entry belongs to mtCustom, which takes the application
    // name instead.
    static const char *const captions[] = {"Aviso", "Erro", "Informação", "Confirmação", ""};
    box.setWindowTitle(DlgType == mtCustom ? QApplication::applicationName() : QString::fromUtf8(captions[DlgType]));
    switch (DlgType) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: break;
    }
    box.setText(Msg);
    QMessageBox::StandardButtons buttons;
    for (const TButtonRow &r : rows)
        if (Buttons.Contains(r.Button))
            buttons |= r.Qt;
    // Qt has no "All" and "Yes to all" pair: two of its buttons stand in,
    // captioned as the framework's.
    // A set with no button still needs one to close the box.
    box.setStandardButtons(buttons ? buttons : QMessageBox::StandardButtons(QMessageBox::Ok));
    if (Buttons.Contains(mbAll))
        box.button(QMessageBox::YesToAll)->setText(QStringLiteral("Todos"));
    if (Buttons.Contains(mbYesToAll))
        box.button(QMessageBox::SaveAll)->setText(QStringLiteral("Sim para todos"));
    // A result that matches no button in the table is reported as mrCancel.
    const int pressed = box.exec();
    for (const TButtonRow &r : rows)
        if (pressed == r.Qt)
            return r.Result;
    return mrCancel;
}

// Cancelling returns ADefault.
QString InputBox(const QString &ACaption, const QString &APrompt, const QString &ADefault)
{
    QString value = ADefault;
    return InputQuery(ACaption, APrompt, value) ? value : ADefault;
}

// On cancel Value keeps what it held, and it changes only when the user accepts.
bool InputQuery(const QString &ACaption, const QString &APrompt, QString &Value)
{
    QInputDialog d(DialogParent());
    d.setWindowTitle(ACaption);
    d.setLabelText(APrompt);
    d.setTextValue(Value);
    if (d.exec() != QDialog::Accepted)
        return false;
    Value = d.textValue();
    return true;
}
