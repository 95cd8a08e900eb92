/*
 * Holds an exclusive flock on a file for the object's lifetime; the constructor retries without
 * blocking until the wait runs out and throws FileError when it gets no lock.
 */
#include "platform/FileLock.h"

#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace kestrix::platform {

FileLock::FileLock(const std::string& path, std::chrono::milliseconds wait) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path; a new file is open to its
    // owner alone.
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0)
        throw FileError("Cannot open the lock file \"" + path + "\": " + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(200);
    while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        // Checked after a failed try, so a wait of 0 still tries once. The descriptor is closed by
        // hand because no destructor runs when a constructor throws.
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(descriptor_);
            throw FileError("Cannot lock \"" + path + "\": " +
                            (error == EWOULDBLOCK ? std::string("another process holds it")
                                                  : std::string(std::strerror(error))));
        }
        // Updates under the lock take microseconds; a short, growing pause keeps waiting
        // cheap without a busy loop.
        std::this_thread::sleep_for(pause);
        // 200, 400, 800 µs and so on, up to 20 ms.
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
}

FileLock::~FileLock() {
    ::close(descriptor_); // releases the lock
}

} // namespace kestrix::platform
