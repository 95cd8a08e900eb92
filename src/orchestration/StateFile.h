#pragma once

#include "core/IniFile.h"

#include <functional>
#include <string>

namespace kestrix {

// KestrixState.ini: what Kestrix remembers that is not a setting. Several processes may keep
// things there (output windows, remembered answers), each rewriting only its own sections.

// The file as it is now; an empty image when it is missing, unreadable or larger than any
// state Kestrix writes.
IniFile readStateFile(const std::string& path);

// Reads the file, lets `change` edit it and writes it back atomically (its folder made when
// missing), so a crash or a kill mid-write leaves the old or the new file. Throws with the
// system's message when it cannot be written. An empty path ("nothing may be saved") does
// nothing.
void updateStateFile(const std::string& path, const std::function<void(IniFile&)>& change);

} // namespace kestrix
