#pragma once
// "Undo this on the way out": a step that must run however a scope is left,
// by its end, a return or an exception.
#include <exception>
#include <utility>

template <typename F>
class TScopeGuard {
public:
    explicit TScopeGuard(F Undo) : m_undo(std::move(Undo)), m_exceptions(std::uncaught_exceptions()) {}
    TScopeGuard(const TScopeGuard &) = delete;
    TScopeGuard &operator=(const TScopeGuard &) = delete;

    // A failure of the step goes on to the caller, unless the scope is being
    // left by an exception: that one is the failure to report, and a second
    // one must not end the program.
    ~TScopeGuard() noexcept(false)
    {
        if (!m_armed)
            return;
        if (std::uncaught_exceptions() == m_exceptions) {
            m_undo();
            return;
        }
        try {
            m_undo();
        } catch (...) {
        }
    }

    // The work succeeded: there is nothing to undo.
    void Dismiss() { m_armed = false; }

private:
    F m_undo;
    int m_exceptions;
    bool m_armed = true;
};

// Gives Variable the value Value until the scope is left, then the value it had.
template <typename T, typename V>
[[nodiscard]] auto ScopedValue(T &Variable, V &&Value)
{
    return TScopeGuard([&Variable, Saved = std::exchange(Variable, std::forward<V>(Value))]() mutable {
        Variable = std::move(Saved);
    });
}

// Puts Variable's present value back when the scope is left.
template <typename T>
[[nodiscard]] auto RestoreOnExit(T &Variable)
{
    return TScopeGuard([&Variable, Saved = Variable]() mutable { Variable = std::move(Saved); });
}
