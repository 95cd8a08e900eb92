#include "icons/IconCache.h"
#include "icons/CacheBitmap.h"
#include "platform/Files.h"
#include "qtsupport/Logging.h"

#include <QIconEngine>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <thread>

namespace kestrix::icons {

namespace {

// Cache bitmaps are 16 and 32 pixels square; a file much larger is not one of ours.
constexpr std::size_t kMaxCacheFileBytes = 64 * 1024;

QImage whiteKeyed(int size) {
    static const QImage white16 = whiteImage(16).convertToFormat(QImage::Format_ARGB32);
    static const QImage white32 = whiteImage(32).convertToFormat(QImage::Format_ARGB32);
    return size == 16 ? white16 : size == 32 ? white32 : whiteImage(size);
}

// One cache file, read and decoded off the GUI thread; `error` is set when it exists but
// cannot be read.
struct CachedImage {
    QImage image;
    std::string error;
};

CachedImage readCached(const std::string& path, int size) {
    try {
        thread_local std::vector<unsigned char> buffer;
        const auto length = platform::readSmallFile(path, kMaxCacheFileBytes, buffer);
        if (!length)
            return {whiteKeyed(size), {}};
        if (auto image = decodeCacheBitmap(buffer.data(), *length))
            return {std::move(*image), {}};
        return {{}, "Cannot read the icon cache file \"" + path + "\"."};
    } catch (const std::exception& e) {
        return {{}, e.what()};
    }
}

class CachedIconEngine : public QIconEngine {
public:
    CachedIconEngine(std::string folder, std::string handle)
        : folder_(std::move(folder)), handle_(std::move(handle)) {}

    QIconEngine* clone() const override { return new CachedIconEngine(*this); }
    QString key() const override { return QStringLiteral("kestrix.cache"); }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The 16-pixel bitmap for menu sizes, the 32-pixel one for anything larger.
        const int cached = size.width() > 16 || size.height() > 16 ? 32 : 16;
        QPixmap& image = cached == 16 ? small_ : large_;
        if (image.isNull() && !hasCacheFiles(handle_)) {
            image = QPixmap::fromImage(whiteKeyed(cached));
        } else if (image.isNull()) {
            CachedImage read = readCached(iconCacheFile(folder_, handle_, cached), cached);
            if (!read.error.empty())
                qCWarning(lcIcons, "%s", read.error.c_str());
            image =
                QPixmap::fromImage(read.error.empty() ? std::move(read.image) : whiteKeyed(cached));
        }
        return image.size() == size ? image : image.scaled(size);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

private:
    std::string folder_;
    std::string handle_;
    QPixmap small_;
    QPixmap large_;
};

} // namespace

std::string iconCacheFolder(const std::string& programFolder) {
    return programFolder + "IconCache";
}

bool hasCacheFiles(const std::string& handleText) {
    return !handleText.empty() && handleText != "0";
}

std::string iconCacheFile(const std::string& programFolder, const std::string& handleText,
                          int size) {
    const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
    return iconCacheFolder(programFolder) + "/Tool_" + handleText + "_" + dimension + ".bmp";
}

QIcon cachedToolIcon(const std::string& programFolder, const std::string& handleText) {
    return QIcon(new CachedIconEngine(programFolder, handleText));
}

void LoadIconCache(const std::string& programFolder, const ToolTable& tools, ImageList& imglst16px,
                   ImageList& imglst32px, IconMemo* memo) {
    imglst16px.images.clear();
    imglst32px.images.clear();

    // The rows whose images must come from the files: all of them without a memo.
    const std::size_t rows = tools.size();
    std::vector<std::size_t> toRead;
    toRead.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i)
        if (!memo || !memo->byHandle.contains(tools[i][ToolField::ToolHandle]))
            toRead.push_back(i);

    // Reading two small files per tool is bound by system calls, so large lists are read by
    // a few threads; the lists are then filled in row order on this thread.
    std::vector<CachedImage> large(toRead.size()), small(toRead.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k = next++; k < toRead.size(); k = next++) {
            const std::string& handle = tools[toRead[k]][ToolField::ToolHandle];
            if (!hasCacheFiles(handle)) {
                large[k] = {whiteKeyed(32), {}};
                small[k] = {whiteKeyed(16), {}};
                continue;
            }
            large[k] = readCached(iconCacheFile(programFolder, handle, 32), 32);
            small[k] = readCached(iconCacheFile(programFolder, handle, 16), 16);
        }
    };
    const unsigned helpers =
        toRead.size() < 256 ? 0 : std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();

    imglst16px.images.reserve(rows);
    imglst32px.images.reserve(rows);
    // A cache file that cannot be read costs only its own picture: a white one stands in, so
    // the numbering stays intact and the menu keeps every entry.
    const auto take = [](CachedImage& cached, int size) {
        if (!cached.error.empty()) {
            qCWarning(lcIcons, "%s", cached.error.c_str());
            return QPixmap::fromImage(whiteKeyed(size));
        }
        return QPixmap::fromImage(std::move(cached.image));
    };
    std::size_t k = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string& handle = tools[i][ToolField::ToolHandle];
        if (k < toRead.size() && toRead[k] == i) {
            imglst32px.images.push_back(take(large[k], 32));
            imglst16px.images.push_back(take(small[k], 16));
            ++k;
            if (memo)
                memo->byHandle.insert_or_assign(
                    handle, std::pair{imglst16px.images.back(), imglst32px.images.back()});
        } else {
            const auto& [image16, image32] = memo->byHandle.at(handle);
            imglst32px.images.push_back(image32);
            imglst16px.images.push_back(image16);
        }
    }
}

} // namespace kestrix::icons
