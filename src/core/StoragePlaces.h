#pragma once

#include <string>

namespace kestrix {

inline constexpr const char* kSettingsFileName = "Kestrix.ini";
// What Kestrix remembers that is not a setting (where the output window was): kept apart
// from Kestrix.ini, so that a window of another process never writes under the
// configuration window's feet.
inline constexpr const char* kStateFileName = "KestrixState.ini";

// Where Kestrix keeps its settings file and its icon cache; each folder ends with '/'.
struct StoragePlaces {
    std::string settingsFolder; // holds Kestrix.ini (and its backup)
    std::string cacheFolder;    // holds the IconCache folder
    // An installed copy without a home to keep its files in: they are read from beside the
    // executable, but nothing may be saved there (a file saved there would make the copy
    // portable for every later run).
    bool homeless = false;
    std::string stateFolder{}; // holds KestrixState.ini
};

// The settings file these places name.
inline std::string settingsFileOf(const StoragePlaces& places) {
    return places.settingsFolder + kSettingsFileName;
}
// The state file these places name; "" where nothing may be saved.
inline std::string stateFileOf(const StoragePlaces& places) {
    return places.homeless ? std::string() : places.stateFolder + kStateFileName;
}

// What the choice depends on, gathered by the platform layer.
struct StorageFacts {
    std::string executableFolder;    // with its trailing '/'
    bool settingsFileBeside = false; // Kestrix.ini already sits beside the executable
    std::string xdgConfigHome;       // the variables as set, "" when unset
    std::string xdgCacheHome;
    std::string xdgStateHome;
    std::string home;
};

// The folder an XDG base-directory variable names (its value as set, "" when unset), or its
// default below home (".config", ".local/share"...), with a trailing '/'; "" when neither is
// an absolute path (relative values are ignored, as the base-directory convention asks).
std::string xdgBaseFolder(const std::string& variable, const std::string& home,
                          const char* defaultBelowHome);

// A portable copy (or a build folder) keeps everything beside the executable: Kestrix.ini
// already there marks it (a writable folder alone does not: a copy installed under the home
// folder, ~/.local/bin, is writable and still an installed copy). An installed copy uses
// $XDG_CONFIG_HOME/kestrix/, $XDG_CACHE_HOME/kestrix/ and $XDG_STATE_HOME/kestrix/ (relative
// values are ignored, as the base-directory convention asks; the defaults are ~/.config,
// ~/.cache and ~/.local/state). Without a
// usable home either, the executable's folder stays the answer, marked homeless.
StoragePlaces chooseStoragePlaces(const StorageFacts& facts);

} // namespace kestrix
