/*
 * Builds the export-options dialog most formats share. The constructor places each control at
 * fixed pixel coordinates with a numeric Tag, and LocalizeControls swaps each tagged control's
 * text for the string table's and fills the transport box from the registered export transports.
 * ReadFilterOptions copies a filter's settings into the controls before the dialog runs, and
 * WriteFilterOptions copies them back after OK; both resolve the transport through
 * ChosenTransport. FormShow rearranges the form once, on first show, after derived dialogs have
 * added their own tabs.
 */
#include "report/model/lvxExportBaseDialog.h"
#include "platform/forms/EventGuard.h"
#include "report/model/lvxClass.h"
#include "report/model/lvxChm.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxIOTransportRegistry.h"
#include "platform/core/Files.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

int lvxControlTag(const QObject *Control)
{
    // The tag is a dynamic property; a control that never got one reads as 0, which localizeTree
    // leaves untranslated.
    return Control->property("Tag").toInt();
}

void lvxSetControlTag(QObject *Control, int Tag)
{
    Control->setProperty("Tag", Tag);
}

namespace {
void setControlText(QObject *Control, const QString &Text)
{
    // The setter is picked by widget kind; QAbstractButton covers push, radio and check buttons
    // alike. A control of no listed kind that is not a window keeps its text.
    if (auto *button = qobject_cast<QAbstractButton *>(Control))
        button->setText(Text);
    else if (auto *group = qobject_cast<QGroupBox *>(Control))
        group->setTitle(Text);
    else if (auto *label = qobject_cast<QLabel *>(Control))
        label->setText(Text);
    else if (auto *edit = qobject_cast<QLineEdit *>(Control))
        edit->setText(Text);
    else if (auto *widget = qobject_cast<QWidget *>(Control); widget && widget->isWindow())
        widget->setWindowTitle(Text);
}

// Tabs as narrow as the dialogs were laid out for: with the desktop style's
// wider padding the fourth tab of a 292-pixel form falls behind scroll arrows.
class TNarrowTabStyle : public QProxyStyle {
public:
    // Only the horizontal tab padding is capped, at 12 pixels; every other metric comes from the
    // base style.
    int pixelMetric(PixelMetric Metric, const QStyleOption *Option, const QWidget *Widget) const override
    {
        const int value = QProxyStyle::pixelMetric(Metric, Option, Widget);
        return Metric == PM_TabBarTabHSpace ? std::min(value, 12) : value;
    }
};

void localizeTree(QObject *Control)
{
    // Only positive tags name a string, so controls made with tag 0 (the tab widget, edit and
    // combo box) keep their text. Recursion follows widget children only, skipping non-widgets
    // such as the tab style object.
    if (lvxControlTag(Control) > 0)
        setControlText(Control, lvxResources()->Get(QString::number(lvxControlTag(Control))));
    for (QObject *child : Control->children())
        if (child->isWidgetType())
            localizeTree(child);
}
} // namespace

TlvxBaseExportDialog::TlvxBaseExportDialog(QWidget *Parent) : TForm(Parent)
{
    setObjectName(QStringLiteral("lvxBaseExportDialog"));
    lvxSetControlTag(this, 8700);
    setFixedSize(292, 374);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    PageControl1 = lvxMakeControl<QTabWidget>(this, "PageControl1", 0, 4, 4, 284, 330);
    // The style is parented to the tab widget so it is freed with it, since setStyle takes no
    // ownership.
    auto *tabStyle = new TNarrowTabStyle;
    tabStyle->setParent(PageControl1);
    PageControl1->tabBar()->setStyle(tabStyle);
    ExportPage = new QWidget;
    ExportPage->setObjectName(QStringLiteral("ExportPage"));
    // The page is made without lvxMakeControl and has no tag; LocalizeControls sets its tab text
    // directly.
    PageControl1->addTab(ExportPage, QString());
    GroupPageRange = lvxMakeControl<QGroupBox>(ExportPage, "GroupPageRange", 7, 4, 4, 268, 120);
    AllRB = lvxMakeControl<QRadioButton>(GroupPageRange, "AllRB", 3, 12, 20, 152, 17);
    AllRB->setChecked(true);
    CurPageRB = lvxMakeControl<QRadioButton>(GroupPageRange, "CurPageRB", 4, 12, 40, 152, 17);
    PageNumbersRB = lvxMakeControl<QRadioButton>(GroupPageRange, "PageNumbersRB", 5, 12, 60, 92, 17);
    PageNumbersE = lvxMakeControl<QLineEdit>(GroupPageRange, "PageNumbersE", 0, 108, 58, 148, 21);
    DescrL = lvxMakeControl<QLabel>(GroupPageRange, "DescrL", 9, 12, 82, 244, 32);
    DescrL->setWordWrap(true);
    GroupQuality = lvxMakeControl<QGroupBox>(ExportPage, "GroupQuality", 8, 4, 128, 268, 100);
    GroupBox1 = lvxMakeControl<QGroupBox>(ExportPage, "GroupBox1", 162, 4, 232, 268, 48);
    FiltersNameCB = lvxMakeControl<QComboBox>(GroupBox1, "FiltersNameCB", 0, 12, 18, 244, 21);
    OpenCB = lvxMakeControl<QCheckBox>(ExportPage, "OpenCB", 8706, 8, 284, 264, 17);
    OpenCB->setChecked(true);
    OkB = lvxMakeControl<QPushButton>(this, "OkB", 1, 128, 342, 75, 25);
    OkB->setDefault(true);
    CancelB = lvxMakeControl<QPushButton>(this, "CancelB", 2, 209, 342, 75, 25);
    connect(OkB, &QPushButton::clicked, this, GuardSlot([this] {
        OkBClick();
        accept();
    }));
    connect(CancelB, &QPushButton::clicked, this, &QDialog::reject);
    connect(PageNumbersE, &QLineEdit::textEdited, this, GuardSlot([this] { PageNumbersEChange(); }));
    // Keystrokes meant for the page-number edit reach eventFilter first, which can drop them.
    PageNumbersE->installEventFilter(this);
    // Called from the base constructor, the virtual LocalizeControls dispatches to this class's
    // version, so only the base controls are localized here.
    FormCreate();
}

TlvxBaseExportDialog::~TlvxBaseExportDialog() = default;

void TlvxBaseExportDialog::FormCreate()
{
    LocalizeControls();
}

void TlvxBaseExportDialog::LocalizeControls()
{
    localizeTree(this);
    PageControl1->setTabText(PageControl1->indexOf(ExportPage), lvxGet(107));

    auto names = std::make_unique<TStringList>();
    // Each name's object is the transport itself, kept as a void pointer in the item's data for
    // transportAt and ChosenTransport.
    FillIOTransportNames(names.get(), fvExport);
    // Clearing first keeps a repeated LocalizeControls from listing every transport twice.
    FiltersNameCB->clear();
    for (int i = 0; i < names->Count(); ++i)
        FiltersNameCB->addItem(names->Get(i), QVariant::fromValue<void *>(names->GetObject(i)));
}

void TlvxBaseExportDialog::FormShow()
{
    // Running more than once would lift controls again and mirror them back to where they were.
    if (FArranged)
        return;
    FArranged = true;
    // Without a choice of transports their box is hidden; the check box
    // below takes its place rather than fall off the bottom of the page.
    if (GroupBox1->isHidden() && OpenCB->parentWidget() == GroupBox1->parentWidget() && OpenCB->y() > GroupBox1->y())
        OpenCB->move(OpenCB->x(), GroupBox1->y() + 4);
    // With a single tab the tab bar adds nothing: its page's direct children move onto the form
    // itself and the tab widget is hidden.
    if (PageControl1->count() == 1) {
        QWidget *tab = PageControl1->widget(0);
        const QList<QWidget *> controls = tab->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *control : controls) {
            const QPoint at(control->x() + tab->x() + PageControl1->x(), control->y() + PageControl1->y());
            // Reparenting hides a widget, so its prior state is read first and restored after the
            // move.
            const bool hidden = control->isHidden(); // the filter's options may have hidden it
            control->setParent(this);
            control->move(at);
            control->setVisible(!hidden);
        }
        PageControl1->hide();
    }
    FitCaptions(this);
    // Mirrors each direct child horizontally: a child at x 4 and 75 wide on the 292-pixel form
    // moves to x 213.
    if (layoutDirection() == Qt::RightToLeft)
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->move(width() - child->x() - child->width(), child->y());
}

int TlvxBaseExportDialog::ChosenTransport(TlvxCustomExportFilter *Filter, int Selected) const
{
    // A filter without a transport of its own takes the combo box selection as is.
    if (!Filter->IOTransport())
        return Selected;
    // Otherwise the item holding the filter's transport pointer is chosen, or -1 when it is not
    // listed.
    for (int i = 0; i < FiltersNameCB->count(); ++i)
        if (FiltersNameCB->itemData(i).value<void *>() == Filter->IOTransport())
            return i;
    return -1;
}

namespace {
TlvxCustomIOTransport *transportAt(const QComboBox *Box, int Index)
{
    // The item data holds a TObject pointer as void, so it is cast back through TObject before the
    // downcast.
    return static_cast<TlvxCustomIOTransport *>(static_cast<TObject *>(Box->itemData(Index).value<void *>()));
}
} // namespace

void TlvxBaseExportDialog::ReadFilterOptions(TlvxCustomExportFilter *Filter)
{
    const bool slave = Filter->SlaveExport();
    OpenCB->setVisible(!slave);
    // A slave export never opens its result: the check box is hidden and disabled and the filter's
    // option cleared before the box reads it.
    if (slave) {
        OpenCB->setEnabled(false);
        Filter->SetOpenAfterExport(false);
    }
    OpenCB->setChecked(Filter->OpenAfterExport());
    FiltersNameCB->setEnabled(!slave);
    // With one transport or none there is no choice, so the box and its group are hidden; FormShow
    // then moves OpenCB up into their place.
    FiltersNameCB->setVisible(FiltersNameCB->count() > 1);
    GroupBox1->setVisible(FiltersNameCB->count() > 1);
    if (!Filter->PageNumbers().isEmpty()) {
        PageNumbersE->setText(Filter->PageNumbers());
        PageNumbersRB->setChecked(true);
    }
    // The first transport is selected on each read; ChosenTransport still prefers the filter's own
    // transport when it has one.
    if (FiltersNameCB->count() > 0)
        FiltersNameCB->setCurrentIndex(0);
    const int chosen = ChosenTransport(Filter, FiltersNameCB->currentIndex());
    // The filter gets a fresh clone of the chosen transport; with -1 or a slave export it keeps
    // the default transport it has.
    if (chosen >= 0 && !slave)
        Filter->SetDefaultIOTransport(transportAt(FiltersNameCB, chosen)->CreateFilterClone(fvExport));
    Filter->DefaultIOTransport()->InitFromExport(Filter);
    // The default file name is the report file's name without its folder, its extension replaced
    // by the transport's default one.
    if (Filter->FileName().isEmpty() && !slave && Filter->Report()) {
        const QString reportFile = Filter->Report()->ReportFileName();
        Filter->SetFileName(ChangeFileExt(ExtractFileName(reportFile), Filter->DefaultIOTransport()->DefaultExt()));
    }
}

void TlvxBaseExportDialog::WriteFilterOptions(TlvxCustomExportFilter *Filter)
{
    const int chosen = ChosenTransport(Filter, FiltersNameCB->currentIndex());
    if (chosen >= 0 && !Filter->SlaveExport())
        Filter->SetDefaultIOTransport(transportAt(FiltersNameCB, chosen)->CreateFilterClone(fvExport));
    // Both range settings are reset first so only the checked radio button's choice survives; All
    // leaves both cleared.
    Filter->SetPageNumbers(QString());
    Filter->SetCurPage(false);
    if (CurPageRB->isChecked())
        Filter->SetCurPage(true);
    else if (PageNumbersRB->isChecked())
        Filter->SetPageNumbers(PageNumbersE->text());
    Filter->SetOpenAfterExport(OpenCB->isChecked());
}

int TlvxBaseExportDialog::ShowModal()
{
    // Every close other than OK, Esc and the window's close box included, maps to mrCancel.
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TlvxBaseExportDialog::PageNumbersEChange()
{
    PageNumbersRB->setChecked(true);
}

bool TlvxBaseExportDialog::PageNumbersEKeyPress(QChar Key) const
{
    // These keys are enough for page lists such as "1,3,5-12".
    return Key == QLatin1Char('\b') || Key == QLatin1Char(',') || Key == QLatin1Char('-')
           || (Key >= QLatin1Char('0') && Key <= QLatin1Char('9'));
}

bool TlvxBaseExportDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    // Returning true swallows the key; only a printable first character is judged, so shortcuts
    // and navigation pass.
    if (Watched == PageNumbersE && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // Characters other than those of a page list are dropped; keys
        // that type nothing (arrows, Delete) keep working.
        if (key->key() != Qt::Key_Backspace && !key->text().isEmpty() && key->text().at(0).isPrint()
            && !PageNumbersEKeyPress(key->text().at(0)))
            return true;
    }
    return TForm::eventFilter(Watched, Event);
}

bool TlvxBaseExportDialog::FormKeyPress(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape) { // Esc is Cancel, as on every dialog
        CancelB->click();
        return true;
    }
    // Any other key is left to default handling by returning false.
    if (Event->key() != Qt::Key_F1)
        return false;
    // F1 opens the help topic looked up by this dialog class's name.
    lvxShowHelpTopic(this, lvxResources()->HelpPath(QStringLiteral("TlvxBaseExportDialog")));
    return true;
}
