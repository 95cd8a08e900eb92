#include "orchestration/StateFile.h"

#include "platform/Clock.h"
#include "platform/FileLock.h"
#include "platform/Files.h"

#include <cstdio>

namespace kestrix {

namespace {

// Long enough for any peer's update, short enough that a stopped peer cannot freeze a menu.
constexpr std::chrono::milliseconds kLockWait{5000};

std::string setAsideName(const std::string& path) {
    const LocalDateTime now = platform::localNow();
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d", now.year, now.month,
                  now.day, now.hour, now.minute, now.second, now.millisecond);
    return path + ".unreadable-" + stamp;
}

} // namespace

IniFile readStateFile(const std::string& path) {
    if (path.empty())
        return {};
    try {
        const auto bytes = platform::readWholeFile(path, kMaxStateBytes);
        return bytes ? IniFile::parse(*bytes) : IniFile();
    } catch (const std::exception&) {
        return {}; // forgotten, as a missing file is
    }
}

void updateStateFile(const std::string& path, const std::function<void(IniFile&)>& change) {
    if (path.empty())
        return;
    platform::makeFolders(platform::folderWithSeparator(path));
    const platform::FileLock lock(path + ".lock", kLockWait);
    IniFile state;
    try {
        if (const auto bytes = platform::readWholeFile(path, kMaxStateBytes))
            state = IniFile::parse(*bytes); // what the other sections keep stays
    } catch (const platform::FileError& error) {
        if (!platform::fileExists(path))
            throw; // a folder or a device is not Kestrix's to move
        // Whatever it holds may still matter to the user: keep it, out of the way.
        const std::string aside = setAsideName(path);
        platform::renameFile(path, aside);
        std::fprintf(stderr, "kestrix: %s could not be read (%s); it was kept as %s\n",
                     path.c_str(), error.what(), aside.c_str());
    }
    change(state);
    std::string text = state.toText();
    if (text.size() > kMaxStateBytes)
        throw platform::FileError("Kestrix's state would be larger than " +
                                  std::to_string(kMaxStateBytes >> 20) +
                                  " MiB; it was not written");
    platform::writeFileAtomically(path, text);
}

} // namespace kestrix
