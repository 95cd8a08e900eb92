// A host's tools.ini: the free-slot search, the installation and the import on any file.
// After writing Kestrix into the slot the search found, the slot reads back as Kestrix's.
#include "core/HostTools.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kestrix::SelfEntry self{
        "/opt/kestrix/kestrix", "\"%HEX_FILE_NAME\" Dummy", "Kestrix", {}};
    kestrix::IniFile tools = kestrix::IniFile::parse(text);
    const auto rows = kestrix::importedToolRows(tools).rows;
    if (rows.size() > std::max<std::size_t>(5000, size))
        std::abort();
    int slot = kestrix::lowestFreeSlot(tools);
    if (slot == -1)
        return 0;
    const bool rebuild = slot < 0;
    if (rebuild)
        slot = 0;
    kestrix::writeSelfEntry(tools, slot, rebuild, self);
    const kestrix::IniFile reread =
        kestrix::IniFile::parse(kestrix::replaceAll(tools.toText(), "\r\n", "\n"));
    if (!kestrix::slotHoldsSelf(reread, slot, self))
        std::abort();
    return 0;
}
