#pragma once
// The progress window as work that draws no window of its own holds it
// (the exports, the mail client): the window is made, shown and freed in
// its own file, so such work compiles without the widget headers.
#include <QString>
#include <memory>

class TlvxProgress;

class TlvxProgressHandle {
public:
    // Makes the window, which disables the active one; not shown yet.
    TlvxProgressHandle();
    ~TlvxProgressHandle();
    TlvxProgressHandle(const TlvxProgressHandle &) = delete;
    TlvxProgressHandle &operator=(const TlvxProgressHandle &) = delete;

    void Execute(int MaxValue, const QString &Msg, bool ShowProgress, bool ShowCancel);
    void Tick();
    bool Terminated() const;

private:
    std::unique_ptr<TlvxProgress> m_window;
};
