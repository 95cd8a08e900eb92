/*
 * Checks how the menu is kept ready: the text of the autostart entry, its writing and removal, the
 * immediate start of the background instance, the program chosen for the host and the path of the
 * log. The long test installs a recorder in place of the program and reads its log to see how it
 * was started. Its steps build on each other: entry and log must be absent before the start that
 * creates them. It changes variables of the whole process, so they are put back or cleared at the
 * end.
 */
#include "orchestration/KeepReady.h"
#include "../helpers/Recording.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrix;

class KeepReadyTest : public TempFolderTest {};

TEST_F(KeepReadyTest, TheAutostartEntryStartsTheResidentInstance) {
    EXPECT_EQ(residentAutostartEntry("/opt/My Tools/kestrix"),
              "[Desktop Entry]\nType=Application\nName=Kestrix (ready in the background)\n"
              "Comment=Keeps the Kestrix menu ready, so that kestrix-client opens it at once\n"
              "Exec=\"/opt/My Tools/kestrix\" --resident\nNoDisplay=true\n"
              "X-GNOME-Autostart-enabled=true\n");
    // Unescaped, the expected text is /a\\$b\\"c inside the quotes: the dollar sign and the double
    // quote each get two backslashes.
    EXPECT_NE(residentAutostartEntry("/a$b\"c").find("Exec=\"/a\\\\$b\\\\\"c\" --resident"),
              std::string::npos);
    // Install paths with the characters the rules reserve: written as they require (a
    // backslash four times over, a per cent sign twice), and accepted by the desktop's own
    // parser.
    const struct {
        std::string path;
        std::string exec;
    } paths[] = {
        {"/opt/a\\b/kestrix", "Exec=\"/opt/a\\\\\\\\b/kestrix\" --resident\n"},
        {"/opt/100%/kestrix", "Exec=\"/opt/100%%/kestrix\" --resident\n"},
        {"/opt/$x `y` \"z\"/kestrix",
         "Exec=\"/opt/\\\\$x \\\\`y\\\\` \\\\\"z\\\\\"/kestrix\" --resident\n"},
    };
    for (const auto& p : paths) {
        const std::string entry = residentAutostartEntry(p.path);
        EXPECT_NE(entry.find(p.exec), std::string::npos) << entry;
        const fs::path file = dir / "kestrix-resident.desktop";
        // The unnamed stream is closed at the end of this statement, so the whole entry is on disk
        // before the validator opens it.
        std::ofstream(file) << entry;
        // The single quotes keep the path one shell word, and 2>&1 brings error output into the
        // pipe for the failure messages.
        const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
        std::string said;
        if (FILE* out = ::popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, out))
                said += buffer;
            EXPECT_EQ(::pclose(out), 0) << p.path << ": " << said;
        }
        EXPECT_EQ(said.find("error"), std::string::npos) << p.path << ": " << said;
    }

    // Both folders lie in the test's own, so the tester's real autostart folder is not touched.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    const char* display = std::getenv("DISPLAY");
    // Copied because setenv and unsetenv may invalidate the pointer from getenv; nullopt keeps
    // "unset" apart from "empty".
    const std::optional<std::string> savedDisplay =
        display ? std::optional<std::string>(display) : std::nullopt;
    const fs::path kestrix = dir / "bin" / "kestrix";
    fs::create_directories(kestrix.parent_path());
    installRecorder(kestrix);
    const fs::path entry = dir / "config" / "autostart" / "kestrix-resident.desktop";

    // Without an X11 display there is nothing to keep ready: said, and nothing written.
    unsetenv("DISPLAY");
    EXPECT_THROW(startKeepingReady(kestrix.string()), std::runtime_error);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(readRecords(kestrix).empty());

    setenv("DISPLAY", ":5", 1);
    startKeepingReady(kestrix.string());
    EXPECT_EQ(slurp(entry), residentAutostartEntry(kestrix.string()));
    auto runs = readRecords(kestrix);
    // The recorder is a process of its own and may write after the call has returned: up to 200
    // waits of 10 ms, about 2 s.
    for (int i = 0; i < 200 && runs.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        runs = readRecords(kestrix);
    }
    ASSERT_EQ(runs.size(), 1u) << "started now";
    EXPECT_EQ(runs[0].args, std::vector<std::string>{"--resident"});

    stopKeepingReady(); // no instance listens: only the entry goes
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(programForHost(kestrix.string(), true), kestrix.string()) << "no client there";
    installRecorder(dir / "bin" / "kestrix-client");
    // The same call now gives the client, since its file exists beside the program; with false the
    // program itself is kept even so.
    EXPECT_EQ(programForHost(kestrix.string(), true), (dir / "bin" / "kestrix-client").string());
    EXPECT_EQ(programForHost(kestrix.string(), false), kestrix.string());
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    if (savedDisplay)
        setenv("DISPLAY", savedDisplay->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST(ResidentLogFileTest, InTheStateFolderByDisplay) {
    // The colon of the display becomes an underscore while a dot stays, so "host:1.0" gives
    // "host_1.0" below.
    EXPECT_EQ(residentLogFile("/s", "/home/u", ":0"), "/s/kestrix/resident-_0.log");
    EXPECT_EQ(residentLogFile("", "/home/u", "host:1.0"),
              "/home/u/.local/state/kestrix/resident-host_1.0.log");
    EXPECT_EQ(residentLogFile("relative", "/home/u", ":1"),
              "/home/u/.local/state/kestrix/resident-_1.log")
        << "a relative value is ignored";
    EXPECT_EQ(residentLogFile("", "", ":0"), "") << "no home: nowhere to log";
}
