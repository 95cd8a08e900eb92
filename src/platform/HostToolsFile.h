#pragma once

#include "core/HostTools.h"
#include "core/IniFile.h"

#include <stdexcept>
#include <string>

namespace kestrix::platform {

// A host's tools.ini from disk: empty when it does not exist; FileError when it cannot be
// read; a file larger than kMaxHostToolsBytes is refused (HostFileTooLarge) before it is read.
IniFile loadHostToolsFile(const std::string& path);

class HostFileTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Rewrites the whole file from the image, atomically.
void updateIniFile(const std::string& path, const IniFile& ini);

// The host tools.ini operations on a file; each loads the file anew, with the size bound.
int FindFreeToolSlot(const std::string& path);
// slotStartingSelf of the file at `path`.
int FindSelfToolSlot(const std::string& path, const SelfEntry& self);
void WriteSelfToToolsIni(const std::string& path, int slot, bool rebuild, const SelfEntry& self);
bool IsSelfInToolSlot(const std::string& path, int slot, const SelfEntry& self);
// Every occurrence of `from` in the file replaced by `to`; the file is rewritten atomically,
// so it stays as it was when it cannot be.
void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to);

} // namespace kestrix::platform
