/*
 * Maps programs to the Icon values of the desktop entries that start them. The constructor passes
 * each entry's Exec and TryExec programs to add, which files them by full path or by bare name;
 * iconOf tries the paths first, then the names. A finished index is const and shared, so a
 * caller's pointer stays valid after forThisSession replaces it for changed folders.
 */
#include "icons/DesktopEntryIndex.h"

#include "core/DesktopEntry.h"
#include "platform/Files.h"

#include <mutex>
#include <unordered_set>

namespace kestrix::icons {

namespace {

// Far more than a desktop holds; a bound against a folder that is not what it seems.
constexpr std::size_t kMaxEntries = 20000;
constexpr std::size_t kMaxEntryBytes = 256 * 1024;

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(const std::vector<std::string>& dataFolders) {
    std::unordered_set<std::string> seenIds;
    std::vector<unsigned char> bytes;
    std::size_t read = 0;
    for (const std::string& data : dataFolders) {
        const std::string folder = data + (data.ends_with('/') ? "" : "/") + "applications/";
        for (const std::string& file : platform::filesEndingWith(folder, ".desktop", kMaxEntries)) {
            // Counts files across all the folders, hidden and unreadable ones included, so the
            // bound holds for the whole pass.
            if (read++ >= kMaxEntries)
                return;
            // The id is claimed before the file is read, so an entry that is unreadable or yields
            // no icon still hides its namesakes in later folders.
            if (!seenIds.insert(file.substr(folder.size())).second)
                continue;
            std::optional<std::size_t> size;
            try {
                size = platform::readSmallFile(file, kMaxEntryBytes, bytes);
            } catch (const platform::FileError&) {
                continue;
            }
            if (!size)
                continue;
            const auto entry = desktopEntryIcon(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), *size));
            if (!entry)
                continue;
            add(entry->exec, entry->icon);
            add(entry->tryExec, entry->icon);
        }
    }
}

std::shared_ptr<const DesktopEntryIndex> DesktopEntryIndex::forThisSession() {
    static std::mutex mutex;
    static std::vector<std::string> indexedFolders;
    static std::shared_ptr<const DesktopEntryIndex> index;
    std::vector<std::string> folders = platform::xdgDataFolders();
    // Held during the build too, so that simultaneous first callers wait for one index.
    const std::lock_guard lock(mutex);
    if (!index || folders != indexedFolders) {
        index = std::make_shared<const DesktopEntryIndex>(folders);
        indexedFolders = std::move(folders);
    }
    return index;
}

void DesktopEntryIndex::add(const std::string& program, const std::string& icon) {
    if (program.empty())
        return;
    if (program.find('/') == std::string::npos) {
        // emplace keeps an existing icon, so the entry read first wins.
        byName_.emplace(program, icon);
        return;
    }
    if (program.front() != '/')
        return; // a relative path names nothing fixed
    byPath_.emplace(program, icon);
    // Filed under the resolved path as well, so a program reached through another link still
    // matches.
    if (const std::optional<std::string> real = platform::canonicalPath(program))
        byPath_.emplace(*real, icon);
}

std::optional<std::string> DesktopEntryIndex::iconOf(const std::string& program) const {
    if (const auto it = byPath_.find(program); it != byPath_.end())
        return it->second;
    const std::optional<std::string> real = platform::canonicalPath(program);
    if (!real)
        return std::nullopt;
    if (const auto it = byPath_.find(*real); it != byPath_.end())
        return it->second;
    for (const std::string& name : {baseName(program), baseName(*real)}) {
        const auto it = byName_.find(name);
        if (it == byName_.end())
            continue;
        // A name alone proves nothing: /opt/x/foo gets the icon of "foo" only if PATH leads to
        // that same file.
        const std::optional<std::string> found = platform::resolveProgram(name);
        if (found && platform::canonicalPath(*found) == real)
            return it->second;
    }
    return std::nullopt;
}

} // namespace kestrix::icons
