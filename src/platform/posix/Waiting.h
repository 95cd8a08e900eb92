#pragma once

// Waiting on one descriptor with a time limit, as the warm channel and the start-up checks
// do it: a deadline for a whole exchange, and poll retried when a signal interrupts it.
#include <chrono>
#include <poll.h>

namespace kestrix::platform::posix {

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline deadlineIn(int timeoutMs) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

// What is left until `deadline`, for poll (never negative, which would mean "no limit").
inline int msUntil(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits up to `timeoutMs` (-1: without limit) for anything on `fd`: what poll reported, 0
// when the time ran out, -1 when poll failed.
inline int pollOne(int fd, short events, int timeoutMs) {
    pollfd one{fd, events, 0};
    for (;;) {
        const int n = ::poll(&one, 1, timeoutMs);
        if (n > 0)
            return one.revents;
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

// Whether `fd` became ready for `events` within `timeoutMs` (-1: without limit).
inline bool waitFor(int fd, short events, int timeoutMs) {
    const int revents = pollOne(fd, events, timeoutMs);
    return revents > 0 && (revents & events) != 0;
}

} // namespace kestrix::platform::posix
