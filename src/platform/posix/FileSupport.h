#pragma once

// What the POSIX implementations of the platform's file functions share: the one owner of a
// descriptor, the error every file function throws, and the colon-list splitter.
#include "platform/Descriptor.h"
#include "platform/Files.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace kestrix::platform::posix {

// The entries of a colon-separated list (PATH, XDG_DATA_DIRS), empty ones included.
inline std::vector<std::string_view> listEntries(std::string_view list) {
    std::vector<std::string_view> entries;
    for (;;) {
        const std::size_t colon = list.find(':');
        entries.push_back(list.substr(0, colon));
        if (colon == std::string_view::npos)
            return entries;
        list.remove_prefix(colon + 1);
    }
}

// A FileError that names what failed, on which path, in the system's words.
[[noreturn]] inline void fail(const std::string& what, const std::string& path, int error) {
    throw FileError(what + " \"" + path + "\": " + std::strerror(error));
}

using FileDescriptor = Descriptor;

} // namespace kestrix::platform::posix
