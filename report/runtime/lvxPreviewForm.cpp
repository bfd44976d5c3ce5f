/*
 * Builds and drives the report preview window: a tool bar of buttons and panels, a TlvxPreview
 * that shows the pages, a three-panel status bar and two pop-up menus. The constructor only
 * creates widgets and wires slots. Init must run once a report is attached to the preview, because
 * it reads that report's preview options and button set to decide which controls show, fills the
 * export and context menus and syncs the page display. Most commands go to the preview, which
 * reports page moves back through OnPageChanged. The form itself keeps the full-screen flags, the
 * close-when-stopped request and the map from buttons to context-menu items.
 */
#include "report/runtime/lvxPreviewForm.h"
#include "platform/forms/EventGuard.h"
#include "report/runtime/lvxCtrls.h"
#include "report/runtime/lvxDsgnIntf.h"
#include "report/runtime/lvxIOTransportIntf.h"
#include "report/runtime/lvxPreview.h"
#include "report/model/lvxBands.h"
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"
#include "report/model/lvxIOTransport.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUtils.h"
#include "platform/core/Lists.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/Forms.h"

#include <utility>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace {

// Makes an icon from one image of the shared preview button image list, so Index must lie within
// that list.
QIcon buttonIcon(int Index)
{
    return QIcon(QPixmap::fromImage(lvxResources()->PreviewButtonImages()->Image(Index)));
}

} // namespace

TlvxPreviewForm::TlvxPreviewForm(QWidget *AOwner) : QDialog(AOwner)
{
    setWindowTitle(lvxGet(100));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(819, 622);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar = new QWidget(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    auto *bar = new QHBoxLayout(ToolBar);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(0);
    layout->addWidget(ToolBar);

    // AddButton, AddSeparator and AddPanel append to the bar's layout, so the order of these calls
    // is the left-to-right order of the bar. FillContextMenu also walks this order and stops at
    // the second separator.
    PrintB = AddButton(2, 101, 102);
    OpenB = AddButton(0, 103, 104);
    SaveB = AddButton(1, 105, 106);
    // ExportPopup is filled later by FillExportMenu. With InstantPopup a click on SaveB opens the
    // menu, so SaveB gets no clicked slot.
    ExportPopup = new QMenu(this);
    SaveB->setMenu(ExportPopup);
    SaveB->setPopupMode(QToolButton::InstantPopup);
    // PdfB and EmailB start hidden. FillExportMenu shows them only when a matching filter is
    // registered and the button set holds pbExportQuick.
    PdfB = AddButton(24, 154, 151);
    PdfB->hide();
    EmailB = AddButton(23, 153, 152);
    EmailB->hide();
    FindB = AddButton(4, 109, 110);
    Sep1 = AddSeparator();
    ZoomPlusB = AddButton(15, 124, 125);
    Sep3 = AddPanel(56);
    // Items 0 to 5 are fixed percentages and items 6 and 7 are the page-width and whole-page
    // modes; ZoomCBClick depends on these two positions.
    ZoomCB = new TlvxComboBox(Sep3->Widget());
    ZoomCB->setGeometry(4, 2, 49, 19);
    ZoomCB->SetListWidth(100);
    ZoomCB->setToolTip(lvxGet(119));
    for (const char *z : {"25%", "50%", "75%", "100%", "150%", "200%"})
        ZoomCB->addItem(QString::fromLatin1(z));
    ZoomCB->addItem(lvxResources()->Get(QStringLiteral("zmPageWidth")));
    ZoomCB->addItem(lvxResources()->Get(QStringLiteral("zmWholePage")));
    ZoomCB->setEditText(QStringLiteral("100%"));
    // The box was sized for a narrower face than the one that stands in for
    // it here: it grows until its widest percentage fits beside the button.
    const int zoomWidth = std::max(49, ZoomCB->fontMetrics().horizontalAdvance(QStringLiteral("200%"))
                                           + ZoomCB->ButtonWidth() + 8 + 6);
    // Worked example: if "200%" is 30 pixels wide and the button is 17, the width is max(49, 30 +
    // 17 + 14) = 61, and the holding panel becomes 68.
    ZoomCB->resize(zoomWidth, ZoomCB->height());
    Sep3->Widget()->setFixedWidth(zoomWidth + 7);
    ZoomMinusB = AddButton(16, 126, 127);
    FullScreenBtn = AddButton(22, 149, 150);
    Sep2 = AddSeparator();
    OutlineB = AddButton(12, 128, 129, true);
    ThumbB = AddButton(5, 130, 131, true);
    PageSettingsB = AddButton(7, 120, 121);
    DesignerB = AddButton(21, 132, 133);
    DesignerB->installEventFilter(this);
    Sep5 = AddSeparator();
    FirstB = AddButton(8, 134, 135);
    PriorB = AddButton(9, 136, 137);
    Sep4 = AddPanel(73);
    PageE = new QLineEdit(Sep4->Widget());
    PageE->setGeometry(4, 4, 37, 15);
    PageE->setFrame(false);
    // The validator lets only digits through. A typed page takes effect only on Enter, through
    // eventFilter and PageEEnter.
    PageE->setValidator(new QIntValidator(0, 999999999, PageE));
    PageE->setText(QStringLiteral("1"));
    PageE->setToolTip(lvxGet(142));
    // PreviewPageChanged sets this label's text and resizes the panel around it.
    OfNL = new QLabel(Sep4->Widget());
    OfNL->move(48, 4);
    NextB = AddButton(10, 138, 139);
    LastB = AddButton(11, 140, 141);
    HighlightEditableTB = AddButton(25, 702, 701, true);
    Spacer = AddPanel(35);
    CancelB = new QPushButton(lvxResources()->Get(QStringLiteral("clClose")), ToolBar);
    CancelB->setFixedSize(68, 23);
    CancelB->setAutoDefault(false);
    bar->addWidget(CancelB);
    // The stretch keeps the buttons packed at the left when the window is wider than the bar.
    bar->addStretch(1);

    FPreview = new TlvxPreview(this);
    layout->addWidget(FPreview, 1);
    // Every page move in the preview comes back through here and updates the status panel, the
    // label and PageE together.
    FPreview->OnPageChanged = [this](TlvxPreview *, int PageNo) { PreviewPageChanged(PageNo); };
    // A double click only leaves full screen; it never enters it.
    FPreview->OnDblClick = [this](TlvxPreview *) {
        if (FFullScreen)
            SwitchToFullScreen();
    };

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(true);
    // Panel 0 shows the page position, panel 1 messages and panel 2 hints, as PreviewPageChanged
    // and SetMessageText use them.
    for (QLabel *&panel : StatusPanels) {
        panel = new QLabel(StatusBar);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        StatusBar->addWidget(panel);
    }
    StatusPanels[0]->setFixedWidth(200);
    ApplyStatusBarDensity(logicalDpiY());
    layout->addWidget(StatusBar);

    // HiddenMenu opens only on a right-button release over DesignerB, which eventFilter catches.
    HiddenMenu = new QMenu(this);
    HiddenMenu->addAction(QStringLiteral("Show template"), this, GuardSlot([this] { FPreview->ShowTemplate(); }));

    RightMenu = new QMenu(this);
    CopyCmd = RightMenu->addAction(buttonIcon(26), lvxGet(160), this, GuardSlot([this] { FPreview->InternalCopy(); }));
    CopyCmd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteCmd = RightMenu->addAction(buttonIcon(27), lvxGet(161), this, GuardSlot([this] {
        if (FPreview->InternalIsPasteAvailable())
            FPreview->InternalPaste();
    }));
    PasteCmd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // Adding the two actions to the form as well makes Ctrl+C and Ctrl+V work while the menu is
    // closed.
    addAction(CopyCmd);
    addAction(PasteCmd);
    CollapseMI = RightMenu->addAction(buttonIcon(13), lvxGet(601), this, GuardSlot([this] { DrillDownAll(false); }));
    ExpandMI = RightMenu->addAction(buttonIcon(14), lvxGet(600), this, GuardSlot([this] { DrillDownAll(true); }));
    N1 = RightMenu->addSeparator();
    // Visibility and enabled state of copy and paste are recomputed each time the menu is about to
    // open.
    connect(RightMenu, &QMenu::aboutToShow, this, GuardSlot([this] { RightMenuPopup(); }));

    // The form is re-enabled after printing, as it is after each export item, whatever state the
    // preview's call left it in.
    connect(PrintB, &QToolButton::clicked, this, GuardSlot([this] {
        FPreview->Print();
        setEnabled(true);
    }));
    // After a load, the title follows the loaded report's name and falls back to the default
    // caption when the name is empty or there is no report.
    connect(OpenB, &QToolButton::clicked, this, GuardSlot([this] {
        FPreview->LoadFromFile();
        TlvxReport *report = Report();
        const QString name = report ? report->ReportOptions()->Name() : QString();
        setWindowTitle(name.isEmpty() ? lvxGet(100) : name);
    }));
    connect(PdfB, &QToolButton::clicked, this, GuardSlot([this] {
        if (FPDFExport)
            FPreview->Export(FPDFExport);
    }));
    connect(EmailB, &QToolButton::clicked, this, GuardSlot([this] {
        if (FEmailExport)
            FPreview->Export(FEmailExport);
    }));
    connect(FindB, &QToolButton::clicked, this, GuardSlot([this] { FPreview->Find(); }));
    // Zoom in adds 0.25 with no upper limit: 1.0 becomes 1.25 and shows as "125%". ZoomCBClick
    // then parses that text back, applying 1.25 again while keeping the current page.
    connect(ZoomPlusB, &QToolButton::clicked, this, GuardSlot([this] {
        FPreview->SetZoom(FPreview->Zoom() + 0.25L);
        ZoomCB->setEditText(QString::number(std::lround(double(FPreview->Zoom()) * 100)) + QLatin1Char('%'));
        ZoomCBClick();
    }));
    connect(ZoomMinusB, &QToolButton::clicked, this, GuardSlot([this] {
        // Zoom out stops at 0.25: from 0.4 it would give 0.15, which is clamped to 0.25 and shown
        // as "25%".
        long double z = FPreview->Zoom() - 0.25L;
        if (z < 0.25L)
            z = 0.25L;
        FPreview->SetZoom(z);
        ZoomCB->setEditText(QString::number(std::lround(double(FPreview->Zoom()) * 100)) + QLatin1Char('%'));
        ZoomCBClick();
    }));
    connect(FullScreenBtn, &QToolButton::clicked, this, GuardSlot([this] { SwitchToFullScreen(); }));
    // OutlineB and ThumbB are checkable, so clicked passes their new checked state.
    connect(OutlineB, &QToolButton::clicked, this, GuardSlot([this](bool Down) { FPreview->SetOutlineVisible(Down); }));
    connect(ThumbB, &QToolButton::clicked, this, GuardSlot([this](bool Down) { FPreview->SetThumbnailVisible(Down); }));
    connect(PageSettingsB, &QToolButton::clicked, this, GuardSlot([this] { FPreview->PageSetupDlg(); }));
    connect(DesignerB, &QToolButton::clicked, this, GuardSlot([this] { FPreview->Edit(); }));
    connect(FirstB, &QToolButton::clicked, this, GuardSlot([this] { FPreview->First(); }));
    connect(PriorB, &QToolButton::clicked, this, GuardSlot([this] { FPreview->Prior(); }));
    connect(NextB, &QToolButton::clicked, this, GuardSlot([this] { FPreview->Next(); }));
    connect(LastB, &QToolButton::clicked, this, GuardSlot([this] { FPreview->Last(); }));
    connect(HighlightEditableTB, &QToolButton::clicked, this,
            GuardSlot([this](bool Down) { FPreview->SetHighlightEditable(Down); }));
    connect(CancelB, &QPushButton::clicked, this, GuardSlot([this] { CancelBClick(); }));
    // activated fires only when a list item is picked. Typed text is applied through the line
    // edit's event filter on Enter.
    connect(ZoomCB, QOverload<int>::of(&QComboBox::activated), this, GuardSlot([this](int) { ZoomCBClick(); }));
    ZoomCB->lineEdit()->installEventFilter(this);
    PageE->installEventFilter(this);

    // When the application comes back to the front, a minimized preview is restored.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, GuardSlot([this](Qt::ApplicationState State) {
        if (State == Qt::ApplicationActive)
            ApplicationActivated();
    }));

    FPreview->setFocus();
}

TlvxPreviewForm::~TlvxPreviewForm()
{
    // The sub-window that held this one has nothing left to show.
    if (FMDIWindow)
        FMDIWindow->deleteLater();
}

// At 96 dpi or less the built sizes stand. Above that, the bar height and first panel width grow
// in proportion; at 120 dpi, 19 becomes 23.75, rounded to 24, and 200 becomes 250.
void TlvxPreviewForm::ApplyStatusBarDensity(int Dpi)
{
    if (Dpi <= 96)
        return;
    StatusBar->setFixedHeight(int(std::nearbyint(Dpi * 19.0 / 96)));
    StatusPanels[0]->setFixedWidth(int(std::nearbyint(Dpi * 200.0 / 96)));
}

// A dpi of zero or less, or exactly 96, leaves the form as built. Otherwise the ratio given to
// ScaleBy is Dpi over 96, for example 144 over 96.
void TlvxPreviewForm::ScaleForDensity(int Dpi)
{
    if (Dpi <= 0 || Dpi == 96)
        return;
    ScaleBy(this, Dpi, 96);
    // The status bar has its own rule, which the scaling has just doubled.
    ApplyStatusBarDensity(Dpi);
}

// Null until PlaceInMDIArea has put the form into a sub-window.
QMdiSubWindow *TlvxPreviewForm::MDIWindow() const
{
    return FMDIWindow.data();
}

// The widget that carries window flags and state: the MDI sub-window if there is one, else the
// form itself. Maximizing and full screen act on it.
QWidget *TlvxPreviewForm::Frame() const
{
    return FMDIWindow ? static_cast<QWidget *>(FMDIWindow.data()) : const_cast<TlvxPreviewForm *>(this);
}

// A shown window takes new flags through its platform window: re-creating
// it would hide it, and hiding ends a modal run.
void TlvxPreviewForm::SetFrameFlags(Qt::WindowFlags Flags)
{
    QWidget *frame = Frame();
    if (frame->isWindow() && frame->isVisible() && frame->windowHandle()) {
        // overrideWindowFlags records the flags on the widget without re-creating it, and setFlags
        // then hands them to the existing platform window.
        frame->overrideWindowFlags(Flags);
        frame->windowHandle()->setFlags(Flags);
    } else {
        frame->setWindowFlags(Flags);
    }
}

// The main window is an MDI form: the preview becomes one of its
// sub-windows. With none shown there is no area to hold it, and the preview
// stays an ordinary window rather than failing to open.
void TlvxPreviewForm::PlaceInMDIArea()
{
    // A second call keeps the first sub-window.
    if (FMDIWindow)
        return;
    QMdiArea *area = ActiveMDIArea();
    if (!area)
        return;
    FMDIWindow = area->addSubWindow(this);
    FMDIWindow->setWindowTitle(windowTitle());
    // Later title changes on the form, such as after loading a file, carry over to the sub-window.
    connect(this, &QWidget::windowTitleChanged, FMDIWindow.data(), &QWidget::setWindowTitle);
}

// May be null; callers check before use.
TlvxReport *TlvxPreviewForm::Report() const
{
    return FPreview->ReportObject();
}

// CaptionKey and HintKey are resource keys. The tool tip doubles as the button's caption in the
// context menu, which leaves checkable buttons out. NoFocus keeps keyboard focus on the preview.
QToolButton *TlvxPreviewForm::AddButton(int Image, int CaptionKey, int HintKey, bool Check)
{
    auto *b = new QToolButton(ToolBar);
    b->setIcon(buttonIcon(Image));
    b->setText(lvxGet(CaptionKey));
    b->setToolTip(lvxGet(HintKey));
    b->setAutoRaise(true);
    b->setCheckable(Check);
    b->setFixedHeight(23);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setFocusPolicy(Qt::NoFocus);
    static_cast<QHBoxLayout *>(ToolBar->layout())->addWidget(b);
    return b;
}

TlvxTBPanel *TlvxPreviewForm::AddPanel(int Width)
{
    // FPanels holds each panel object. Its widget goes onto the tool bar at the buttons' height of
    // 23.
    FPanels.push_back(std::make_unique<TlvxTBPanel>());
    TlvxTBPanel *panel = FPanels.back().get();
    panel->Widget()->setParent(ToolBar);
    panel->Widget()->setFixedSize(Width, 23);
    static_cast<QHBoxLayout *>(ToolBar->layout())->addWidget(panel->Widget());
    return panel;
}

QWidget *TlvxPreviewForm::AddSeparator()
{
    auto *sep = new QFrame(ToolBar);
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Sunken);
    sep->setFixedSize(8, 21);
    // This property is how FillContextMenu tells separators apart from the other tool bar
    // children.
    sep->setProperty("lvxSeparator", true);
    static_cast<QHBoxLayout *>(ToolBar->layout())->addWidget(sep);
    return sep;
}

void TlvxPreviewForm::Init()
{
    ScaleForDensity(logicalDpiY());
    FIsClosing = false;
    // Without a TlvxReport, options stays null and only the button set from lvxPreviewButtonsOf
    // decides what shows.
    TlvxReport *report = dynamic_cast<TlvxReport *>(FPreview->Report());
    if (report)
        FPreview->Init(report, report->PreviewPages());
    const TlvxPreviewOptions *options = report ? report->PreviewOptions() : nullptr;
    const TlvxPreviewButtons b = lvxPreviewButtonsOf(report);
    if (options) {
        if (options->MDIChild())
            PlaceInMDIArea();
        if (options->Maximized())
            Frame()->setWindowState(Frame()->windowState() | Qt::WindowMaximized);
        // A zoom mode other than zmDefault wins over the stored zoom factor.
        if (options->ZoomMode() != zmDefault)
            FPreview->SetZoomMode(options->ZoomMode());
        else
            FPreview->SetZoom(options->Zoom());
        DesignerB->setEnabled(options->AllowEdit());
        FPreview->Workspace()->SetRTLLanguage(options->RTLPreview());
        const Qt::ToolButtonStyle style = options->ShowCaptions() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
        for (QToolButton *t : ToolBar->findChildren<QToolButton *>())
            t->setToolButtonStyle(style);
    }
    PrintB->setVisible(b.Contains(pbPrint));
    OpenB->setVisible(b.Contains(pbLoad));
    SaveB->setVisible(b.Contains(pbSave) || b.Contains(pbExport));
    FindB->setVisible(b.Contains(pbFind));
    // The highlight toggle needs both the button flag and AllowPreviewEdit, so with no options it
    // stays hidden.
    HighlightEditableTB->setVisible(b.Contains(pbInplaceEdit) && options && options->AllowPreviewEdit());
    // FillExportMenu, called below, decides whether these two quick buttons show.
    PdfB->hide();
    EmailB->hide();
    ZoomPlusB->setVisible(b.Contains(pbZoom));
    ZoomMinusB->setVisible(b.Contains(pbZoom));
    Sep3->Widget()->setVisible(b.Contains(pbZoom));
    FullScreenBtn->setVisible(b.Contains(pbZoom) && !b.Contains(pbNoFullScreen));
    Sep1->setVisible(b.Contains(pbZoom));
    OutlineB->setVisible(b.Contains(pbOutline));
    ThumbB->setVisible(b.Contains(pbOutline));
    PageSettingsB->setVisible(b.Contains(pbPageSetup));
    DesignerB->setVisible(b.Contains(pbEdit));
    // isHidden is used because the form may not be shown yet, and isVisible would then be false
    // for every button.
    Sep2->setVisible(!PageSettingsB->isHidden() || !DesignerB->isHidden());
    for (QWidget *w : {static_cast<QWidget *>(FirstB), static_cast<QWidget *>(PriorB), static_cast<QWidget *>(NextB),
                       static_cast<QWidget *>(LastB), Sep4->Widget()})
        w->setVisible(b.Contains(pbNavigator));
    Sep5->setVisible(b.Contains(pbNavigator));
    CancelB->setVisible(!b.Contains(pbNoClose));

    // The export menu must be filled first, because FillContextMenu copies SaveB's menu and reads
    // which buttons are hidden.
    FillExportMenu();
    if (report && !report->ReportOptions()->Name().isEmpty())
        setWindowTitle(report->ReportOptions()->Name());
    FillContextMenu();
    if (layoutDirection() == Qt::RightToLeft)
        setLayoutDirection(Qt::RightToLeft);
    UpdateControls();
    // Syncs the status panel, the label and PageE with the preview's current page.
    PreviewPageChanged(FPreview->PageNo());
}

void TlvxPreviewForm::FillExportMenu()
{
    // Rebuilds the menu from scratch, so repeated calls leave no stale items.
    ExportPopup->clear();
    const TlvxPreviewButtons b = lvxPreviewButtonsOf(FPreview->Report());
    FFilterList = std::make_unique<TStringList>();
    FillIOTransportNames(FFilterList.get(), fvPreview);
    if (b.Contains(pbSave)) {
        const QString caption = lvxResources()->Get(QStringLiteral("clLP3files")) + QStringLiteral("...");
        // With more than one transport, saving gets a submenu with one item per transport, tied to
        // its index. Otherwise a single item saves through SaveToFile.
        if (FFilterList->Count() > 1) {
            QMenu *sub = ExportPopup->addMenu(caption);
            for (int i = 0; i < FFilterList->Count(); ++i) {
                auto *t = static_cast<TlvxCustomIOTransport *>(FFilterList->GetObject(i));
                sub->addAction(t ? t->GetDescription() : FFilterList->Strings(i), this,
                               GuardSlot([this, i] { SaveToTransportClick(i); }));
            }
        } else {
            ExportPopup->addAction(caption, this, GuardSlot([this] { FPreview->SaveToFile(); }));
        }
        if (b.Contains(pbExport))
            ExportPopup->addSeparator();
    }
    // Cleared before the scan, so a quick button's slot does nothing when its filter is no longer
    // registered.
    FPDFExport = nullptr;
    FEmailExport = nullptr;
    TlvxExportFilterCollection *filters = lvxRegisteredExportFilters();
    for (int i = 0; i < filters->Count(); ++i) {
        TlvxCustomExportFilter *filter = filters->Items(i)->Filter;
        if (!filter)
            continue;
        const QString cls = filter->ClassName();
        // The mail filter never gets a menu item. Each other item looks up index i again at click
        // time and skips it if the registry has since shrunk below it.
        if (b.Contains(pbExport) && cls != QLatin1String("TlvxMailExport")) {
            QAction *a = ExportPopup->addAction(filter->GetDescription() + QStringLiteral("..."), this, GuardSlot([this, i] {
                TlvxExportFilterCollection *list = lvxRegisteredExportFilters();
                if (i < list->Count())
                    FPreview->Export(list->Items(i)->Filter);
                setEnabled(true);
            }));
            a->setData(i);
        }
        if (cls == QLatin1String("TlvxPDFExport")) {
            FPDFExport = filter;
            PdfB->setVisible(b.Contains(pbExportQuick));
        }
        // With pbNoEmail the mail filter is never remembered, so FEmailExport stays null and
        // EmailB stays hidden.
        if (b.Contains(pbNoEmail)) {
            EmailB->hide();
        } else if (cls == QLatin1String("TlvxMailExport")) {
            FEmailExport = filter;
            EmailB->setVisible(b.Contains(pbExportQuick));
        }
    }
}

// Mirrors a menu recursively. Each copied leaf triggers its original, so the original's slot runs;
// copies do not follow later changes to the originals.
void TlvxPreviewForm::CopyMenu(QMenu *From, QMenu *To)
{
    for (QAction *a : From->actions()) {
        if (a->isSeparator()) {
            To->addSeparator();
        } else if (a->menu()) {
            CopyMenu(a->menu(), To->addMenu(a->text()));
        } else {
            QAction *copy = To->addAction(a->icon(), a->text());
            copy->setData(a->data());
            connect(copy, &QAction::triggered, a, &QAction::trigger);
        }
    }
}

// The tool bar's command buttons repeated in the context menu, up to the
// second separator; a button and its item share their enabled state.
void TlvxPreviewForm::FillContextMenu()
{
    // Keeps the fixed copy, paste and drill-down items and drops those from an earlier fill, so
    // Init can run again without duplicating entries.
    for (QAction *a : RightMenu->actions())
        if (a != CopyCmd && a != PasteCmd && a != CollapseMI && a != ExpandMI && a != N1)
            RightMenu->removeAction(a);
    FMenuItems.clear();
    int separators = 0;
    // Children come in creation order, which matches the layout. With the buttons as built this
    // yields Print, Open, Save as a submenu, Pdf, Email, Find, a separator, zoom in, zoom out and
    // full screen. A hidden separator still counts.
    for (QObject *child : ToolBar->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w)
            continue;
        if (w->property("lvxSeparator").toBool()) {
            if (++separators == 2)
                break;
            RightMenu->addSeparator();
            continue;
        }
        auto *button = qobject_cast<QToolButton *>(w);
        // ZoomCB and PageE sit inside panel widgets, not directly on the tool bar, so they never
        // appear here.
        if (!button || button->isCheckable() || button->isHidden() || button->toolTip().isEmpty())
            continue;
        if (button->menu()) {
            QMenu *sub = RightMenu->addMenu(button->icon(), button->toolTip());
            CopyMenu(button->menu(), sub);
            // FMenuItems lets UpdateControls enable or disable a button and its menu item
            // together.
            FMenuItems.insert(button, sub->menuAction());
        } else {
            QAction *item = RightMenu->addAction(button->icon(), button->toolTip());
            connect(item, &QAction::triggered, button, &QToolButton::click);
            FMenuItems.insert(button, item);
        }
    }
}

// True as soon as any group header in the report has DrillDown set; every object is scanned on
// each call.
bool TlvxPreviewForm::HasDrillDown() const
{
    TlvxReport *report = Report();
    if (!report)
        return false;
    for (TlvxComponent *c : report->AllObjects())
        if (auto *g = dynamic_cast<TlvxGroupHeader *>(c))
            if (g->DrillDown)
                return true;
    return false;
}

void TlvxPreviewForm::UpdateControls()
{
    const bool running = FPreview->Running();
    // File, find and page-setup commands need a finished build with at least one page.
    // setDown(false) releases any button left pressed. A button without a menu item yields null
    // from value and is skipped.
    const bool enabled = !running && FPreview->PageCount() > 0;
    for (QToolButton *b : {PrintB, OpenB, SaveB, PdfB, EmailB, FindB, PageSettingsB}) {
        b->setEnabled(enabled);
        b->setDown(false);
        if (QAction *item = FMenuItems.value(b))
            item->setEnabled(enabled);
    }
    // Opening a file needs no pages, only that no build is running.
    OpenB->setEnabled(!running);
    if (QAction *item = FMenuItems.value(OpenB))
        item->setEnabled(!running);
    TlvxReport *report = Report();
    // This overrides the AllowEdit setting applied in Init, also disabling the button during a
    // build.
    DesignerB->setEnabled(!running && report && report->PreviewOptions()->AllowEdit());
    const bool drill = !running && HasDrillDown();
    ExpandMI->setVisible(drill);
    CollapseMI->setVisible(drill);
    N1->setVisible(drill);
}

void TlvxPreviewForm::PreviewPageChanged(int PageNo)
{
    TlvxCustomPreviewPages *pages = FPreview->PreviewPages();
    TlvxCustomEngine *engine = pages ? pages->Engine() : nullptr;
    // During the first pass of a build, panel 0 shows the first-pass page count instead of "page X
    // of Y", and the label and panel are left as they were.
    if (pages && FPreview->Running() && engine && !engine->FinalPass()) {
        StatusPanels[0]->setText(lvxResources()->Get(QStringLiteral("clFirstPass")) + QLatin1Char(' ')
                                 + QString::number(FPreview->PageCount()));
    } else {
        StatusPanels[0]->setText(
            Format(lvxResources()->Get(QStringLiteral("clPageOf")), {PageNo, FPreview->PageCount()}));
        OfNL->setText(Format(lvxResources()->Get(QStringLiteral("clOf")), {FPreview->PageCount()}));
        OfNL->adjustSize();
        // The label sits at x 48, so a label 30 pixels wide makes the panel 82.
        Sep4->Widget()->setFixedWidth(OfNL->x() + OfNL->width() + 4);
    }
    PageE->setText(QString::number(PageNo));
}

void TlvxPreviewForm::SetMessageText(const QString &Text, bool IsHint)
{
    // Hints go to panel 2 and other messages to panel 1. The repaint runs only when the text
    // changes, and draws it at once rather than on a later paint event.
    QLabel *panel = StatusPanels[IsHint ? 2 : 1];
    if (panel->text() != Text) {
        panel->setText(Text);
        StatusBar->repaint();
    }
}

void TlvxPreviewForm::UpdateZoom()
{
    // The zoom factor is shown as a rounded percentage: 0.333 shows as "33%".
    ZoomCB->setEditText(QString::number(std::lround(double(FPreview->Zoom()) * 100)) + QLatin1Char('%'));
}

void TlvxPreviewForm::SetCloseCaption(const QString &Text)
{
    CancelB->setText(Text);
}

// The two side panels' buttons exclude each other: checking one unchecks the other, while
// unchecking leaves the other alone. setChecked emits no clicked, so the preview is not told.
void TlvxPreviewForm::SetOutlineButton(bool Down)
{
    OutlineB->setChecked(Down);
    if (Down)
        ThumbB->setChecked(false);
}

void TlvxPreviewForm::SetThumbButton(bool Down)
{
    ThumbB->setChecked(Down);
    if (Down)
        OutlineB->setChecked(false);
}

void TlvxPreviewForm::ZoomCBClick()
{
    FPreview->setFocus();
    // The current page is kept in FSavedPageNo across the zoom change, then reset to -1 and
    // restored, so zooming does not move the reader to another page.
    FPreview->FSavedPageNo = FPreview->PageNo();
    const int item = ZoomCB->findText(ZoomCB->currentText());
    if (item == 6) {
        FPreview->SetZoomMode(zmPageWidth);
    } else if (item == 7) {
        FPreview->SetZoomMode(zmWholePage);
    } else {
        // A typed percentage loses its percent sign and spaces: "150 %" becomes "150" and sets
        // zoom 1.5. Text that lvxStrToFloat rejects leaves the zoom unchanged.
        QString text = ZoomCB->currentText();
        const int percent = text.indexOf(QLatin1Char('%'));
        if (percent >= 0)
            text[percent] = QLatin1Char(' ');
        text.remove(QLatin1Char(' '));
        if (!text.isEmpty()) {
            bool ok = true;
            long double value = 0;
            try {
                value = lvxStrToFloat(text);
            } catch (const Exception &) {
                ok = false;
            }
            if (ok)
                FPreview->SetZoom(value / 100);
        }
    }
    // Deferred so the box is rewritten with the preview's resulting zoom after the current event
    // has been handled.
    QTimer::singleShot(0, this, GuardSlot([this] { UpdateZoom(); }));
    const int saved = FPreview->FSavedPageNo;
    FPreview->FSavedPageNo = -1;
    FPreview->SetPageNo(saved);
}

void TlvxPreviewForm::PageEEnter()
{
    bool ok = false;
    // Text that is not a number keeps the current page. Any number the validator let through is
    // passed on, and its range is left to SetPageNo.
    const int n = PageE->text().trimmed().toInt(&ok);
    FPreview->SetPageNo(ok ? n : FPreview->PageNo());
    FPreview->setFocus();
}

// While a build runs, the close button stops it and the window stays open; otherwise it closes the
// window.
void TlvxPreviewForm::CancelBClick()
{
    if (FPreview->Running())
        FPreview->Cancel();
    else
        close();
}

void TlvxPreviewForm::CloseWhenStopped()
{
    // The flag makes BuildStopped close the form once the cancelled build has stopped.
    FCloseWhenStopped = true;
    FPreview->Cancel();
}

void TlvxPreviewForm::BuildStopped()
{
    // The flag is cleared before closing, so only the first call after a request closes the form
    // and later calls return at once.
    if (!std::exchange(FCloseWhenStopped, false))
        return;
    close();
}

void TlvxPreviewForm::SwitchToFullScreen()
{
    QWidget *frame = Frame();
    // Entering full screen saves the frame's flags and state, removes the frame border and
    // maximizes. Minimized and full-screen bits are dropped so the frame comes up maximized.
    if (!FFullScreen) {
        StatusBar->hide();
        ToolBar->hide();
        FOldBS = frame->windowFlags();
        FOldState = frame->windowState();
        FFullScreen = true;
        SetFrameFlags(FOldBS | Qt::FramelessWindowHint);
        frame->setWindowState((FOldState & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
    } else {
        // Leaving restores the state before the flags, then shows the bars again.
        FFullScreen = false;
        frame->setWindowState(FOldState);
        SetFrameFlags(FOldBS);
        StatusBar->show();
        ToolBar->show();
    }
}

void TlvxPreviewForm::ApplicationActivated()
{
    // Acts only when the form is shown and its top window is minimized.
    if (!isVisible() || !window()->isMinimized())
        return;
    Application()->Restore();
    window()->activateWindow();
    // In an MDI area the sub-window is made active; otherwise the form itself is activated.
    if (FMDIWindow)
        FMDIWindow->mdiArea()->setActiveSubWindow(FMDIWindow);
    else
        activateWindow();
}

void TlvxPreviewForm::SaveToTransportClick(int Index)
{
    auto *listed = FFilterList && Index < FFilterList->Count()
                       ? static_cast<TlvxCustomIOTransport *>(FFilterList->GetObject(Index))
                       : nullptr;
    // An index past the list, a missing transport or a preview without pages does nothing.
    if (!listed || !FPreview->PreviewPages())
        return;
    // The save works on a clone, so the .lp3 filter and extension set below never touch the listed
    // transport.
    std::unique_ptr<TlvxCustomIOTransport> clone(listed->CreateFilterClone(fvPreview));
    // share is declared after clone, so it is destroyed first. Its destructor copies the clone's
    // shared properties back to the listed transport while the clone still exists, even when
    // SaveToFilter throws.
    struct Share {
        TlvxCustomIOTransport *listed, *clone;
        ~Share() { listed->AssignSharedProperties(clone); }
    } share{listed, clone.get()};
    clone->SetFilterString(lvxResources()->Get(QStringLiteral("clLP3files")) + QStringLiteral(" (*.lp3)|*.lp3"));
    clone->SetDefaultExt(QStringLiteral(".lp3"));
    FPreview->PreviewPages()->SaveToFilter(clone.get(), QString());
}

void TlvxPreviewForm::DrillDownAll(bool Expand)
{
    TlvxReport *report = Report();
    if (!report)
        return;
    // Every drill-down group header gets the same expand flag. The report's drill state, if any,
    // is then cleared before the report is rebuilt.
    FPreview->Lock();
    for (TlvxComponent *c : report->AllObjects())
        if (auto *g = dynamic_cast<TlvxGroupHeader *>(c))
            if (g->DrillDown)
                g->ExpandDrillDown = Expand;
    if (report->DrillState())
        report->DrillState()->Clear();
    FPreview->RefreshReport();
    // After collapsing, the view goes back to the top left.
    if (!Expand)
        FPreview->SetPosition(0, 0);
}

void TlvxPreviewForm::RightMenuPopup()
{
    TlvxReport *report = Report();
    const TlvxPreviewButtons b = lvxPreviewButtonsOf(report);
    // Copy and paste show only with their button flag and AllowPreviewEdit. Copy needs a non-empty
    // selection, and paste needs that selection plus something to paste.
    const bool edit = report && report->PreviewOptions()->AllowPreviewEdit();
    CopyCmd->setVisible(b.Contains(pbCopy) && edit);
    PasteCmd->setVisible(b.Contains(pbPaste) && edit);
    CopyCmd->setEnabled(FPreview->SelectionList() && FPreview->SelectionList()->Count() > 0);
    PasteCmd->setEnabled(CopyCmd->isEnabled() && FPreview->InternalIsPasteAvailable());
}

void TlvxPreviewForm::done(int Result)
{
    Guarded([&] {
        // A close asked for during a build turns into a request carried out once the build stops.
        if (FPreview->Running()) {
            CloseWhenStopped();
            return;
        }
        // FIsClosing is set and OnClosePreview runs before the dialog finishes. A form marked
        // free-on-close then deletes itself later.
        FIsClosing = true;
        if (TlvxReport *report = Report())
            if (report->OnClosePreview)
                report->OnClosePreview(report);
        QDialog::done(Result);
        if (FFreeOnClose)
            deleteLater();
    });
}

void TlvxPreviewForm::reject()
{
    // A reject during a build is also turned into a close-after-stop request.
    if (FPreview->Running()) {
        CloseWhenStopped();
        return;
    }
    QDialog::reject();
}

void TlvxPreviewForm::setVisible(bool Visible)
{
    QDialog::setVisible(Visible);
    // The holding sub-window is shown and hidden together with the form.
    if (FMDIWindow)
        FMDIWindow->setVisible(Visible);
}

// A modal window on its own would leave the rest of the application
// showing but unusable; minimizing it takes the whole application down.
void TlvxPreviewForm::changeEvent(QEvent *Event)
{
    Guarded([&] {
        QDialog::changeEvent(Event);
        // Only a standalone form acts. FMinimizingApplication keeps the state changes that
        // Minimize itself sends from minimizing again.
        if (Event->type() != QEvent::WindowStateChange || FMDIWindow || FMinimizingApplication)
            return;
        if (isModal() && isVisible() && isMinimized()) {
            FMinimizingApplication = true;
            Application()->Minimize();
            FMinimizingApplication = false;
        }
    });
}

void TlvxPreviewForm::closeEvent(QCloseEvent *Event)
{
    Guarded([&] {
        // The close is refused while a build runs; CloseWhenStopped closes the form once the build
        // has stopped.
        if (FPreview->Running()) {
            Event->ignore();
            CloseWhenStopped();
            return;
        }
        QDialog::closeEvent(Event);
    });
}

void TlvxPreviewForm::keyPressEvent(QKeyEvent *Event)
{
    Guarded([&] {
        switch (Event->key()) {
        case Qt::Key_Escape:
            // Esc closes the window, a build or not; the close button's
            // "Cancelar" stops a build and keeps what it made.
            if (FPreview->Running())
                CloseWhenStopped();
            else
                close();
            return;
        // F11 toggles full screen either way, and F1 opens help.
        case Qt::Key_F11:
            SwitchToFullScreen();
            return;
        case Qt::Key_F1:
            lvxResources()->Help(nullptr);
            return;
        default:
            break;
        }
        // Other keys go to the preview first; only keys it does not handle reach the dialog.
        if (FPreview->HandleKey(Event->key(), Event->modifiers()))
            return;
        QDialog::keyPressEvent(Event);
    });
}

bool TlvxPreviewForm::eventFilter(QObject *Watched, QEvent *Event)
{
    return Guarded(false, [&]() -> bool {
        if (Event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(Event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Enter in the zoom box applies the typed zoom, and Enter in PageE jumps to the typed
            // page. Returning true keeps the key from the line edit and the dialog.
            if (enter && Watched == ZoomCB->lineEdit()) {
                ZoomCBClick();
                return true;
            }
            if (enter && Watched == PageE) {
                PageEEnter();
                return true;
            }
        }
        // A right-button release on the designer button opens HiddenMenu at the button's top-left
        // corner instead of being handled as a click.
        if (Watched == DesignerB && Event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(Event)->button() == Qt::RightButton) {
            HiddenMenu->popup(DesignerB->mapToGlobal(QPoint(0, 0)));
            return true;
        }
        return QDialog::eventFilter(Watched, Event);
    });
}

void TlvxPreviewForm::resizeEvent(QResizeEvent *Event)
{
    Guarded([&] {
        QDialog::resizeEvent(Event);
        // A zero width or height is replaced by 803 by 583.
        if (width() == 0 || height() == 0) {
            resize(803, 583);
            return;
        }
        // Panels 1 and 2 share what panel 0 leaves: at width 819 with panel 0 at 200, rest is 309,
        // giving 301 and 285.
        const int rest = (width() - StatusPanels[0]->width()) / 2;
        StatusPanels[1]->setFixedWidth(std::max(0, rest - 8));
        StatusPanels[2]->setFixedWidth(std::max(0, rest - 24));
    });
}

void TlvxPreviewForm::wheelEvent(QWheelEvent *Event)
{
    Guarded([&] {
        // The wheel anywhere on the form scrolls the preview by the vertical delta, with the
        // modifiers passed along.
        FPreview->MouseWheelScroll(Event->angleDelta().y(), Event->modifiers(), Event->position().toPoint(), false);
        Event->accept();
    });
}

void TlvxPreviewForm::contextMenuEvent(QContextMenuEvent *Event)
{
    Guarded([&] {
        // The menu opens at the pointer; its contents are refreshed by RightMenuPopup through
        // aboutToShow.
        RightMenu->popup(Event->globalPos());
    });
}

// ---------------------------------------------------------------- the report's window

TlvxPreviewFormMaker lvxPreviewFormMaker()
{
    // The factory creates a form, sets FCalledFromPreview only for the duration of SetPreview,
    // then runs Init once the report is attached.
    return [](TlvxReport *R) -> QWidget * {
        auto *form = new TlvxPreviewForm(nullptr);
        TlvxPreview *preview = form->Preview();
        preview->FCalledFromPreview = true;
        R->SetPreview(preview);
        preview->FCalledFromPreview = false;
        form->Init();
        // A non-modal form, or one placed in an MDI sub-window, deletes itself when closed. A
        // standalone modal form is left for the caller to free.
        if (!R->PreviewOptions()->Modal() || form->MDIWindow())
            form->SetFreeOnClose(true);
        return form;
    };
}

void lvxRegisterPreviewForm()
{
    // Makes this form the one that reports use for their preview window.
    lvxSetPreviewFormMaker(lvxPreviewFormMaker());
}
