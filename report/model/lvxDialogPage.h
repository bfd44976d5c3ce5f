#pragma once
// A report page shown as a window before the report is built, so that a
// script can ask the user for values.
#include "report/model/lvxPage.h"
#include "platform/forms/Controls.h"
#include "platform/forms/FormTypes.h"

#include <memory>

class TlvxDialogForm;

const TEnumInfo &TFormBorderStyleInfo();

// Mirrors its bounds, caption, colour and font into its window and turns
// the window's events into calls of the script procedures it names.
class TlvxDialogPage : public TlvxPage {
    QUIRAMOR_CLASS(TlvxDialogPage, TlvxPage)
public:
    explicit TlvxDialogPage(TComponent *AOwner = nullptr);
    // Under the report unit's lock, so a template load never sees a
    // half-destroyed page: the children first, then the window.
    ~TlvxDialogPage() override;

    TlvxDialogForm *DialogForm() const { return m_form.get(); }

    void SetLeft(long double Value) override;
    void SetTop(long double Value) override;
    void SetWidth(long double Value) override;
    void SetHeight(long double Value) override;
    bool IsContain(long double X, long double Y) const override;
    QString GetDescription() const override;

    int BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(int Value) { m_borderStyle = Value; }
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &Value);
    TColor Color() const { return m_color; }
    void SetColor(TColor Value);
    // Qt paints every window through a back buffer and scales to the
    // screen itself; both flags are kept for templates and scripts.
    bool DoubleBuffered() const { return m_doubleBuffered; }
    void SetDoubleBuffered(bool Value) { m_doubleBuffered = Value; }
    bool Scaled() const { return m_scaled; }
    void SetScaled(bool Value) { m_scaled = Value; }
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition Value) { m_position = Value; }
    TWindowState WindowState() const { return m_windowState; }
    void SetWindowState(TWindowState Value) { m_windowState = Value; }
    // Reading gives the window's client size; the stored value decides the
    // window's size when a template is loaded.
    long double ClientWidth() const;
    void SetClientWidth(long double Value);
    long double ClientHeight() const;
    void SetClientHeight(long double Value);
    bool IsClientWidthStored() const { return m_clientWidth != 0; }
    bool IsClientHeightStored() const { return m_clientHeight != 0; }
    int ModalResult() const;
    void SetModalResult(int Value);

    // Hides the window, gives it the position and state, and connects its
    // events to this page.
    void Initialize();
    // The page's border style into its window.
    void ApplyBorderStyle();
    // Whether the window holds a control (one without any is not shown).
    bool HasControls() const;
    int ShowModal();

    QString OnActivate, OnClick, OnCloseQuery, OnDeactivate, OnHide, OnKeyDown, OnKeyPress, OnKeyUp, OnShow,
        OnResize;

protected:
    void FontChanged(TObject *Sender) override;

private:
    static void Publish(TPublisher<TlvxDialogPage> &P);
    void TakeWindowBounds();
    void NotifyEvent(const QString &EventName);
    void KeyEvent(const QString &EventName, quint16 &Key, TShiftState Shift);

    std::unique_ptr<TlvxDialogForm> m_form;
    int m_borderStyle = bsSizeable;
    QString m_caption;
    TColor m_color = clBtnFace;
    bool m_doubleBuffered = false;
    bool m_scaled = true;
    TPosition m_position = poScreenCenter;
    TWindowState m_windowState = wsNormal;
    long double m_clientWidth = 0;
    long double m_clientHeight = 0;
};
