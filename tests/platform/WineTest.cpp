/*
 * Checks how Windows paths, values and programs are handled under Wine, against a small prefix on
 * disk that is built anew before each test. Path lookups come first, since the value and existence
 * checks rest on the same mapping from a drive path to a Unix path. The start checks then look at
 * a plan's environment without running anything, and finally launch recorder programs and read
 * back the arguments, folder and Wine variables they received. Several tests change the
 * environment of the test process itself, because that is what a start takes its variables from.
 */
#include "platform/Wine.h"
#include "../helpers/Recording.h"
#include "../helpers/TempFolder.h"
#include "../helpers/WinePrefix.h"
#include "platform/Process.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace fs = std::filesystem;
using namespace kestrix;
using namespace kestrix::platform;

namespace {

// A Wine prefix as wineboot leaves it, in miniature: drive links and files of mixed case.
class WineTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The base SetUp must run first, as it provides dir. Resolving links here lets paths built
        // from prefix equal the working folder that a started child reports.
        prefix = fs::canonical(dir).string() + "/prefix";
        const fs::path drive = makeWinePrefix(prefix);
        fs::create_directories(drive / "Work");
        fs::create_directories(drive / "Program Files" / "Flasher");
        fs::create_symlink("/", prefix + "/dosdevices/z:");
        std::ofstream(prefix + "/drive_c/Work/Blink.HEX") << ":00000001FF\n";
        wine = {true, prefix};
    }

    std::string prefix;
    WineContext wine;
};

} // namespace

TEST_F(WineTest, WindowsPathsBecomeUnixPathsMatchedWithoutRegardToCase) {
    const std::string c = prefix + "/drive_c";
    // The drive letter picks a link in dosdevices and each further part is matched against the
    // names on disk, so C:\work\blink.hex yields Work/Blink.HEX. Z: links to the root, hence plain
    // /etc/passwd with no prefix in front. A trailing backslash survives as a slash, except for
    // the bare drive. Values without a drive and a root, or with a character such as |, are no
    // paths and give nullopt.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"C:\\work\\blink.hex", c + "/Work/Blink.HEX"},
        {"c:/WORK/BLINK.hex", c + "/Work/Blink.HEX"},
        {"C:\\Work\\Blink.HEX", c + "/Work/Blink.HEX"},
        {"C:\\work\\new.hex", c + "/Work/new.hex"},      // not there yet: kept as given
        {"C:\\Nothing\\Work\\x", c + "/Nothing/Work/x"}, // nothing matched below a miss
        {"C:\\program files\\FLASHER\\", c + "/Program Files/Flasher/"},
        {"C:\\", c},
        {"Z:\\ETC\\passwd", "/etc/passwd"},
        {"z:/tmp", "/tmp"},
        {"D:\\work\\blink.hex", std::nullopt}, // a drive the prefix does not have
        {"\\\\server\\share\\blink.hex", std::nullopt},
        {"work\\blink.hex", std::nullopt},
        {"C:blink.hex", std::nullopt},
        {"PIC16F877A", std::nullopt},
        {"C:\\a|b", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(unixPathOf(value, prefix), expected) << value;
    EXPECT_EQ(unixPathOf("C:\\work\\blink.hex", prefix + "/missing"), std::nullopt);

    // Only values that map to a path may change; count and order stay, so positions keep their
    // meaning. D:\x has no drive here and passes through as it is, like the empty value.
    const std::vector<std::string> sent{
        "C:\\kestrix.exe", "C:\\work\\blink.hex", "", "12", " delay_ms", "D:\\x"};
    const std::vector<std::string> unix = unixValues(sent, wine);
    EXPECT_EQ(unix, (std::vector<std::string>{"C:\\kestrix.exe", c + "/Work/Blink.HEX", "", "12",
                                              " delay_ms", "D:\\x"}))
        << "item 0 is Kestrix's own path";
    EXPECT_EQ(unixValues(sent, WineContext{false, prefix}), sent) << "outside Wine";
}

TEST_F(WineTest, DotsAreCollapsedWithinTheDriveAndCaseIsFoldedBeyondAscii) {
    const std::string c = prefix + "/drive_c";
    fs::create_directories(c + "/\xC3\x84rger");                     // Ärger
    // The capital sigma at the end lowercases to the medial form (CF 83), while the lookup below
    // uses the final form (CF 82). Lowercasing both names would therefore not match them; all
    // three forms must fold to one.
    fs::create_directories(c + "/\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"); // ΟΔΟΣ
    // A .. at the drive's root stays there, so three of them before etc still end in drive_c/etc.
    // Elsewhere it removes the part before it even when that is not on disk, as with x.
    const std::pair<const char*, std::string> cases[] = {
        {"C:\\..\\..\\..\\etc\\passwd", c + "/etc/passwd"},
        {"C:\\..\\system.reg", c + "/system.reg"}, // not the prefix's registry
        {"C:\\Work\\..\\work\\.\\blink.hex", c + "/Work/Blink.HEX"},
        {"C:\\work\\x\\..\\..\\Work\\", c + "/Work/"},
        {"C:\\\xC3\xA4RGER\\f", c + "/\xC3\x84rger/f"},                                    // äRGER
        {"C:\\\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", c + "/\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"}, // οδος
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(unixPathOf(value, prefix), expected) << value;
}

TEST_F(WineTest, NativeToolsGetNoneOfWinesWindowsVariables) {
    const std::pair<const char*, const char*> windows[] = {
        {"OS", "Windows_NT"},
        {"windir", "C:\\windows"},
        {"ComSpec", "C:\\windows\\cmd.exe"},
        {"PATHEXT", ".COM;.EXE"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {"WINEPATH", "C:\\windows"},
        {"WINEDEBUG", "fixme-all"}};
    for (const auto& [name, value] : windows)
        ::setenv(name, value, 1);
    ::setenv("KESTRIX_KEPT", "1", 1);
    // Reduces NAME=value items to their names, cutting at the first equals sign. It needs a plan
    // that carries an environment: value() throws on an empty one.
    const auto names = [](const StartPlan& plan) {
        std::set<std::string> found;
        for (const std::string& item : plan.environment.value())
            found.insert(item.substr(0, item.find('=')));
        return found;
    };
    const std::set<std::string> native = names(planStart("/bin/true", {}, wine));
    for (const auto& [name, value] : windows)
        EXPECT_FALSE(native.contains(name)) << name;
    EXPECT_TRUE(native.contains("KESTRIX_KEPT"));
    EXPECT_TRUE(native.contains("PATH"));
    // Neither program has to exist, since the drive path alone marks this one as a Windows tool.
    // WINEPREFIX is not set above: the plan adds it from the context.
    const std::set<std::string> program = names(planStart("C:\\x\\flash.exe", {}, wine));
    for (const char* name : {"OS", "windir", "ComSpec", "WINEPATH", "KESTRIX_KEPT", "WINEPREFIX"})
        EXPECT_TRUE(program.contains(name)) << "a Windows tool gets the environment as received";
    // WINEDEBUG is the exception, dropped for Windows and native programs alike.
    EXPECT_FALSE(program.contains("WINEDEBUG"));
    EXPECT_FALSE(planStart("/bin/true", {}, WineContext{false, prefix}).environment)
        << "outside Wine the environment is inherited";
    for (const auto& [name, value] : windows)
        ::unsetenv(name);
    ::unsetenv("KESTRIX_KEPT");
}

TEST_F(WineTest, WindowsProgramsAreKnownByPathExtensionOrHeader) {
    // No extension and no drive path, so only the MZ bytes at its start can identify this file.
    const fs::path mz = dir / "flasher";
    std::ofstream(mz) << "MZ\x90";
    const fs::path script = dir / "tool.sh";
    std::ofstream(script) << "#!/bin/sh\n";
    for (const std::string& program :
         {std::string("C:\\Program Files\\Flasher\\flash"), std::string("/opt/x/flash.EXE"),
          std::string("run.bat"), mz.string()})
        EXPECT_TRUE(isWindowsProgram(program, wine)) << program;
    // A missing file and a folder have no header to read and must count as not Windows rather than
    // fail.
    for (const std::string& program :
         {script.string(), (dir / "missing").string(), std::string("/bin/sh"), dir.string()})
        EXPECT_FALSE(isWindowsProgram(program, wine)) << program;
    EXPECT_FALSE(isWindowsProgram("C:\\x\\flash.exe", WineContext{false, prefix}));

    const std::vector<std::string> sent{"k", "C:\\work\\blink.hex"}, unix{"k", "/u/blink.hex"};
    // Addresses are compared because the result refers to one of the two lists passed in, so both
    // must outlive its use. Only a native program under Wine gets the Unix list.
    EXPECT_EQ(&valuesFor(script.string(), wine, sent, unix), &unix);
    EXPECT_EQ(&valuesFor("C:\\x\\flash.exe", wine, sent, unix), &sent);
    EXPECT_EQ(&valuesFor(script.string(), WineContext{false, prefix}, sent, unix), &sent);
    EXPECT_TRUE(programExists("C:\\WORK\\blink.hex", wine));
    // The path still maps to Work/other.hex, so a successful mapping is not enough: the file must
    // be there.
    EXPECT_FALSE(programExists("C:\\work\\other.hex", wine));
    EXPECT_FALSE(programExists("C:\\work\\blink.hex", WineContext{false, prefix}));
}

TEST_F(WineTest, WindowsToolsStartThroughWineAndNoChildInheritsWineDebug) {
    // A recorder stands in for wine, found through WINELOADER as Wine's launcher sets it.
    const fs::path fakeWine = dir / "wine";
    installRecorder(fakeWine);
    const fs::path native = dir / "native";
    installRecorder(native);
    ::setenv("WINELOADER", fakeWine.c_str(), 1);
    ::setenv("WINEDEBUG", "fixme-all", 1);
    SystemProcessStarter starter;
    starter.wine = wine;

    const std::string tool = "c:\\program files\\flasher\\flash.exe";
    starter.runProcessAndWait(tool, {"C:\\work\\blink.hex", ""}, -1);
    auto runs = readRecords(fakeWine);
    ASSERT_EQ(runs.size(), 1u);
    // The tool's path comes first, still in Windows form, and the empty argument keeps its place.
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{tool, "C:\\work\\blink.hex", ""}));
    // The folder is the tool's own, in the case found on disk, although flash.exe itself was never
    // created.
    EXPECT_EQ(runs[0].cwd, prefix + "/drive_c/Program Files/Flasher");
    EXPECT_EQ(runs[0].wineEnvironment, (std::vector<std::string>{"WINELOADER=" + fakeWine.string(),
                                                                 "WINEPREFIX=" + prefix}));

    starter.runProcessAndWait(native.string(), {"/u/blink.hex"}, -1);
    runs = readRecords(native);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"/u/blink.hex"}));
    EXPECT_EQ(runs[0].wineEnvironment,
              (std::vector<std::string>{"WINELOADER=" + fakeWine.string()}));

    starter.wine.active = false; // outside Wine the environment passes as it is
    starter.runProcessAndWait(native.string(), {}, -1);
    // Records add up across starts, so this second run of the native recorder is entry 1.
    runs = readRecords(native);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].wineEnvironment,
              (std::vector<std::string>{"WINELOADER=" + fakeWine.string(), "WINEDEBUG=fixme-all"}));
    ::unsetenv("WINELOADER");
    ::unsetenv("WINEDEBUG");
}
