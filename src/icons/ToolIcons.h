#pragma once

#include "core/ToolTable.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

namespace kestrix::icons {

// A cache file that exists but cannot be read.
class IconCacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Draws the icon the desktop associates with the file, at its natural 32 x 32 size, with its
// top-left corner at x, y; or, when there is none, the placeholder: a 31 x 31 black square
// with a blue border and a yellow "?".
void DrawFileIcon(const std::string& path, QPainter& canvas, int x, int y);

// Makes `image` a width x height picture whose top-left (width - 1) x (height - 1) pixels
// show the whole former picture stretched; the last column and row keep the former
// picture's pixels there (white where it had none).
void FitPictureToSize(QImage& image, int width, int height);

// "<folder>IconCache/Tool_<handle>_32x32.bmp" and its 16 x 16 sibling.
std::string iconCacheFolder(const std::string& programFolder);
std::string iconCacheFile(const std::string& programFolder, const std::string& handleText,
                          int size);

// The 32 x 32 picture of an icon source: a .bmp picture (any letter case) fitted to the
// square, white when the file is missing, its associated icon when it cannot be read; for
// any other file its associated icon. Throws when drawing fails.
QImage drawToolIcon(const std::string& sourcePath);

// Writes the two cache bitmaps of one tool from its icon source: a .bmp picture (any letter
// case; a missing one gives white squares) or any other file's associated icon. The folder
// is created on first use. Never fails outwards.
void SaveToolIcons(const std::string& programFolder, const std::string& sourcePath,
                   const std::string& handleText);

// The icon source of a row: the alternative icon unless its flag is exactly "0".
const std::string& iconSourceOf(const ToolRow& row);

// One image per row, in row order.
struct ImageList {
    std::vector<QPixmap> images;
};

// A cache bitmap's picture with fuchsia keyed out, or nothing when the bytes are not a
// bitmap of a cache's size (at most 256 pixels square).
std::optional<QImage> decodeCacheBitmap(const unsigned char* bytes, std::size_t size);

// An icon drawn from a tool's cache bitmaps when it is first painted, not before: a menu of
// thousands of tools shows only a screenful, so start-up need not read them all. A bitmap
// that is missing or cannot be read shows white, as in the image lists.
QIcon cachedToolIcon(const std::string& programFolder, const std::string& handleText);

// The images already read, by handle text (16 px, 32 px), so that a reload reads only the
// tools whose cache files were written since. Whoever rewrites a handle's files forgets it.
struct IconMemo {
    std::unordered_map<std::string, std::pair<QPixmap, QPixmap>> byHandle;
    void forget(const std::string& handle) { byHandle.erase(handle); }
};

// Refills both lists from the cache files, reading no icon look-up: a missing file, or one
// that cannot be read or decoded (logged as a warning), gives a white image so the numbering
// stays intact. Fuchsia is the transparent colour. With a memo, the handles it holds are
// taken from it, and what is read is added to it.
void LoadIconCache(const std::string& programFolder, const ToolTable& tools, ImageList& imglst16px,
                   ImageList& imglst32px, IconMemo* memo = nullptr);

} // namespace kestrix::icons
