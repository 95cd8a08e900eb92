#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

namespace kestrix::platform {

// Writes all `size` bytes at `data` through `write` (one ::write or ::send: it returns what
// that call returns), again after a signal broke in. 0 when all was written, else the system's
// error number of the call that failed (EPIPE for a peer that took nothing). `again`, called on
// EAGAIN, decides whether to try once more (after waiting for room) or give up.
template <typename Write, typename Again>
int writeLoop(const char* data, std::size_t size, Write write, Again again) {
    while (size > 0) {
        const ssize_t n = write(data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (again())
                continue;
            return EAGAIN;
        }
        if (n < 0)
            return errno;
        if (n == 0)
            return EPIPE;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

template <typename Write> int writeLoop(const char* data, std::size_t size, Write write) {
    return writeLoop(data, size, write, [] { return false; });
}

} // namespace kestrix::platform
