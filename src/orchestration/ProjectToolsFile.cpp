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
            const auto bytes = platform::readWholeFile(path, kMaxProjectToolsBytes);
            if (!bytes)
                return std::nullopt;
            IniFile file = IniFile::parse(*bytes);
            std::vector<Question> questions = loadQuestions(file);
            ProjectTools project{path, folder, sha256Hex(*bytes),
                                 projectToolRows(std::move(file), folder), false};
            project.questions = std::move(questions);
            project.trusted =
                projectToolsTrusted(readStateFile(stateFile), project.path, project.hash);
            return project;
        } catch (const platform::FileTooLarge&) {
            return ProjectTools{path, folder, {}, {}, false, true};
        } catch (const std::exception&) {
            return std::nullopt; // unreadable: as if there were none
        }
    }
    return std::nullopt;
}

namespace {

// `text` cut to at most `most` bytes, never inside a UTF-8 character, with "…" when cut.
std::string cutToLine(std::string text, std::size_t most) {
    if (text.size() <= most)
        return text;
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text + "\u2026";
}

} // namespace

TrustQuestion trustQuestion(const ProjectTools& project, const std::vector<std::string>& macros,
                            const std::vector<std::string>& values) {
    TrustQuestion question{project.path +
                               " came with the project and may have been written by someone "
                               "else. Trust its tools to run on this computer?\n",
                           {}};
    const ProgramMacros replace = [&](const std::string&, const std::string& item) {
        return replaceMacros(item, macros, values);
    };
    std::size_t tools = 0, listed = 0;
    std::string summaryQuestions;
    for (const ToolRow& row : project.rows) {
        if (row.isSeparator())
            continue;
        ++tools;
        if (tools > kTrustSummaryTools && question.details.size() >= kMaxProjectToolsBytes)
            continue; // counted, no longer described
        const std::string chain = describeChain(resolveLaunchChain(row, replace));
        if (question.details.size() < kMaxProjectToolsBytes) {
            question.details += "\n" + row[ToolField::ToolName] + "\n" + chain;
            ++listed;
        }
        if (tools <= kTrustSummaryTools) {
            std::string line = row[ToolField::ToolName] + ": " + chain;
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            for (std::size_t at = line.find('\n'); at != std::string::npos;
                 at = line.find('\n', at))
                line.replace(at, 1, "; ");
            question.summary += "\n" + cutToLine(std::move(line), kTrustLineBytes);
        }
    }
    // A question's command runs when its tool starts, so it is shown as the tools are.
    if (!project.questions.empty()) {
        std::string brings = "\nIt brings these questions:";
        for (const Question& asked : project.questions) {
            std::string line = asked.name + " (" + asked.prompt + ")";
            if (asked.kind == QuestionKind::Command)
                line += ": the lines that " + asked.choices + " prints";
            brings += "\n" + cutToLine(std::move(line), kTrustLineBytes);
        }
        question.details += "\n" + brings.substr(1) + "\n";
        summaryQuestions = brings;
    }
    if (tools > kTrustSummaryTools)
        question.summary +=
            "\nand " + std::to_string(tools - kTrustSummaryTools) + " more (Show Details...)";
    if (listed < tools)
        question.details += "\n(" + std::to_string(tools - listed) + " more not listed)\n";
    question.summary += summaryQuestions;
    return question;
}

void trustProject(ProjectTools& project, const std::string& stateFile) {
    updateStateFile(stateFile, [&project](IniFile& state) {
        trustProjectTools(state, project.path, project.hash);
    });
    project.trusted = true;
}

} // namespace kestrix
