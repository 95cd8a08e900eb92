#pragma once

#include <functional>

namespace kestrix::platform {

// Runs `action` if the process ends through exit() while the hook lives: Qt ends a process so
// when it loses the display, without unwinding anything. Destroying the hook withdraws it.
// Hooks run newest first; one that throws is passed over, since no one is left to tell.
class ExitHook {
public:
    explicit ExitHook(std::function<void()> action);
    ~ExitHook();
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;

private:
    std::function<void()> action_;
};

} // namespace kestrix::platform
