/*
 * Picks the folders for settings, cache and state from the given facts: the executable's own
 * folder when a settings file lies there or a base folder is missing, otherwise a subfolder of
 * three per-user base folders.
 */
#include "core/StoragePlaces.h"

namespace kestrix {

namespace {
constexpr const char* kFolderName = "kestrix/";
} // namespace

std::string xdgBaseFolder(const std::string& variable, const std::string& home,
                          const char* defaultBelowHome) {
    std::string base;
    if (!variable.empty() && variable.front() == '/')
        base = variable;
    else if (!home.empty() && home.front() == '/')
        base = home + (home.back() == '/' ? "" : "/") + defaultBelowHome;
    else
        return {};
    if (base.back() != '/')
        base += '/';
    return base;
}

StoragePlaces chooseStoragePlaces(const StorageFacts& facts) {
    StoragePlaces beside{facts.executableFolder, facts.executableFolder, false,
                         facts.executableFolder};
    if (facts.settingsFileBeside)
        return beside;
    const std::string config = xdgBaseFolder(facts.xdgConfigHome, facts.home, ".config");
    const std::string cache = xdgBaseFolder(facts.xdgCacheHome, facts.home, ".cache");
    const std::string state = xdgBaseFolder(facts.xdgStateHome, facts.home, ".local/state");
    // The three stand or fall together: with no home and just xdgConfigHome set to /c, cache comes
    // back empty and the executable's folder serves for all.
    if (config.empty() || cache.empty() || state.empty()) {
        beside.homeless = true;
        return beside;
    }
    return {config + kFolderName, cache + kFolderName, false, state + kFolderName};
}

} // namespace kestrix
