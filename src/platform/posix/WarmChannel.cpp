/*
 * Carries length-prefixed messages over Unix stream sockets between processes of one user, with a
 * client side that connects and exchanges, and a server side that listens and collects. The server
 * takes the lock with lockWarm, then calls listenWarm, and gives the listener to a WarmInbox. The
 * inbox's own thread accepts connections, gathers their bytes and queues whole messages together
 * with the still open connection, so that the receiver can answer on it. That thread and the
 * caller of take() share the arrivals under a mutex, and an eventfd wakes the caller's event loop.
 */
#include "platform/WarmChannel.h"

#include "core/LittleEndian.h"
#include "core/WarmProtocol.h"
#include "platform/posix/Waiting.h"
#include "platform/posix/WriteLoop.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kestrix::platform {

using posix::Deadline;
using posix::deadlineIn;
using posix::msUntil;
using posix::waitFor;

namespace {

// Fails rather than cut a long path short, since a shortened one would name another socket. The
// NUL must fit too: sun_path holds 108 bytes on Linux, so a path of 107 bytes passes and one of
// 108 does not.
bool addressOf(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends. A failed query gives no value, which compares unequal to any expected user, and the
// callers then refuse the connection.
std::optional<uid_t> peerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

// Reads exactly `size` bytes, waiting until `deadline` in all (none: without limit).
bool readAll(int fd, char* into, std::size_t size, std::optional<Deadline> deadline) {
    // A size of 0 succeeds without touching the socket, which is how the body of an empty message
    // is read. The deadline is a fixed point in time, so a peer sending one byte at a time does
    // not extend it.
    while (size > 0) {
        if (!waitFor(fd, POLLIN, deadline ? msUntil(*deadline) : -1))
            return false;
        const ssize_t n = ::recv(fd, into, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Here 0 means that the peer closed before all the bytes came; a partial read counts as
        // failure.
        if (n <= 0)
            return false;
        into += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Without `create` the folder must already exist. With it, a folder that is already there is
// accepted, but goes through the same checks as a new one: mode 0750, for example, leaves 050
// after the mask 077 and is refused.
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

// Makes a display name usable as part of a file name: ":1.0" becomes "_1.0", and a slash becomes
// "_" too, so the result stays within the folder. The cast matters because isalnum is undefined
// for negative char values.
std::string displayFileName(const std::string& display) {
    std::string name;
    for (const char c : display)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ? c : '_';
    return name.empty() ? "_" : name;
}

// The socket and the lock of one display differ in their ending alone, so both sides find them
// from the same folder and display.
std::string warmSocketPath(const std::string& folder, const std::string& display) {
    return folder + "/resident-" + displayFileName(display) + ".sock";
}

std::string warmLockPath(const std::string& folder, const std::string& display) {
    return folder + "/resident-" + displayFileName(display) + ".lock";
}

// Gives an invalid descriptor when the path does not fit, nobody listens, the queue is full or the
// listener belongs to another user. The user is checked before anything is sent, so a request does
// not reach a stranger's process.
Descriptor connectWarm(const std::string& socketPath, UserId expectedUser) {
    sockaddr_un address{};
    if (!addressOf(socketPath, address))
        return Descriptor();
    // Non-blocking: a Unix socket whose listener takes no more connections refuses at once
    // (EAGAIN) instead of leaving the caller waiting for a stopped instance.
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        peerUser(fd.get()) != expectedUser)
        return Descriptor();
    return fd;
}

// One request and one reply on a fresh connection. `timeoutMs` starts to count once the request is
// written and covers the reply alone; writing has its own limit in writeWarmMessage. The caller
// gets the same empty result whichever step failed.
std::optional<std::string> exchangeWarmMessage(const std::string& socketPath,
                                               const std::string& request, UserId expectedUser,
                                               int timeoutMs) {
    const Descriptor fd = connectWarm(socketPath, expectedUser);
    if (!fd.valid() || !writeWarmMessage(fd.get(), request))
        return std::nullopt;
    return readWarmMessage(fd.get(), timeoutMs);
}

Descriptor listenWarm(const std::string& socketPath) {
    sockaddr_un address{};
    if (!addressOf(socketPath, address))
        return Descriptor();
    // Only a socket is replaced: the lock is held, so no live instance listens there.
    struct stat st {};
    // bind fails on a path that exists, so a socket left by an earlier instance has to go first.
    // lstat does not follow a symbolic link, so a link counts as something other than a socket and
    // makes this fail.
    if (::lstat(socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || ::unlink(socketPath.c_str()) != 0)
            return Descriptor();
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Descriptor();
    // The umask keeps the socket closed to others from the moment bind creates it; the later chmod
    // sets the exact mode, and listen comes last, so nobody can connect before the mode is right.
    // The umask belongs to the whole process and is therefore put back straight after bind.
    const mode_t previous = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    // Room for a burst of clients while the reading thread catches up: a client finding the
    // queue full starts cold rather than wait.
    if (!bound || ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return Descriptor();
    }
    return Descriptor(fd);
}

// An invalid result means either that no connection was waiting or that the one taken came from
// another user and was closed. The caller cannot tell these apart.
Descriptor acceptWarm(int listener, UserId expectedUser) {
    // Non-blocking, so that a reply to a client that does not read waits only as long as
    // writeWarmMessage allows.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return Descriptor();
    if (peerUser(fd) != expectedUser) {
        ::close(fd);
        return Descriptor();
    }
    return Descriptor(fd);
}

std::optional<std::string> readWarmMessage(int fd, int timeoutMs) {
    // One deadline covers the header and the body together; a negative `timeoutMs` means no limit.
    const std::optional<Deadline> deadline =
        timeoutMs < 0 ? std::nullopt : std::optional(deadlineIn(timeoutMs));
    char head[4];
    if (!readAll(fd, head, 4, deadline))
        return std::nullopt;
    const std::size_t size = readLE32(head);
    // Checked before the string is allocated, so a peer cannot make this process reserve up to 4
    // GiB by announcing a huge length.
    if (size > kMaxWarmMessageBytes)
        return std::nullopt;
    std::string message(size, '\0');
    if (!readAll(fd, message.data(), size, deadline))
        return std::nullopt;
    return message;
}

// The frame is a 4-byte little-endian length followed by the bytes: "hello" goes out as 05 00 00
// 00 and 5 letters, 9 bytes in all. MSG_NOSIGNAL turns a closed peer into an error instead of
// SIGPIPE, and each wait for room in the socket ends after 1000 ms.
bool writeWarmMessage(int fd, const std::string& message) {
    if (message.size() > kMaxWarmMessageBytes)
        return false;
    std::string framed;
    framed.reserve(4 + message.size());
    appendLE32(framed, static_cast<std::uint32_t>(message.size()));
    framed += message;
    return writeLoop(
               framed.data(), framed.size(),
               [fd](const char* at, std::size_t n) { return ::send(fd, at, n, MSG_NOSIGNAL); },
               [fd] { return waitFor(fd, POLLOUT, 1000); }) == 0;
}

// Looks without waiting. Nothing to report, or a failed poll, counts as still there. A peer that
// merely shut down its sending side counts as gone, because POLLRDHUP reports that too.
bool warmPeerGone(int fd) {
    pollfd one{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&one, 1, 0) <= 0)
        return false;
    if (one.revents & (POLLHUP | POLLRDHUP | POLLERR))
        return true;
    char byte = 0;
    // Peeking leaves unread bytes in place for a later reader; a result of 0 is the end of the
    // stream.
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

namespace {

// Connections still sending their message; more are closed at once, so that a flood cannot
// exhaust the instance's descriptors.
constexpr std::size_t kMaxWaitingConnections = 32;

// A connection whose message is not complete yet. `bytes` includes the 4-byte length, and
// `deadline` is set on accepting and not moved when more bytes arrive.
struct Incoming {
    Descriptor connection;
    Deadline deadline;
    std::string bytes;
};

// Reads what is there without waiting; true when the connection is to be dropped (gone,
// failed, or announcing more than a message may hold).
bool readSome(Incoming& incoming) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(incoming.connection.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        if (n == 0)
            return true;
        incoming.bytes.append(buffer, static_cast<std::size_t>(n));
        // The length is judged as soon as its 4 bytes are there, before the body is collected. The
        // check after it bounds what is kept when a peer sends more than it announced.
        if (incoming.bytes.size() >= 4 && readLE32(incoming.bytes.data()) > kMaxWarmMessageBytes)
            return true;
        if (incoming.bytes.size() > 4 + kMaxWarmMessageBytes)
            return true;
    }
}

// The message, once whole.
std::optional<std::string> wholeMessage(const Incoming& incoming) {
    // Until 4 bytes are there the length itself is unknown. With a length of 5, the message is
    // whole from 9 bytes on, and bytes past those are left out of the result.
    if (incoming.bytes.size() < 4)
        return std::nullopt;
    const std::size_t size = readLE32(incoming.bytes.data());
    if (incoming.bytes.size() < 4 + size)
        return std::nullopt;
    return incoming.bytes.substr(4, size);
}

} // namespace

struct WarmInbox::State {
    Descriptor listener;
    UserId expectedUser;
    int deadlineMs;
    // Readable while arrivals wait (the count of completions, reset by take()).
    Descriptor ready{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    // Written once to end the thread.
    Descriptor stop{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    // Guards `arrivals` alone. The listener, user and time limit are set before the thread starts
    // and are not changed afterwards.
    std::mutex mutex;
    std::vector<Arrival> arrivals;
    std::thread thread;

    void run();
    void deliver(Descriptor connection, std::string message) {
        {
            const std::lock_guard lock(mutex);
            arrivals.push_back({std::move(connection), std::move(message)});
        }
        // Signalled after the arrival is queued, so whoever wakes up on `ready` finds it in the
        // list.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(ready.get(), &one, sizeof one);
    }
};

void WarmInbox::State::run() {
    std::vector<Incoming> waiting;
    for (;;) {
        // Built anew in each pass: stop first, listener second, then the waiting connections in
        // order, so that waiting[i] belongs to watched[i + 2].
        std::vector<pollfd> watched{{stop.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
        Deadline next = Deadline::max();
        for (const Incoming& incoming : waiting) {
            watched.push_back({incoming.connection.get(), POLLIN, 0});
            next = std::min(next, incoming.deadline);
        }
        // Sleeps until the nearest deadline, or without limit when nobody is waiting;
        // Deadline::max() therefore does not get as far as msUntil. After an interrupted poll the
        // revents are still 0, and the pass just sorts out late connections.
        const int n = ::poll(watched.data(), watched.size(), waiting.empty() ? -1 : msUntil(next));
        if (n < 0 && errno != EINTR)
            return;
        if (watched[0].revents)
            return;
        // Each waiting connection: read what came, hand over what is whole, drop what is
        // gone or late.
        std::vector<Incoming> still;
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Incoming& incoming = waiting[i];
            const bool drop = watched[i + 2].revents != 0 && readSome(incoming);
            // Tested before `drop`, because a client may send its whole message and close at once:
            // readSome then reports the end of the stream, yet the message still counts.
            if (auto message = wholeMessage(incoming))
                deliver(std::move(incoming.connection), std::move(*message));
            else if (!drop && now < incoming.deadline)
                still.push_back(std::move(incoming));
        }
        waiting = std::move(still);
        // New connections are taken after the loop above, since adding to `waiting` earlier would
        // break the match between its indexes and those of `watched`.
        if (watched[1].revents & POLLIN) {
            for (;;) {
                Descriptor connection = acceptWarm(listener.get(), expectedUser);
                // None waiting, or a refused peer (closed): the next poll sees any others.
                if (!connection.valid())
                    break;
                if (waiting.size() >= kMaxWaitingConnections)
                    continue; // closed unread
                Incoming incoming{std::move(connection), deadlineIn(deadlineMs), {}};
                // Read at once, so a client that has already sent everything is handed over
                // without another poll.
                readSome(incoming);
                if (auto message = wholeMessage(incoming))
                    deliver(std::move(incoming.connection), std::move(*message));
                else
                    waiting.push_back(std::move(incoming));
            }
        }
    }
}

WarmInbox::WarmInbox(Descriptor listener, UserId expectedUser, int deadlineMs)
    : state_(std::make_unique<State>()) {
    state_->listener = std::move(listener);
    state_->expectedUser = expectedUser;
    state_->deadlineMs = deadlineMs;
    // Started last, when all the fields it reads are set. It holds a plain pointer to the state,
    // which stays valid because the destructor joins the thread before the state is freed.
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

WarmInbox::~WarmInbox() {
    // The thread does not read `stop`, so it stays readable and is noticed even if the thread is
    // busy when it is written. Connections still waiting are dropped.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(state_->stop.get(), &one, sizeof one);
    state_->thread.join();
}

int WarmInbox::readyDescriptor() const {
    return state_->ready.get();
}

std::vector<WarmInbox::Arrival> WarmInbox::take() {
    // The count is reset before the list is taken. An arrival in between leaves `ready` readable
    // and costs at most one empty take(); the other way round its wake-up would be lost while it
    // sat in the list.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(state_->ready.get(), &count, sizeof count);
    const std::lock_guard lock(state_->mutex);
    return std::exchange(state_->arrivals, {});
}

// Ends in one of three ways: the held lock, `true` when another holder has it, or an error text.
// The lock lasts as long as the returned descriptor stays open, and the kernel drops it when the
// process ends, so a leftover file does not block the next start.
WarmLock lockWarm(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        return {{},
                false,
                error == ELOOP ? "the lock " + lockPath + " is a symbolic link, not a file"
                               : "cannot open the lock " + lockPath + ": " + std::strerror(error)};
    }
    Descriptor lock(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before the strings are built, since allocating may change errno.
        const int error = errno;
        if (error == EWOULDBLOCK)
            return {{}, true, {}};
        return {{}, false, "cannot lock " + lockPath + ": " + std::strerror(error)};
    }
    return {std::move(lock), false, {}};
}

} // namespace kestrix::platform
