/*
 * Exports the selected rows of the tool list to a file and appends the rows of such a file to the
 * list. Both directions take the file's own folder as the base for relative paths. The dialogs
 * come from the ToolCommandUi, and an import reaches the list through commands.appendTools, after
 * every check and question is done, so an early return leaves the list as it was.
 */
#include "orchestration/ToolSetFiles.h"

#include "core/IniFile.h"
#include "core/ProjectTools.h"
#include "core/Settings.h"
#include "platform/Files.h"

#include <algorithm>
#include <unordered_set>

namespace kestrix {

void exportSelectedTools(const ToolTable& tools, const std::vector<Question>& questions,
                         ToolCommandUi& ui) {
    ToolTable chosen;
    // A row number past the end of the table is skipped, so a selection holding nothing else
    // counts as empty and is refused before a file is asked for.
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
        *path,
        exportedToolsText(std::move(chosen), platform::folderWithSeparator(*path), questions));
}

namespace {
// What makes two rows the same tool to a user.
std::string sameness(const ToolRow& row) {
    // The zero bytes keep the fields apart: without them name "ab" with path "c" and name "a" with
    // path "bc" would give one key.
    std::string key = row[ToolField::ToolName];
    key += '\0';
    key += row[ToolField::ToolPath];
    key += '\0';
    key += row[ToolField::ToolArguments];
    return key;
}
} // namespace

void importToolsFromFile(const ToolTable& current, ToolCommands& commands, ToolCommandUi& ui) {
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
    ToolTable rows = projectToolRows(IniFile::parse(*bytes), platform::folderWithSeparator(*path));
    if (rows.empty()) {
        ui.showError(*path + " holds no tools: a file of tools has a [Tools] section as " +
                     "Kestrix.ini has.");
        return;
    }
    std::unordered_set<std::string> known;
    // Filled from the current list alone, so rows that occur twice within the file are not counted
    // as repeated.
    for (const ToolRow& row : current)
        known.insert(sameness(row));
    const auto already = [&known](const ToolRow& row) { return known.contains(sameness(row)); };
    const auto repeated =
        static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), already));
    if (repeated > 0) {
        const int chosen = ui.choose(
            std::to_string(repeated) + " of the " + std::to_string(rows.size()) + " tools in " +
                *path +
                " are already in the list (the same name, path and arguments). Import them "
                "all, or only the others?",
            {kImportAll, kSkipThose, kCancelImport}, 1, 2);
        if (chosen == 2)
            return;
        // The numbers follow the order of the buttons: 0 keeps every row, 1 drops the known ones,
        // 2 has returned above. With 2 of 5 rows known, 1 leaves 3 to append.
        if (chosen == 1)
            std::erase_if(rows, already);
    }
    commands.appendTools(rows);
}

} // namespace kestrix
