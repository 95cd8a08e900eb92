#pragma once

// A Wine prefix in miniature, as wineboot leaves it: drive C: linked from dosdevices/ to
// drive_c/. Returns the drive's folder.
#include <filesystem>

inline std::filesystem::path makeWinePrefix(const std::filesystem::path& prefix) {
    std::filesystem::create_directories(prefix / "dosdevices");
    std::filesystem::create_directories(prefix / "drive_c");
    std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    return prefix / "drive_c";
}
