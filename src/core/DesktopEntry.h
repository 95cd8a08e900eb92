#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

// What the icon lookup needs of a desktop entry (a .desktop file): the programs that its
// Exec and TryExec name (the first word of Exec, unquoted; an `env NAME=value` prefix
// skipped) and its Icon (a theme icon name or an absolute file path).
struct DesktopEntryIcon {
    std::string exec;
    std::string tryExec;
    std::string icon;
};

// Reads the [Desktop Entry] group of a desktop entry file. Nothing when the text has no such
// group, the entry names no icon or no program, or it is deleted (Hidden=true).
std::optional<DesktopEntryIcon> desktopEntryIcon(std::string_view text);

// The program that an Exec value starts: its first word with the entry's quoting rules
// undone ("" when it has none).
std::string execProgram(std::string_view exec);

} // namespace kestrix
