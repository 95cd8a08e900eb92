/*
 * Keeps a short list of menu choices, newest first, in the state file, and turns a pick (the last
 * choice again, or a typed name) into a tool number or the reason nothing starts. Reading and
 * updating share one loader, so both agree on where the stored list ends. pickTool reads no file
 * itself: it gets the last choice as an argument and searches the rows it is handed. Typed names
 * are compared and ranked in the form comparableName gives, but shown as stored.
 */
#include "orchestration/ToolPicks.h"

#include "orchestration/StateFile.h"

#include <algorithm>
#include <numeric>

namespace kestrix {

namespace {

const char* const kSection = "LastChoice";

// Edits (insert, delete, replace) from one text to the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // A single row stands for the whole table: after round i, row[j] is the distance from the
    // first i characters of a to the first j of b. It starts as 0, 1, 2..., the insertions needed
    // from an empty text.
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Here row[j] is still the previous round's value and row[j - 1] already this round's,
            // so the old row[j - 1] has to be carried in diagonal. From "ab" to "b" the row goes 0
            // 1, then 1 1, then 2 1: one edit.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string quoted(std::string_view name) {
    return "\u201c" + std::string(name) + "\u201d";
}

std::vector<LastChoice> recentChoicesIn(const IniFile& state) {
    std::vector<LastChoice> recent;
    // The list ends at the first number without a Name, so entries after a gap are not read.
    for (std::size_t n = 0; n < kRecentChoices && state.find(kSection, listKey("Name", n)); ++n)
        recent.push_back({state.readString(kSection, listKey("Name", n), ""),
                          state.readString(kSection, listKey("Handle", n), ""),
                          state.readString(kSection, listKey("Project", n), "")});
    return recent;
}

} // namespace

std::optional<LastChoice> lastChoice(const std::string& stateFile) {
    std::vector<LastChoice> recent = recentChoices(stateFile);
    if (recent.empty())
        return std::nullopt;
    return std::move(recent.front());
}

std::vector<LastChoice> recentChoices(const std::string& stateFile) {
    if (stateFile.empty())
        return {};
    return recentChoicesIn(readStateFile(stateFile));
}

void rememberLastChoice(const std::string& stateFile, const LastChoice& choice) {
    // The earlier choices are read from the state being updated, not from a copy read before it.
    updateStateFile(stateFile, [&choice](IniFile& state) {
        // With A, B, C stored, choosing B gives B, A, C, and choosing D gives D, A, B. Equality
        // takes in name, handle and project, so one handle under two names makes two entries.
        std::vector<LastChoice> recent{choice};
        for (LastChoice& earlier : recentChoicesIn(state))
            if (earlier != choice && recent.size() < kRecentChoices)
                recent.push_back(std::move(earlier));
        // Entries are overwritten and none is removed. That leaves no old tail, because a list
        // without repeats never gets shorter here.
        for (std::size_t n = 0; n < recent.size(); ++n) {
            state.writeString(kSection, listKey("Name", n), recent[n].name);
            state.writeString(kSection, listKey("Handle", n), recent[n].handle);
            state.writeString(kSection, listKey("Project", n), recent[n].project);
        }
    });
}

// A non-empty project is what later sends pickTool to the project's rows instead of the user's.
LastChoice lastChoiceOf(const ToolRow& row, const ProjectTools* fromProject) {
    return {row[ToolField::ToolName], fromProject ? std::string() : row[ToolField::ToolHandle],
            fromProject ? fromProject->path : std::string()};
}

// Bytes other than A to Z pass unchanged, so UTF-8 letters stay whole but keep their case. "&Flash
// It" becomes "flash it".
std::string comparableName(std::string_view name) {
    std::string comparable;
    for (const char c : name)
        if (c != '&')
            comparable += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return comparable;
}

std::vector<std::string> nearestNames(std::string_view name, const std::vector<std::string>& names,
                                      std::size_t count) {
    const std::string sought = comparableName(name);
    std::vector<std::pair<std::size_t, std::size_t>> ranked; // distance, index
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name typed short is nearest to the names it begins: "flsh" to "Flash It".
        const std::string other = comparableName(names[i]);
        // "flsh" is 4 edits from "flash it" but 2 from its start "flas", so it ranks at 3. The
        // extra one keeps a name that merely begins with the text behind an exact match.
        ranked.emplace_back(std::min(editDistance(sought, other),
                                     editDistance(sought, other.substr(0, sought.size())) + 1),
                            i);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> nearest;
    for (const auto& [distance, index] : ranked) {
        if (nearest.size() == count)
            break;
        // A name found in both lists is told once and takes up one place of count.
        if (std::find(nearest.begin(), nearest.end(), names[index]) == nearest.end())
            nearest.push_back(names[index]);
    }
    return nearest;
}

PickedTool pickTool(const ToolPick& pick, const ToolTable& own, const ProjectTools* project,
                    const std::optional<LastChoice>& last) {
    const bool projectUsable = project && project->trusted;
    // Picking again never falls through to the search by name: each way out of this block returns.
    if (pick.again) {
        if (!last)
            return {-1, "No tool was chosen from the menu yet: nothing was started."};
        if (!last->project.empty()) {
            if (!project || project->path != last->project)
                return {-1, "The tool chosen last, " + quoted(last->name) + ", is in " +
                                last->project +
                                ", which these values do not name: nothing was started."};
            if (!project->trusted)
                return {-1, last->project + " is not trusted as it is now: nothing was started. "
                                            "Choose a tool from the menu to trust it again."};
            // The number is the row's index, separators included, and kProjectToolBase sets a
            // project's rows apart from the user's.
            for (std::size_t i = 0; i < project->rows.size(); ++i)
                if (project->rows[i][ToolField::ToolName] == last->name)
                    return {kProjectToolBase + static_cast<int>(i), {}};
        } else {
            // By handle, which a rename keeps; a tool without one by its name.
            for (std::size_t i = 0; i < own.size(); ++i)
                if (!own[i].isSeparator() &&
                    (last->handle.empty() ? own[i][ToolField::ToolName] == last->name
                                          : own[i][ToolField::ToolHandle] == last->handle))
                    return {static_cast<int>(i), {}};
        }
        return {-1, "The tool chosen last, " + quoted(last->name) +
                        ", is no longer there: nothing was started."};
    }
    const std::string sought = comparableName(pick.name);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (own[i].isSeparator())
            continue;
        if (comparableName(own[i][ToolField::ToolName]) == sought)
            return {static_cast<int>(i), {}};
        // Names passed over are collected on the way, so a failed search can suggest from exactly
        // the rows it looked at.
        names.push_back(own[i][ToolField::ToolName]);
    }
    // An untrusted project's tools are neither matched nor suggested.
    if (projectUsable)
        for (std::size_t i = 0; i < project->rows.size(); ++i) {
            if (project->rows[i].isSeparator())
                continue;
            if (comparableName(project->rows[i][ToolField::ToolName]) == sought)
                return {kProjectToolBase + static_cast<int>(i), {}};
            names.push_back(project->rows[i][ToolField::ToolName]);
        }
    std::string failure = "No tool is named " + quoted(pick.name) + ": nothing was started.";
    const std::vector<std::string> nearest = nearestNames(pick.name, names);
    for (std::size_t i = 0; i < nearest.size(); ++i)
        failure += (i == 0 ? " The nearest: " : ", ") + quoted(nearest[i]);
    if (!nearest.empty())
        failure += '.';
    return {-1, failure};
}

} // namespace kestrix
