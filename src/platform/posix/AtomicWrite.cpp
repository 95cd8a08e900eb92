// Writes that never leave a truncated file: a temporary beside the file, synced, renamed.
#include "platform/Files.h"
#include "platform/posix/FileSupport.h"
#include "platform/posix/WriteLoop.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <signal.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace kestrix::platform {

namespace {

// Where files made for one of Kestrix's own programs are left: private to the user.
std::string privateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime == '/' ? std::string(runtime) : std::string("/tmp");
}

} // namespace

using posix::fail;
using posix::FileDescriptor;
using posix::listEntries;

namespace {

// The process's umask, read without changing it (other threads may be creating files).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

namespace {

constexpr std::string_view kTemporaryPrefix = ".kestrix-";

void writeAll(int fd, const std::string& contents, const std::string& path) {
    const int error = writeLoop(contents.data(), contents.size(),
                                [fd](const char* at, std::size_t n) { return ::write(fd, at, n); });
    if (error != 0)
        fail("Cannot write file", path, error);
}

// The file a path stands for: symbolic links are followed to their target, also when the
// target does not exist yet, so a settings file kept elsewhere stays where it is.
std::string writeTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> target(4096);
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size())
            fail("Cannot write file", path, n < 0 ? errno : ENAMETOOLONG);
        std::string next(target.data(), static_cast<std::size_t>(n));
        current = next.front() == '/' ? next : folderWithSeparator(current) + next;
    }
    fail("Cannot write file", path, ELOOP);
}

// `bytes` written at the start of the file; false with errno set when a write fails.
bool writeAllAtStart(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes into the file itself: for a file that may be written in a folder that may not. The
// old contents are never thrown away first: the new ones go over them from the start, and
// the file is cut to their length only once they are all written; a write or sync that fails
// (a full disk) puts the old bytes back, which fit where they were. A file system without
// room for the growth is refused before anything is written.
void rewriteInPlace(const std::string& path, const std::string& contents) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        fail("Cannot open file", path, errno);
    std::string old;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("Cannot read file", path, errno);
        if (n == 0)
            break;
        old.append(chunk, static_cast<std::size_t>(n));
    }
    struct statvfs space {};
    if (contents.size() > old.size() && ::fstatvfs(fd.get(), &space) == 0 &&
        static_cast<unsigned long long>(space.f_bavail) * space.f_frsize <
            contents.size() - old.size())
        fail("Cannot write file", path, ENOSPC);
    const auto restore = [&](int error) {
        writeAllAtStart(fd.get(), old);
        (void)::ftruncate(fd.get(), static_cast<off_t>(old.size()));
        ::fsync(fd.get());
        fail("Cannot write file", path, error);
    };
    errno = 0;
    if (!writeAllAtStart(fd.get(), contents))
        restore(errno != 0 ? errno : ENOSPC);
    if (::ftruncate(fd.get(), static_cast<off_t>(contents.size())) != 0 || ::fsync(fd.get()) != 0)
        restore(errno);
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
        if (dash == std::string_view::npos || dash == 0 || dash > 10)
            continue;
        long pid = 0;
        for (char c : rest.substr(0, dash)) {
            if (c < '0' || c > '9') {
                pid = 0;
                break;
            }
            pid = pid * 10 + (c - '0');
        }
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
    if (exists && ::access(folderName, W_OK) != 0) {
        rewriteInPlace(path, contents);
        return {path, {}};
    }
    std::string pattern =
        folder + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    FileDescriptor fd(::mkstemp(pattern.data()));
    if (fd.get() < 0)
        fail("Cannot create file", path, errno);
    const std::string tempPath = pattern;
    auto abandon = [&](const std::string& what, int error) {
        ::unlink(tempPath.c_str());
        fail(what, path, error);
    };

    struct stat old {};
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
    std::vector<std::string> folders;
    for (const PreparedWrite& write : writes) {
        const std::string folder = folderWithSeparator(write.path);
        if (!write.tempPath.empty() &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    if (writes.size() == 1 && !writes[0].tempPath.empty()) {
        FileDescriptor fd(::open(writes[0].tempPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0)
            abandonAll(writes[0].path, errno);
    } else {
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
        if (::rename(writes[i].tempPath.c_str(), writes[i].path.c_str()) != 0) {
            const int error = errno;
            for (std::size_t later = i; later < writes.size(); ++later)
                if (!writes[later].tempPath.empty())
                    ::unlink(writes[later].tempPath.c_str());
            fail("Cannot write file", writes[i].path, error);
        }
        writes[i].tempPath.clear();
    }
    // Make the renames themselves durable.
    for (const std::string& folder : folders) {
        FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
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

std::string takePrivateFile(const std::string& prefix, const std::string& path,
                            std::size_t maxBytes) {
    // mkstemp's six characters after the prefix, in the folder it writes to.
    const std::string start = privateFolder() + "/" + prefix + "-";
    const bool named =
        path.size() == start.size() + 6 && path.starts_with(start) &&
        std::all_of(path.begin() + static_cast<std::ptrdiff_t>(start.size()), path.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (!named)
        throw FileError(path + " is not a file that Kestrix made for this");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError(path + ": " + std::strerror(errno));
    struct stat opened {};
    std::string contents;
    std::string wrong;
    if (::fstat(fd, &opened) != 0)
        wrong = std::strerror(errno);
    else if (!S_ISREG(opened.st_mode))
        wrong = "not a regular file";
    else if (opened.st_uid != ::geteuid())
        wrong = "it belongs to another user";
    else if ((opened.st_mode & 07777) != 0600)
        wrong = "others may read or write it";
    else if (static_cast<std::uint64_t>(opened.st_size) > maxBytes)
        wrong = "it is larger than any such file";
    char chunk[65536];
    while (wrong.empty()) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            wrong = std::strerror(errno);
        if (n <= 0)
            break;
        contents.append(chunk, static_cast<std::size_t>(n));
        if (contents.size() > maxBytes)
            wrong = "it is larger than any such file";
    }
    ::close(fd);
    if (!wrong.empty())
        throw FileError(path + ": " + wrong);
    // Only the file read: one put in its place meanwhile stays.
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino)
        ::unlink(path.c_str());
    return contents;
}

void copyFile(const std::string& from, const std::string& to) {
    // A copy is kept of what was refused as too large to load, so it is not bounded here.
    const auto contents = readWholeFile(from, std::numeric_limits<std::size_t>::max());
    if (!contents)
        fail("Cannot open file", from, ENOENT);
    writeFileAtomically(to, *contents);
}

void renameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail("Cannot rename file", from, errno);
}

} // namespace kestrix::platform

namespace kestrix::platform {

std::string writePrivateFile(const std::string& prefix, const std::string& contents) {
    std::string path = privateFolder() + "/" + prefix + "-XXXXXX";
    const int fd = ::mkstemp(path.data()); // 0600, and never an existing file
    if (fd < 0)
        throw FileError(path + ": " + std::strerror(errno));
    const int error = writeLoop(contents.data(), contents.size(),
                                [fd](const char* at, std::size_t n) { return ::write(fd, at, n); });
    ::close(fd);
    if (error != 0) {
        ::unlink(path.c_str());
        throw FileError(path + ": " + std::strerror(error));
    }
    return path;
}

} // namespace kestrix::platform
