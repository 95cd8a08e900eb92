#pragma once

#include "core/IniFile.h"
#include "core/Questions.h"
#include "core/ToolTableFwd.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// A project's own tools, kept beside its code and shared with the team.
inline constexpr std::string_view kProjectToolsFileName = ".kestrix-tools.ini";

// The folders where a project's tool file may sit, nearest first: the folder of the project
// file (else of the unit file) and its parents, up to and including `home` when the start
// lies below it, else up to the root. Nothing when neither file is named by a full path.
std::vector<std::string> projectToolsFolders(std::string_view projectFile,
                                             std::string_view unitFile, std::string_view home);

// The tools of a project's tool file (its [Tools] section, as in Kestrix.ini), each path that
// names a folder but does not start at the root taken from `folder` (the file's own); a bare
// program name is still looked up on PATH. A flag the file does not set is off. The rows get
// handles of their own.
ToolTable projectToolRows(IniFile file, std::string_view folder);

// A tool set as a file of the same format holds it, for another machine or a team: the rows'
// [Tools] section, each path below `folder` (the file's own) written relative to it, so that
// projectToolRows reads the same paths back wherever the folder is.
// The questions of `questions` that the rows name (in a path or an argument string of any step)
// go with them, in a [Questions] section.
std::string exportedToolsText(ToolTable rows, std::string_view folder,
                              const std::vector<Question>& questions = {});

// The questions of `all` whose names one of `rows` holds in a path or argument string.
std::vector<Question> questionsUsedBy(const ToolTable& rows, const std::vector<Question>& all);

// The user's questions followed by those a project file brings whose names the user has no
// question of (compared without regard to case): the user's own of a name wins.
std::vector<Question> withProjectQuestions(std::vector<Question> own,
                                           const std::vector<Question>& project);

// Whether the user trusted the file at `path` with exactly these contents (KestrixState.ini's
// [TrustedProjectTools]: the path, then the SHA-256 of its bytes), and the record of that
// trust.
bool projectToolsTrusted(const IniFile& state, std::string_view path, std::string_view hash);
void trustProjectTools(IniFile& state, std::string_view path, std::string_view hash);

} // namespace kestrix
