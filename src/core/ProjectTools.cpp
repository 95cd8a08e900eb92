/*
 * Finds the folders a project's tool file may sit in, turns such a file into tool rows with full
 * paths, and writes rows back in the same form. Reading and exporting mirror each other:
 * projectToolRows puts the folder in front of relative paths, exportedToolsText takes it off
 * again. Questions travel with the rows that name them and are merged behind the user's own. The
 * last two functions keep trust records in a state file: one writes a record from a path and a
 * content hash, the other accepts only a record that matches both.
 */
#include "core/ProjectTools.h"

#include "core/IntText.h"
#include "core/Settings.h"
#include "core/Sha256.h"
#include "core/ToolList.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kestrix {

namespace {

constexpr std::string_view kTrusted = "TrustedProjectTools";
// Both projectToolRows and exportedToolsText walk this list, so a field added here is made
// relative on export and full again on reading.
constexpr std::array<ToolField, 4> kPathFields = {ToolField::ToolPath, ToolField::RunBeforeTool,
                                                  ToolField::RunAfterTool,
                                                  ToolField::AlternativeToolIcon};

// The slash itself is cut off, so a file directly in the root, such as "/a.c", gives an empty
// folder, the same result as a name without any slash.
std::string_view folderOf(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : file.substr(0, slash);
}

// True for `top` itself and for what lies under it. The character after the prefix must be a
// slash, so "/home/ab" is not below "/home/a"; the root needs its own test because its slash is
// already part of the prefix.
bool startsBelow(std::string_view folder, std::string_view top) {
    return !top.empty() && folder.starts_with(top) &&
           (folder.size() == top.size() || folder[top.size()] == '/' || top == "/");
}

// A path as a value that reads back byte for byte: values are trimmed and their line breaks
// blanked, so control characters, blanks at either end and the escape itself go as \xHH.
std::string escapedPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Unsigned, so that bytes of 0x80 and above are not taken for control characters and the
        // shift below stays within the sixteen digits.
        const auto c = static_cast<unsigned char>(path[i]);
        const bool atEnd = i == 0 || i + 1 == path.size();
        if (c < ' ' || c == 0x7f || c == '\\' || (c == ' ' && atEnd)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The reverse of escapedPath: "\x5c" gives 5 * 16 + 12 = 92, a backslash. A backslash that does
// not begin a complete escape with lower-case digits makes the whole text unreadable, since
// escapedPath never writes one.
std::optional<std::string> unescapedPath(std::string_view text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x' || digit(text[i + 2]) < 0 ||
            digit(text[i + 3]) < 0)
            return std::nullopt;
        out += static_cast<char>(digit(text[i + 2]) * 16 + digit(text[i + 3]));
        i += 3;
    }
    return out;
}

} // namespace

std::vector<std::string> projectToolsFolders(std::string_view projectFile,
                                             std::string_view unitFile, std::string_view home) {
    const std::string_view named = !projectFile.empty() ? projectFile : unitFile;
    if (!named.starts_with('/'))
        return {};
    // Trailing slashes would keep `home` from ever equalling a folder in the loop; a lone "/" is
    // kept.
    while (home.size() > 1 && home.ends_with('/'))
        home.remove_suffix(1);
    std::string_view folder = folderOf(named);
    // Decided once from the starting folder, because it chooses where the walk ends:
    // "/home/a/p/x.c" with home "/home/a" gives "/home/a/p" and "/home/a", while "/srv/p/x.c"
    // gives "/srv/p", "/srv" and "/".
    const bool belowHome = startsBelow(folder.empty() ? "/" : folder, home);
    std::vector<std::string> folders;
    while (true) {
        folders.emplace_back(folder.empty() ? "/" : folder);
        if (folder.empty() || (belowHome && folder == home))
            break;
        folder = folderOf(folder);
    }
    return folders;
}

ToolTable projectToolRows(IniFile file, std::string_view folder) {
    StoredSettings stored = readStoredSettings(std::move(file), MissingFlags::Off);
    ToolTable rows = std::move(stored.tools);
    const std::string base =
        folder.ends_with('/') ? std::string(folder) : std::string(folder) + "/";
    // With the folder "/p", both "bin/run" and "./bin/run" become "/p/bin/run", while "make" has
    // no slash and stays as it is.
    for (ToolRow& row : rows)
        for (const ToolField field : kPathFields) {
            std::string& path = row.fields[static_cast<std::size_t>(field)];
            if (!path.empty() && path.front() != '/' && path.find('/') != std::string::npos)
                path = base + (path.starts_with("./") ? path.substr(2) : path);
        }
    return rows;
}

namespace {
// The fields searched for question names. Unlike kPathFields this takes in the argument strings
// and ShowWhen, and leaves the icon out.
constexpr std::array<ToolField, 7> kNamingFields = {
    ToolField::ToolPath,     ToolField::ToolArguments,          ToolField::RunBeforeTool,
    ToolField::RunAfterTool, ToolField::RunBeforeToolArguments, ToolField::RunAfterToolArguments,
    ToolField::ShowWhen};
} // namespace

std::vector<Question> questionsUsedBy(const ToolTable& rows, const std::vector<Question>& all) {
    std::vector<Question> used;
    for (const Question& question : all) {
        if (question.name.empty())
            continue;
        // A plain search for the name anywhere in the text, with case respected. No longest match
        // is chosen as in questionsNamed, so a row holding "%PORT2" also counts as naming "%PORT".
        const bool named = std::any_of(rows.begin(), rows.end(), [&](const ToolRow& row) {
            return std::any_of(kNamingFields.begin(), kNamingFields.end(), [&](ToolField field) {
                return row[field].find(question.name) != std::string::npos;
            });
        });
        if (named)
            used.push_back(question);
    }
    return used;
}

std::vector<Question> withProjectQuestions(std::vector<Question> own,
                                           const std::vector<Question>& project) {
    // `own` grows during the loop and is searched anew for each question, so of two project
    // questions with the same name only the first is taken.
    for (const Question& question : project)
        if (std::none_of(own.begin(), own.end(), [&question](const Question& mine) {
                return sameIgnoringCase(mine.name, question.name);
            }))
            own.push_back(question);
    return own;
}

std::string exportedToolsText(ToolTable rows, std::string_view folder,
                              const std::vector<Question>& questions) {
    // Collected while the rows still hold their full paths, before the loop below shortens them.
    const std::vector<Question> used = questionsUsedBy(rows, questions);
    std::string base(folder);
    if (!base.ends_with('/'))
        base += '/';
    for (ToolRow& row : rows)
        for (const ToolField field : kPathFields) {
            std::string& path = row.fields[static_cast<std::size_t>(field)];
            // `base` ends in a slash, so for "/p" a path "/p2/run" is left alone; a path equal to
            // `base` is left too, as nothing would remain of it.
            if (path.size() > base.size() && path.starts_with(base)) {
                path.erase(0, base.size());
                // A bare name would be looked up on PATH when read back.
                if (path.find('/') == std::string::npos)
                    path.insert(0, "./");
            }
        }
    IniFile file;
    saveToolRows(file, rows);
    if (!used.empty())
        saveQuestions(file, used);
    return file.toText();
}

// A record is keyed by the SHA-256 of the path, so no path can shape the file's lines and
// keys never match without regard to case; its value is the contents' hash, one blank, and
// the path itself, compared byte for byte. Records keyed by the path alone (written before)
// are never read: re-trusting once is the price of not honouring one that was planted.
bool projectToolsTrusted(const IniFile& state, std::string_view path, std::string_view hash) {
    const auto kept = state.find(kTrusted, sha256Hex(path));
    if (!kept || !kept->starts_with(hash))
        return false;
    // What follows the hash must be empty or start with a blank, so a hash that is merely the
    // beginning of a longer stored one does not match.
    std::string_view rest = kept->substr(hash.size());
    // The blank before an empty path is trimmed away with it.
    if (!rest.empty() && !rest.starts_with(' '))
        return false;
    const auto keptPath = unescapedPath(rest.substr(rest.empty() ? 0 : 1));
    return keptPath && *keptPath == path;
}

void trustProjectTools(IniFile& state, std::string_view path, std::string_view hash) {
    std::string record(hash);
    record += ' ';
    record += escapedPath(path);
    // The key depends on the path alone, so new contents at the same path are recorded under the
    // same key as the old ones.
    state.writeString(kTrusted, sha256Hex(path), record);
}

} // namespace kestrix
