#pragma once

#include "core/Questions.h"
#include "core/ToolCommands.h"
#include "core/ToolTableFwd.h"

namespace kestrix {

// Tool sets as files that move between machines and teams: the [Tools] section of Kestrix.ini
// alone, the same format a project's own tool file has.
inline constexpr const char* kExportToolsTitle = "Export Selected Tools";
inline constexpr const char* kImportToolsTitle = "Import Tools From File";
inline constexpr const char* kExportedToolsName = "kestrix-tools.ini";
inline constexpr const char* kNoToolToExport =
    "No tool was selected to be exported. Please select a tool.";

// Writes the selected rows of `tools` to a file the user names, each path below that file's
// folder written relative to it. A failed write throws FileError with the system's message
// and leaves an older file as it was.
// The questions of `questions` that the rows use go with them.
void exportSelectedTools(const ToolTable& tools, const std::vector<Question>& questions,
                         ToolCommandUi& ui);

// Appends the tools of a file the user chooses, its relative paths taken from its folder,
// each with a new handle and icon, up to the list's limit. A file that is missing, cannot be
// read or holds no tools is reported and changes nothing. When some of its tools are in
// `current` already (the same name, path and arguments), the user says first whether to
// import them all, skip those, or cancel.
void importToolsFromFile(const ToolTable& current, ToolCommands& commands, ToolCommandUi& ui);

inline constexpr const char* kImportAll = "Import All";
inline constexpr const char* kSkipThose = "Skip Those";
inline constexpr const char* kCancelImport = "Cancel";

} // namespace kestrix
