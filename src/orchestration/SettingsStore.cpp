/*
 * Loads and saves the settings file and notices when its contents changed in between. A load
 * applies the preloaded result, or a fresh read, to the caller's data and keeps the file's stamp
 * in known_. A save reads the file again, compares that stamp, lets the caller settle a conflict,
 * and merges the data's keys into the text it just read. A failed load leaves loadError_ set,
 * which makes a later save back the file up first. Recovery copies use the same merge but go to a
 * new file and change neither the stamp nor the error.
 */
#include "orchestration/SettingsStore.h"

#include "platform/Files.h"
#include "platform/HostToolsFile.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kestrix {

namespace {
// The file's bytes and their stamp, read once.
std::pair<std::optional<std::string>, FileStamp> readStamped(const std::string& path) {
    // The time is taken before the bytes, so a write between the two pairs new contents with an
    // older time, not old contents with a newer one.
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
        // Set only once the settings are applied, so a failed load leaves the earlier stamp in
        // place.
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
        // If the copy throws, loadError_ stays set and nothing has been written: the next save
        // tries the copy again.
        platform::copyFile(path(), backupPath());
        loadError_.clear(); // the copy is made; later saves need none
    }
    // Read again even when nobody is asked, since the text is the base of the merge: keys that are
    // not in the data survive from the file as it is now.
    const auto [text, stamp] = readStamped(path());
    // Without a known stamp there is nothing to compare, so the save goes ahead unasked.
    if (known_ && ask && !stamp.sameContents(*known_)) {
        switch (ask()) {
        case Conflict::Overwrite:
            break;
        case Conflict::Reload:
            // known_ is left alone here and on Cancel, so the next save asks again while the file
            // still differs.
            return SaveOutcome::Reload;
        case Conflict::Cancel:
            return SaveOutcome::Cancelled;
        }
    }
    platform::makeFolders(places_.settingsFolder);
    const std::string written = textToSave(text, data);
    platform::writeFileAtomically(path(), written);
    const std::optional<platform::FileStatus> status = platform::fileStatus(path());
    // Stamped from the text written, not from a second read, so another process's write just after
    // this one still counts as a change at the next save.
    known_ = stampOf(written, status ? status->modifiedNs : 0);
    return SaveOutcome::Saved;
}

std::string SettingsStore::textToSave(const std::optional<std::string>& fileText,
                                      const SettingsData& data) const {
    IniFile ini = fileText ? IniFile::parse(*fileText) : IniFile();
    saveSettings(ini, data);
    return ini.toText();
}

namespace {

constexpr const char* kRecoveredInfix = ".recovered-";

std::string fileNameOf(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 is 0: the whole path is the name.
    return path.substr(path.rfind('/') + 1);
}

std::string withSeparator(const std::string& folder) {
    return folder.ends_with('/') ? folder : folder + "/";
}

} // namespace

std::string SettingsStore::saveRecoveryCopy(const SettingsData& data,
                                            const LocalDateTime& now) const {
    std::optional<std::string> fileText;
    try {
        fileText = readStamped(path()).first;
    } catch (const std::exception&) {
        // The file's other keys are lost to the copy, not the list.
    }
    const std::string text = textToSave(fileText, data);
    char stamp[32];
    // Zero-padded fixed widths, such as 20310405-070809, let recoveryCopies() sort the names as
    // text.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    const std::string name = fileNameOf(path()) + kRecoveredInfix + stamp;
    std::optional<platform::FileError> firstError;
    for (const std::string& folder : {places_.settingsFolder, places_.cacheFolder}) {
        if (folder.empty())
            continue;
        const std::string copy = withSeparator(folder) + name;
        try {
            platform::writeFileAtomically(copy, text);
            return copy;
        } catch (const platform::FileError& error) {
            // The first error is the one thrown, so with both folders set the message is about the
            // settings folder, the preferred place.
            if (!firstError)
                firstError = error;
        }
    }
    if (firstError)
        throw *firstError;
    // Reached only when both folders are empty, so no write was tried.
    throw platform::FileError("No folder for a recovery copy of " + path());
}

std::vector<std::string> SettingsStore::recoveryCopies() const {
    const std::string prefix = fileNameOf(path()) + kRecoveredInfix;
    std::vector<std::string> copies;
    for (const std::string& folder : {places_.settingsFolder, places_.cacheFolder}) {
        if (folder.empty())
            continue;
        const std::string base = withSeparator(folder);
        // Declined copies end in ".kept" and are passed over; the search in copies keeps a file
        // from being listed twice when both places are the same folder.
        for (const std::string& name : platform::entryNames(base, 10000))
            if (name.starts_with(prefix) && !name.ends_with(".kept") &&
                std::find(copies.begin(), copies.end(), base + name) == copies.end())
                copies.push_back(base + name);
    }
    // The date and time in the names sort as text.
    std::sort(copies.begin(), copies.end(), [](const std::string& a, const std::string& b) {
        // Only the names are compared: with whole paths the folder would outweigh the time.
        return fileNameOf(a) > fileNameOf(b);
    });
    return copies;
}

} // namespace kestrix
