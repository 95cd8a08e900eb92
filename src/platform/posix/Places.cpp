// Where things are: files tested, programs looked up on PATH, the XDG folders, where the
// settings live, folders made.
#include "platform/Files.h"
#include "platform/posix/FileSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrix::platform {

using posix::fail;
using posix::FileDescriptor;
using posix::listEntries;

// stat follows symbolic links, so a link to a regular file counts, while a folder, a device or a
// dangling link does not.
bool fileExists(const std::string& path) {
    // A NUL byte would cut the path short and name some other file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty path or one with a slash comes back unchanged and unchecked. A bare name gives the
// first regular, executable file of that name in PATH order, so "tool" with the folder "/opt/bin"
// is tried as "/opt/bin/tool".
std::optional<std::string> resolveProgram(const std::string& path) {
    if (path.empty() || path.find('/') != std::string::npos)
        return path;
    const char* variable = std::getenv("PATH");
    for (const std::string_view folder :
         listEntries(variable ? variable : "/usr/local/bin:/usr/bin:/bin")) {
        // An empty entry is the current folder, as for execvp.
        const std::string candidate =
            (folder.empty() ? std::string(".") : std::string(folder)) + "/" + path;
        if (fileExists(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// Tests the result again because resolveProgram lets paths with a slash through without looking at
// the disk.
std::optional<std::string> findExecutable(const std::string& path) {
    const auto program = resolveProgram(path);
    if (!program || !fileExists(*program) || ::access(program->c_str(), X_OK) != 0)
        return std::nullopt;
    return program;
}

std::string executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink adds no terminating NUL and cuts a long target without an error. A result that
        // fills the buffer may therefore be cut, and is read again with twice the room: 4096, then
        // 8192 bytes.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// An unset variable and an empty one look the same here; environmentVariable keeps them apart by
// returning null for the unset one.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The pointer leads into the environment itself, so it must not be freed or kept across a change
// to that variable.
const char* environmentVariable(const char* name) {
    return std::getenv(name);
}

// Gathers the facts and leaves the decision to chooseStoragePlaces; no folder is made here.
StoragePlaces storagePlaces(const std::string& executable) {
    StorageFacts facts;
    facts.executableFolder = folderWithSeparator(executable);
    // The folder already ends in '/', so the name is simply appended. An executable given without
    // a slash has an empty folder, and the file is then looked for in the current one.
    facts.settingsFileBeside = fileExists(facts.executableFolder + kSettingsFileName);
    facts.xdgConfigHome = environmentValue("XDG_CONFIG_HOME");
    facts.xdgCacheHome = environmentValue("XDG_CACHE_HOME");
    facts.xdgStateHome = environmentValue("XDG_STATE_HOME");
    facts.home = environmentValue("HOME");
    return chooseStoragePlaces(facts);
}

// Makes the missing parents first, from left to right: "/a/b" gives an empty piece that is
// skipped, then "/a", then "/a/b". New folders are open to the user alone (0700); those that exist
// keep their mode.
void makeFolders(const std::string& folder) {
    std::string path;
    std::size_t from = 0;
    while (from <= folder.size()) {
        std::size_t slash = folder.find('/', from);
        if (slash == std::string::npos)
            slash = folder.size();
        path = folder.substr(0, slash);
        from = slash + 1;
        if (path.empty())
            continue;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            fail("Cannot create folder", path, errno);
    }
    // EEXIST is also what mkdir says when a plain file has the name, so the finished path is
    // tested for being a folder.
    struct stat st {};
    if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        fail("Cannot create folder", folder, ENOTDIR);
}

// "/usr/bin/tool" gives "/usr/bin/", and "tool" gives an empty string. Callers may append a file
// name to either.
std::string folderWithSeparator(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<std::string> canonicalPath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    // With a null buffer realpath allocates the result, which has to be freed here. It fails when
    // a part of the path does not exist.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The user's own folder comes first, so a search in this order prefers it to the system folders.
// Relative entries of XDG_DATA_DIRS are left out, and nothing is tested for existence.
std::vector<std::string> xdgDataFolders() {
    std::vector<std::string> folders;
    std::string home =
        xdgBaseFolder(environmentValue("XDG_DATA_HOME"), environmentValue("HOME"), ".local/share");
    if (!home.empty()) {
        home.pop_back(); // no trailing '/', as the folders of XDG_DATA_DIRS
        folders.push_back(std::move(home));
    }
    const std::string dirs = environmentValue("XDG_DATA_DIRS");
    for (const std::string_view folder :
         listEntries(dirs.empty() ? "/usr/local/share:/usr/share" : std::string_view(dirs)))
        if (folder.starts_with('/'))
            folders.emplace_back(folder);
    return folders;
}

// Searches subfolders too, but does not enter symbolic links to folders. An error while walking
// ends the search and keeps what was found so far. The suffix is compared with case.
std::vector<std::string> filesEndingWith(const std::string& folder, const std::string& suffix,
                                         std::size_t maxFiles) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (files.size() >= maxFiles)
            break;
        const std::string name = it->path().filename().string();
        // Has its own error code so that an entry whose type cannot be read is skipped without
        // ending the walk, which stops on `error`.
        std::error_code typeError;
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            it->is_regular_file(typeError))
            files.push_back(it->path().string());
    }
    return files;
}

// The time is in nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The seconds are
// widened before the multiplication so that it is done in 64 bits.
std::optional<FileStatus> fileStatus(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileStatus{static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                          st.st_mtim.tv_nsec};
}

// Compares without case, so several entries can match: "Readme" finds both "README" and "readme"
// where the folder holds both. A folder that cannot be opened gives an empty list.
std::vector<std::string> entriesNamedLike(const std::string& folder, const std::string& name) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        if (::strcasecmp(entry->d_name, name.c_str()) == 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// The names come in the order the directory yields them, unsorted, so which ones survive the limit
// is not defined. "." and ".." do not count towards it.
std::vector<std::string> entryNames(const std::string& folder, std::size_t maxNames) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (names.size() >= maxNames)
            break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace kestrix::platform
