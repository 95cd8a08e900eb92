#include "orchestration/StateFile.h"

#include "platform/Files.h"

namespace kestrix {

namespace {
constexpr std::size_t kMaxStateBytes = 1u << 20;
} // namespace

IniFile readStateFile(const std::string& path) {
    if (path.empty())
        return {};
    try {
        const auto bytes = platform::readWholeFile(path, kMaxStateBytes);
        return bytes ? IniFile::parse(*bytes) : IniFile();
    } catch (const std::exception&) {
        return {}; // forgotten, as a missing file is
    }
}

void updateStateFile(const std::string& path, const std::function<void(IniFile&)>& change) {
    if (path.empty())
        return;
    IniFile state = readStateFile(path); // what the other sections keep stays
    change(state);
    platform::makeFolders(platform::folderWithSeparator(path));
    platform::writeFileAtomically(path, state.toText());
}

} // namespace kestrix
