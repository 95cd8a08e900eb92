// Macro replacement with random tables and values: it ends, and never returns more than its
// bound (it throws instead). Launch-chain items keep within the system's limits.
#include "core/CommandLine.h"
#include "core/LaunchChain.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Lines of the input: the text first, then alternating macro names and values.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    std::vector<std::string> macros, arguments{"/opt/kestrix"};
    for (std::size_t i = 1; i + 1 < lines.size(); i += 2) {
        macros.push_back(lines[i]);
        arguments.push_back(lines[i + 1]);
    }
    constexpr std::size_t limit = 64 * 1024;
    try {
        if (kestrix::replaceMacros(lines[0], macros, arguments, limit).size() > limit)
            std::abort();
    } catch (const kestrix::ArgumentsTooLong&) {
    }
    try {
        const auto items = kestrix::argumentItems(lines[0], [&](const std::string& text) {
            return kestrix::replaceMacros(text, macros, arguments);
        });
        std::size_t total = 0;
        for (const std::string& item : items) {
            if (item.size() > kestrix::kMaxArgumentBytes || item.find('\0') != std::string::npos)
                std::abort();
            total += item.size() + 1;
        }
        if (total > kestrix::kMaxArgumentsBytes)
            std::abort();
    } catch (const std::logic_error&) {
    }
    return 0;
}
