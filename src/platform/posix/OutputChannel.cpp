/*
 * Carries bytes over a connected pair of Unix stream sockets, which close on exec. Each end is
 * owned by a Descriptor, while the other functions borrow the plain number. Both sends pass
 * MSG_NOSIGNAL, so a reader that has gone away shows as a failed call and not as SIGPIPE.
 */
#include "platform/OutputChannel.h"

#include "platform/posix/WriteLoop.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrix::platform {

std::optional<OutputChannelEnds> makeOutputChannel(int* error) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return OutputChannelEnds{Descriptor(pair[0]), Descriptor(pair[1])};
}

void makeChannelWait(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

bool writeToChannel(int fd, std::string_view bytes) {
    return writeLoop(bytes.data(), bytes.size(), [fd](const char* at, std::size_t n) {
               return ::send(fd, at, n, MSG_NOSIGNAL);
           }) == 0;
}

// Bytes that do not fit in the socket buffer are lost, and the caller is not told.
void sendWithoutWaiting(int fd, std::string_view bytes) {
    [[maybe_unused]] const ssize_t sent =
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// `size` must be above 0, since a zero-byte recv looks like the end. Errors other than EINTR and
// "nothing yet" count as the end too.
ChannelRead readChannel(int fd, char* into, std::size_t size, bool wait) {
    for (;;) {
        const ssize_t got = ::recv(fd, into, size, wait ? 0 : MSG_DONTWAIT);
        if (got > 0)
            return {static_cast<std::size_t>(got), false};
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK))
            return {};
        return {0, true};
    }
}

void endChannel(int fd) {
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace kestrix::platform
