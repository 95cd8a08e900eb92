#include "core/StoragePlaces.h"

namespace kestrix {

namespace {

constexpr const char* kFolderName = "kestrix/";

// The folder a base-directory variable names, or its default under home; "" when neither
// is an absolute path.
std::string baseFolder(const std::string& variable, const std::string& home,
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
    return base + kFolderName;
}

} // namespace

StoragePlaces chooseStoragePlaces(const StorageFacts& facts) {
    const StoragePlaces beside{facts.executableFolder, facts.executableFolder};
    if (facts.settingsFileBeside)
        return beside;
    const std::string config = baseFolder(facts.xdgConfigHome, facts.home, ".config");
    const std::string cache = baseFolder(facts.xdgCacheHome, facts.home, ".cache");
    if (config.empty() || cache.empty())
        return beside;
    return {config, cache};
}

} // namespace kestrix
