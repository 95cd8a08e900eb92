#pragma once

#include "core/StartRequest.h"
#include "core/ToolTableFwd.h"
#include "orchestration/ProjectToolsFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// The tool chosen last from a settings file's menu: the user's by its handle and name, a
// project's by its file and name (a project's tools have no handles).
struct LastChoice {
    std::string name;
    std::string handle;  // "" for a project's tool
    std::string project; // the project tool file's path, "" for the user's own
    bool operator==(const LastChoice&) const = default;
};

// How many of the last choices the menu's "Recent" section offers.
inline constexpr std::size_t kRecentChoices = 3;

// Kept in the state file's [LastChoice] section, the last one as Name, Handle and Project (as
// files written before the others were kept have it), the ones before as Name2, Handle2...;
// nothing when none was kept (or the file cannot be read). rememberLastChoice puts a choice
// first, once, and keeps kRecentChoices; it throws with the system's message when the state
// file cannot be written; an empty path keeps nothing.
std::optional<LastChoice> lastChoice(const std::string& stateFile);
std::vector<LastChoice> recentChoices(const std::string& stateFile);
void rememberLastChoice(const std::string& stateFile, const LastChoice& choice);

// What a menu entry's row is remembered as.
LastChoice lastChoiceOf(const ToolRow& row, const ProjectTools* fromProject);

// A tool's name as --tool compares it: '&' left out, without regard to case (ASCII).
std::string comparableName(std::string_view name);

// The tool a pick names, as a menu's tool number (see chosenRow), or why there is none: the
// last choice when it is still there (the user's by handle, a project's only while that file
// is the one these values name and trusted), never another; by name the first of the user's
// tools, then of a trusted project's, of that name, else the nearest names.
struct PickedTool {
    int toolNumber = -1;
    std::string failure; // said to the user when toolNumber is -1
};
PickedTool pickTool(const ToolPick& pick, const ToolTable& own, const ProjectTools* project,
                    const std::optional<LastChoice>& last);

// Up to `count` of `names` nearest to `name` (fewest edits between comparable names, or to
// their start and one more; nearer first, then in list order), for telling a name that
// matched none.
std::vector<std::string> nearestNames(std::string_view name, const std::vector<std::string>& names,
                                      std::size_t count = 3);

} // namespace kestrix
