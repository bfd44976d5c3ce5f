/*
 * Builds the PDF export options form on top of the base export dialog: the constructor resizes the
 * form, adds the standard, version, compression, font, outline, background, transparency and
 * quality controls to the existing quality group, and creates tab pages for document information,
 * security and viewer settings. ReadFilterOptions copies a TlvxPDFExport's settings into the
 * controls and WriteFilterOptions copies them back. PDFStandardComboBoxChange keeps the version,
 * security, font embedding and transparency controls consistent with the chosen standard.
 * LocalizeControls refills both lists and the new tab captions, so it needs the controls to exist;
 * the constructor calls it last.
 */
#include "report/pdf/lvxExportPDFDialog.h"

#include "platform/core/CodePages.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/EventGuard.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReportOptions.h"
#include "report/model/lvxRes.h"
#include "report/pdf/lvxExportPDF.h"
#include "report/runtime/lvxPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
// Creates an empty tab page with a blank caption; the tag stored on it is what LocalizeControls
// later passes to lvxGet, finding the page again through indexOf.
QWidget *makePage(QTabWidget *Tabs, const char *Name, int Tag)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(Name));
    lvxSetControlTag(page, Tag);
    Tabs->addTab(page, QString());
    return page;
}

// Reads the item's data, not its text, so a translated caption cannot change the result.
TPDFStandard ChosenStandard(const QComboBox *Box)
{
    bool ok = false;
    const int value = Box->currentData().toInt(&ok);
    // Data that is missing, is not an integer or lies outside psNone..psPDFA_3b falls back to
    // psNone.
    return ok && value >= psNone && value <= psPDFA_3b ? TPDFStandard(value) : psNone;
}

// Selects the entry whose text matches exactly; when none matches, the current selection stays as
// it was.
void selectText(QComboBox *Box, const QString &Text)
{
    const int i = Box->findText(Text, Qt::MatchExactly);
    if (i >= 0)
        Box->setCurrentIndex(i);
}
} // namespace

TlvxPDFExportDialog::TlvxPDFExportDialog(QWidget *Parent) : TlvxBaseExportDialog(Parent)
{
    setObjectName(QStringLiteral("lvxPDFExportDialog"));
    // A fixed height of 431 with the pages stretched to 388 and both buttons moved to 398 puts the
    // buttons just below the pages; the base form's width is kept.
    setFixedSize(width(), 431);
    PageControl1->setGeometry(PageControl1->x(), PageControl1->y(), PageControl1->width(), 388);
    OkB->move(OkB->x(), 398);
    CancelB->move(CancelB->x(), 398);

    // The quality group grows to 170 to hold the rows added below; the next group and the
    // open-after-export box move down with it, and the 174 and 52 offsets leave a small gap under
    // each.
    GroupQuality->setGeometry(GroupQuality->x(), GroupQuality->y(), GroupQuality->width(), 170);
    GroupBox1->move(GroupBox1->x(), GroupQuality->y() + 174);
    OpenCB->move(OpenCB->x(), GroupBox1->y() + 52);
    QWidget *g = GroupQuality;
    // Controls sit in two columns, at x 12 and x 136. The number after the name is the control tag
    // (the tab pages below show it is the key lvxGet turns into a caption), and controls without a
    // caption get 0.
    PDFStandardLabel = lvxMakeControl<QLabel>(g, "PDFStandardLabel", 8710, 12, 20, 120, 17);
    PDFStandardComboBox = lvxMakeControl<QComboBox>(g, "PDFStandardComboBox", 0, 136, 16, 117, 21);
    PDFStandardComboBox->setMaxVisibleItems(15);
    PDFVersionLabel = lvxMakeControl<QLabel>(g, "PDFVersionLabel", 8711, 12, 46, 120, 17);
    PDFVersionComboBox = lvxMakeControl<QComboBox>(g, "PDFVersionComboBox", 0, 136, 42, 117, 21);
    PDFVersionComboBox->setMaxVisibleItems(15);
    CompressedCB = lvxMakeControl<QCheckBox>(g, "CompressedCB", 8712, 12, 70, 120, 17);
    PrintOptCB = lvxMakeControl<QCheckBox>(g, "PrintOptCB", 8703, 136, 70, 125, 17);
    EmbeddedCB = lvxMakeControl<QCheckBox>(g, "EmbeddedCB", 8702, 12, 92, 120, 17);
    // Embedded fonts, outline and background start checked.
    EmbeddedCB->setChecked(true);
    OutlineCB = lvxMakeControl<QCheckBox>(g, "OutlineCB", 8704, 136, 92, 125, 17);
    OutlineCB->setChecked(true);
    BackgrCB = lvxMakeControl<QCheckBox>(g, "BackgrCB", 8705, 12, 114, 120, 17);
    BackgrCB->setChecked(true);
    TransparentCB = lvxMakeControl<QCheckBox>(g, "TransparentCB", 8709, 136, 114, 125, 17);
    Label2 = lvxMakeControl<QLabel>(g, "Label2", 8602, 12, 142, 120, 17);
    QualityEdit = lvxMakeControl<QLineEdit>(g, "QualityEdit", 0, 136, 138, 53, 21);
    // The quality starts at 100; WriteFilterOptions parses it with StrToInt.
    QualityEdit->setText(QStringLiteral("100"));
    // The handler fires on every text change, so LocalizeControls and ReadFilterOptions block this
    // box's signals while they fill or set it.
    connect(PDFStandardComboBox, &QComboBox::currentTextChanged, this, GuardSlot([this] { PDFStandardComboBoxChange(); }));

    InfoPage = makePage(PageControl1, "InfoPage", 8972);
    DocInfoGB = lvxMakeControl<QGroupBox>(InfoPage, "DocInfoGB", 8971, 4, 4, 267, 186);
    // Each information row is a label at x 12 and an edit at x 108, 28 pixels apart. The label
    // sits 4 pixels lower so the text lines up, and row 5 puts its edit at y 160, ending at 181
    // inside the 186-high group.
    const auto infoRow = [this](const char *Label, const char *Edit, int Tag, int Row, QLabel *&L, QLineEdit *&E) {
        L = lvxMakeControl<QLabel>(DocInfoGB, Label, Tag, 12, 24 + Row * 28, 92, 17);
        E = lvxMakeControl<QLineEdit>(DocInfoGB, Edit, 0, 108, 20 + Row * 28, 152, 21);
    };
    infoRow("TitleL", "TitleE", 8973, 0, TitleL, TitleE);
    infoRow("AuthorL", "AuthorE", 8974, 1, AuthorL, AuthorE);
    infoRow("SubjectL", "SubjectE", 8975, 2, SubjectL, SubjectE);
    infoRow("KeywordsL", "KeywordsE", 8976, 3, KeywordsL, KeywordsE);
    infoRow("CreatorL", "CreatorE", 8977, 4, CreatorL, CreatorE);
    infoRow("ProducerL", "ProducerE", 8978, 5, ProducerL, ProducerE);

    SecurityPage = makePage(PageControl1, "SecurityPage", 8962);
    SecGB = lvxMakeControl<QGroupBox>(SecurityPage, "SecGB", 8979, 4, 4, 267, 80);
    OwnPassL = lvxMakeControl<QLabel>(SecGB, "OwnPassL", 8964, 12, 24, 112, 17);
    OwnPassE = lvxMakeControl<QLineEdit>(SecGB, "OwnPassE", 0, 127, 20, 133, 21);
    UserPassL = lvxMakeControl<QLabel>(SecGB, "UserPassL", 8965, 12, 52, 112, 17);
    UserPassE = lvxMakeControl<QLineEdit>(SecGB, "UserPassE", 0, 127, 48, 133, 21);
    // Both passwords are typed hidden.
    OwnPassE->setEchoMode(QLineEdit::Password);
    UserPassE->setEchoMode(QLineEdit::Password);
    PermGB = lvxMakeControl<QGroupBox>(SecurityPage, "PermGB", 8980, 4, 88, 267, 130);
    PrintCB = lvxMakeControl<QCheckBox>(PermGB, "PrintCB", 8966, 12, 20, 248, 17);
    ModCB = lvxMakeControl<QCheckBox>(PermGB, "ModCB", 8967, 12, 48, 248, 17);
    CopyCB = lvxMakeControl<QCheckBox>(PermGB, "CopyCB", 8968, 12, 76, 248, 17);
    AnnotCB = lvxMakeControl<QCheckBox>(PermGB, "AnnotCB", 8969, 12, 104, 248, 17);
    // All four permissions start granted.
    for (QCheckBox *box : {PrintCB, ModCB, CopyCB, AnnotCB})
        box->setChecked(true);

    ViewerPage = makePage(PageControl1, "ViewerPage", 8981);
    ViewerGB = lvxMakeControl<QGroupBox>(ViewerPage, "ViewerGB", 8982, 4, 4, 267, 186);
    // Viewer options are one full-width check box per row, 28 pixels apart: row 5 sits at y 160.
    const auto viewerRow = [this](const char *Name, int Tag, int Row) {
        return lvxMakeControl<QCheckBox>(ViewerGB, Name, Tag, 12, 20 + Row * 28, 248, 17);
    };
    HideToolbarCB = viewerRow("HideToolbarCB", 8983, 0);
    HideMenubarCB = viewerRow("HideMenubarCB", 8984, 1);
    HideWindowUICB = viewerRow("HideWindowUICB", 8985, 2);
    FitWindowCB = viewerRow("FitWindowCB", 8986, 3);
    CenterWindowCB = viewerRow("CenterWindowCB", 8987, 4);
    PrintScalingCB = viewerRow("PrintScalingCB", 8988, 5);

    // Runs last so that the lists and page captions it fills already exist.
    LocalizeControls();
}

void TlvxPDFExportDialog::LocalizeControls()
{
    TlvxBaseExportDialog::LocalizeControls();
    // Until the constructor has created the combo boxes there is nothing to refill.
    if (!PDFStandardComboBox)
        return;
    // Blocked so that clearing and refilling does not run PDFStandardComboBoxChange on a
    // half-filled list. After the refill, the first item added (psNone) is the current one.
    const QSignalBlocker blocker(PDFStandardComboBox);
    PDFStandardComboBox->clear();
    // The standards by their names; "no standard" in the user's words (the
    // item's data is what the filter takes).
    for (int i = psNone; i <= psPDFA_3b; ++i)
        PDFStandardComboBox->addItem(i == psNone ? QStringLiteral("Nenhum") : PDFStandardName(TPDFStandard(i)), i);
    // Version items carry no data: WriteFilterOptions turns the shown text back into a version
    // with ParsePDFVersion.
    PDFVersionComboBox->clear();
    for (int i = pv14; i <= pv17; ++i)
        PDFVersionComboBox->addItem(PDFVersionName(TPDFVersion(i)));
    // Each page's caption is looked up from the tag that makePage stored on it.
    for (QWidget *page : {InfoPage, SecurityPage, ViewerPage})
        PageControl1->setTabText(PageControl1->indexOf(page), lvxGet(lvxControlTag(page)));
}

void TlvxPDFExportDialog::PDFStandardComboBoxChange()
{
    // psPDFA_1a and psPDFA_1b pin the version to pv14's entry and every other standard except
    // psNone pins it to pv17's. With psNone the version box stays free and the current choice is
    // kept.
    const TPDFStandard standard = ChosenStandard(PDFStandardComboBox);
    const bool none = standard == psNone;
    const bool pdfa1 = standard == psPDFA_1a || standard == psPDFA_1b;
    if (pdfa1)
        selectText(PDFVersionComboBox, PDFVersionName(pv14));
    else if (!none)
        selectText(PDFVersionComboBox, PDFVersionName(pv17));
    // Only psNone leaves the version editable and shows the password and permission groups.
    PDFVersionComboBox->setEnabled(none);
    SecGB->setVisible(none);
    PermGB->setVisible(none);
    // Any standard forces embedded fonts on and locks the box; psNone unlocks it without changing
    // the check.
    if (!none)
        EmbeddedCB->setChecked(true);
    EmbeddedCB->setEnabled(none);
    // Transparency is cleared and locked only for the two part-1 standards.
    if (pdfa1)
        TransparentCB->setChecked(false);
    TransparentCB->setEnabled(!pdfa1);
}

void TlvxPDFExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    TlvxBaseExportDialog::ReadFilterOptions(Filter);
    auto *pdf = static_cast<TlvxPDFExport *>(Filter);
    // With no report the outline is set on. Otherwise it follows the visibility of the report's
    // preview when that preview is a TlvxPreview, or else the preview options. With neither, the
    // filter keeps its own value.
    TlvxComponent *report = pdf->Report();
    // What the user sees: the preview's own outline when the report is
    // shown in one, else the report's option.
    if (!report)
        pdf->SetOutline(true);
    else if (auto *preview = dynamic_cast<TlvxPreview *>(report->Preview()))
        pdf->SetOutline(preview->OutlineVisible());
    else if (TlvxPreviewOptions *options = report->PreviewOptions())
        pdf->SetOutline(options->OutlineVisible());

    {
        const QSignalBlocker blocker(PDFStandardComboBox);
        // An unknown stored standard falls back to index 0 (psNone); the signals stay blocked so
        // the rules run exactly once, in the next line.
        PDFStandardComboBox->setCurrentIndex(std::max(0, PDFStandardComboBox->findData(int(pdf->PDFStandard()))));
    }
    PDFStandardComboBoxChange();
    // For non-PDF/A standards the stored version replaces the handler's choice; for PDF/A the
    // pinned version stays.
    if (!pdf->IsPDFA())
        selectText(PDFVersionComboBox, PDFVersionName(pdf->PDFVersion()));

    // These check marks are set after the handler, so the stored values decide them while the
    // handler's enabled states remain.
    CompressedCB->setChecked(pdf->Compressed());
    EmbeddedCB->setChecked(pdf->EmbeddedFonts());
    PrintOptCB->setChecked(pdf->PrintOptimized());
    BackgrCB->setChecked(pdf->Background());
    TransparentCB->setChecked(pdf->Transparency());
    OutlineCB->setChecked(pdf->Outline());
    // The outline box can only be unchecked: when the filter's outline is off, the box is
    // disabled.
    OutlineCB->setEnabled(pdf->Outline());
    QualityEdit->setText(IntToStr(pdf->Quality()));
    // Passwords are stored in the system ANSI code page (CP_ACP) and decoded here;
    // WriteFilterOptions encodes them back the same way.
    OwnPassE->setText(CodePageToUnicode(pdf->OwnerPassword(), CP_ACP));
    UserPassE->setText(CodePageToUnicode(pdf->UserPassword(), CP_ACP));
    // Each permission box mirrors one bit of the protection set.
    const TlvxPDFEncBits flags = pdf->ProtectionFlags();
    PrintCB->setChecked(flags.Contains(ePrint));
    ModCB->setChecked(flags.Contains(eModify));
    CopyCB->setChecked(flags.Contains(eCopy));
    AnnotCB->setChecked(flags.Contains(eAnnot));
    TitleE->setText(pdf->Title());
    AuthorE->setText(pdf->Author());
    SubjectE->setText(pdf->Subject());
    KeywordsE->setText(pdf->Keywords());
    CreatorE->setText(pdf->Creator());
    ProducerE->setText(pdf->Producer());
    HideToolbarCB->setChecked(pdf->HideToolbar());
    HideMenubarCB->setChecked(pdf->HideMenubar());
    HideWindowUICB->setChecked(pdf->HideWindowUI());
    FitWindowCB->setChecked(pdf->FitWindow());
    CenterWindowCB->setChecked(pdf->CenterWindow());
    PrintScalingCB->setChecked(pdf->PrintScaling());
}

void TlvxPDFExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    // Checked before anything is stored, so a refused form changes nothing.
    const int quality = StrToInt(QualityEdit->text());
    TlvxBaseExportDialog::WriteFilterOptions(Filter);
    auto *pdf = static_cast<TlvxPDFExport *>(Filter);
    pdf->SetOwnerPassword(UnicodeToCodePage(OwnPassE->text(), CP_ACP));
    pdf->SetUserPassword(UnicodeToCodePage(UserPassE->text(), CP_ACP));
    // Starts from an empty set, so each unchecked box leaves its bit out.
    TlvxPDFEncBits flags;
    if (PrintCB->isChecked())
        flags.Include(ePrint);
    if (ModCB->isChecked())
        flags.Include(eModify);
    if (CopyCB->isChecked())
        flags.Include(eCopy);
    if (AnnotCB->isChecked())
        flags.Include(eAnnot);
    pdf->SetProtectionFlags(flags);
    // The standard comes from the item data and the version from the shown text, as ChosenStandard
    // and LocalizeControls arrange.
    pdf->SetPDFStandard(ChosenStandard(PDFStandardComboBox));
    pdf->SetPDFVersion(ParsePDFVersion(PDFVersionComboBox->currentText()));
    pdf->SetCompressed(CompressedCB->isChecked());
    pdf->SetEmbeddedFonts(EmbeddedCB->isChecked());
    pdf->SetPrintOptimized(PrintOptCB->isChecked());
    pdf->SetOutline(OutlineCB->isChecked());
    pdf->SetBackground(BackgrCB->isChecked());
    pdf->SetQuality(quality);
    pdf->SetTitle(TitleE->text());
    pdf->SetAuthor(AuthorE->text());
    pdf->SetSubject(SubjectE->text());
    pdf->SetKeywords(KeywordsE->text());
    pdf->SetCreator(CreatorE->text());
    pdf->SetProducer(ProducerE->text());
    pdf->SetHideToolbar(HideToolbarCB->isChecked());
    pdf->SetHideMenubar(HideMenubarCB->isChecked());
    pdf->SetHideWindowUI(HideWindowUICB->isChecked());
    pdf->SetFitWindow(FitWindowCB->isChecked());
    pdf->SetCenterWindow(CenterWindowCB->isChecked());
    pdf->SetPrintScaling(PrintScalingCB->isChecked());
    pdf->SetTransparency(TransparentCB->isChecked());
}

// The filter's factory for its options form: each call makes a new dialog without a parent, so the
// caller decides its lifetime.
TlvxBaseExportDialog *TlvxPDFExport::CreateExportDialog()
{
    return new TlvxPDFExportDialog();
}
