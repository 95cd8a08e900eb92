#pragma once

#include "core/ToolTableFwd.h"

#include <string>

namespace kestrix {

// Where the icon cache keeps a tool's pictures, which the menus, the grid and the desktop's
// notices read: "<folder>IconCache/Tool_<handle>_32x32.bmp" and its 16 x 16 sibling.
std::string iconCacheFolder(const std::string& programFolder);
// Whether a row with this handle text has cache files: rows without a handle ("0", as beyond
// the handle range) have none, so they never share one pair of files.
bool hasCacheFiles(const std::string& handleText);
std::string iconCacheFile(const std::string& programFolder, const std::string& handleText,
                          int size);

// The icon source of a row: the alternative icon unless its flag is exactly "0".
const std::string& iconSourceOf(const ToolRow& row);

// The handle text under which a project tool's icons are cached. A project file's rows get new
// handles at every read, so the key is the icon source's own ("P" and a hash of it, never a
// user's number): tools with one source share one pair of files.
std::string projectIconHandle(const ToolRow& row);
// The program folder whose IconCache holds project tools' icons: one of its own below
// `cacheFolder`, so that writing them never looks like a change of the user's cache (which a
// resident instance watches, and reloads for).
std::string projectIconFolder(const std::string& cacheFolder);

// The 32 px cache file that shows a chosen row, the user's or (`fromProject`) a project's, for
// a notice about its run; "" for a row that has none. The file need not exist.
std::string toolPictureFile(const std::string& cacheFolder, const ToolRow& row, bool fromProject);

} // namespace kestrix
