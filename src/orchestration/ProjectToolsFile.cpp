/*
 * Finds the tool file of a project, decides whether the user trusts it, and words the question
 * that asks for that trust. findProjectTools reads the file once and takes rows, questions and
 * hash from those same bytes; the state file then tells whether that path and hash are trusted.
 * trustProject records the pair and keeps a copy of the bytes beside the state file. When the
 * project file later changes, trustedCopyRows reads that copy and trustQuestion lists the
 * differences. chosenRow is the gate to the rows: a project's row is given out only while the
 * project is trusted.
 */
#include "orchestration/ProjectToolsFile.h"

#include "core/CommandLine.h"
#include "core/LaunchChain.h"
#include "core/ProjectTools.h"
#include "core/Settings.h"
#include "core/Sha256.h"
#include "orchestration/StateFile.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdio>

namespace kestrix {

const ToolRow* chosenRow(int toolNumber, const ToolTable& own, const ProjectTools* project) {
    // The two lists share one range of numbers: the user's tools count from 0, the project's from
    // kProjectToolBase, so kProjectToolBase + 2 is the project's rows[2]. An index past the end
    // gives null in either list.
    if (toolNumber >= kProjectToolBase) {
        const auto n = static_cast<std::size_t>(toolNumber - kProjectToolBase);
        return project && project->trusted && n < project->rows.size() ? &project->rows[n]
                                                                       : nullptr;
    }
    return toolNumber >= 0 && static_cast<std::size_t>(toolNumber) < own.size()
               ? &own[static_cast<std::size_t>(toolNumber)]
               : nullptr;
}

std::string trustedCopyPath(const std::string& stateFile, const std::string& projectPath) {
    // Hashing the path gives each project a file name of fixed length without slashes, so all
    // copies can lie side by side in one folder.
    return platform::folderWithSeparator(stateFile) + "TrustedProjectTools/" +
           sha256Hex(projectPath) + ".ini";
}

std::optional<ToolTable> trustedCopyRows(const std::string& stateFile,
                                         const ProjectTools& project) {
    if (stateFile.empty())
        return std::nullopt;
    try {
        const auto copy = platform::readWholeFile(trustedCopyPath(stateFile, project.path),
                                                  kMaxProjectToolsBytes);
        if (!copy)
            return std::nullopt;
        // Parsed with the project's folder, as the current file is, so that the two tables differ
        // only where the files do.
        return projectToolRows(IniFile::parse(*copy), project.folder);
    } catch (const std::exception&) {
        return std::nullopt; // unreadable or too large: asked as a file never trusted
    }
}

std::optional<ProjectTools> findProjectTools(const std::vector<std::string>& values,
                                             const std::string& home,
                                             const std::string& stateFile) {
    // A short value list reads as empty strings instead of going out of range.
    const auto value = [&values](std::size_t n) {
        return n < values.size() ? values[n] : std::string();
    };
    // The first folder that holds the file decides. If that file can't be read, the search ends
    // there and does not go on to another folder's file.
    for (const std::string& folder : projectToolsFolders(value(3), value(2), home)) {
        // The root already ends in a slash, so adding one would give a path starting with "//".
        const std::string path =
            (folder == "/" ? folder : folder + "/") + std::string(kProjectToolsFileName);
        if (!platform::fileExists(path))
            continue;
        try {
            const auto bytes = platform::readWholeFile(path, kMaxProjectToolsBytes);
            if (!bytes)
                return std::nullopt;
            IniFile file = IniFile::parse(*bytes);
            // The questions must be loaded before the next statement moves `file` away.
            std::vector<Question> questions = loadQuestions(file);
            ProjectTools project{path, folder, sha256Hex(*bytes),
                                 projectToolRows(std::move(file), folder), false};
            project.questions = std::move(questions);
            project.trusted =
                projectToolsTrusted(readStateFile(stateFile), project.path, project.hash);
            // The bytes are kept only while trust is still to be asked for, because trustProject
            // writes them out as the copy.
            if (!project.trusted)
                project.bytes = std::move(*bytes);
            return project;
        } catch (const platform::FileTooLarge&) {
            // Still reported as a project, with the last flag marking it too large, so the front
            // can tell it from no file at all.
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
    // Steps back while the first byte to be dropped is a continuation byte (10xxxxxx). With "aé"
    // (61 C3 A9) and a limit of 2, text[2] is A9, so the cut moves to 1 and leaves "a". The
    // ellipsis comes on top of the limit.
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text + "\u2026";
}

// The first row of each name (a separator has none).
std::vector<std::pair<std::string, const ToolRow*>> byName(const ToolTable& rows) {
    // The pointers lead into `rows`, so the table must outlive the result and stay unchanged.
    std::vector<std::pair<std::string, const ToolRow*>> named;
    for (const ToolRow& row : rows)
        if (!row.isSeparator() && std::none_of(named.begin(), named.end(), [&row](const auto& n) {
                return n.first == row[ToolField::ToolName];
            }))
            named.emplace_back(row[ToolField::ToolName], &row);
    return named;
}

const ToolRow* rowNamed(const std::vector<std::pair<std::string, const ToolRow*>>& named,
                        const std::string& name) {
    for (const auto& [n, row] : named)
        if (n == name)
            return row;
    return nullptr;
}

// Every field but the handle, which each read of a file gives anew.
bool sameTool(const ToolRow& a, const ToolRow& b) {
    for (const ToolFieldInfo& info : kToolFields)
        if (info.field != ToolField::ToolHandle && a[info.field] != b[info.field])
            return false;
    return true;
}

// Drops line breaks at the end and joins the rest: "a\nb\n" becomes "a; b".
std::string oneLine(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "; ");
    return text;
}

// What changed since the copy the user trusted: one line per tool, up to the summary's bound.
std::string changesSince(const ToolTable& before, const ToolTable& now,
                         const ProgramMacros& replace) {
    const auto old = byName(before);
    const auto current = byName(now);
    std::vector<std::string> lines;
    for (const auto& [name, row] : current) {
        // Tools are matched by name, so a renamed one shows as one added and one removed. The
        // field comparison catches edits that leave the described chain the same.
        const ToolRow* was = rowNamed(old, name);
        const std::string chain = describeChain(resolveLaunchChain(*row, replace));
        if (!was)
            lines.push_back("Added " + name + ": " + oneLine(chain));
        else if (describeChain(resolveLaunchChain(*was, replace)) != chain || !sameTool(*was, *row))
            lines.push_back("Changed " + name + ": " + oneLine(chain));
    }
    for (const auto& [name, row] : old)
        if (!rowNamed(current, name))
            lines.push_back("Removed " + name);
    if (lines.empty())
        return "\nChanged since you trusted it: no tool (only the file's other text).\n";
    std::string text = "\nChanged since you trusted it:";
    // The count after the loop covers what was left out: with a bound of 5, 8 changes give five
    // lines and "and 3 more changes".
    for (std::size_t n = 0; n < lines.size() && n < kTrustSummaryTools; ++n)
        text += "\n" + cutToLine(lines[n], kTrustLineBytes);
    if (lines.size() > kTrustSummaryTools)
        text += "\nand " + std::to_string(lines.size() - kTrustSummaryTools) + " more changes";
    return text + "\nAll its tools:";
}

} // namespace

TrustQuestion trustQuestion(const ProjectTools& project, const std::vector<std::string>& macros,
                            const std::vector<std::string>& values) {
    TrustQuestion question{project.path +
                               " came with the project and may have been written by someone "
                               "else. Trust its tools to run on this computer?\n",
                           {}};
    // The program's name is ignored: each item gets the same `values`, whichever program it
    // belongs to.
    const ProgramMacros replace = [&](const std::string&, const std::string& item) {
        return replaceMacros(item, macros, values);
    };
    std::size_t tools = 0, listed = 0;
    std::string summaryQuestions;
    if (project.trustedBefore)
        question.summary += changesSince(*project.trustedBefore, project.rows, replace);
    for (const ToolRow& row : project.rows) {
        if (row.isSeparator())
            continue;
        ++tools;
        // Once the details are full and the summary has its share, resolving further chains would
        // add nothing to show. The tool is still counted for the totals below.
        if (tools > kTrustSummaryTools && question.details.size() >= kMaxProjectToolsBytes)
            continue; // counted, no longer described
        const std::string chain = describeChain(resolveLaunchChain(row, replace));
        // The size is tested before appending, so the last tool listed is whole even if it takes
        // the details past the bound.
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
        // Held back until the end, so that the "more" line follows directly on the tools it
        // counts.
        summaryQuestions = brings;
    }
    if (tools > kTrustSummaryTools)
        question.summary +=
            "\nand " + std::to_string(tools - kTrustSummaryTools) + " more (Show Details...)";
    // `listed` counts the tools written to the details: with 40 tools and 30 listed, the note says
    // 10 more.
    if (listed < tools)
        question.details += "\n(" + std::to_string(tools - listed) + " more not listed)\n";
    question.summary += summaryQuestions;
    return question;
}

void trustProject(ProjectTools& project, const std::string& stateFile) {
    // The state file comes first: if the update throws, the project stays untrusted and the caller
    // reports it.
    updateStateFile(stateFile, [&project](IniFile& state) {
        trustProjectTools(state, project.path, project.hash);
    });
    project.trusted = true;
    // Without a state file there is no folder for the copy, and without bytes there is nothing to
    // put in it.
    if (stateFile.empty() || project.bytes.empty())
        return;
    try {
        const std::string copy = trustedCopyPath(stateFile, project.path);
        platform::makeFolders(platform::folderWithSeparator(copy));
        platform::writeFileAtomically(copy, project.bytes);
    } catch (const std::exception& error) {
        // The trust holds; only the next question after a change cannot say what changed.
        std::fprintf(stderr, "kestrix: the trusted copy of %s was not kept: %s\n",
                     project.path.c_str(), error.what());
    }
}

} // namespace kestrix
