#pragma once
// Forms: windows shown modally or not, with the framework's habits (modal
// result, close query and close action, key preview, a show step, Esc closes
// only where asked), scrolling controls and the application object.
#include "platform/forms/Controls.h"
#include "platform/forms/FormTypes.h"
#include <QDialog>

class QImage;
class QMdiArea;
class QKeyEvent;
class QScrollArea;
class QScrollBar;
class TCanvas;
class TPainterCanvas;

// One scroll bar of a scrolling control: its range is the extent of the
// content, its position the offset shown.
class TControlScrollBar : public TPersistent {
    QUIRAMOR_CLASS(TControlScrollBar, TPersistent)
public:
    TControlScrollBar();
    void Assign(TPersistent *Source) override;
    // The Qt scroll bar it drives; none for a form, whose values are kept.
    void SetBar(QScrollBar *Bar);

    int Increment() const { return m_increment; }
    void SetIncrement(int Value);
    int Position() const;
    void SetPosition(int Value);
    int Range() const { return m_range; }
    void SetRange(int Value);
    bool Visible() const { return m_visible; }
    void SetVisible(bool Value);
    std::function<void()> OnRangeChanged;

private:
    static void Publish(TPublisher<TControlScrollBar> &P);
    QScrollBar *m_bar = nullptr;
    int m_increment = 8;
    int m_position = 0;
    int m_range = 0;
    bool m_visible = true;
};

class TScrollingWinControl : public TWinControl {
    QUIRAMOR_CLASS(TScrollingWinControl, TWinControl)
public:
    explicit TScrollingWinControl(TComponent *AOwner = nullptr);
    ~TScrollingWinControl() override;
    QWidget *ClientWidget() const override;
    TControlScrollBar *HorzScrollBar() const { return m_horz.get(); }
    void SetHorzScrollBar(TControlScrollBar *Value) { m_horz->Assign(Value); }
    TControlScrollBar *VertScrollBar() const { return m_vert.get(); }
    void SetVertScrollBar(TControlScrollBar *Value) { m_vert->Assign(Value); }

protected:
    TScrollingWinControl(TComponent *AOwner, QWidget *AWidget, bool OwnsWidget);
    bool WidgetEvent(QObject *Target, QEvent *Event) override;

private:
    static void Publish(TPublisher<TScrollingWinControl> &P);
    void FitContent();
    QScrollArea *m_area = nullptr;
    QWidget *m_content = nullptr;
    std::unique_ptr<TControlScrollBar> m_horz;
    std::unique_ptr<TControlScrollBar> m_vert;
};

class TScrollBox : public TScrollingWinControl {
    QUIRAMOR_CLASS(TScrollBox, TScrollingWinControl)
public:
    explicit TScrollBox(TComponent *AOwner = nullptr);
    int BorderStyle() const;
    void SetBorderStyle(int Value);

private:
    static void Publish(TPublisher<TScrollBox> &P);
};

class TCustomForm : public QDialog, public TScrollingWinControl {
    QUIRAMOR_CLASS(TCustomForm, TScrollingWinControl)
public:
    // A form made from code or a script: a top-level window.
    explicit TCustomForm(TComponent *AOwner = nullptr);
    // A form of the program, placed over a Qt parent window.
    explicit TCustomForm(QWidget *Parent);
    // Runs OnDestroy first.
    ~TCustomForm() override;

    // Shows the window modally and returns its modal result when it closes.
    // EInvalidOperation for a form already visible.
    int ShowModal();
    // A modal form ends with mrCancel; another asks OnCloseQuery, then
    // OnClose with caHide and does what the action says.
    void Close();
    // Frees the form once the events being handled are done.
    void Release();
    int ModalResult() const { return m_modalResult; }
    // A value other than mrNone ends the modal display (after the close
    // query and the close event agreed).
    void SetModalResult(int Value);
    // The form's drawing surface, kept over the window and shown on paint.
    TCanvas *Canvas();

    bool Visible() const override;
    void SetVisible(bool Value) override;
    QString Text() const override;
    void SetText(const QString &Value) override;
    int BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int Value);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TFormStyle FormStyle() const { return m_formStyle; }
    // An fsMDIForm holds its MDI children in an area that fills the client
    // space its aligned controls leave.
    void SetFormStyle(TFormStyle Value);
    QMdiArea *MDIArea() const { return m_mdiArea; }
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition Value) { m_position = Value; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool Value) { m_keyPreview = Value; }
    int ClientWidth() const { return QDialog::width(); }
    void SetClientWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
    int ClientHeight() const { return QDialog::height(); }
    void SetClientHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }

    void SetEscCloses(bool on) { m_escCloses = on; }
    // Enter in an edit moves to the next control (data-entry windows).
    void SetEnterAsTab(bool on) { m_enterAsTab = on; }

    void done(int r) override;

    TNotifyEvent OnActivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnCreate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnHide;
    TNotifyEvent OnPaint;
    TNotifyEvent OnShow;

protected:
    // The show step, run each time the window is shown.
    virtual void FormShow() {}
    // Sees every key before the focused control when it returns true to eat it.
    virtual bool FormKeyPress(QKeyEvent *) { return false; }

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool WidgetEvent(QObject *Target, QEvent *Event) override;
    bool WantsKeyPreview() const override { return m_keyPreview; }
    void PlaceClientRest(const QRect &Rest) override;

private:
    friend class TKeyPreview;
    static void Publish(TPublisher<TCustomForm> &P);
    bool PreviewKey(QObject *watched, QKeyEvent *key);
    bool CloseQuery();
    // OnClose with the action; returns the action chosen.
    TCloseAction DoClose(TCloseAction Action);
    void CloseModal();
    void ApplyWindowFlags();
    void Center();
    bool ClickCancelButton(TWinControl *Parent);

    bool m_escCloses = false;
    bool m_enterAsTab = false;
    QObject *m_keyPreviewFilter = nullptr;
    int m_modalResult = mrNone;
    bool m_inModal = false;
    bool m_closingModal = false;
    bool m_releaseAfterModal = false;
    int m_borderStyle = bsSizeable;
    TBorderIcons m_borderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormStyle m_formStyle = fsNormal;
    QMdiArea *m_mdiArea = nullptr;
    TPosition m_position = poDesigned;
    bool m_keyPreview = false;
    std::unique_ptr<QImage> m_surface;
    std::unique_ptr<TPainterCanvas> m_canvas;
};

class TForm : public TCustomForm {
    QUIRAMOR_CLASS(TForm, TCustomForm)
public:
    explicit TForm(TComponent *AOwner = nullptr) : TCustomForm(AOwner) {}
    explicit TForm(QWidget *Parent) : TCustomForm(Parent) {}
};

class TDataModule : public TComponent {
    QUIRAMOR_CLASS(TDataModule, TComponent)
public:
    using TComponent::TComponent;
};

// The process's application object; forms made by scripts may take it as
// their owner, and it frees them before the Qt application goes.
class TApplication : public TComponent {
    QUIRAMOR_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent *AOwner = nullptr);
    // Minimizes and restores the application's visible windows.
    void Minimize();
    void Restore();
    // Handles the pending events of the interface thread and returns.
    void ProcessMessages();
    // The full path of the program's executable.
    QString ExeName() const;
};

// Scales a window or control and everything on it by M / D, as for a screen
// of another pixel density: sizes, positions the layouts do not manage,
// layout margins and spacing, and fonts set in pixels.
void ScaleBy(QWidget *W, int M, int D);

// Makes the captions of hand-placed check boxes, radio buttons and labels
// fit: the fonts here run wider than those the forms were laid out for. A
// control first takes the free room on its row; when some still do not fit,
// the window and everything placed on it are stretched across.
void FitCaptions(QWidget *W);

// Extra pixels more height for a hand-placed control: it and the controls
// holding it grow, up to the window, and what lies below each of them on
// its parent moves down.
void MakeRoomBelow(QWidget *W, int Extra);

// The MDI area of the application's MDI form: the active window's when it is
// one, else that of the first shown fsMDIForm; nullptr when none is shown.
QMdiArea *ActiveMDIArea();

// The one application object, made on first use.
TApplication *Application();
