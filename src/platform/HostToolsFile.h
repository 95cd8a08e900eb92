#pragma once

#include "core/HostTools.h"
#include "core/IniFile.h"

#include <string>

namespace kestrix::platform {

// An INI file from disk: empty when it does not exist; FileError when it cannot be read.
IniFile loadIniFile(const std::string& path);
// Rewrites the whole file from the image, atomically.
void updateIniFile(const std::string& path, const IniFile& ini);

// The host tools.ini operations on a file; each loads the file anew.
int FindFreeToolSlot(const std::string& path);
void WriteSelfToToolsIni(const std::string& path, int slot, bool rebuild, const SelfEntry& self);
bool IsSelfInToolSlot(const std::string& path, int slot, const SelfEntry& self);
// Every occurrence of `from` in the file replaced by `to`; the file is rewritten atomically,
// so it stays as it was when it cannot be.
void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to);

} // namespace kestrix::platform
