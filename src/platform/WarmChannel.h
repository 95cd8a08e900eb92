#pragma once

#include "platform/Descriptor.h"

#include <optional>
#include <string>

namespace kestrix::platform {

// The channel between kestrix-client and a resident Kestrix: a Unix socket per user and
// display in $XDG_RUNTIME_DIR/kestrix/ (the folder 0700, the socket 0600), each side checking
// that the other runs as the same user. Messages are a 4-byte length and that many bytes.

// The folder, made if missing. Nothing without XDG_RUNTIME_DIR, or when the folder is not
// this user's own and private (then no warm start happens at all).
std::optional<std::string> warmFolder(bool create);
// The socket and the lock file of one display in that folder.
std::string warmSocketPath(const std::string& folder, const std::string& display);
std::string warmLockPath(const std::string& folder, const std::string& display);

// Client side: connects, checks that the peer runs as `expectedUser`, sends `request` and
// waits, without a limit, for the reply (a menu stays open as long as the user wants).
// Nothing on any failure: no socket, a refused peer, a peer that dies or answers nonsense.
std::optional<std::string> exchangeWarmMessage(const std::string& socketPath,
                                               const std::string& request, UserId expectedUser);

// Server side. A listening socket at `socketPath` (a stale socket there replaced), or none.
Descriptor listenWarm(const std::string& socketPath);
// The next connection whose peer runs as `expectedUser`, or none (none waiting, or refused
// and closed).
Descriptor acceptWarm(int listener, UserId expectedUser);
// One whole message from a connection, waiting at most `timeoutMs` for it; nothing when it
// does not come, is too large, or the peer is gone.
std::optional<std::string> readWarmMessage(int fd, int timeoutMs);
bool writeWarmMessage(int fd, const std::string& message);
// Whether the peer of a connection has hung up (without reading from it).
bool warmPeerGone(int fd);

// Holds the lock that makes one resident instance per user and display, while the descriptor
// lives; none when another instance holds it.
Descriptor lockWarm(const std::string& lockPath);

} // namespace kestrix::platform
