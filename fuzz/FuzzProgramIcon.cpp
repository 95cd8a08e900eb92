// A Windows program's first icon group, read from any bytes. Whatever the file claims, the
// reader asks for no more than the bounds allow, and what it assembles is an .ico file whose
// directory fits in it.
#include "core/ProgramIcon.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t requested = 0;
    const kestrix::ByteReader reader{
        size, [&](std::uint64_t offset, std::size_t length, char* out) {
            requested += length;
            if (offset > size || length > size - offset)
                std::abort(); // the reader never asks beyond the end it was told
            std::memcpy(out, data + offset, length);
            return true;
        }};
    const auto ico = kestrix::firstIconGroupOf(reader);
    if (requested > kestrix::kMaxIconGroupBytes + (4u << 20))
        std::abort();
    if (ico) {
        if (ico->size() < 6 + 16 || ico->size() > kestrix::kMaxIconGroupBytes + 64 * 16 + 6)
            std::abort();
        const auto count = static_cast<std::size_t>(static_cast<unsigned char>((*ico)[4]) |
                                                    static_cast<unsigned char>((*ico)[5]) << 8);
        if (count == 0 || count > kestrix::kMaxIconGroupImages || 6 + 16 * count > ico->size())
            std::abort();
    }
    return 0;
}
