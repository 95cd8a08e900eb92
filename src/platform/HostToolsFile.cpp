#include "platform/HostToolsFile.h"

#include "platform/Files.h"

namespace kestrix::platform {

IniFile loadIniFile(const std::string& path) {
    const auto text = readWholeFile(path);
    return text ? IniFile::parse(*text) : IniFile();
}

void updateIniFile(const std::string& path, const IniFile& ini) {
    writeFileAtomically(path, ini.toText());
}

int FindFreeToolSlot(const std::string& path) {
    return lowestFreeSlot(loadIniFile(path));
}

void WriteSelfToToolsIni(const std::string& path, int slot, bool rebuild, const SelfEntry& self) {
    IniFile tools = loadIniFile(path);
    writeSelfEntry(tools, slot, rebuild, self);
    updateIniFile(path, tools);
}

bool IsSelfInToolSlot(const std::string& path, int slot, const SelfEntry& self) {
    return slotHoldsSelf(loadIniFile(path), slot, self);
}

void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to) {
    const auto text = readWholeFile(path);
    if (!text)
        throw FileError("Cannot open file \"" + path + "\": No such file or directory");
    writeFileAtomically(path, replaceAll(*text, from, to));
}

} // namespace kestrix::platform
