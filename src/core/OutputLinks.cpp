#include "core/OutputLinks.h"

#include "core/WinePaths.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kestrix {

namespace {

// What a path in a compiler's message may hold: no blank or control character, and none of
// the characters that end it in the forms above or in the prose around them.
bool isPathCharacter(char c) {
    if (static_cast<unsigned char>(c) <= ' ')
        return false;
    switch (c) {
    case ':':
    case '(':
    case ')':
    case '"':
    case '\'':
    case '<':
    case '>':
    case '|':
    case ',':
    case ';':
    case '[':
    case ']':
    case '{':
    case '}':
    case '`':
        return false;
    default:
        return true;
    }
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A file name has a letter and an extension or a folder: "main.c", "src/x", "C:\a\b.c".
bool looksLikePath(std::string_view text) {
    bool letter = false, shape = false;
    for (const char c : text) {
        letter = letter || isLetter(c);
        shape = shape || c == '.' || c == '/' || c == '\\';
    }
    return letter && shape;
}

// A positive decimal number at `at` that fits in 32 bits, and where it ends.
struct Number {
    int value = 0;
    std::size_t end = 0;
};
std::optional<Number> positiveNumber(std::string_view text, std::size_t at) {
    std::int64_t value = 0;
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) {
        value = value * 10 + (text[end] - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        ++end;
    }
    if (end == at || value == 0)
        return std::nullopt;
    return Number{static_cast<int>(value), end};
}

// The link whose path ends just before `at` (where ':' or '(' stands), or nothing.
std::optional<OutputLink> linkAfterPath(std::string_view line, std::size_t begin, std::size_t at) {
    OutputLink link{begin, 0, std::string(line.substr(begin, at - begin)), 0, 0};
    if (line[at] == ':') {
        const auto row = positiveNumber(line, at + 1);
        if (!row)
            return std::nullopt;
        link.line = row->value;
        link.end = row->end;
        if (link.end < line.size() && line[link.end] == ':')
            if (const auto column = positiveNumber(line, link.end + 1)) {
                link.column = column->value;
                link.end = column->end;
            }
        return link;
    }
    const auto row = positiveNumber(line, at + 1);
    if (!row)
        return std::nullopt;
    link.line = row->value;
    std::size_t end = row->end;
    if (end < line.size() && line[end] == ',') {
        const auto column = positiveNumber(line, end + 1);
        if (!column)
            return std::nullopt;
        link.column = column->value;
        end = column->end;
    }
    if (end >= line.size() || line[end] != ')')
        return std::nullopt;
    link.end = end + 1;
    return link;
}

} // namespace

std::vector<OutputLink> findOutputLinks(std::string_view line) {
    std::vector<OutputLink> links;
    std::size_t at = 0;
    while (at < line.size()) {
        if (!isPathCharacter(line[at])) {
            ++at;
            continue;
        }
        const std::size_t begin = at;
        // A drive letter's colon belongs to the path ("C:\src\main.c(12)").
        if (at + 2 < line.size() && isLetter(line[at]) && line[at + 1] == ':' &&
            (line[at + 2] == '\\' || line[at + 2] == '/'))
            at += 2;
        while (at < line.size() && isPathCharacter(line[at]))
            ++at;
        // After a colon the text is the rest of something else ("http://host:80").
        const bool afterColon = begin > 0 && line[begin - 1] == ':';
        if (at < line.size() && (line[at] == ':' || line[at] == '(') && !afterColon &&
            looksLikePath(line.substr(begin, at - begin)))
            if (auto link = linkAfterPath(line, begin, at)) {
                at = link->end;
                links.push_back(std::move(*link));
            }
    }
    return links;
}

namespace {
// A relative path as written (either separator, leading "./"), with '/' and none of those.
std::string relativePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.starts_with("./"))
        path.erase(0, 2);
    return path;
}

std::string joined(const std::string& folder, const std::string& relative) {
    return folder + (folder.ends_with('/') ? "" : "/") + relative;
}

std::string folderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}
} // namespace

std::optional<std::string>
linkedFile(const std::string& path, const std::string& workingFolder,
           const std::function<std::optional<std::string>(const std::string&)>& windowsToUnix) {
    if (path.empty())
        return std::nullopt;
    if (path.front() == '/')
        return path;
    if (parseWindowsPath(path))
        return windowsToUnix ? windowsToUnix(path) : std::nullopt;
    const std::string relative = relativePath(path);
    return workingFolder.empty() ? relative : joined(workingFolder, relative);
}

std::optional<std::string>
problemFile(const std::string& path, const ProblemPlaces& places,
            const std::function<bool(const std::string&)>& exists,
            const std::function<std::optional<std::string>(const std::string&)>& windowsToUnix) {
    if (path.empty())
        return std::nullopt;
    if (path.front() == '/' || parseWindowsPath(path)) {
        const auto file = linkedFile(path, {}, windowsToUnix);
        return file && exists(*file) ? file : std::nullopt;
    }
    const std::string relative = relativePath(path);
    std::vector<std::string> folders;
    const auto add = [&folders](std::string folder) {
        if (!folder.empty() && folder.front() == '/' &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    };
    // make prints where it went by a full path; a relative one is taken from the step's.
    if (!places.makeFolder.empty())
        add(places.makeFolder.front() == '/' || places.workingFolder.empty()
                ? places.makeFolder
                : joined(places.workingFolder, places.makeFolder));
    add(places.workingFolder);
    const std::string project = folderOf(places.projectFile);
    add(project);
    add(folderOf(places.unitFile));
    for (std::string up = folderOf(project); !up.empty(); up = up == "/" ? "" : folderOf(up))
        add(up);
    for (const std::string& folder : folders)
        if (const std::string file = joined(folder, relative); exists(file))
            return file;
    return std::nullopt;
}

} // namespace kestrix
