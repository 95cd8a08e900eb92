#pragma once

#include "core/LaunchChain.h"
#include "core/WinePaths.h"

#include <string>

namespace kestrix {

// How the program at `path` would start now with `arguments`, decided as the launch decides
// it on this system under `wine`: the program run (wine, for a Windows program under Wine),
// its folder and its items with the macros `replace` gives that program; `refused` says why
// it would not start (its arguments could not be built, or the system's own check: no such
// file, a folder, no execute bit).
StartPreview previewStartOnThisSystem(const std::string& path, const std::string& arguments,
                                      const ProgramMacros& replace, const WineContext& wine);

} // namespace kestrix
