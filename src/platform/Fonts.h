#pragma once

#include <thread>

namespace kestrix::platform {

// The system's font configuration (every configuration file it includes, then the font
// caches it names) loaded on a thread of its own while the display connection is made, so
// that the first text laid out finds it ready instead of parsing some sixty files then. It is
// the very configuration the toolkit would load itself, so fonts, hinting and antialiasing
// are the user's.
//
// The loader reads the environment as it goes: from start() until wait() returns, nothing may
// change this process's environment. start() loads nothing, and wait() returns at once, where
// the display connection itself will change it (a start-up notification's id, which the
// toolkit takes out). The toolkit's own load, should it come first, is harmless: the first
// configuration in is kept and the other dropped.
class FontConfigurationLoad {
public:
    FontConfigurationLoad() = default;
    ~FontConfigurationLoad();
    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

    void start();
    void wait();

private:
    std::thread loader_;
};

} // namespace kestrix::platform
