/*
 * Feeds chooseStoragePlaces one set of facts per table row and compares the settings, cache and
 * state folders that come back. A settings file beside the executable wins over everything.
 * Otherwise the XDG variables count, then the home folder, and without a usable home the
 * executable's folder is left. The last two checks tie the homeless flag to that fallback and to
 * an empty state file.
 */
#include "core/StoragePlaces.h"

#include <gtest/gtest.h>
#include <string>

using namespace kestrix;

TEST(StoragePlacesTest, PortableCopiesKeepEverythingBesideTheExecutableElseXdgFolders) {
    struct Case {
        const char* what;
        bool iniBeside;
        const char* config;
        const char* cache;
        const char* home;
        const char* settings;
        const char* iconParent;
        // Cases that leave this out expect the state folder under the home; those that end up in
        // /opt/k/ spell it out.
        const char* state = "/home/u/.local/state/kestrix/";
    };
    const Case cases[] = {
        {"portable copy, or a build folder with its Kestrix.ini", true, "", "", "/home/u",
         "/opt/k/", "/opt/k/", "/opt/k/"},
        {"installed (also in a writable folder such as ~/.local/bin), defaults", false, "", "",
         "/home/u", "/home/u/.config/kestrix/", "/home/u/.cache/kestrix/"},
        {"installed, variables", false, "/x/conf", "/y/cache/", "/home/u", "/x/conf/kestrix/",
         "/y/cache/kestrix/"},
        {"relative variables are ignored", false, "conf", "cache", "/home/u/",
         "/home/u/.config/kestrix/", "/home/u/.cache/kestrix/"},
        {"one variable set", false, "", "/y", "/home/u", "/home/u/.config/kestrix/", "/y/kestrix/"},
        {"no home at all", false, "", "", "", "/opt/k/", "/opt/k/", "/opt/k/"},
        {"a relative home", false, "", "", "home", "/opt/k/", "/opt/k/", "/opt/k/"},
    };
    for (const Case& c : cases) {
        StorageFacts facts;
        facts.executableFolder = "/opt/k/";
        facts.settingsFileBeside = c.iniBeside;
        facts.xdgConfigHome = c.config;
        facts.xdgCacheHome = c.cache;
        // One case gives the home as /home/u/ and expects the same folders as /home/u, so a
        // trailing slash must not be doubled.
        facts.home = c.home;
        const StoragePlaces places = chooseStoragePlaces(facts);
        EXPECT_EQ(places.settingsFolder, c.settings) << c.what;
        EXPECT_EQ(places.cacheFolder, c.iconParent) << c.what;
        EXPECT_EQ(places.stateFolder, c.state) << c.what;
        EXPECT_EQ(stateFileOf(places).empty(), places.homeless) << c.what;
        // Only an installed copy without a usable home has nowhere to save.
        EXPECT_EQ(places.homeless, !c.iniBeside && std::string(c.settings) == "/opt/k/") << c.what;
    }
}
