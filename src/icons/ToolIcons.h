#pragma once

#include "core/IconFiles.h"
#include "core/ToolTableFwd.h"
#include "core/WinePaths.h"
#include "icons/AssociatedIcon.h"

#include <QImage>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QPainter;

namespace kestrix::icons {

// A cache file that cannot be written.
class IconCacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Draws the icon the system associates with the file (see associatedIcon), size x size, with
// its top-left corner at x, y; or, when there is none, the placeholder: at 32 pixels a 31 x 31
// black square with a blue border and a yellow "?".
// `wine` is the run's context, whose prefix finds a Windows path's file.
void DrawFileIcon(const std::string& path, QPainter& canvas, int x, int y, const WineContext& wine,
                  int size = kIconSize);

// Makes `image` a width x height picture whose top-left (width - 1) x (height - 1) pixels
// show the whole former picture stretched; the last column and row keep the former
// picture's pixels there (white where it had none).
void FitPictureToSize(QImage& image, int width, int height);

// The size x size picture of an icon source (32 x 32 for the cache): a .bmp picture (any
// letter case) fitted to the square, white when the file is missing, its associated icon when
// it cannot be read; for any other file its associated icon. Throws when drawing fails.
QImage drawToolIcon(const std::string& sourcePath, const WineContext& wine, int size = kIconSize);

// Writes the two cache bitmaps of one tool from its icon source: a .bmp picture (any letter
// case; a missing one gives white squares) or any other file's associated icon. The folder
// is created on first use. Never fails outwards.
void SaveToolIcons(const std::string& programFolder, const std::string& sourcePath,
                   const std::string& handleText, const WineContext& wine);

// The same for many tools at once: the source and handle text of each. The files of a few
// hundred tools are made durable together, so a large import or a rebuild of the whole
// cache costs one disk flush per batch instead of two per tool; tools with the same source
// are drawn once, and a file that already holds its bitmap is not written again.
// `progress`, when given, is told how many jobs are done every few jobs; once it returns
// false, the jobs drawn so far are written and the rest left as they were. False then.
struct IconJob {
    std::string source;
    std::string handle;
};
bool SaveToolIcons(const std::string& programFolder, const std::vector<IconJob>& jobs,
                   const WineContext& wine,
                   const std::function<bool(std::size_t done)>& progress = {});

using kestrix::iconSourceOf;
using kestrix::projectIconFolder;
using kestrix::projectIconHandle;
// Writes the cache bitmaps of a project's tools as for the user's tools; with `onlyMissing`,
// only for tools whose files are not there yet, so an unchanged project costs a few checks.
void SaveProjectToolIcons(const std::string& cacheFolder, const ToolTable& rows,
                          const WineContext& wine, bool onlyMissing);

} // namespace kestrix::icons
