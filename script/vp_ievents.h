#pragma once
// Event bridges: connect a host event to the script procedure named in an
// assignment such as Button1.OnClick := 'Button1Click'. Each bridge stands
// for one host event signature; its handler packs the event's arguments,
// calls the procedure and writes the var parameters back.
#include "platform/core/TypInfo.h"
#include "platform/forms/Controls.h"
#include "script/vp_iinterpreter.h"
#include <any>
#include <memory>

// The common part of the bridges: the host handler it hands out calls the
// bridge only while the bridge lives, and the bridge takes its handler off
// the host event when it goes.
template <class Derived, class Fn>
class TvpEventBridge : public TvpCustomEvent {
public:
    TvpEventBridge(TObject *AObject, TvpProcVariable *AHandler)
        : TvpCustomEvent(AObject, AHandler), FToken(std::make_shared<TvpCustomEvent *>(this))
    {
    }
    ~TvpEventBridge() override
    {
        if (FEventProp && TObject::IsValidHandle(FInstanceHandle)) {
            TObject *o = TObject::FromHandle(FInstanceHandle);
            if (IsMine(FEventProp->GetMethod(o)))
                FEventProp->SetMethod(o, TMethod());
        }
    }
    TMethod GetMethod() override
    {
        TMethod m;
        m.Code = Fn(Call{FToken});
        return m;
    }

private:
    struct Call {
        std::weak_ptr<TvpCustomEvent *> Self;
        template <class... A>
        void operator()(A &&...Args) const
        {
            if (auto s = Self.lock())
                static_cast<Derived *>(*s)->DoEvent(std::forward<A>(Args)...);
        }
    };
    bool IsMine(const TMethod &M) const
    {
        const Fn *fn = std::any_cast<Fn>(&M.Code);
        const Call *c = fn ? fn->template target<Call>() : nullptr;
        return c && !c->Self.owner_before(FToken) && !FToken.owner_before(c->Self);
    }
    std::shared_ptr<TvpCustomEvent *> FToken;
};

class TvpNotifyEvent : public TvpEventBridge<TvpNotifyEvent, TNotifyEvent> {
public:
    using TvpEventBridge::TvpEventBridge;
    void DoEvent(TObject *Sender);
};

class TvpMouseEvent : public TvpEventBridge<TvpMouseEvent, TMouseEvent> {
public:
    using TvpEventBridge::TvpEventBridge;
    void DoEvent(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
};

class TvpMouseMoveEvent : public TvpEventBridge<TvpMouseMoveEvent, TMouseMoveEvent> {
public:
    using TvpEventBridge::TvpEventBridge;
    void DoEvent(TObject *Sender, TShiftState Shift, int X, int Y);
};

class TvpKeyEvent : public TvpEventBridge<TvpKeyEvent, TKeyEvent> {
public:
    using TvpEventBridge::TvpEventBridge;
    void DoEvent(TObject *Sender, quint16 &Key, TShiftState Shift);
};

class TvpKeyPressEvent : public TvpEventBridge<TvpKeyPressEvent, TKeyPressEvent> {
public:
    using TvpEventBridge::TvpEventBridge;
    void DoEvent(TObject *Sender, QChar &Key);
};

class TvpCloseEvent : public TvpEventBridge<TvpCloseEvent, TCloseEvent> {
public:
    using TvpEventBridge::TvpEventBridge;
    void DoEvent(TObject *Sender, TCloseAction &Action);
};

class TvpCloseQueryEvent : public TvpEventBridge<TvpCloseQueryEvent, TCloseQueryEvent> {
public:
    using TvpEventBridge::TvpEventBridge;
    void DoEvent(TObject *Sender, bool &CanClose);
};

class TvpCanResizeEvent : public TvpEventBridge<TvpCanResizeEvent, TCanResizeEvent> {
public:
    using TvpEventBridge::TvpEventBridge;
    void DoEvent(TObject *Sender, int &NewWidth, int &NewHeight, bool &Resize);
};

// The bridge class to register with TvpClassVariable::AddEvent.
template <class Bridge>
TvpEventClass vpEventClass()
{
    return [](TObject *AObject, TvpProcVariable *AHandler) -> TvpCustomEvent * { return new Bridge(AObject, AHandler); };
}
