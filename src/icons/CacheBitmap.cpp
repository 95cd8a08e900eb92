#include "icons/CacheBitmap.h"

#include "core/LittleEndian.h"

#include <cstdint>

namespace kestrix::icons {

namespace {

constexpr QRgb kTransparent = 0;

constexpr QRgb kFuchsiaRgb = 0xffff00ffu;

QRgb keyed(QRgb pixel) {
    return (pixel | 0xff000000u) == kFuchsiaRgb ? kTransparent : (pixel | 0xff000000u);
}

QImage withFuchsiaTransparent(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = keyed(line[x]);
    }
    return image;
}

// Decodes the plain uncompressed 24- and 32-bit bitmaps that the cache holds, keying fuchsia
// out on the way; anything else is left to Qt's general reader. Start-up reads two of these
// per tool, so the general reader's set-up per file would dominate a large list.
struct Bytes {
    const unsigned char* bytes;
    std::size_t length;
    std::size_t size() const { return length; }
    const unsigned char& operator[](std::size_t i) const { return bytes[i]; }
};

// Cache bitmaps are 16 and 32 pixels square; anything much larger is not one of ours, and
// decoding it could cost any amount of memory.
constexpr std::int32_t kMaxCacheDimension = 256;

// True when the data starts like a bitmap whose size is within the bound, so that decoding
// it costs little whatever the rest says.
bool plausibleCacheBitmap(Bytes data) {
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
        return false;
    const auto width = static_cast<std::int32_t>(readLE32(&data[18]));
    const auto height = static_cast<std::int32_t>(readLE32(&data[22]));
    return width > 0 && width <= kMaxCacheDimension && height != 0 &&
           height >= -kMaxCacheDimension && height <= kMaxCacheDimension;
}

std::optional<QImage> decodePlainBmp(Bytes data) {
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
    const std::uint32_t offset = readLE32(&data[10]);
    const std::uint32_t headerSize = readLE32(&data[14]);
    const auto width = static_cast<std::int32_t>(readLE32(&data[18]));
    const auto rawHeight = static_cast<std::int32_t>(readLE32(&data[22]));
    const unsigned planes = readLE16(&data[26]);
    const unsigned bits = readLE16(&data[28]);
    const std::uint32_t compression = readLE32(&data[30]);
    if (headerSize < 40 || planes != 1 || (bits != 24 && bits != 32) || compression != 0 ||
        !plausibleCacheBitmap(data))
        return std::nullopt;
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    const std::size_t bytesPerPixel = bits / 8;
    const std::size_t stride =
        (static_cast<std::size_t>(width) * bytesPerPixel + 3) & ~std::size_t(3);
    if (offset > data.size() || (data.size() - offset) / stride < static_cast<std::size_t>(height))
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src =
            &data[offset + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y)];
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, src += bytesPerPixel)
            line[x] = keyed(qRgb(src[2], src[1], src[0]));
    }
    return image;
}

} // namespace

QImage whiteImage(int size) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

std::optional<QImage> decodeCacheBitmap(const unsigned char* bytes, std::size_t size) {
    const Bytes data{bytes, size};
    if (auto image = decodePlainBmp(data))
        return image;
    if (!plausibleCacheBitmap(data))
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(bytes, static_cast<int>(size), "BMP") || image.isNull())
        return std::nullopt;
    return withFuchsiaTransparent(image);
}

} // namespace kestrix::icons
