#include "orchestration/SettingsStore.h"

#include "platform/Files.h"
#include "platform/HostToolsFile.h"

#include <utility>

namespace kestrix {

namespace {
// The file's bytes and their stamp, read once.
std::pair<std::optional<std::string>, FileStamp> readStamped(const std::string& path) {
    const std::optional<platform::FileStatus> status = platform::fileStatus(path);
    std::optional<std::string> text = platform::readWholeFile(path, kMaxSettingsBytes);
    FileStamp stamp = stampOf(text, status ? status->modifiedNs : 0);
    return {std::move(text), stamp};
}
} // namespace

StoredSettings SettingsStore::read(const std::string& path) {
    auto [text, stamp] = readStamped(path);
    StoredSettings stored = readStoredSettings(text ? IniFile::parse(*text) : IniFile());
    stored.stamp = stamp;
    return stored;
}

THandleGenerator SettingsStore::load(SettingsData& data) {
    loadError_.clear();
    try {
        StoredSettings stored =
            preloaded_.valid() ? std::exchange(preloaded_, {}).get() : read(path());
        loadSettings(stored, data);
        known_ = stored.stamp;
        return std::move(stored.handles);
    } catch (const std::exception& error) {
        // Start-up goes on with what it has; the configuration window tells the user, and a
        // save keeps a copy of the file first, so tools that were not read are not lost.
        loadError_ = error.what();
        throw;
    }
}

SettingsStore::SaveOutcome SettingsStore::save(const SettingsData& data,
                                               const std::function<Conflict()>& ask) {
    if (!loadError_.empty() && platform::fileExists(path())) {
        platform::copyFile(path(), backupPath());
        loadError_.clear(); // the copy is made; later saves need none
    }
    const auto [text, stamp] = readStamped(path());
    if (known_ && ask && !stamp.sameContents(*known_)) {
        switch (ask()) {
        case Conflict::Overwrite:
            break;
        case Conflict::Reload:
            return SaveOutcome::Reload;
        case Conflict::Cancel:
            return SaveOutcome::Cancelled;
        }
    }
    IniFile ini = text ? IniFile::parse(*text) : IniFile();
    saveSettings(ini, data);
    platform::makeFolders(places_.settingsFolder);
    const std::string written = ini.toText();
    platform::writeFileAtomically(path(), written);
    const std::optional<platform::FileStatus> status = platform::fileStatus(path());
    known_ = stampOf(written, status ? status->modifiedNs : 0);
    return SaveOutcome::Saved;
}

} // namespace kestrix
