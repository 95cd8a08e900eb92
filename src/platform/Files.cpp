/*
 * Reads regular files whole and replaces files through a temporary one that is renamed over the
 * old, so the old contents stay in place until the new ones are complete on disk. Copying chains
 * the two: the source is read to its end before the target is touched. System call failures that
 * matter to the caller leave as FileError through one helper, and a small owner closes the open
 * descriptor on the way out.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrix::platform {

namespace {

// The caller passes errno as an argument, so it is read before building the message or any cleanup
// can change it.
[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw FileError(what + " \"" + path + "\": " + std::strerror(error));
}

// The process's umask, read without changing it (other threads may be creating files).
mode_t currentUmask() {
    // The value is octal: "Umask:\t0022" leaves "\t0022" after the label, stoul skips the tab and
    // gives 18, which is 022.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    // Reached only when no Umask line was found. umask() tells the old mask only by setting a new
    // one, so it is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Closes its descriptor on every exit, a throw included; release hands it over to a caller that
// must see the result of close itself.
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
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string executablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long path short without an error, so a completely filled buffer may hold
        // only part of it: 4096 bytes read into 4096 means another try with 8192.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string folderWithSeparator(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<std::string> readWholeFile(const std::string& path) {
    // Non-blocking, so that a FIFO put in the file's place cannot hang the program.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail("Cannot open file", path, errno);
    }
    // The open descriptor is examined, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        fail("Cannot read file", path, errno);
    if (S_ISDIR(st.st_mode))
        fail("Cannot read file", path, EISDIR);
    if (!S_ISREG(st.st_mode))
        fail("Cannot read file", path, EINVAL);
    std::string contents;
    contents.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot read file", path, errno);
        }
        if (n == 0)
            break;
        contents.append(chunk, static_cast<std::size_t>(n));
    }
    return contents;
}

void writeFileAtomically(const std::string& requestedPath, const std::string& contents) {
    // A settings file kept elsewhere through a symbolic link stays a link: the file it
    // points to is the one replaced.
    std::string path = requestedPath;
    // realpath resolves links in the folders too, but its result is used only when the last
    // component is itself a link.
    if (char* resolved = ::realpath(requestedPath.c_str(), nullptr)) {
        struct stat link {};
        if (::lstat(requestedPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            path = resolved;
        std::free(resolved);
    }
    // Replacing by rename needs only the folder's permission; a file the user may not write
    // must refuse the save as writing into it would.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        fail("Cannot create file", path, errno);
    std::string folder = folderWithSeparator(path);
    // The temporary file must be in the target's folder because rename cannot cross file systems.
    std::string pattern = folder + ".kestrix-XXXXXX";
    FileDescriptor fd(::mkstemp(pattern.data()));
    if (fd.get() < 0)
        fail("Cannot create file", path, errno);
    const std::string tempPath = pattern;
    auto abandon = [&](const std::string& what, int error) {
        ::unlink(tempPath.c_str());
        fail(what, path, error);
    };

    struct stat old {};
    // mkstemp makes the file with mode 0600, so the mode is set explicitly: the old file's, or for
    // a new file 0666 less the umask (022 gives 0644).
    const mode_t mode =
        ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd.get(), mode) != 0)
        abandon("Cannot write file", errno);

    const char* data = contents.data();
    std::size_t left = contents.size();
    // One write may take only part of the data, so the loop goes on from where it stopped.
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon("Cannot write file", errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    if (::fsync(fd.get()) != 0)
        abandon("Cannot write file", errno);
    // Released first so that the destructor does not close the same number again; close may still
    // report a write error.
    if (::close(fd.release()) != 0)
        abandon("Cannot write file", errno);
    if (::rename(tempPath.c_str(), path.c_str()) != 0)
        abandon("Cannot write file", errno);
    // Make the rename itself durable.
    FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

// A missing source is an error here, and an existing target keeps its own permissions, not the
// source's.
void copyFile(const std::string& from, const std::string& to) {
    const auto contents = readWholeFile(from);
    if (!contents)
        fail("Cannot open file", from, ENOENT);
    writeFileAtomically(to, *contents);
}

} // namespace kestrix::platform
