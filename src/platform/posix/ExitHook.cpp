#include "platform/ExitHook.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace kestrix::platform {

namespace {

// The hooks alive now. exit() runs them from whichever thread called it; nothing else runs
// Kestrix's code by then, so the list is only guarded against hooks made on other threads.
struct Hooks {
    std::mutex mutex;
    std::vector<std::function<void()>*> live;
};

Hooks& hooks() {
    // Never destroyed: exit() destroys statics after the atexit functions registered before
    // them, and the list must outlive every run of runHooks.
    static Hooks* const all = new Hooks;
    return *all;
}

void runHooks() {
    std::vector<std::function<void()>*> live;
    {
        const std::lock_guard lock(hooks().mutex);
        live.swap(hooks().live);
    }
    for (auto hook = live.rbegin(); hook != live.rend(); ++hook) {
        try {
            (**hook)();
        } catch (...) {
        }
    }
}

} // namespace

ExitHook::ExitHook(std::function<void()> action) : action_(std::move(action)) {
    static const bool registered = std::atexit(&runHooks) == 0;
    (void)registered;
    const std::lock_guard lock(hooks().mutex);
    hooks().live.push_back(&action_);
}

ExitHook::~ExitHook() {
    const std::lock_guard lock(hooks().mutex);
    auto& live = hooks().live;
    live.erase(std::remove(live.begin(), live.end(), &action_), live.end());
}

} // namespace kestrix::platform
