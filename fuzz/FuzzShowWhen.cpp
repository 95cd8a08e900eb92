// A tool's "show when" condition is typed by hand and its values come from the IDE: any
// condition parses or says what is wrong, and any pattern matches any value without a fault,
// in time that no pattern can make quadratic for parts without '?'.
#include "core/MacroTable.h"
#include "core/ShowWhen.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const kestrix::MacroTable table;
    const kestrix::ShowWhen condition = kestrix::parseShowWhen(bytes, table.allMacros());
    (void)kestrix::showWhenHolds(condition,
                                 [&bytes](std::string_view) { return std::string(bytes); });
    const std::size_t cut = bytes.find('\n');
    if (cut != std::string_view::npos)
        (void)kestrix::globMatches(bytes.substr(0, cut), bytes.substr(cut + 1));
    return 0;
}
