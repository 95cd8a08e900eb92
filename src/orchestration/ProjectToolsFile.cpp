#include "orchestration/ProjectToolsFile.h"

#include "core/CommandLine.h"
#include "core/LaunchChain.h"
#include "core/ProjectTools.h"
#include "core/Settings.h"
#include "core/Sha256.h"
#include "orchestration/StateFile.h"
#include "platform/Files.h"

namespace kestrix {

const ToolRow* chosenRow(int toolNumber, const ToolTable& own, const ProjectTools* project) {
    if (toolNumber >= kProjectToolBase) {
        const auto n = static_cast<std::size_t>(toolNumber - kProjectToolBase);
        return project && project->trusted && n < project->rows.size() ? &project->rows[n]
                                                                       : nullptr;
    }
    return toolNumber >= 0 && static_cast<std::size_t>(toolNumber) < own.size()
               ? &own[static_cast<std::size_t>(toolNumber)]
               : nullptr;
}

std::optional<ProjectTools> findProjectTools(const std::vector<std::string>& values,
                                             const std::string& home,
                                             const std::string& stateFile) {
    const auto value = [&values](std::size_t n) {
        return n < values.size() ? values[n] : std::string();
    };
    for (const std::string& folder : projectToolsFolders(value(3), value(2), home)) {
        const std::string path =
            (folder == "/" ? folder : folder + "/") + std::string(kProjectToolsFileName);
        if (!platform::fileExists(path))
            continue;
        try {
            const auto bytes = platform::readWholeFile(path, kMaxSettingsBytes);
            if (!bytes)
                return std::nullopt;
            ProjectTools project{path, folder, sha256Hex(*bytes),
                                 projectToolRows(IniFile::parse(*bytes), folder), false};
            project.trusted =
                projectToolsTrusted(readStateFile(stateFile), project.path, project.hash);
            return project;
        } catch (const std::exception&) {
            return std::nullopt; // unreadable: as if there were none
        }
    }
    return std::nullopt;
}

std::string trustQuestion(const ProjectTools& project, const std::vector<std::string>& macros,
                          const std::vector<std::string>& values) {
    std::string text = project.path +
                       " came with the project and may have been written by someone else. "
                       "Trust its tools to run on this computer?\n";
    const ProgramMacros replace = [&](const std::string&, const std::string& item) {
        return replaceMacros(item, macros, values);
    };
    for (const ToolRow& row : project.rows) {
        if (row.isSeparator())
            continue;
        text += "\n" + row[ToolField::ToolName] + "\n" +
                describeChain(resolveLaunchChain(row, replace));
    }
    return text;
}

void trustProject(ProjectTools& project, const std::string& stateFile) {
    updateStateFile(stateFile, [&project](IniFile& state) {
        trustProjectTools(state, project.path, project.hash);
    });
    project.trusted = true;
}

} // namespace kestrix
