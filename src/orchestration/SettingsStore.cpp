#include "orchestration/SettingsStore.h"

#include "platform/Files.h"
#include "platform/HostToolsFile.h"

#include <utility>

namespace kestrix {

StoredSettings SettingsStore::read(const std::string& path) {
    return readStoredSettings(platform::loadIniFile(path));
}

THandleGenerator SettingsStore::load(SettingsData& data) {
    loadError_.clear();
    try {
        StoredSettings stored =
            preloaded_.valid() ? std::exchange(preloaded_, {}).get() : read(path());
        loadSettings(stored, data);
        return std::move(stored.handles);
    } catch (const std::exception& error) {
        // Start-up goes on with what it has; the configuration window tells the user, and a
        // save keeps a copy of the file first, so tools that were not read are not lost.
        loadError_ = error.what();
        throw;
    }
}

void SettingsStore::save(const SettingsData& data) {
    if (!loadError_.empty() && platform::fileExists(path())) {
        platform::copyFile(path(), backupPath());
        loadError_.clear(); // the copy is made; later saves need none
    }
    IniFile ini = platform::loadIniFile(path());
    saveSettings(ini, data);
    platform::makeFolders(places_.settingsFolder);
    platform::updateIniFile(path(), ini);
}

} // namespace kestrix
