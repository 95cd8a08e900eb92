/*
 * Works out the names of cached tool pictures without touching the disk: a user's tool is filed by
 * its handle, a project's tool by a hash of its icon source.
 */
#include "core/IconFiles.h"

#include "core/Sha256.h"
#include "core/ToolTable.h"

namespace kestrix {

std::string iconCacheFolder(const std::string& programFolder) {
    // The name is appended as it is, so `programFolder` has to end with a slash.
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

const std::string& iconSourceOf(const ToolRow& row) {
    return row[ToolField::AlternativeToolIconEnabled] != "0" ? row[ToolField::AlternativeToolIcon]
                                                             : row[ToolField::ToolPath];
}

std::string projectIconHandle(const ToolRow& row) {
    return "P" + sha256Hex(iconSourceOf(row)).substr(0, 16);
}

std::string projectIconFolder(const std::string& cacheFolder) {
    return cacheFolder + "ProjectTools/";
}

std::string toolPictureFile(const std::string& cacheFolder, const ToolRow& row, bool fromProject) {
    if (cacheFolder.empty() || row.isSeparator())
        return {};
    // A project row's own handle is not looked at. With the cache folder "/k/" the result is
    // "/k/ProjectTools/IconCache/Tool_P<16 hex digits>_32x32.bmp".
    if (fromProject)
        return iconCacheFile(projectIconFolder(cacheFolder), projectIconHandle(row), 32);
    const std::string& handle = row[ToolField::ToolHandle];
    return hasCacheFiles(handle) ? iconCacheFile(cacheFolder, handle, 32) : std::string();
}

} // namespace kestrix
