#pragma once

#include <functional>
#include <utility>

// Runs a callable when the scope it guards ends, however it ends (return or
// exception). The callable must not throw: it runs while an exception may
// already be unwinding the stack.
class ScopeGuard {
public:
    explicit ScopeGuard(std::function<void()> onExit) : m_onExit(std::move(onExit)) {}
    ~ScopeGuard()
    {
        if (m_onExit)
            m_onExit();
    }
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;

    // The scope ended the intended way: the callable is not run.
    void Dismiss() { m_onExit = nullptr; }

private:
    std::function<void()> m_onExit;
};

// Sets a guard flag (Loading, Updating, ...) for the life of a scope and then
// puts back the value it had before, not simply false: a nested guard on the
// same flag must leave the outer one's setting in place. An exception passing
// through the scope restores the flag as well.
class FlagGuard {
public:
    explicit FlagGuard(bool &flag, bool value = true) : m_flag(flag), m_previous(flag) { m_flag = value; }
    ~FlagGuard() { m_flag = m_previous; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

    bool Previous() const { return m_previous; }

private:
    bool &m_flag;
    bool m_previous;
};
