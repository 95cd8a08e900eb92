#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// A place in a source file that a line of a tool's output names: "path:line",
// "path:line:col" (gcc, clang, sdcc, avr-gcc and most checkers), "path(line)" and
// "path(line,col)" (Windows compilers). `begin` and `end` are the bytes of the line it spans
// (the path and the numbers); `path` is as written; `column` is 0 when none is given.
struct OutputLink {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string path;
    int line = 0;
    int column = 0;
    bool operator==(const OutputLink&) const = default;
};

// Every place named in one line of output, left to right. A path must look like one (it holds
// a '.', '/' or '\\', and a letter), so times ("10:30:15"), URLs' ports and plain numbers in
// brackets are not taken; a line or column of 0, or past a 32-bit value, is none.
std::vector<OutputLink> findOutputLinks(std::string_view line);

// The file a link's path names for a step that ran in `workingFolder`: an absolute Unix path
// as it is, a Windows drive path through `windowsToUnix` (nothing when that finds none), and
// a relative one (either separator) below the working folder.
std::optional<std::string>
linkedFile(const std::string& path, const std::string& workingFolder,
           const std::function<std::optional<std::string>(const std::string&)>& windowsToUnix);

// Where the relative paths of a step's output may be taken from.
struct ProblemPlaces {
    std::string makeFolder;    // the folder make last entered ("" none)
    std::string workingFolder; // the step's own
    std::string projectFile;   // the host's project file, by a Unix path ("" none)
    std::string unitFile;      // the host's unit file, likewise
};

// The file a problem's path names, only if `exists` finds it there: an absolute Unix path as
// it is, a Windows drive path through `windowsToUnix`, a relative one (either separator) in
// the first of these folders where it exists: the one make last entered, the step's working
// folder, the project file's, the unit file's, then the parents of the project's folder up to
// the root. Nothing when it exists nowhere: never a link to a file of the same name elsewhere.
std::optional<std::string>
problemFile(const std::string& path, const ProblemPlaces& places,
            const std::function<bool(const std::string&)>& exists,
            const std::function<std::optional<std::string>(const std::string&)>& windowsToUnix);

} // namespace kestrix
