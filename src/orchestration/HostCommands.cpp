/*
 * Carries tools between Kestrix and a host's tools.ini, in both directions: addToolsFromHost
 * appends the host's tools to the user's list, and selfAddToHost writes Kestrix into a slot of the
 * host's list. Both first turn a file the user picks into the tools.ini of its folder, through
 * chooseHostToolsFile and hostToolsPath. Expected problems are shown through ui and end the
 * command; exceptions from the platform calls are not caught here and reach the caller.
 */
#include "orchestration/HostCommands.h"

#include "core/ApplicationTitle.h"
#include "platform/Files.h"
#include "platform/HostToolsFile.h"

#include <algorithm>
#include <optional>

namespace kestrix {

// Returns either a path or a problem, with the other left empty. The exact name wins over similar
// ones, and a single similar name is used as it is spelt. With no such file the exact path is
// returned all the same, so callers must check that it exists.
HostToolsFile hostToolsPath(const std::string& chosenFile) {
    const std::string folder = platform::folderWithSeparator(chosenFile);
    const std::string exact(kHostToolsFileName);
    std::vector<std::string> names = platform::entriesNamedLike(folder, exact);
    if (names.empty() || std::find(names.begin(), names.end(), exact) != names.end())
        return {folder + exact, {}};
    if (names.size() == 1)
        return {folder + names.front(), {}};
    // Sorted so that the message does not depend on the order in which the folder was read.
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return {{},
            "The folder holds several files named like tools.ini (" + list +
                "), and none is named exactly so. Keep the one the IDE uses."};
}

namespace {
// The host's tools.ini by way of a file the user chooses near it; nothing when the user
// cancels or the folder's files cannot be told apart (the user is told).
std::optional<std::string> chooseHostToolsFile(ToolCommandUi& ui) {
    const auto chosen = ui.chooseFile(kChooseHostFileTitle);
    if (!chosen)
        return std::nullopt;
    HostToolsFile host = hostToolsPath(*chosen);
    // The path is empty in this case and must not be used.
    if (!host.problem.empty()) {
        ui.showError(host.problem);
        return std::nullopt;
    }
    return std::move(host.path);
}
} // namespace

void addToolsFromHost(ToolCommands& commands, ToolCommandUi& ui) {
    const std::optional<std::string> host = chooseHostToolsFile(ui);
    if (!host)
        return;
    const std::string& path = *host;
    if (!platform::fileExists(path)) {
        ui.showError("tools.ini not found.");
        return;
    }
    const ImportedTools imported = importedToolRows(platform::loadHostToolsFile(path));
    // The rows that fit are added before the notice about skipped ones, so a few overlong tools do
    // not hold back the rest.
    commands.appendTools(imported.rows);
    if (imported.skipped > 0)
        ui.showError(std::to_string(imported.skipped) +
                     (imported.skipped == 1 ? " tool was left out for a name"
                                            : " tools were left out, each for a name") +
                     ", path or parameters longer than " + std::to_string(kMaxImportedValueBytes) +
                     " bytes.");
}

void selfAddToHost(ToolCommandUi& ui, bool convertCRLF, const SelfEntry& self,
                   const std::function<LocalDateTime()>& now) {
    // "Kestrix", or the second entry's own name.
    const std::string title = self.name.empty() ? std::string(kApplicationTitle) : self.name;
    if (!ui.confirm("This will install \"" + title +
                    "\" application in a zarvo IDE as a tool. Make sure that the IDE is closed. "
                    "Continue?"))
        return;
    const std::optional<std::string> host = chooseHostToolsFile(ui);
    if (!host)
        return;
    const std::string& path = *host;

    // Stays -2 when there is no file yet. From the search below, -1 means that the list is full,
    // and 0 or more is the slot to write.
    int slot = -2;
    if (platform::fileExists(path)) {
        // A second entry beside an earlier install would start the same Kestrix twice over.
        const int earlier = platform::FindSelfToolSlot(path, self);
        // Slots count from 0 but are shown from 1, so slot 4 appears as tool number 5. If the user
        // declines to replace it, the earlier entry stays and a free slot is sought.
        if (earlier >= 0 && ui.confirm("The list of tools already holds " + title +
                                       " as the tool number: " + std::to_string(earlier + 1) +
                                       ". Replace that tool?"))
            slot = earlier;
        else
            slot = platform::FindFreeToolSlot(path);
        if (slot == -1) {
            ui.showError("Can't find available tool space in the list of tools from the provided "
                         "ini file. It looks like all tools are configured. Please go to the "
                         "zarvo IDE and remove a tool, then close the IDE before installing "
                         "again.");
            return;
        }
        // Without its backup the host's list could not be restored, so a failed copy stops
        // the installation before the list is touched.
        const std::string backup = platform::folderWithSeparator(path) + backupFileName(now());
        platform::copyFile(path, backup);
        ui.showInformation(title + " created a backup of tools.ini from zarvo compiler, as: \r\n" +
                           backup);
    }
    // The full list has already returned, so a negative slot here means that a list has to be
    // started, with Kestrix at index 0.
    const bool newList = slot < 0;
    if (newList)
        slot = 0;
    platform::WriteSelfToToolsIni(path, slot, newList, self);
    // Works on the whole file, the host's own lines included, and comes before the check below so
    // that the check reads the file in its final form.
    if (convertCRLF)
        platform::ReplaceInFile(path, "\r\n", "\n");
    // Success is judged by reading the entry back, not by the write having returned. On failure
    // the file stays as written; if a list existed before, its backup is the copy named to the
    // user above.
    if (!platform::IsSelfInToolSlot(path, slot, self)) {
        ui.showError(title + " failed to install in the provided ini file.");
        return;
    }
    if (newList)
        ui.showInformation(title + " installed successfully in the provided ini file as the first "
                                   "tool.");
    else
        ui.showInformation(
            title + " installed successfully in the provided ini file, as the tool number: " +
            std::to_string(slot + 1) + " (at index: " + std::to_string(slot) + ").");
}

} // namespace kestrix
