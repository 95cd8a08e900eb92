#pragma once

#include "core/DateTimeText.h"
#include "core/Settings.h"
#include "core/StoragePlaces.h"

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// Kestrix.ini on disk: read (possibly ahead, on another thread), applied, and written back.
class SettingsStore {
public:
    explicit SettingsStore(StoragePlaces places) : places_(std::move(places)) {}

    std::string path() const { return settingsFileOf(places_); }
    // Where a settings file that could not be loaded is kept before it is saved over.
    std::string backupPath() const { return path() + ".bak"; }
    const StoragePlaces& places() const { return places_; }

    // What a load reads from the file before it applies it; main() runs it on a thread while
    // Qt connects to the display.
    static StoredSettings read(const std::string& path);
    // The file as read in advance; the first load takes it (with the error reading it raised,
    // if any) instead of reading the file again.
    void preload(std::future<StoredSettings> settings) { preloaded_ = std::move(settings); }

    // `data` holds the current values, which stand for missing keys, and gets the file's;
    // the tools' handles come back in their generator. A failure is remembered (loadError)
    // and thrown before anything changed.
    THandleGenerator load(SettingsData& data);
    // What to do when the file changed since it was loaded (another window saved it, or a
    // user edited it by hand).
    enum class Conflict { Overwrite, Reload, Cancel };
    enum class SaveOutcome { Saved, Reload, Cancelled };
    // Writes every key Kestrix owns, keeping the file's other keys, atomically. A file that
    // could not be loaded is first kept as backupPath(), once. When the file's contents
    // changed since the last load or save, `ask` decides first (without it, the save goes
    // ahead): Overwrite saves, Reload and Cancel save nothing and say so.
    SaveOutcome save(const SettingsData& data, const std::function<Conflict()>& ask = {});

    // For an end that cannot wait for a person (a session's request to end while a save
    // needs an answer, or cannot be written): writes what a save would write to a new file,
    // "<settings file>.recovered-<date>-<time>", beside the settings file, or in the cache
    // folder when that is not writable, without asking anything. Its path; throws the
    // system's FileError when neither place takes it.
    std::string saveRecoveryCopy(const SettingsData& data, const LocalDateTime& now) const;
    // The recovery copies not yet offered, newest first.
    std::vector<std::string> recoveryCopies() const;
    // A copy offered and declined keeps its contents but is not offered again.
    static std::string declinedCopyName(const std::string& copy) { return copy + ".kept"; }

    // Why the last load failed; empty when it did not.
    const std::string& loadError() const { return loadError_; }

private:
    // The file's text with this data's keys written over it, as a save writes it.
    std::string textToSave(const std::optional<std::string>& fileText,
                           const SettingsData& data) const;

    StoragePlaces places_;
    std::future<StoredSettings> preloaded_;
    std::string loadError_;
    // The file as the last load read it or the last save wrote it; nothing before either.
    std::optional<FileStamp> known_;
};

} // namespace kestrix
