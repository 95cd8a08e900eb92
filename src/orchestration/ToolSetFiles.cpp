#include "orchestration/ToolSetFiles.h"

#include "core/IniFile.h"
#include "core/ProjectTools.h"
#include "core/Settings.h"
#include "platform/Files.h"

namespace kestrix {

void exportSelectedTools(const ToolTable& tools, ToolCommandUi& ui) {
    ToolTable chosen;
    for (const std::size_t row : ui.selectedRows())
        if (row < tools.size())
            chosen.push_back(tools[row]);
    if (chosen.empty()) {
        ui.showError(kNoToolToExport);
        return;
    }
    const auto path = ui.chooseFileToSave(kExportToolsTitle, kExportedToolsName);
    if (!path)
        return;
    platform::writeFileAtomically(
        *path, exportedToolsText(std::move(chosen), platform::folderWithSeparator(*path)));
}

void importToolsFromFile(ToolCommands& commands, ToolCommandUi& ui) {
    const auto path = ui.chooseFile(kImportToolsTitle);
    if (!path)
        return;
    std::optional<std::string> bytes;
    try {
        bytes = platform::readWholeFile(*path, kMaxSettingsBytes);
    } catch (const platform::FileTooLarge&) {
        ui.showError(*path + " is too large to be a file of tools.");
        return;
    }
    if (!bytes) {
        ui.showError(*path + " was not found.");
        return;
    }
    const ToolTable rows =
        projectToolRows(IniFile::parse(*bytes), platform::folderWithSeparator(*path));
    if (rows.empty()) {
        ui.showError(*path + " holds no tools: a file of tools has a [Tools] section as " +
                     "Kestrix.ini has.");
        return;
    }
    commands.appendTools(rows);
}

} // namespace kestrix
