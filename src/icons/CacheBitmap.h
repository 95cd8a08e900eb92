#pragma once

#include <QImage>
#include <cstddef>
#include <optional>

namespace kestrix::icons {

// A cache bitmap's picture with fuchsia keyed out, or nothing when the bytes are not a
// bitmap of a cache's size (at most 256 pixels square).
std::optional<QImage> decodeCacheBitmap(const unsigned char* bytes, std::size_t size);

// A white square of `size` pixels: the picture of a tool whose icon file is missing.
QImage whiteImage(int size);

} // namespace kestrix::icons
