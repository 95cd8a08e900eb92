#include "core/ProjectTools.h"

#include "core/Settings.h"
#include "core/ToolList.h"

#include <array>

namespace kestrix {

namespace {

constexpr std::string_view kTrusted = "TrustedProjectTools";
constexpr std::array<ToolField, 4> kPathFields = {ToolField::ToolPath, ToolField::RunBeforeTool,
                                                  ToolField::RunAfterTool,
                                                  ToolField::AlternativeToolIcon};

std::string_view folderOf(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : file.substr(0, slash);
}

bool startsBelow(std::string_view folder, std::string_view top) {
    return !top.empty() && folder.starts_with(top) &&
           (folder.size() == top.size() || folder[top.size()] == '/' || top == "/");
}

} // namespace

std::vector<std::string> projectToolsFolders(std::string_view projectFile,
                                             std::string_view unitFile, std::string_view home) {
    const std::string_view named = !projectFile.empty() ? projectFile : unitFile;
    if (!named.starts_with('/'))
        return {};
    while (home.size() > 1 && home.ends_with('/'))
        home.remove_suffix(1);
    std::string_view folder = folderOf(named);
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
    StoredSettings stored = readStoredSettings(std::move(file));
    ToolTable rows = std::move(stored.tools);
    const std::string base =
        folder.ends_with('/') ? std::string(folder) : std::string(folder) + "/";
    for (ToolRow& row : rows)
        for (const ToolField field : kPathFields) {
            std::string& path = row.fields[static_cast<std::size_t>(field)];
            if (!path.empty() && path.front() != '/' && path.find('/') != std::string::npos)
                path = base + (path.starts_with("./") ? path.substr(2) : path);
        }
    return rows;
}

std::string exportedToolsText(ToolTable rows, std::string_view folder) {
    std::string base(folder);
    if (!base.ends_with('/'))
        base += '/';
    for (ToolRow& row : rows)
        for (const ToolField field : kPathFields) {
            std::string& path = row.fields[static_cast<std::size_t>(field)];
            if (path.size() > base.size() && path.starts_with(base)) {
                path.erase(0, base.size());
                // A bare name would be looked up on PATH when read back.
                if (path.find('/') == std::string::npos)
                    path.insert(0, "./");
            }
        }
    IniFile file;
    saveToolRows(file, rows);
    return file.toText();
}

bool projectToolsTrusted(const IniFile& state, std::string_view path, std::string_view hash) {
    const auto kept = state.find(kTrusted, path);
    return kept && *kept == hash;
}

void trustProjectTools(IniFile& state, std::string_view path, std::string_view hash) {
    state.writeString(kTrusted, path, hash);
}

} // namespace kestrix
