#pragma once

#include <utility>

namespace kestrix::platform {

// Owns one open descriptor of the system (a file, a socket, a lock), closed when it goes or
// is replaced. An empty one holds none.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the one held (unless it is `fd`) and holds `fd`.
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// Who runs a process, as a peer of the warm channel is checked against.
using UserId = unsigned;
// The user this process runs as.
UserId thisUser();

} // namespace kestrix::platform
