#pragma once
// The edge of the event loop. Slots, event handlers and timers run through
// Guarded: a failure there is shown the way the framework's default handler
// shows it and the program goes on; nothing may unwind into Qt, whose frames
// are built without exception support.
#include <concepts>
#include <exception>
#include <functional>
#include <utility>

// The default handler: EAbort says nothing; the program's exceptions show their message in an error box captioned with the
// application's title; anything else shows its description.
void HandleException(std::exception_ptr Error) noexcept;

// Runs one step of an event; true when it ran to its end.
template <typename F>
bool Guarded(F &&Step) noexcept
{
    try {
        std::forward<F>(Step)();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

// The same for a step that answers (an event filter's "eaten"): Fallback
// when it failed.
template <typename R, typename F>
R Guarded(R Fallback, F &&Step) noexcept
{
    Guarded([&] { Fallback = std::forward<F>(Step)(); });
    return Fallback;
}

// A slot for connect that runs its body through Guarded; it takes the
// signal's leading arguments the body asks for, as a plain lambda would.
template <typename F>
class TGuardedSlot {
public:
    explicit TGuardedSlot(F Body) : m_body(std::move(Body)) {}
    template <typename... A>
        requires std::invocable<F &, A...>
    void operator()(A &&...Args)
    {
        Guarded([&] { std::invoke(m_body, std::forward<A>(Args)...); });
    }

private:
    F m_body;
};

template <typename F>
TGuardedSlot<std::decay_t<F>> GuardSlot(F &&Body)
{
    return TGuardedSlot<std::decay_t<F>>(std::forward<F>(Body));
}
