#pragma once

#include "core/ToolTable.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// A project's tool file as one menu reads it: where it is, the SHA-256 of the bytes read, the
// tools those bytes hold (paths taken from its folder) and whether the user trusted exactly
// these bytes. The rows come from the bytes that were hashed, so what starts is what was
// trusted, whatever the file holds by then.
// The tool numbers of a project's tools start here, beyond any list of the user's own.
inline constexpr int kProjectToolBase = 1 << 20;

struct ProjectTools {
    std::string path;
    std::string folder;
    std::string hash;
    ToolTable rows;
    bool trusted = false;
};

// The row a menu entry's tool number stands for: below kProjectToolBase one of `own`, from it
// on a row of `project` only while the user trusts it (what an untrusted file holds never starts);
// null for a number that names neither.
const ToolRow* chosenRow(int toolNumber, const ToolTable& own, const ProjectTools* project);

// The project tool file that these values name (macro values as a native program gets them:
// item 3 the project file, item 2 the unit file), read now; nothing when there is none or it
// cannot be read. `home` bounds the search; `stateFile` holds the trust.
std::optional<ProjectTools> findProjectTools(const std::vector<std::string>& values,
                                             const std::string& home, const std::string& stateFile);

// What the user is shown before trusting: each tool's chain as it would start (items in
// brackets), with the values `values` gives.
std::string trustQuestion(const ProjectTools& project, const std::vector<std::string>& macros,
                          const std::vector<std::string>& values);

// Remembers that the user trusts `project`'s bytes; throws with the system's message when the
// state file cannot be written.
void trustProject(ProjectTools& project, const std::string& stateFile);

} // namespace kestrix
