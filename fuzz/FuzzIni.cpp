// The settings reader and writer: whatever is read, what is written reads back the same, and
// loading it as settings stays within its bounds.
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/ToolList.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kestrix::IniFile ini = kestrix::IniFile::parse(text);
    const std::string written = ini.toText();
    if (kestrix::IniFile::parse(written).toText() != written)
        std::abort();
    kestrix::THandleGenerator handles = kestrix::makeToolHandleGenerator();
    kestrix::SettingsData settings;
    kestrix::loadSettings(ini, handles, settings);
    if (settings.tools.size() > std::max<std::size_t>(5000, size))
        std::abort();
    return 0;
}
