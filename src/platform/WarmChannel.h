#pragma once

#include "platform/Descriptor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::platform {

// The channel between kestrix-client and a resident Kestrix: a Unix socket per user and
// display in $XDG_RUNTIME_DIR/kestrix/ (the folder 0700, the socket 0600), each side checking
// that the other runs as the same user. Messages are a 4-byte length and that many bytes.

// The folder, made if missing. Nothing without XDG_RUNTIME_DIR, or when the folder is not
// this user's own and private (then no warm start happens at all).
std::optional<std::string> warmFolder(bool create);
// A display's name as a part of a file name: ":0" and "host:1.0" alike.
std::string displayFileName(const std::string& display);
// The socket and the lock file of one display in that folder.
std::string warmSocketPath(const std::string& folder, const std::string& display);
std::string warmLockPath(const std::string& folder, const std::string& display);

// Client side: a connection to the instance at `socketPath` whose peer runs as
// `expectedUser`; none when there is no socket, the peer is refused, or the instance does not
// take connections (stopped with its queue full): connecting never waits.
Descriptor connectWarm(const std::string& socketPath, UserId expectedUser);
// Connects, sends `request` and waits at most `timeoutMs` (-1: without limit) for one reply.
// Nothing on any failure: no socket, a refused peer, a peer that dies, is silent or answers
// nonsense.
std::optional<std::string> exchangeWarmMessage(const std::string& socketPath,
                                               const std::string& request, UserId expectedUser,
                                               int timeoutMs);

// Server side. A listening socket at `socketPath` (a stale socket there replaced), or none.
Descriptor listenWarm(const std::string& socketPath);
// The next connection whose peer runs as `expectedUser`, or none (none waiting, or refused
// and closed).
Descriptor acceptWarm(int listener, UserId expectedUser);
// One whole message from a connection, waiting at most `timeoutMs` in all (-1: without
// limit) for it; nothing when it does not come in time, is too large, or the peer is gone.
std::optional<std::string> readWarmMessage(int fd, int timeoutMs);
bool writeWarmMessage(int fd, const std::string& message);
// Whether the peer of a connection has hung up (without reading from it).
bool warmPeerGone(int fd);

// Accepts the connections of a listening socket and reads each one's message on a thread of
// its own, so that no connection, silent or sending a byte at a time, can hold up the
// caller's event loop or another connection: a message not whole within `deadlineMs` of its
// connection is dropped with it, and past a bound of waiting connections new ones are closed.
class WarmInbox {
public:
    struct Arrival {
        Descriptor connection;
        std::string message;
    };
    WarmInbox(Descriptor listener, UserId expectedUser, int deadlineMs);
    // Stops the thread; connections not yet taken are closed.
    ~WarmInbox();
    WarmInbox(const WarmInbox&) = delete;
    WarmInbox& operator=(const WarmInbox&) = delete;

    // Readable while arrivals wait to be taken: what the caller's event loop watches.
    int readyDescriptor() const;
    // The whole messages that came since the last call, in the order they were completed.
    std::vector<Arrival> take();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Holds the lock that makes one resident instance per user and display, while the descriptor
// lives. None when another instance holds it (`heldElsewhere` set) or the lock file cannot be
// opened as a file of its own (`why` the reason: a symbolic link is never followed).
struct WarmLock {
    Descriptor held;
    bool heldElsewhere = false;
    std::string why;
};
WarmLock lockWarm(const std::string& lockPath);

} // namespace kestrix::platform
