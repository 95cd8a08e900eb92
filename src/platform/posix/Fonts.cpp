#include "platform/Fonts.h"

#include <cstdlib>
#include <fontconfig/fontconfig.h>

namespace kestrix::platform {

FontConfigurationLoad::FontConfigurationLoad() {
    // Connecting to the display takes this variable out of the environment (it answers the
    // start-up notification); the loader must not be reading the environment meanwhile.
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id && *id)
        return;
    loader_ = std::thread([] { FcInit(); });
}

FontConfigurationLoad::~FontConfigurationLoad() {
    wait();
}

void FontConfigurationLoad::wait() {
    if (loader_.joinable())
        loader_.join();
}

} // namespace kestrix::platform
