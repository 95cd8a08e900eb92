#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestrix {

// Random access to the bytes of a file that may be large or hostile: `read` fills `out` with
// exactly `length` bytes from `offset`, or returns false.
struct ByteReader {
    std::uint64_t size = 0;
    std::function<bool(std::uint64_t offset, std::size_t length, char* out)> read;
};

// Bounds of one icon group: more images than this are not read, and an image or a whole
// group larger than these is taken as damage.
inline constexpr std::size_t kMaxIconGroupImages = 64;
inline constexpr std::size_t kMaxIconImageBytes = 4u << 20;
inline constexpr std::size_t kMaxIconGroupBytes = 16u << 20;

// The first icon group of a Windows program or library (a PE file: the group that Windows
// shows for the file), as the bytes of an .ico file holding each of its images, in the
// group's order. Nothing when the file is not a PE file, holds no icon, or is damaged where
// the icon would be; only the headers, the resource directories and the group's own images
// are read, each bounded.
std::optional<std::string> firstIconGroupOf(const ByteReader& file);

} // namespace kestrix
