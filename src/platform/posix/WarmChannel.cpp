#include "platform/WarmChannel.h"

#include "core/LittleEndian.h"
#include "core/WarmProtocol.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrix::platform {

namespace {

bool addressOf(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::optional<uid_t> peerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

// Waits up to `timeoutMs` (-1: without limit) for `fd` to be ready for `events`.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd one{fd, events, 0};
    for (;;) {
        const int n = ::poll(&one, 1, timeoutMs);
        if (n > 0)
            return (one.revents & events) != 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

bool readAll(int fd, char* into, std::size_t size, int timeoutMs) {
    while (size > 0) {
        if (!waitFor(fd, POLLIN, timeoutMs))
            return false;
        const ssize_t n = ::recv(fd, into, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        into += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Display names become file names: ":0" and "host:1.0" alike.
std::string safeName(const std::string& display) {
    std::string name;
    for (const char c : display)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ? c : '_';
    return name.empty() ? "_" : name;
}

} // namespace

std::optional<std::string> warmFolder(bool create) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return std::nullopt;
    const std::string folder = std::string(runtime) + "/kestrix";
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat st {};
    // Not a folder of this user's, or open to others: someone could stand in for Kestrix.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return std::nullopt;
    return folder;
}

std::string warmSocketPath(const std::string& folder, const std::string& display) {
    return folder + "/resident-" + safeName(display) + ".sock";
}

std::string warmLockPath(const std::string& folder, const std::string& display) {
    return folder + "/resident-" + safeName(display) + ".lock";
}

std::optional<std::string> exchangeWarmMessage(const std::string& socketPath,
                                               const std::string& request, UserId expectedUser) {
    sockaddr_un address{};
    if (!addressOf(socketPath, address))
        return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        peerUser(fd) == expectedUser && writeWarmMessage(fd, request))
        reply = readWarmMessage(fd, -1);
    ::close(fd);
    return reply;
}

Descriptor listenWarm(const std::string& socketPath) {
    sockaddr_un address{};
    if (!addressOf(socketPath, address))
        return Descriptor();
    // Only a socket is replaced: the lock is held, so no live instance listens there.
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || ::unlink(socketPath.c_str()) != 0)
            return Descriptor();
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Descriptor();
    const mode_t previous = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return Descriptor();
    }
    return Descriptor(fd);
}

Descriptor acceptWarm(int listener, UserId expectedUser) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return Descriptor();
    if (peerUser(fd) != expectedUser) {
        ::close(fd);
        return Descriptor();
    }
    return Descriptor(fd);
}

std::optional<std::string> readWarmMessage(int fd, int timeoutMs) {
    char head[4];
    if (!readAll(fd, head, 4, timeoutMs))
        return std::nullopt;
    const std::size_t size = readLE32(head);
    if (size > kMaxWarmMessageBytes)
        return std::nullopt;
    std::string message(size, '\0');
    if (!readAll(fd, message.data(), size, timeoutMs))
        return std::nullopt;
    return message;
}

bool writeWarmMessage(int fd, const std::string& message) {
    if (message.size() > kMaxWarmMessageBytes)
        return false;
    std::string framed;
    framed.reserve(4 + message.size());
    appendLE32(framed, static_cast<std::uint32_t>(message.size()));
    framed += message;
    const char* at = framed.data();
    std::size_t left = framed.size();
    while (left > 0) {
        const ssize_t n = ::send(fd, at, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, 1000))
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool warmPeerGone(int fd) {
    pollfd one{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&one, 1, 0) <= 0)
        return false;
    if (one.revents & (POLLHUP | POLLRDHUP | POLLERR))
        return true;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

Descriptor lockWarm(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Descriptor();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Descriptor();
    }
    return Descriptor(fd);
}

} // namespace kestrix::platform
