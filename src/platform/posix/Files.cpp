/*
 * Gives the program its POSIX file access: finding programs and storage folders, listing and
 * reading files, and saving them. Content reads go through openRegularFile, which checks the
 * opened descriptor rather than the path. A save has two phases: prepareWrite follows links and
 * fills a temporary file beside the target, then commitWrites syncs the temporaries, renames them
 * over their targets and syncs the folders. A file whose folder may not be written is rewritten in
 * place instead. Temporary names carry the writer's process ID, by which removeLeftoverTemporaries
 * tells a running save from an abandoned one.
 */
#include "platform/Files.h"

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

namespace {

// The entries of a colon-separated list (PATH, XDG_DATA_DIRS), empty ones included.
std::vector<std::string_view> listEntries(std::string_view list) {
    // The views point into the caller's text, which has to outlive them. "a::b" gives "a", "" and
    // "b"; an empty list gives one empty entry.
    std::vector<std::string_view> entries;
    for (;;) {
        const std::size_t colon = list.find(':');
        entries.push_back(list.substr(0, colon));
        if (colon == std::string_view::npos)
            return entries;
        list.remove_prefix(colon + 1);
    }
}

} // namespace

namespace {

// The error comes as an argument, so callers can also name one that no system call set, such as
// EFBIG.
[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw FileError(what + " \"" + path + "\": " + std::strerror(error));
}

// The process's umask, read without changing it (other threads may be creating files).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel writes the mask in octal, hence base 8: "0022" becomes 022, which is 18 in
    // decimal.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    // Without that line the mask can be read only by setting one, so 022 holds for a moment until
    // the next call puts the old mask back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Sole owner of a descriptor; a negative number means none. Copying is ruled out because two
// owners would close the same number, which may by then belong to another file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Hands the descriptor over without closing it, so that prepareWrite can check the result of
    // close() itself.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

} // namespace

bool fileExists(const std::string& path) {
    // A NUL byte would cut the path short and name some other file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a folder, a FIFO or a
    // dangling link does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> resolveProgram(const std::string& path) {
    // A path with a '/' is not searched for, and comes back as given without a check that it
    // exists.
    if (path.empty() || path.find('/') != std::string::npos)
        return path;
    // An unset PATH takes the default list below. A PATH that is set but empty gives one empty
    // entry, and so a search of the current folder.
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

std::string executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long path short without an error, so a result that fills the buffer may
        // be incomplete: the buffer is doubled, 4096 to 8192 and so on, and the link read again.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// An unset variable and an empty one look the same to callers.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

StoragePlaces storagePlaces(const std::string& executable) {
    StorageFacts facts;
    // Keeps its trailing '/', so the file name can be appended directly; it is empty when
    // `executable` has no '/', which makes the lookup relative to the current folder.
    facts.executableFolder = folderWithSeparator(executable);
    facts.settingsFileBeside = fileExists(facts.executableFolder + kSettingsFileName);
    facts.xdgConfigHome = environmentValue("XDG_CONFIG_HOME");
    facts.xdgCacheHome = environmentValue("XDG_CACHE_HOME");
    facts.home = environmentValue("HOME");
    return chooseStoragePlaces(facts);
}

// Creates each missing folder along the path, open to its owner alone. "/a/b" gives the prefixes
// "", "/a" and "/a/b"; the empty one stands for the root and is skipped.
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
        // EEXIST is accepted for whatever bears the name, also a plain file, which is why the
        // whole path is checked to be a folder after the loop.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            fail("Cannot create folder", path, errno);
    }
    struct stat st {};
    if (!folder.empty() && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        fail("Cannot create folder", folder, ENOTDIR);
}

std::string folderWithSeparator(const std::string& path) {
    // "/a/b" gives "/a/" and a bare "b" gives "", so the result can be put before a file name in
    // either case.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// Opens `path` for reading without blocking, so that a FIFO put in a file's place cannot hang
// the program, and gives its size; nothing when no file is there (ENOENT; with
// `folderIsNone` also a folder or a path through a non-folder). FileError for anything else
// that is not a regular file or cannot be opened.
std::optional<std::uint64_t> openRegularFile(const std::string& path, FileDescriptor& fd,
                                             bool folderIsNone) {
    fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT || (folderIsNone && errno == ENOTDIR))
            return std::nullopt;
        fail(folderIsNone ? "Cannot read file" : "Cannot open file", path, errno);
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the type and size belong to the very file that
    // will be read, even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        fail("Cannot read file", path, errno);
    if (S_ISDIR(st.st_mode)) {
        // The folder's descriptor stays in `fd` and is closed with its owner.
        if (folderIsNone)
            return std::nullopt;
        fail("Cannot read file", path, EISDIR);
    }
    if (!S_ISREG(st.st_mode))
        fail("Cannot read file", path, EINVAL);
    return static_cast<std::uint64_t>(st.st_size);
}

// One read into `into`, retried when interrupted: the bytes read, 0 at the end.
std::size_t readSome(int fd, void* into, std::size_t room, const std::string& path) {
    for (;;) {
        const ssize_t n = ::read(fd, into, room);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            fail("Cannot read file", path, errno);
    }
}

} // namespace

std::optional<std::string> canonicalPath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    // With a null buffer realpath allocates the result, which has to be freed here. It fails when
    // some part of the path does not exist.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::vector<std::string> xdgDataFolders() {
    std::vector<std::string> folders;
    std::string home =
        xdgBaseFolder(environmentValue("XDG_DATA_HOME"), environmentValue("HOME"), ".local/share");
    if (!home.empty()) {
        home.pop_back(); // no trailing '/', as the folders of XDG_DATA_DIRS
        folders.push_back(std::move(home));
    }
    const std::string dirs = environmentValue("XDG_DATA_DIRS");
    // An unset or empty list takes the default. Entries that do not start with '/' are dropped,
    // empty ones included.
    for (const std::string_view folder :
         listEntries(dirs.empty() ? "/usr/local/share:/usr/share" : std::string_view(dirs)))
        if (folder.starts_with('/'))
            folders.emplace_back(folder);
    return folders;
}

std::vector<std::string> filesEndingWith(const std::string& folder, const std::string& suffix,
                                         std::size_t maxFiles) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    // An error while walking ends the loop, and what was found so far is returned; a folder that
    // cannot be opened at the start gives an empty list. maxFiles bounds the matches, not the
    // entries visited.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (files.size() >= maxFiles)
            break;
        const std::string name = it->path().filename().string();
        // Kept apart from `error`, so an entry whose type cannot be read is skipped without ending
        // the walk.
        std::error_code typeError;
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            it->is_regular_file(typeError))
            files.push_back(it->path().string());
    }
    return files;
}

std::optional<FileStatus> fileStatus(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // The time is nanoseconds since the epoch: 2 s and 5 ns give 2000000005. The seconds are
    // widened before the multiplication.
    return FileStatus{static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                          st.st_mtim.tv_nsec};
}

// Returns bare names, not paths. Letter case is ignored, so a folder holding both "Data" and
// "DATA" gives two for "data"; a folder that cannot be opened gives none.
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

std::optional<std::string> readWholeFile(const std::string& path) {
    FileDescriptor fd(-1);
    const auto size = openRegularFile(path, fd, false);
    if (!size)
        return std::nullopt;
    std::string contents;
    // The size just saves reallocations. The loop reads to the end of the file, so one that grew
    // after opening is still taken whole.
    contents.reserve(static_cast<std::size_t>(*size));
    char chunk[65536];
    while (const std::size_t n = readSome(fd.get(), chunk, sizeof chunk, path))
        contents.append(chunk, n);
    return contents;
}

bool withRandomAccess(const std::string& path, const std::function<void(const ByteReader&)>& use) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    FileDescriptor fd(-1);
    std::optional<std::uint64_t> size;
    // Covers the opening alone: an exception thrown by `use` reaches the caller.
    try {
        size = openRegularFile(path, fd, true);
    } catch (const FileError&) {
        return false;
    }
    if (!size)
        return false;
    // The reader holds `fd` by reference, so it may be used only until `use` returns. pread takes
    // its own offset, so ranges can be read in any order.
    const ByteReader reader{*size, [&fd](std::uint64_t offset, std::size_t length, char* out) {
                                while (length > 0) {
                                    const ssize_t n =
                                        ::pread(fd.get(), out, length, static_cast<off_t>(offset));
                                    if (n < 0 && errno == EINTR)
                                        continue;
                                    // 0 is the end of the file: a range reaching past it fails as
                                    // a whole, though `out` may already hold its first bytes.
                                    if (n <= 0)
                                        return false;
                                    out += n;
                                    length -= static_cast<std::size_t>(n);
                                    offset += static_cast<std::uint64_t>(n);
                                }
                                return true;
                            }};
    // The result true says that the file was opened and `use` was called; failed reads are told to
    // `use` by the reader itself.
    use(reader);
    return true;
}

std::optional<std::size_t> readSmallFile(const std::string& path, std::size_t maxBytes,
                                         std::vector<unsigned char>& data) {
    FileDescriptor fd(-1);
    const auto size = openRegularFile(path, fd, true);
    if (!size)
        return std::nullopt;
    if (*size > maxBytes)
        fail("Cannot read file", path, EFBIG);
    // One byte beyond the bound shows a file that grew while being read.
    const std::size_t room = static_cast<std::size_t>(*size) + 1;
    // The buffer grows but does not shrink, so a caller can reuse it for many files. The bytes of
    // this file are the first `used` ones; what follows may be from an earlier read.
    if (data.size() < room)
        data.resize(room);
    std::size_t used = 0;
    while (used < room) {
        const std::size_t n = readSome(fd.get(), data.data() + used, room - used, path);
        if (n == 0)
            break;
        used += n;
    }
    // With maxBytes 100 and a size of 100, room is 101; if a further byte has arrived, used
    // becomes 101 and the read is refused.
    if (used > maxBytes)
        fail("Cannot read file", path, EFBIG);
    return used;
}

namespace {

// Shared by prepareWrite, which builds the names, and removeLeftoverTemporaries, which takes them
// apart; the two have to agree on the whole form.
constexpr std::string_view kTemporaryPrefix = ".kestrix-";

void writeAll(int fd, const std::string& contents, const std::string& path) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write file", path, errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The file a path stands for: symbolic links are followed to their target, also when the
// target does not exist yet, so a settings file kept elsewhere stays where it is.
std::string writeTarget(const std::string& path) {
    std::string current = path;
    // The bound ends a circle of links, which would otherwise be followed forever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it. A name that does not exist
        // ends the search too, and is where the new file will be made.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> target(4096);
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        // A target that fills the buffer may have been cut short, and writing to a shortened path
        // would hit another file.
        if (n < 0 || static_cast<std::size_t>(n) >= target.size())
            fail("Cannot write file", path, n < 0 ? errno : ENAMETOOLONG);
        std::string next(target.data(), static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/s" pointing to "../b/t" gives
        // "/a/../b/t".
        current = next.front() == '/' ? next : folderWithSeparator(current) + next;
    }
    fail("Cannot write file", path, ELOOP);
}

// Writes into the file itself: for a file that may be written in a folder that may not.
void rewriteInPlace(const std::string& path, const std::string& contents) {
    // O_TRUNC drops the old contents before the new ones are written, so this way lacks the
    // all-or-nothing of a rename. O_NONBLOCK keeps the opening of a FIFO without a reader from
    // hanging.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        fail("Cannot open file", path, errno);
    writeAll(fd.get(), contents, path);
    // Synced here because commitWrites passes over entries without a temporary.
    if (::fsync(fd.get()) != 0)
        fail("Cannot write file", path, errno);
}

} // namespace

void removeLeftoverTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kTemporaryPrefix))
            continue;
        // ".kestrix-<pid>-XXXXXX": a save in progress while its writer lives, else a leftover.
        const std::string_view rest = name.substr(kTemporaryPrefix.size());
        const std::size_t dash = rest.find('-');
        // Names without a process ID of one to ten characters before the dash do not have the form
        // prepareWrite gives, and are left alone.
        if (dash == std::string_view::npos || dash == 0 || dash > 10)
            continue;
        long pid = 0;
        for (char c : rest.substr(0, dash)) {
            if (c < '0' || c > '9') {
                // A character that is no digit gives 0, which counts below as a living writer, so
                // the file is kept.
                pid = 0;
                break;
            }
            pid = pid * 10 + (c - '0');
        }
        // Signal 0 sends nothing and just tests for the process. Only ESRCH proves it gone; EPERM,
        // for one, means that it runs under another user. For ".kestrix-1234-ab12cd" the process
        // asked about is 1234.
        const bool writerLives =
            pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
        if (writerLives)
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

void removeLeftoverTemporariesOf(const std::string& file) {
    const std::string folder = folderWithSeparator(file);
    removeLeftoverTemporaries(folder);
    try {
        // prepareWrite puts its temporary beside the link's target, so a linked file may have
        // leftovers in that folder rather than in its own.
        const std::string targetFolder = folderWithSeparator(writeTarget(file));
        if (targetFolder != folder)
            removeLeftoverTemporaries(targetFolder);
    } catch (const FileError&) {
        // A link loop: no save can have made temporaries beside its target either.
    }
}

namespace {

// One file's new contents written to a temporary file beside it (closed, not yet synced), or
// written in place when only the file may be written.
struct PreparedWrite {
    // The target after following links, which is what the rename replaces.
    std::string path;
    std::string tempPath; // empty when written in place
};

PreparedWrite prepareWrite(const std::string& requestedPath, const std::string& contents) {
    const std::string path = writeTarget(requestedPath);
    // Replacing by rename needs only the folder's permission; a file the user may not write
    // must refuse the save as writing into it would.
    const bool exists = ::access(path.c_str(), F_OK) == 0;
    if (exists && ::access(path.c_str(), W_OK) != 0)
        fail("Cannot create file", path, errno);
    std::string folder = folderWithSeparator(path);
    const char* folderName = folder.empty() ? "." : folder.c_str();
    // Reached only when the file itself may be written, so writing into it is the one way left to
    // save.
    if (exists && ::access(folderName, W_OK) != 0) {
        rewriteInPlace(path, contents);
        return {path, {}};
    }
    std::string pattern =
        folder + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    // mkstemp creates the file and puts its real name into `pattern`, which is why tempPath is
    // copied only afterwards.
    FileDescriptor fd(::mkstemp(pattern.data()));
    if (fd.get() < 0)
        fail("Cannot create file", path, errno);
    const std::string tempPath = pattern;
    // `error` is passed by value, so the unlink cannot change the errno that is reported.
    auto abandon = [&](const std::string& what, int error) {
        ::unlink(tempPath.c_str());
        fail(what, path, error);
    };

    struct stat old {};
    // mkstemp gives mode 0600, so the old file's mode is carried over; a new file gets what a
    // plain creation would, 0644 with a umask of 022.
    const mode_t mode =
        ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd.get(), mode) != 0)
        abandon("Cannot write file", errno);

    // Someone else's file stays theirs where the system allows it (when saving as root).
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)::fchown(fd.get(), old.st_uid, old.st_gid);
    try {
        writeAll(fd.get(), contents, path);
    } catch (...) {
        ::unlink(tempPath.c_str());
        throw;
    }
    // Some file systems report a failed write only at close(), so the result is checked before the
    // file may replace the old one. release() keeps the destructor from closing the number a
    // second time.
    if (::close(fd.release()) != 0)
        abandon("Cannot write file", errno);
    return {path, tempPath};
}

// Makes every prepared temporary durable, renames each over its file and makes the renames
// durable. A failed sync keeps every old file as it was. One file is synced by itself; many
// with one sync per folder's file system (a few thousand small files would otherwise cost a
// disk flush each).
void commitWrites(std::vector<PreparedWrite>& writes) {
    const auto abandonAll = [&](const std::string& path, int error) {
        for (const PreparedWrite& write : writes)
            if (!write.tempPath.empty())
                ::unlink(write.tempPath.c_str());
        fail("Cannot write file", path, error);
    };
    // Each folder once, and just those where a rename will happen.
    std::vector<std::string> folders;
    for (const PreparedWrite& write : writes) {
        const std::string folder = folderWithSeparator(write.path);
        if (!write.tempPath.empty() &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // A single write done in place goes to the other branch, where `folders` is empty and nothing
    // is left to do.
    if (writes.size() == 1 && !writes[0].tempPath.empty()) {
        FileDescriptor fd(::open(writes[0].tempPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0)
            abandonAll(writes[0].path, errno);
    } else {
        // All syncs come before the first rename; a rename that reached the disk ahead of its data
        // could leave a broken file after a crash.
        for (const std::string& folder : folders) {
            FileDescriptor dir(
                ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
            if (dir.get() < 0 || ::syncfs(dir.get()) != 0)
                abandonAll(folder, errno);
        }
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].tempPath.empty())
            continue;
        // The temporary lies in its target's folder, so rename can replace the file in one step.
        // If the second of three fails, the first file stays new, the other two stay old, and
        // their temporaries are removed.
        if (::rename(writes[i].tempPath.c_str(), writes[i].path.c_str()) != 0) {
            const int error = errno;
            for (std::size_t later = i; later < writes.size(); ++later)
                if (!writes[later].tempPath.empty())
                    ::unlink(writes[later].tempPath.c_str());
            fail("Cannot write file", writes[i].path, error);
        }
        // Marks the entry as done: the name no longer exists, and there is nothing left to unlink.
        writes[i].tempPath.clear();
    }
    // Make the renames themselves durable.
    for (const std::string& folder : folders) {
        FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
        // The result is not checked: the new files are in place by now, and there are no
        // temporaries to go back from.
        if (dir.get() >= 0)
            ::fsync(dir.get());
    }
}

} // namespace

void writeFileAtomically(const std::string& requestedPath, const std::string& contents) {
    std::vector<PreparedWrite> one{prepareWrite(requestedPath, contents)};
    commitWrites(one);
}

void writeFilesAtomically(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<PreparedWrite> writes;
    writes.reserve(files.size());
    // All contents are prepared before the first rename, so a failure on a later file, such as a
    // full disk, removes the temporaries made so far and leaves their targets untouched.
    try {
        for (const auto& [path, contents] : files)
            writes.push_back(prepareWrite(path, contents));
    } catch (...) {
        for (const PreparedWrite& write : writes)
            if (!write.tempPath.empty())
                ::unlink(write.tempPath.c_str());
        throw;
    }
    commitWrites(writes);
}

void copyFile(const std::string& from, const std::string& to) {
    // Holds the whole file in memory. Nothing comes back only when `from` does not exist, hence
    // ENOENT below. An existing `to` keeps its own mode, as prepareWrite does not know the
    // source's.
    const auto contents = readWholeFile(from);
    if (!contents)
        fail("Cannot open file", from, ENOENT);
    writeFileAtomically(to, *contents);
}

} // namespace kestrix::platform
