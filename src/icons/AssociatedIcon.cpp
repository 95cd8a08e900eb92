#include "icons/AssociatedIcon.h"

#include "core/ProgramIcon.h"
#include "icons/DesktopEntryIndex.h"
#include "icons/IconTheme.h"
#include "icons/ToolIcons.h"
#include "platform/Files.h"
#include "platform/Wine.h"
#include "qtsupport/LocalText.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <mutex>
#include <unordered_map>

namespace kestrix::icons {

namespace {

constexpr std::size_t kLongestIconPath = 2048;
// An icon picture larger than this is not an icon; nor is one that decodes to more pixels.
constexpr std::size_t kMaxPictureBytes = 16u << 20;
constexpr int kDecodeLimitMiB = 64;

// An image held in memory, read with the decode bound (format null: found from the bytes).
class ImageInMemory {
public:
    ImageInMemory(const QByteArray& bytes, const char* format) {
        buffer_.setData(bytes);
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
        if (format)
            reader_.setFormat(format);
        reader_.setAllocationLimit(kDecodeLimitMiB);
    }
    QImageReader& reader() { return reader_; }

private:
    QBuffer buffer_;
    QImageReader reader_;
};

QImage decoded(const QByteArray& bytes, const char* format, QSize drawnSize = {}) {
    ImageInMemory image(bytes, format);
    if (drawnSize.isValid())
        image.reader().setScaledSize(drawnSize);
    return image.reader().read();
}

// Whether a picture shows (next to) nothing: all but a few of its pixels white or
// transparent. Some SVGs draw only text, which comes out empty at icon sizes; a white square
// is no icon, and the next source may have a real one.
bool nearlyEmpty(const QImage& picture) {
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    const qsizetype count = qsizetype{pixels.width()} * pixels.height();
    qsizetype drawn = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            drawn += qAlpha(line[x]) != 0 && (line[x] | 0xff000000u) != 0xffffffffu;
    }
    // Fewer than one pixel in 64 (16 of a 32 x 32 picture); a thin outline has more.
    return drawn * 64 < count || count == 0;
}

// The picture itself where it shows something, else null.
QImage shown(QImage picture) {
    return picture.isNull() || nearlyEmpty(picture) ? QImage() : picture;
}

// The picture scaled to size x size, keeping its transparency, as a program's own icon is
// drawn.
QImage asIcon(const QImage& picture, int size) {
    if (shown(picture).isNull())
        return {};
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, size, size), picture);
    return icon;
}

// The file the tool path names. Windows paths are looked up in the prefix even outside
// Wine: the tools imported from a host's tools.ini are shown with their icons wherever the
// configuration window was opened from.
std::string programFile(const std::string& path, const WineContext& run) {
    const WineContext wine{true, run.prefix};
    return platform::programFileOf(path, wine).value_or(path);
}

QImage windowsProgramIcon(const std::string& file, int size) {
    QImage icon;
    platform::withRandomAccess(file, [&](const ByteReader& reader) {
        if (const std::optional<std::string> ico = firstIconGroupOf(reader))
            icon = asIcon(
                bestIcoImage(QByteArray(ico->data(), static_cast<qsizetype>(ico->size())), size),
                size);
    });
    return icon;
}

// Pictures of the session's icon theme by name and size, each looked up and read once per
// theme: an import or a rebuild asks for the same few MIME icons thousands of times.
class ThemePictures {
public:
    QImage byName(const std::string& name, int size) {
        const std::shared_ptr<const IconTheme> theme = IconTheme::forThisSession();
        const std::lock_guard lock(mutex_);
        if (theme != theme_) {
            theme_ = theme;
            pictures_.clear();
        }
        const std::string key = std::to_string(size) + '/' + name;
        if (const auto it = pictures_.find(key); it != pictures_.end())
            return it->second;
        QImage picture;
        if (const auto file = theme_->fileOf(name, size))
            picture = asIcon(iconPicture(*file, size), size);
        pictures_.emplace(key, picture);
        return picture;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<const IconTheme> theme_;
    std::unordered_map<std::string, QImage> pictures_;
};

QImage themeIcon(const std::string& name, int size) {
    static ThemePictures pictures;
    return name.empty() ? QImage() : pictures.byName(name, size);
}

// A desktop entry's Icon: a file's full path, a theme icon, or a picture in a pixmaps folder.
QImage desktopIcon(const std::string& name, int size) {
    if (name.starts_with('/'))
        return asIcon(iconPicture(name, size), size);
    if (QImage icon = themeIcon(name, size); !icon.isNull())
        return icon;
    // The older place for programs' icons: "pixmaps" in the data folders (/usr/share/pixmaps).
    for (const std::string& data : platform::xdgDataFolders())
        for (const char* ext : {".png", ".svg", ".xpm"})
            if (QImage icon = asIcon(iconPicture(data + "/pixmaps/" + name + ext, size), size);
                !icon.isNull())
                return icon;
    return {};
}

QImage mimeIcon(const std::string& file, int size) {
    static const QMimeDatabase database;
    const QFileInfo info(fromLocal(file));
    // Only a regular file's contents are sniffed: a FIFO would block the read.
    const QMimeType type = database.mimeTypeForFile(
        info, info.isFile() ? QMimeDatabase::MatchDefault : QMimeDatabase::MatchExtension);
    if (QImage icon = themeIcon(toLocal(type.iconName()), size); !icon.isNull())
        return icon;
    return themeIcon(toLocal(type.genericIconName()), size);
}

} // namespace

std::string lowerExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

QImage bestIcoImage(const QByteArray& ico, int size) {
    ImageInMemory file(ico, "ico");
    QImageReader& reader = file.reader();
    // Not more images than the directory at the start of the file has room for.
    const int listed = ico.size() < 6 ? 0 : static_cast<int>((ico.size() - 6) / 16);
    const int count =
        std::min({reader.imageCount(), static_cast<int>(kMaxIconGroupImages), listed});
    QImage best;
    // Exact size first, then the nearest larger one, then the largest smaller one.
    const auto rank = [size](const QImage& image) {
        const qint64 area = qint64{image.width()} * image.height();
        if (image.width() == size && image.height() == size)
            return std::pair{0, qint64{0}};
        if (image.width() >= size && image.height() >= size)
            return std::pair{1, area};
        return std::pair{2, -area};
    };
    for (int n = 0; n < count; ++n) {
        if (n > 0 && !reader.jumpToImage(n))
            break;
        const QImage image = reader.read();
        if (!image.isNull() && (best.isNull() || rank(image) < rank(best)))
            best = image;
    }
    return best;
}

bool isIconPicture(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return ext == "ico" || ext == "png" || ext == "svg" || ext == "xpm";
}

QImage iconPicture(const std::string& path, int size) {
    std::vector<unsigned char> data;
    std::optional<std::size_t> length;
    try {
        length = platform::readSmallFile(path, kMaxPictureBytes, data);
    } catch (const platform::FileError&) {
        return {};
    }
    if (!length)
        return {};
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()),
                           static_cast<qsizetype>(*length));
    const std::string ext = lowerExtension(path);
    if (ext == "ico")
        return bestIcoImage(bytes, size);
    if (ext == "svg")
        return decoded(bytes, "svg", QSize(size, size));
    return decoded(bytes, ext == "xpm" ? "xpm" : nullptr);
}

QImage associatedIcon(const std::string& path, const WineContext& wine, int size) {
    if (path.empty() || path.size() > kLongestIconPath || path.find('\0') != std::string::npos)
        return {};
    const std::string file = programFile(path, wine);
    if (QImage icon = windowsProgramIcon(file, size); !icon.isNull())
        return icon;
    if (isIconPicture(file)) {
        QImage picture = shown(iconPicture(file, size));
        if (!picture.isNull()) {
            FitPictureToSize(picture, size, size);
            return picture;
        }
    }
    if (file.starts_with('/'))
        if (const auto name = DesktopEntryIndex::forThisSession()->iconOf(file))
            if (QImage icon = desktopIcon(*name, size); !icon.isNull())
                return icon;
    return mimeIcon(file, size);
}

} // namespace kestrix::icons
