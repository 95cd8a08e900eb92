#pragma once

#include "core/HostTools.h"
#include "core/ToolCommands.h"

#include <functional>
#include <string>

namespace kestrix {

inline constexpr const char* kChooseHostFileTitle = "Select tools.ini or a file near it.";

// The host's tools.ini in the folder of a file the user chose there, found without regard to
// letter case (Windows names are not case-sensitive, and a prefix keeps the name the IDE
// wrote): the one file so named, "tools.ini" itself when there are several, and "tools.ini"
// when there is none. Several without "tools.ini" among them cannot be told apart: `problem`
// says so and `path` is empty.
struct HostToolsFile {
    std::string path;
    std::string problem;
};
HostToolsFile hostToolsPath(const std::string& chosenFile);

// Appends every tool of a host's tools.ini that the user points at to the tool list.
void addToolsFromHost(ToolCommands& commands, ToolCommandUi& ui);

// Installs `self` into a host's tools.ini: the slot of an earlier install of this Kestrix
// when there is one and the user agrees to replace it, else the first free slot, or slot 0 of
// a new ten-slot list when the file has no usable list; an existing file is first copied to a
// backup named after `now`. With `convertCRLF` the rewritten file gets the host's LF line ends. The
// result is read back and reported.
void selfAddToHost(ToolCommandUi& ui, bool convertCRLF, const SelfEntry& self,
                   const std::function<LocalDateTime()>& now);

} // namespace kestrix
