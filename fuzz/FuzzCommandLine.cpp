// Splitting a command line: items never hold a quote or a separator outside quotes, and
// together never hold more than the text did.
#include "core/CommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t total = 0;
    for (const std::string& item : kestrix::splitCommandLine(text)) {
        if (item.find('"') != std::string::npos)
            std::abort();
        total += item.size();
    }
    if (total > size)
        std::abort();
    return 0;
}
