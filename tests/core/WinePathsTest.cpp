/*
 * Checks how Wine is recognised from an environment and how Windows paths are told apart from
 * other text and split up. The environment is handed in through a lookup function, so the tests do
 * not depend on the real one. Parsing yields a lower-case drive letter, the parts of the path and
 * whether a separator ended it, or nothing at all for other text.
 */
#include "core/WinePaths.h"

#include <gtest/gtest.h>
#include <map>

using namespace kestrix;

TEST(WinePathsTest, WineIsKnownByItsWindowsVariablesAndThePrefixComesFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        // Needs both OS with the value Windows_NT and a windir that is not empty; either one alone
        // is not enough.
        bool active;
        // WINEPREFIX without its trailing slash, or else .wine in the home folder. It is worked
        // out even when Wine is not active, and is empty only if neither variable is there.
        const char* prefix;
    };
    const Case cases[] = {
        {{{"OS", "Windows_NT"}, {"windir", "C:\\windows"}, {"HOME", "/home/u"}},
         true,
         "/home/u/.wine"},
        {{{"OS", "Windows_NT"}, {"windir", "C:\\windows"}, {"WINEPREFIX", "/p/ide/"}},
         true,
         "/p/ide"},
        {{{"OS", "Windows_NT"}, {"HOME", "/home/u"}}, false, "/home/u/.wine"},
        {{{"windir", "C:\\windows"}, {"HOME", "/home/u"}}, false, "/home/u/.wine"},
        {{{"OS", "Linux"}, {"windir", "C:\\windows"}, {"HOME", "/home/u"}}, false, "/home/u/.wine"},
        {{{"OS", "Windows_NT"}, {"windir", ""}, {"HOME", "/home/u"}}, false, "/home/u/.wine"},
        {{{"OS", "Windows_NT"}, {"windir", "C:\\windows"}}, false, ""}, // no prefix at all
        {{}, false, ""},
    };
    for (const Case& c : cases) {
        // Answers as getenv does, with a null pointer for a variable that is not set. The returned
        // text belongs to the case's map, which outlives the call.
        const WineContext wine = wineContextFrom([&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(wine.active, c.active) << c.prefix;
        EXPECT_EQ(wine.prefix, c.prefix);
    }
}

TEST(WinePathsTest, OnlyAbsoluteDrivePathsAreWindowsPaths) {
    struct Case {
        const char* value;
        char drive; // 0: not a Windows path
        std::vector<std::string> parts;
        bool trailing;
    };
    const Case cases[] = {
        {"C:\\work\\blink.hex", 'c', {"work", "blink.hex"}, false},
        {"c:/work/blink.hex", 'c', {"work", "blink.hex"}, false},
        {"Z:\\", 'z', {}, false},
        {"C:\\work\\\\sub/", 'c', {"work", "sub"}, true},
        {"D:\\Program Files (x86)\\a b\\x.exe",
         'd',
         {"Program Files (x86)", "a b", "x.exe"},
         false},
        {"C:", 0, {}, false},
        {"C:blink.hex", 0, {}, false},
        {"\\\\server\\share\\x", 0, {}, false},
        {"\\work\\blink.hex", 0, {}, false},
        {"work\\blink.hex", 0, {}, false},
        {"/work/blink.hex", 0, {}, false},
        {"PIC16F877A", 0, {}, false},
        {" delay_ms", 0, {}, false},
        {"1:\\x", 0, {}, false},
        {"C:\\a|b", 0, {}, false},
        {"C:\\a*.hex", 0, {}, false},
        {"C:\\a\\b:c", 0, {}, false},
        {"C:\\a\tb", 0, {}, false},
    };
    for (const Case& c : cases) {
        const auto path = parseWindowsPath(c.value);
        // An assertion that ends the test, because the checks below read the parsed path.
        ASSERT_EQ(path.has_value(), c.drive != 0) << c.value;
        if (!path)
            continue;
        EXPECT_EQ(path->drive, c.drive) << c.value;
        EXPECT_EQ(path->parts, c.parts) << c.value;
        EXPECT_EQ(path->trailingSeparator, c.trailing) << c.value;
    }
    // Only the ending counts, in any mix of case. ".exe.sh" fails as its last extension is sh, and
    // "exe" as it has no dot.
    for (const char* program : {"flash.exe", "C:\\x\\RUN.BAT", "a.Cmd"})
        EXPECT_TRUE(hasWindowsProgramExtension(program)) << program;
    for (const char* other : {"flash", "exe", ".exe.sh", "/usr/bin/objdump", "a.exe2"})
        EXPECT_FALSE(hasWindowsProgramExtension(other)) << other;
}

TEST(WinePathsTest, WinesWindowsVariablesAreKnownWithoutRegardToCase) {
    for (const char* name :
         {"OS", "windir", "WINDIR", "ComSpec", "comspec", "PATHEXT", "SystemRoot", "USERPROFILE",
          "APPDATA", "ProgramFiles", "ProgramFiles(x86)", "WINEPATH", "WINETEMP", "WINEDEBUG"})
        EXPECT_TRUE(isWineAddedVariable(name)) << name;
    // Whole names are compared, so OSTYPE and windirs do not match. WINEPREFIX and WINELOADER are
    // not counted either, although they begin like WINEPATH.
    for (const char* name : {"PATH", "HOME", "TEMP", "TMP", "USER", "DISPLAY", "WINEPREFIX",
                             "WINELOADER", "OSTYPE", "", "windirs"})
        EXPECT_FALSE(isWineAddedVariable(name)) << name;
}

TEST(WinePathsTest, DotPartsAreCollapsedNeverAboveTheRoot) {
    // A ".." drops the part before it and is itself dropped at the root, so C:\..\..\etc\passwd
    // keeps etc and passwd. Three dots are an ordinary name.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"C:\\..\\..\\etc\\passwd", {"etc", "passwd"}},
        {"C:\\users\\root\\Documents\\..\\AppData\\cfg.txt",
         {"users", "root", "AppData", "cfg.txt"}},
        {"c:/a/./b/../c", {"a", "c"}},
        {"C:\\a\\..", {}},
        {"C:\\...\\x", {"...", "x"}},
    };
    for (const auto& [value, parts] : cases) {
        const auto path = parseWindowsPath(value);
        ASSERT_TRUE(path) << value;
        EXPECT_EQ(path->parts, parts) << value;
    }
}
