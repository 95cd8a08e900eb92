#pragma once

#include <chrono>
#include <string>

namespace kestrix::platform {

// An exclusive lock between processes on a lock file (made, private to the user, when missing;
// never removed, since removing it would let two holders lock two different files). Held until
// the object goes; the system releases it when its holder dies, so a killed process never
// leaves it taken. A lock another process holds is waited for up to `wait`, then FileError, so
// a stopped holder slows its peers down but never freezes them.
class FileLock {
public:
    FileLock(const std::string& path, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int descriptor_ = -1;
};

} // namespace kestrix::platform
