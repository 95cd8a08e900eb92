#include "icons/ToolIcons.h"
#include "core/ToolTable.h"
#include "icons/AssociatedIcon.h"
#include "icons/CacheBitmap.h"
#include "icons/IconCache.h"
#include "platform/Files.h"
#include "qtsupport/LocalText.h"
#include "qtsupport/Logging.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace kestrix::icons {

namespace {

const QColor kPlaceholderBorder(91, 122, 244);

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

std::string bmpBytes(const QImage& image, const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP"))
        throw IconCacheError("cannot encode " + path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

void DrawFileIcon(const std::string& path, QPainter& canvas, int x, int y, const WineContext& wine,
                  int size) {
    const QImage icon = associatedIcon(path, wine, size);
    if (!icon.isNull()) {
        canvas.drawImage(x, y, icon);
        return;
    }
    // The placeholder is designed at 32 pixels; larger ones are the same drawing scaled.
    canvas.save();
    canvas.translate(x, y);
    canvas.scale(size / double(kIconSize), size / double(kIconSize));
    drawPlaceholder(canvas, 0, 0);
    canvas.restore();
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

QImage drawToolIcon(const std::string& sourcePath, const WineContext& wine, int size) {
    QImage image = whiteImage(size);
    const auto drawAssociated = [&] {
        QPainter painter(&image);
        DrawFileIcon(sourcePath, painter, 0, 0, wine, size);
    };
    if (lowerExtension(sourcePath) != "bmp") {
        drawAssociated();
    } else if (QFileInfo(fromLocal(sourcePath)).isFile()) {
        QImage picture;
        if (picture.load(fromLocal(sourcePath), "BMP") && !picture.isNull()) {
            FitPictureToSize(picture, size, size);
            image = std::move(picture);
        } else {
            drawAssociated();
        }
    }
    return image;
}

namespace {

// The two bitmaps of one icon source: 32 and 16 pixels.
using BitmapPair = std::pair<std::string, std::string>;

BitmapPair bitmapsOf(const std::string& source, const WineContext& wine) {
    QImage image = drawToolIcon(source, wine);
    BitmapPair bitmaps;
    bitmaps.first = bmpBytes(image, source);
    FitPictureToSize(image, 16, 16);
    bitmaps.second = bmpBytes(image, source);
    return bitmaps;
}

// Whether `path` already holds exactly `bytes`: then it is not written again (a rebuild
// mostly finds the icons it drew before, and each replaced file costs a rename).
bool holds(const std::string& path, const std::string& bytes, std::vector<unsigned char>& buffer) {
    try {
        const auto size = platform::readSmallFile(path, bytes.size(), buffer);
        return size && *size == bytes.size() &&
               std::memcmp(bytes.data(), buffer.data(), bytes.size()) == 0;
    } catch (const platform::FileError&) {
        return false;
    }
}

// Both bitmaps of one tool, added to `files` as (path, bytes) unless the cache holds them.
// Tools that share an icon source (many tools run the same program) are drawn once.
void addBitmaps(const std::string& programFolder, const IconJob& job, const WineContext& wine,
                std::unordered_map<std::string, BitmapPair>& drawn,
                std::vector<std::pair<std::string, std::string>>& files) {
    auto it = drawn.find(job.source);
    if (it == drawn.end())
        it = drawn.emplace(job.source, bitmapsOf(job.source, wine)).first;
    thread_local std::vector<unsigned char> buffer;
    for (const auto& [size, bytes] : {std::pair{32, &it->second.first}, {16, &it->second.second}}) {
        const std::string path = iconCacheFile(programFolder, job.handle, size);
        if (!holds(path, *bytes, buffer))
            files.emplace_back(path, *bytes);
    }
}

} // namespace

void SaveToolIcons(const std::string& programFolder, const std::string& sourcePath,
                   const std::string& handleText, const WineContext& wine) {
    SaveToolIcons(programFolder, {IconJob{sourcePath, handleText}}, wine);
}

bool SaveToolIcons(const std::string& programFolder, const std::vector<IconJob>& jobs,
                   const WineContext& wine, const std::function<bool(std::size_t done)>& progress) {
    const QString folder = fromLocal(iconCacheFolder(programFolder));
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return true;
    // Often enough for a repaint to follow the pointer, rarely enough to cost nothing.
    constexpr std::size_t kProgressEvery = 16;
    bool going = true;
    // Encoded in memory and written atomically, every write and the sync checked, so a full
    // disk keeps the old files whole (QSaveFile's commit did not always tell); one sync per
    // batch, since a disk flush per file made a large import take many seconds.
    constexpr std::size_t kBatch = 512;
    std::unordered_map<std::string, BitmapPair> drawn;
    for (std::size_t start = 0; start < jobs.size(); start += kBatch) {
        std::vector<std::pair<std::string, std::string>> files;
        for (std::size_t n = start; going && n < std::min(jobs.size(), start + kBatch); ++n) {
            if (progress && n % kProgressEvery == 0 && n > 0)
                going = progress(n);
            if (!going || !hasCacheFiles(jobs[n].handle))
                continue;
            try {
                addBitmaps(programFolder, jobs[n], wine, drawn, files);
            } catch (...) {
                warnCaught(lcIcons, ("Drawing the icons of handle " + jobs[n].handle).c_str());
            }
        }
        try {
            platform::writeFilesAtomically(files);
        } catch (...) {
            // Icons are a convenience: a failure leaves the cache as it was.
            warnCaught(lcIcons, "Writing icon cache files");
        }
        if (!going)
            return false;
    }
    if (progress)
        progress(jobs.size());
    return true;
}

void SaveProjectToolIcons(const std::string& cacheFolder, const ToolTable& rows,
                          const WineContext& wine, bool onlyMissing) {
    const std::string programFolder = projectIconFolder(cacheFolder);
    std::vector<IconJob> jobs;
    std::unordered_set<std::string> seen;
    for (const ToolRow& row : rows) {
        if (row.isSeparator())
            continue;
        std::string handle = projectIconHandle(row);
        if (!seen.insert(handle).second)
            continue;
        if (onlyMissing && platform::fileExists(iconCacheFile(programFolder, handle, 16)) &&
            platform::fileExists(iconCacheFile(programFolder, handle, 32)))
            continue;
        jobs.push_back({iconSourceOf(row), std::move(handle)});
    }
    if (jobs.empty())
        return;
    try {
        platform::makeFolders(programFolder);
    } catch (const platform::FileError& error) {
        qCWarning(lcIcons, "%s", error.what()); // icons are a convenience
        return;
    }
    SaveToolIcons(programFolder, jobs, wine);
}

} // namespace kestrix::icons
