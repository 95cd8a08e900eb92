// A project's tool file comes with someone else's repository, and trust records are read back
// from the state file: any file gives rows without a fault, and any path trusted is trusted
// again after a save, with no other path trusted by it.
#include "core/IniFile.h"
#include "core/ProjectTools.h"
#include "core/ToolTable.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)kestrix::projectToolRows(kestrix::IniFile::parse(bytes), "/w/project");
    const kestrix::IniFile state = kestrix::IniFile::parse(bytes);
    (void)kestrix::projectToolsTrusted(state, bytes, "h");
    const std::string hash(64, 'a');
    kestrix::IniFile trust = kestrix::IniFile::parse(bytes);
    kestrix::trustProjectTools(trust, bytes, hash);
    const kestrix::IniFile back = kestrix::IniFile::parse(trust.toText());
    if (!kestrix::projectToolsTrusted(back, bytes, hash))
        std::abort();
    const std::string other = std::string(bytes) + "x";
    if (kestrix::projectToolsTrusted(back, other, hash) &&
        !kestrix::projectToolsTrusted(state, other, hash))
        std::abort();
    return 0;
}
