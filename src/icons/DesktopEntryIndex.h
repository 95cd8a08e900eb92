#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrix::icons {

// The icons of the desktop entries installed for this session, by the programs they start.
// Built once by reading every entry (bounded in number and size), so that looking up
// thousands of tools costs a few system calls each.
class DesktopEntryIndex {
public:
    // Reads "<folder>/applications/" of each data folder, most important first: an entry
    // there hides an entry with the same id (relative path) in a later folder.
    explicit DesktopEntryIndex(const std::vector<std::string>& dataFolders);

    // The index of this session's XDG data folders, built on first use (never in a pop-up
    // run, which draws no icon) and again only when those folders change.
    static std::shared_ptr<const DesktopEntryIndex> forThisSession();

    // The Icon value of the first entry whose Exec or TryExec names `program` (an existing
    // file's full path): by that path, by a path that leads to the same file, or by a bare
    // name that PATH resolves to it.
    std::optional<std::string> iconOf(const std::string& program) const;

private:
    void add(const std::string& program, const std::string& icon);

    std::unordered_map<std::string, std::string> byPath_;
    std::unordered_map<std::string, std::string> byName_;
};

} // namespace kestrix::icons
