#pragma once
// Report elements that host a window control on a dialog page.
#include "report/model/lvxComponent.h"
#include "platform/forms/Controls.h"

#include <memory>

class TButton;
class TEdit;

// Frees the hosted control after the element's own destruction: the
// children go first, so none of their controls is left on a freed parent.
class TlvxHostedControl {
protected:
    TlvxHostedControl() = default;
    ~TlvxHostedControl();
    TControl *FControl = nullptr;
};

// Wraps a framework control so it can live in the report tree; geometry,
// font, visibility and a few common properties are forwarded to it. The
// concrete class makes the control in its constructor (InitControl).
class TlvxDialogControl : private TlvxHostedControl, public TlvxReportComponent {
    QUIRAMOR_CLASS(TlvxDialogControl, TlvxReportComponent)
public:
    ~TlvxDialogControl() override;

    TControl *Control() const { return FControl; }

    void SetLeft(long double Value) override;
    void SetTop(long double Value) override;
    void SetWidth(long double Value) override;
    void SetHeight(long double Value) override;
    void SetVisible(bool Value) override;
    void SetAnchors(TlvxAnchors Value) override;
    void SetParentFont(bool Value) override;
    void SetParent(TlvxComponent *Value) override;
    void SetName(const QString &NewName) override;
    bool IsAcceptAsChild(const TlvxComponent *AParent) const override;
    bool IsAcceptControls() const override;
    bool IsOwnerDraw() const override;
    void Draw(TCanvas *Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
              long double OffsetY) override;

    // Read and written on the control itself.
    QString Caption() const;
    void SetCaption(const QString &Value);
    TColor Color() const;
    void SetColor(TColor Value);
    bool Enabled() const;
    void SetEnabled(bool Value);
    QString Hint() const;
    void SetHint(const QString &Value);
    bool ShowHint() const;
    void SetShowHint(bool Value);
    // Controls without a window always say true and ignore a change.
    bool TabStop() const;
    void SetTabStop(bool Value);
    void SetFocus();

    // Script procedures for the control's events.
    QString OnClick, OnDblClick, OnEnter, OnExit;
    QString OnKeyDown, OnKeyUp, OnKeyPress;
    QString OnMouseDown, OnMouseUp, OnMouseMove;
    // Set by the host program; the dialog page calls it when its window
    // is activated.
    TNotifyEvent OnActivate;

protected:
    explicit TlvxDialogControl(TComponent *AOwner = nullptr);
    // Takes ownership of the control, names the element after its class,
    // hosts the control and routes its events to the script.
    void InitControl(TControl *AControl);
    void FontChanged(TObject *Sender) override;
    // Whether the caption follows the name while it still equals it, and
    // whether the control may hold child controls (the control's style).
    virtual bool CaptionFollowsName() const { return false; }
    virtual bool ControlAcceptsControls() const { return false; }

private:
    static void Publish(TPublisher<TlvxDialogControl> &P);
    void HostControl();
    void ConnectEvents();
    void NotifyEvent(const QString &EventName);
    TWinControl *WinControl() const;
};

// A push button; clicking it sets the dialog window's modal result.
class TlvxButtonControl : public TlvxDialogControl {
    QUIRAMOR_CLASS(TlvxButtonControl, TlvxDialogControl)
public:
    explicit TlvxButtonControl(TComponent *AOwner = nullptr);
    TButton *Button() const;
    int ModalResult() const;
    void SetModalResult(int Value);
    bool Default() const;
    void SetDefault(bool Value);
    bool Cancel() const;
    void SetCancel(bool Value);

protected:
    bool CaptionFollowsName() const override { return true; }

private:
    static void Publish(TPublisher<TlvxButtonControl> &P);
};

// A one-line text entry.
class TlvxEditControl : public TlvxDialogControl {
    QUIRAMOR_CLASS(TlvxEditControl, TlvxDialogControl)
public:
    explicit TlvxEditControl(TComponent *AOwner = nullptr);
    TEdit *Edit() const;
    QString Text() const;
    void SetText(const QString &Value);
    int MaxLength() const;
    void SetMaxLength(int Value);
    bool ReadOnly() const;
    void SetReadOnly(bool Value);

protected:
    bool CaptionFollowsName() const override { return true; }

private:
    static void Publish(TPublisher<TlvxEditControl> &P);
};
