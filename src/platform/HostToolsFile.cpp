/*
 * Works on a host's tool list by loading the file anew for each call, handing the parsed image to
 * the slot functions and, for changes, writing the whole file back. Nothing is kept between calls,
 * so a slot number found by one call describes the file only as it was then.
 */
#include "platform/HostToolsFile.h"

#include "platform/Files.h"

namespace kestrix::platform {

namespace {
std::optional<std::string> readHostFile(const std::string& path) {
    const std::optional<FileStatus> status = fileStatus(path);
    // Refuses by the reported size before anything is read; a file of exactly the limit still
    // passes.
    if (status && status->size > kMaxHostToolsBytes)
        throw HostFileTooLarge(
            "\"" + path + "\" holds " + std::to_string(status->size / (1024 * 1024)) +
            " MiB: no IDE keeps a list of tools that long (at most " +
            std::to_string(kMaxHostToolsBytes / (1024 * 1024)) + " MiB), so it is left unread.");
    // What is read is bounded too: a file may report a size smaller than what it gives.
    try {
        return readWholeFile(path, kMaxHostToolsBytes);
    } catch (const FileTooLarge&) {
        // Turned into HostFileTooLarge, which is not a FileError, so callers must catch it
        // separately from read failures.
        throw HostFileTooLarge("\"" + path + "\" holds more than " +
                               std::to_string(kMaxHostToolsBytes / (1024 * 1024)) +
                               " MiB: no IDE keeps a list of tools that long, so it is left "
                               "unread.");
    }
}
} // namespace

IniFile loadHostToolsFile(const std::string& path) {
    const auto text = readHostFile(path);
    return text ? IniFile::parse(*text) : IniFile();
}

void updateIniFile(const std::string& path, const IniFile& ini) {
    writeFileAtomically(path, ini.toText());
}

int FindFreeToolSlot(const std::string& path) {
    return lowestFreeSlot(loadHostToolsFile(path));
}

int FindSelfToolSlot(const std::string& path, const SelfEntry& self) {
    return slotStartingSelf(loadHostToolsFile(path), self);
}

// The entry is changed in memory first, so a failure while loading or editing leaves the file
// untouched.
void WriteSelfToToolsIni(const std::string& path, int slot, bool rebuild, const SelfEntry& self) {
    IniFile tools = loadHostToolsFile(path);
    writeSelfEntry(tools, slot, rebuild, self);
    updateIniFile(path, tools);
}

bool IsSelfInToolSlot(const std::string& path, int slot, const SelfEntry& self) {
    return slotHoldsSelf(loadHostToolsFile(path), slot, self);
}

void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to) {
    const auto text = readHostFile(path);
    // Unlike loading, where a missing file counts as an empty list, there is nothing to replace in
    // here, so it is an error.
    if (!text)
        throw FileError("Cannot open file \"" + path + "\": No such file or directory");
    writeFileAtomically(path, replaceAll(*text, from, to));
}

} // namespace kestrix::platform
