#include "platform/HostToolsFile.h"

#include "platform/Files.h"

#include <ctime>

namespace kestrix::platform {

IniFile loadIniFile(const std::string& path) {
    const auto text = readWholeFile(path);
    return text ? IniFile::parse(*text) : IniFile();
}

void updateIniFile(const std::string& path, const IniFile& ini) {
    writeFileAtomically(path, ini.toText());
}

int FindFreeToolSlot(const std::string& path) {
    return findFreeToolSlot(loadIniFile(path));
}

void WriteSelfToToolsIni(const std::string& path, int slot, bool rebuild, const SelfEntry& self) {
    IniFile tools = loadIniFile(path);
    writeSelfToToolsIni(tools, slot, rebuild, self);
    updateIniFile(path, tools);
}

bool IsSelfInToolSlot(const std::string& path, int slot, const SelfEntry& self) {
    return isSelfInToolSlot(loadIniFile(path), slot, self);
}

void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to) {
    const auto text = readWholeFile(path);
    if (!text)
        throw FileError("Cannot open file \"" + path + "\": No such file or directory");
    writeFileAtomically(path, replaceAll(*text, from, to));
}

LocalDateTime localNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

} // namespace kestrix::platform
