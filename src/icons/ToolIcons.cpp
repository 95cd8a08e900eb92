#include "icons/ToolIcons.h"
#include "shared/LocalText.h"
#include "shared/Logging.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kestrix::icons {

namespace {

constexpr std::size_t kLongestIconPath = 2048;
const QColor kPlaceholderBorder(91, 122, 244);

QIcon associatedIcon(const std::string& path) {
    if (path.empty() || path.size() > kLongestIconPath)
        return {};
    static QAbstractFileIconProvider provider;
    return provider.icon(QFileInfo(fromLocal(path)));
}

void drawPlaceholder(QPainter& canvas, int x, int y) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(kPlaceholderBorder, 0));
    canvas.setBrush(Qt::black);
    canvas.drawRect(x, y, 30, 30); // with its outline: 31 x 31 pixels
    QFont font = canvas.font();
    font.setPointSize(16);
    canvas.setFont(font);
    canvas.setPen(QColor(255, 255, 0));
    canvas.drawText(QRect(x + 11, y + 2, 20, 29), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("?"));
    canvas.restore();
}

bool hasBmpExtension(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bmp";
}

QImage whiteImage(int size) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void saveBmp(const QImage& image, const std::string& path) {
    // Written through a temporary file, so a crash never leaves a truncated cache file.
    QSaveFile file(fromLocal(path));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "BMP") || !file.commit())
        throw IconCacheError("cannot write " + path);
}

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

std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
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
// reading or decoding it could cost any amount of memory.
constexpr std::size_t kMaxCacheFileBytes = 64 * 1024;
constexpr std::int32_t kMaxCacheDimension = 256;

// True when the data starts like a bitmap whose size is within the bound, so that decoding
// it costs little whatever the rest says.
bool plausibleCacheBitmap(Bytes data) {
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
        return false;
    const auto width = static_cast<std::int32_t>(le32(&data[18]));
    const auto height = static_cast<std::int32_t>(le32(&data[22]));
    return width > 0 && width <= kMaxCacheDimension && height != 0 &&
           height >= -kMaxCacheDimension && height <= kMaxCacheDimension;
}

std::optional<QImage> decodePlainBmp(Bytes data) {
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
    const std::uint32_t offset = le32(&data[10]);
    const std::uint32_t headerSize = le32(&data[14]);
    const auto width = static_cast<std::int32_t>(le32(&data[18]));
    const auto rawHeight = static_cast<std::int32_t>(le32(&data[22]));
    const unsigned planes = data[26] | (data[27] << 8);
    const unsigned bits = data[28] | (data[29] << 8);
    const std::uint32_t compression = le32(&data[30]);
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

[[noreturn]] void unreadable(const std::string& path, int error) {
    throw IconCacheError("Cannot read the icon cache file \"" + path +
                         "\": " + std::strerror(error));
}

// The whole file in `data`, which is reused from call to call; nothing when the file is
// missing (or not a file); throws when it cannot be read. Kept to open, read and close:
// start-up does this twice per tool.
std::optional<Bytes> readFileBytes(const std::string& path, std::vector<unsigned char>& data) {
    // Without blocking, so that a FIFO in a cache file's place cannot hang the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        unreadable(path, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxCacheFileBytes) {
        const int error = S_ISREG(st.st_mode) ? EFBIG : EINVAL;
        ::close(fd);
        unreadable(path, error);
    }
    if (data.size() < 8192)
        data.resize(8192);
    std::size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            ::close(fd);
            if (error == EISDIR)
                return std::nullopt;
            unreadable(path, error);
        }
        used += static_cast<std::size_t>(n);
        if (used > kMaxCacheFileBytes) { // grew while being read
            ::close(fd);
            unreadable(path, EFBIG);
        }
        // A short read of a regular file is its end; a full buffer may have more.
        if (n == 0 || used < data.size())
            break;
        data.resize(data.size() * 2);
    }
    ::close(fd);
    return Bytes{data.data(), used};
}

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

} // namespace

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

namespace {

CachedImage readCached(const std::string& path, int size) {
    try {
        thread_local std::vector<unsigned char> buffer;
        const auto data = readFileBytes(path, buffer);
        if (!data)
            return {whiteKeyed(size), {}};
        if (auto image = decodeCacheBitmap(data->bytes, data->size()))
            return {std::move(*image), {}};
        return {{}, "Cannot read the icon cache file \"" + path + "\"."};
    } catch (const std::exception& e) {
        return {{}, e.what()};
    }
}

} // namespace

void DrawFileIcon(const std::string& path, QPainter& canvas, int x, int y) {
    const QIcon icon = associatedIcon(path);
    const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(32, 32);
    if (pixmap.isNull()) {
        drawPlaceholder(canvas, x, y);
        return;
    }
    canvas.drawPixmap(x, y, pixmap);
}

void FitPictureToSize(QImage& image, int width, int height) {
    QImage fitted(width, height, QImage::Format_RGB32);
    fitted.fill(Qt::white);
    QPainter painter(&fitted);
    // The last column and row keep the former picture's pixels at those places.
    painter.drawImage(QPoint(0, 0), image, QRect(0, 0, width, height));
    painter.drawImage(QRect(0, 0, width - 1, height - 1), image);
    painter.end();
    image = std::move(fitted);
}

std::string iconCacheFolder(const std::string& programFolder) {
    return programFolder + "IconCache";
}

std::string iconCacheFile(const std::string& programFolder, const std::string& handleText,
                          int size) {
    const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
    return iconCacheFolder(programFolder) + "/Tool_" + handleText + "_" + dimension + ".bmp";
}

QImage drawToolIcon(const std::string& sourcePath) {
    QImage image = whiteImage(32);
    const auto drawAssociated = [&] {
        QPainter painter(&image);
        DrawFileIcon(sourcePath, painter, 0, 0);
    };
    if (!hasBmpExtension(sourcePath)) {
        drawAssociated();
    } else if (QFileInfo(fromLocal(sourcePath)).isFile()) {
        QImage picture;
        if (picture.load(fromLocal(sourcePath), "BMP") && !picture.isNull()) {
            FitPictureToSize(picture, 32, 32);
            image = std::move(picture);
        } else {
            drawAssociated();
        }
    }
    return image;
}

void SaveToolIcons(const std::string& programFolder, const std::string& sourcePath,
                   const std::string& handleText) {
    try {
        const QString folder = fromLocal(iconCacheFolder(programFolder));
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
            return;
        QImage image = drawToolIcon(sourcePath);
        saveBmp(image, iconCacheFile(programFolder, handleText, 32));
        FitPictureToSize(image, 16, 16);
        saveBmp(image, iconCacheFile(programFolder, handleText, 16));
    } catch (...) {
        // Icons are a convenience: a failure leaves the cache as it is.
        warnCaught(lcIcons, ("Writing the icons of handle " + handleText).c_str());
    }
}

const std::string& iconSourceOf(const ToolRow& row) {
    return row[ToolField::AlternativeToolIconEnabled] != "0" ? row[ToolField::AlternativeToolIcon]
                                                             : row[ToolField::ToolPath];
}

namespace {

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
        if (image.isNull()) {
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
