#pragma once

#include "platform/Descriptor.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrix::platform {

// The channel between kestrix-run and the window that shows its run: a connected stream
// socket that carries framed messages both ways (the run's request and events one way, Stop
// and Run Again back; see core/OutputRun.h). Every system call of it is here; what the
// messages mean is core's, and who opens the window is the runner's.

// Both ends of a new channel, closed on exec: the runner keeps one, the window's process gets
// the other. Nothing, with the system's error number in `error`, when none can be made.
struct OutputChannelEnds {
    Descriptor runner;
    Descriptor window;
};
std::optional<OutputChannelEnds> makeOutputChannel(int* error = nullptr);

// Reads and writes on `fd` wait from now on (a connection the resident accepted was made
// without waiting).
void makeChannelWait(int fd);

// Writes all of `bytes`, waiting while the peer reads; false once the peer is gone (never a
// SIGPIPE).
bool writeToChannel(int fd, std::string_view bytes);

// Sends a short message without waiting: one the channel cannot take now is dropped.
void sendWithoutWaiting(int fd, std::string_view bytes);

// One read of a channel: `bytes` read into the buffer, or `ended` once the peer is gone (or
// the channel failed); neither when a read that does not wait found nothing yet.
struct ChannelRead {
    std::size_t bytes = 0;
    bool ended = false;
};
ChannelRead readChannel(int fd, char* into, std::size_t size, bool wait);

// Ends the channel both ways but keeps the descriptor: the peer's reads see the end, and so
// does a reader of this end on another thread, which may then close it.
void endChannel(int fd);

} // namespace kestrix::platform
