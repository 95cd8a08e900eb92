// The icon cache decoder on random bytes: it either refuses them or gives a picture of a
// cache's size.
#include "icons/CacheBitmap.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = kestrix::icons::decodeCacheBitmap(data, size);
    if (image && (image->width() > 256 || image->height() > 256 || image->isNull()))
        std::abort();
    return 0;
}
