#include "icons/IconCache.h"
#include "core/ToolTable.h"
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

// One white picture per size stands in for every missing cache file, so that a view can
// tell it from a tool's own picture. Never freed: views may hold copies until exit.
const QPixmap& standIn(int size) {
    static const QPixmap* const small =
        new QPixmap(QPixmap::fromImage(whiteImage(16).convertToFormat(QImage::Format_ARGB32)));
    static const QPixmap* const large =
        new QPixmap(QPixmap::fromImage(whiteImage(32).convertToFormat(QImage::Format_ARGB32)));
    return size == 16 ? *small : *large;
}

// One cache file, read and decoded off the GUI thread: a null image when the file is
// missing, or when it exists but cannot be read (then `error` says why).
struct CachedImage {
    QImage image;
    std::string error;
};

CachedImage readCached(const std::string& path) {
    try {
        thread_local std::vector<unsigned char> buffer;
        const auto length = platform::readSmallFile(path, kMaxCacheFileBytes, buffer);
        if (!length)
            return {};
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

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `device` is in device pixels (Qt asks a 16-pixel icon at a ratio of 2 for 32): the
    // 16-pixel bitmap where 16 or fewer are drawn, the 32-pixel one for anything larger, so a
    // 16-pixel entry on a HiDPI screen is sharp. A tool without its cache file shows nothing,
    // not a white square on the highlighted entry.
    QPixmap scaledPixmap(const QSize& device, QIcon::Mode, QIcon::State, qreal scale) override {
        const int cached = device.width() > 16 || device.height() > 16 ? 32 : 16;
        QPixmap& image = cached == 16 ? small_ : large_;
        if (image.isNull()) {
            CachedImage file;
            if (hasCacheFiles(handle_))
                file = readCached(iconCacheFile(folder_, handle_, cached));
            if (!file.error.empty())
                qCWarning(lcIcons, "%s", file.error.c_str());
            if (file.image.isNull()) {
                image = QPixmap(cached, cached);
                image.fill(Qt::transparent);
            } else {
                image = QPixmap::fromImage(std::move(file.image));
            }
        }
        QPixmap shown = image.size() == device ? image : image.scaled(device);
        shown.setDevicePixelRatio(std::max(scale, 1.0));
        return shown;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

private:
    std::string folder_;
    std::string handle_;
    QPixmap small_;
    QPixmap large_;
};

} // namespace

bool isStandIn(const QPixmap& image) {
    return image.cacheKey() == standIn(16).cacheKey() || image.cacheKey() == standIn(32).cacheKey();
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
                large[k] = {};
                small[k] = {};
                continue;
            }
            large[k] = readCached(iconCacheFile(programFolder, handle, 32));
            small[k] = readCached(iconCacheFile(programFolder, handle, 16));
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
        if (!cached.error.empty())
            qCWarning(lcIcons, "%s", cached.error.c_str());
        return cached.image.isNull() ? standIn(size) : QPixmap::fromImage(std::move(cached.image));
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
