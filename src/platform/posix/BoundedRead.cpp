// Reads of files from outside: regular files only, never blocking on a FIFO, bounded.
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
    if (::fstat(fd.get(), &st) != 0)
        fail("Cannot read file", path, errno);
    if (S_ISDIR(st.st_mode)) {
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
std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
    FileDescriptor fd(-1);
    const auto size = openRegularFile(path, fd, false);
    if (!size)
        return std::nullopt;
    std::string contents;
    contents.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*size, maxBytes)));
    char chunk[65536];
    while (const std::size_t n = readSome(fd.get(), chunk, sizeof chunk, path)) {
        if (n > maxBytes - contents.size())
            throw FileTooLarge("Cannot read file \"" + path + "\": it holds more than " +
                               std::to_string(maxBytes / (1024 * 1024)) + " MiB");
        contents.append(chunk, n);
    }
    return contents;
}

bool withRandomAccess(const std::string& path, const std::function<void(const ByteReader&)>& use) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    FileDescriptor fd(-1);
    std::optional<std::uint64_t> size;
    try {
        size = openRegularFile(path, fd, true);
    } catch (const FileError&) {
        return false;
    }
    if (!size)
        return false;
    const ByteReader reader{*size, [&fd](std::uint64_t offset, std::size_t length, char* out) {
                                while (length > 0) {
                                    const ssize_t n =
                                        ::pread(fd.get(), out, length, static_cast<off_t>(offset));
                                    if (n < 0 && errno == EINTR)
                                        continue;
                                    if (n <= 0)
                                        return false;
                                    out += n;
                                    length -= static_cast<std::size_t>(n);
                                    offset += static_cast<std::uint64_t>(n);
                                }
                                return true;
                            }};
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
    if (data.size() < room)
        data.resize(room);
    std::size_t used = 0;
    while (used < room) {
        const std::size_t n = readSome(fd.get(), data.data() + used, room - used, path);
        if (n == 0)
            break;
        used += n;
    }
    if (used > maxBytes)
        fail("Cannot read file", path, EFBIG);
    return used;
}

} // namespace kestrix::platform
