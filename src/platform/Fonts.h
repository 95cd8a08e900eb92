#pragma once

#include <thread>

namespace kestrix::platform {

// The system's font configuration (every configuration file it includes, then the font
// caches it names) loaded on a thread of its own while the display connection is made, so
// that the first text laid out finds it ready instead of parsing some sixty files then. It is
// the very configuration the toolkit would load itself, so fonts, hinting and antialiasing
// are the user's.
//
// The load starts when this is made. It reads the environment as it goes: from then until
// wait() returns, nothing may change this process's environment. Nothing is loaded, and wait()
// returns at once, where the display connection itself will change it (a start-up
// notification's id, which the toolkit takes out). The toolkit's own load, should it come
// first, is harmless: the first configuration in is kept and the other dropped.
class FontConfigurationLoad {
public:
    FontConfigurationLoad();
    ~FontConfigurationLoad();
    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

    void wait();

private:
    std::thread loader_;
};

} // namespace kestrix::platform
