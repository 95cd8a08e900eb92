#pragma once

#include "core/IniFile.h"

#include <cstddef>
#include <functional>
#include <string>

namespace kestrix {

// KestrixState.ini: what Kestrix remembers that is not a setting. Several processes may keep
// things there (output windows, remembered answers, trust), each rewriting only its own
// sections.

// The most a state file holds, read or written: a file that could not be read back is never
// written.
inline constexpr std::size_t kMaxStateBytes = 1u << 20;

// The key of the n-th item of a list a section keeps, the last first: `name` for it, then
// name2 for the one before it, name3...
inline std::string listKey(const char* name, std::size_t n) {
    return n == 0 ? std::string(name) : name + std::to_string(n + 1);
}

// The file as it is now; an empty image when it is missing, unreadable or larger than
// kMaxStateBytes.
IniFile readStateFile(const std::string& path);

// Reads the file, lets `change` edit it and writes it back atomically (its folder made when
// missing), so a crash or a kill mid-write leaves the old or the new file. Updates from any
// number of processes take turns under a lock file beside it (path + ".lock"), each reading
// what the last one wrote, so none is lost. A regular file that cannot be read whole is
// never overwritten: it is set aside as path + ".unreadable-<time>" (told on standard error)
// and the update starts from nothing. Throws, leaving the file as it was, when the result
// would be larger than kMaxStateBytes, the lock is not had within seconds, or the file cannot
// be read or written (the system's message; a folder in its place, say). An empty path ("nothing
// may be saved") does nothing.
void updateStateFile(const std::string& path, const std::function<void(IniFile&)>& change);

} // namespace kestrix
