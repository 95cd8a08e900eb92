/*
 * Closes an owner's old descriptor when a different one replaces it, and gives the process's real
 * user ID.
 */
#include "platform/Descriptor.h"

#include <unistd.h>

namespace kestrix::platform {

void Descriptor::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

UserId thisUser() {
    return ::getuid();
}

} // namespace kestrix::platform
