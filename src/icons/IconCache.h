#pragma once

#include "core/IconFiles.h"
#include "core/ToolTableFwd.h"

#include <QIcon>
#include <QPixmap>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrix::icons {

using kestrix::hasCacheFiles;
using kestrix::iconCacheFile;
using kestrix::iconCacheFolder;

// One image per row, in row order.
struct ImageList {
    std::vector<QPixmap> images;
};

// An icon drawn from a tool's cache bitmaps when it is first painted, not before: a menu of
// thousands of tools shows only a screenful, so start-up need not read them all. The 32 px
// bitmap serves 16 px entries at a device pixel ratio above 1. A bitmap that is missing or
// cannot be read shows nothing, as a stand-in image does in a menu.
QIcon cachedToolIcon(const std::string& programFolder, const std::string& handleText);

// Whether an image of the lists is the white stand-in for a cache file that is missing or
// cannot be read (white in the grid, as designed; nothing in a menu, where a white square
// would show on the highlighted entry).
bool isStandIn(const QPixmap& image);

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
