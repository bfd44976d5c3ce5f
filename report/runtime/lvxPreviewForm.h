#pragma once
// The preview window: a tool bar with the preview's commands, the preview
// control, a three-panel status bar, the export menu built from the
// registered export filters and a context menu that repeats the tool bar.
// While a report builds, the window cannot be closed and its close button
// cancels the build.
#include "report/model/lvxExportFilter.h"
#include "report/model/lvxReport.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolButton;
class TStringList;
class TlvxComboBox;
class TlvxComponent;
class TlvxCustomExportFilter;
class TlvxPreview;
class TlvxReport;
class TlvxTBPanel;

class TlvxPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TlvxPreviewForm(QWidget *AOwner = nullptr);
    ~TlvxPreviewForm() override;

    // Sets the window up for the report attached to the preview.
    void Init();
    // Status panel 2 (hint) or 1 (message), when the text differs.
    void SetMessageText(const QString &Text, bool IsHint);
    // Scales the window for a screen of Dpi pixels per inch (96 is the
    // density the window is laid out for).
    void ScaleForDensity(int Dpi);
    void SwitchToFullScreen();
    // The application came back to the front: when it is minimized, it is
    // restored and this window activated first.
    void ApplicationActivated();
    // The sub-window that holds this one in the main window's MDI area;
    // nullptr for a top-level window.
    QMdiSubWindow *MDIWindow() const;
    void UpdateZoom();
    void UpdateControls();
    void PreviewPageChanged(int PageNo);
    void SetCloseCaption(const QString &Text);
    void SetOutlineButton(bool Down);
    void SetThumbButton(bool Down);
    // The zoom box's choice or typed value applied to the preview.
    void ZoomCBClick();
    // Enter in the page box: go to the typed page.
    void PageEEnter();
    void CancelBClick();
    // The build has ended: a close asked for while it ran happens now.
    void BuildStopped();

    TlvxPreview *Preview() const { return FPreview; }
    TlvxReport *Report() const;
    bool FreeOnClose() const { return FFreeOnClose; }
    void SetFreeOnClose(bool Value) { FFreeOnClose = Value; }
    bool IsClosing() const { return FIsClosing; }
    bool FullScreen() const { return FFullScreen; }
    TlvxCustomExportFilter *PDFExport() const { return FPDFExport; }
    TlvxCustomExportFilter *EmailExport() const { return FEmailExport; }

    QWidget *ToolBar;
    QToolButton *PrintB, *OpenB, *SaveB, *PdfB, *EmailB, *FindB, *ZoomPlusB, *ZoomMinusB, *FullScreenBtn, *OutlineB,
        *ThumbB, *PageSettingsB, *DesignerB, *FirstB, *PriorB, *NextB, *LastB, *HighlightEditableTB;
    QWidget *Sep1, *Sep2, *Sep5;
    TlvxTBPanel *Sep3, *Sep4, *Spacer;
    TlvxComboBox *ZoomCB;
    QLineEdit *PageE;
    QLabel *OfNL;
    QPushButton *CancelB;
    QStatusBar *StatusBar;
    QLabel *StatusPanels[3];
    QMenu *ExportPopup, *HiddenMenu, *RightMenu;
    QAction *CopyCmd, *PasteCmd, *CollapseMI, *ExpandMI, *N1;

    void done(int Result) override;
    void reject() override;
    void setVisible(bool Visible) override;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QToolButton *AddButton(int Image, int CaptionKey, int HintKey, bool Check = false);
    QWidget *AddSeparator();
    TlvxTBPanel *AddPanel(int Width);
    void FillExportMenu();
    void FillContextMenu();
    void CopyMenu(QMenu *From, QMenu *To);
    void SaveToTransportClick(int Index);
    void DrillDownAll(bool Expand);
    void RightMenuPopup();
    bool HasDrillDown() const;
    void ApplyStatusBarDensity(int Dpi);
    void PlaceInMDIArea();
    // The window that carries border and state: the MDI sub-window or this.
    QWidget *Frame() const;
    void SetFrameFlags(Qt::WindowFlags Flags);
    // Closing while a build runs stops the build; the window closes once
    // the build has ended (it cannot go while the build is on the stack).
    void CloseWhenStopped();

    TlvxPreview *FPreview;
    std::unique_ptr<TStringList> FFilterList;
    bool FFreeOnClose = false;
    bool FIsClosing = false;
    bool FFullScreen = false;
    Qt::WindowStates FOldState;
    Qt::WindowFlags FOldBS;
    QPointer<QMdiSubWindow> FMDIWindow;
    bool FMinimizingApplication = false;
    bool FCloseWhenStopped = false;
    TlvxCustomExportFilter *FPDFExport = nullptr;
    TlvxCustomExportFilter *FEmailExport = nullptr;
    // The tool bar's panels; their widgets sit in the tool bar.
    std::vector<std::unique_ptr<TlvxTBPanel>> FPanels;
    // The context-menu item each tool button shares its state with.
    QHash<QToolButton *, QAction *> FMenuItems;
};

// The maker of the report's preview window, and its installation as the
// report's window maker.
TlvxPreviewFormMaker lvxPreviewFormMaker();
void lvxRegisterPreviewForm();
