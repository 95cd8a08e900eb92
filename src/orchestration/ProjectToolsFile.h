#pragma once

#include "core/Questions.h"
#include "core/ToolTable.h"

#include <cstddef>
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
    // Larger than kMaxProjectToolsBytes: left out, unread (no rows, never trusted).
    bool tooLarge = false;
    // Its [Questions] section: they serve its tools, trusted with the file.
    std::vector<Question> questions{};
    // The bytes read, kept so that what is trusted is what was shown.
    std::string bytes{};
    // The tools of the copy of this file the user trusted last, when it has changed since
    // (read only when the trust is asked, see trustedCopyRows): the question says what is new.
    std::optional<ToolTable> trustedBefore{};
};

// A project's tool file is written by hand: one larger than this is left out of the menu, so
// that no repository can slow the menu or the question of trust down.
inline constexpr std::size_t kMaxProjectToolsBytes = 1u << 20;

// The row a menu entry's tool number stands for: below kProjectToolBase one of `own`, from it
// on a row of `project` only while the user trusts it (what an untrusted file holds never starts);
// null for a number that names neither.
const ToolRow* chosenRow(int toolNumber, const ToolTable& own, const ProjectTools* project);

// The project tool file that these values name (macro values as a native program gets them:
// item 3 the project file, item 2 the unit file), read now; nothing when there is none or it
// cannot be read. `home` bounds the search; `stateFile` holds the trust.
std::optional<ProjectTools> findProjectTools(const std::vector<std::string>& values,
                                             const std::string& home, const std::string& stateFile);

// What the user is shown before trusting, with the values `values` gives: the question with
// the first tools, each with its chain as it would start cut to a line, and how many more
// there are; and every tool's chain in full (items in brackets), to scroll through, up to a
// bound. Built in a time that a file's bound bounds too.
struct TrustQuestion {
    std::string summary;
    std::string details;
};
inline constexpr std::size_t kTrustSummaryTools = 12;
inline constexpr std::size_t kTrustLineBytes = 96;
// A file trusted before and changed since says first which tools were added, removed or
// changed (by name; a changed one with its chain as it would start now).
TrustQuestion trustQuestion(const ProjectTools& project, const std::vector<std::string>& macros,
                            const std::vector<std::string>& values);

// Where the copy of a trusted project file is kept, beside the state file: one file per path.
std::string trustedCopyPath(const std::string& stateFile, const std::string& projectPath);
// The tools of the copy of `project`'s file the user trusted last; nothing when there is none
// or it cannot be read.
std::optional<ToolTable> trustedCopyRows(const std::string& stateFile, const ProjectTools& project);

// Remembers that the user trusts `project`'s bytes, and keeps a copy of them for the question
// after its next change; throws with the system's message when the state file cannot be
// written (a copy that cannot be written is only logged).
void trustProject(ProjectTools& project, const std::string& stateFile);

} // namespace kestrix
