/*
 * Runs Kestrix's process starting, waiting, program lookup and session bus check against the real
 * system, with child processes instead of mocks. Where a program's own view matters, a recorder or
 * probe is started through the call under test, and its log or report is read back for the
 * arguments, folder, environment, descriptors or times it saw. A start may return before its
 * program has ended, so helpers poll the log or /proc up to a limit instead of sleeping a fixed
 * time. The current folder, the environment and signal handling belong to the whole test process,
 * so a test that changes them either puts them back or does its work in a child.
 */
#include "platform/Process.h"
#include "../helpers/Recording.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "core/CommandLine.h"
#include "orchestration/StartPreview.h"
#include "platform/ExitHook.h"
#include "platform/Files.h"
#include "platform/Startup.h"
#include "platform/Wine.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix::platform;

namespace {

// Wall-clock time; the tests use only the difference between two readings, never the value itself.
long long nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Children of this process that have ended but were not reaped.
int zombieChildren() {
    // Counted from /proc, so that looking does not reap anything: a waitpid here would remove the
    // very zombies the test wants to see.
    int zombies = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries that are no process (such as /proc/uptime) have no stat below them, and a
        // process may end between the listing and the read; both give no line and are passed over.
        if (!std::getline(stat, line))
            continue;
        // The program's name stands in parentheses and may itself hold spaces and parentheses, so
        // the fields are counted from the last one. In "4312 (a) b) Z 99 ..." the text after it,
        // past ") ", begins with state Z and parent 99.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == self && state == "Z")
            ++zombies;
    }
    return zombies;
}

using ProcessTest = TempFolderTest;

// Waits for the tool's log to show `count` finished runs.
std::vector<RecordedRun> awaitRuns(const fs::path& tool, std::size_t count) {
    // Gives up after 3000 rounds of 10 ms, about 30 seconds. A run whose end is still 0 has
    // started but not finished, so the number of records alone is not enough.
    for (int i = 0; i < 3000; ++i) {
        auto runs = readRecords(tool);
        if (runs.size() >= count && runs.back().end != 0)
            return runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On running out of time the log is returned as it stands, possibly short or with an
    // unfinished run; callers therefore check the size before they index and then the end.
    return readRecords(tool);
}

} // namespace

// No shell may come between the command line and the tool: whatever a shell would run, expand or
// pipe has to arrive as literal text.
TEST_F(ProcessTest, ArgumentsReachTheToolAsPlainTextInItsFolder) {
    const fs::path tool = dir / "sub folder" / "tool";
    fs::create_directories(tool.parent_path());
    installRecorder(tool);
    SystemProcessStarter starter;
    // Six items once split: double quotes group words and are dropped, an empty pair still makes
    // an empty item, two spaces inside quotes survive, and backquotes and single quotes are
    // ordinary characters.
    const std::string hostile =
        "\"$(touch " + (dir / "pwned").string() + ")\" \"; rm -rf x\" `id` \"\" '|' \"a  b\"";
    // The timeout of -1 waits for the tool's end, so its record is complete when it is read on the
    // next line.
    starter.runProcessAndWait(tool.string(), kestrix::splitCommandLine(hostile), -1);
    const auto runs = readRecords(tool);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].cwd, tool.parent_path().string());
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"$(touch " + (dir / "pwned").string() + ")",
                                                      "; rm -rf x", "`id`", "", "'|'", "a  b"}));
    // Checks the effect as well as the text: the file would exist if anything on the way had
    // evaluated the $(touch ...) item.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

// A tool's folder and variables: the step runs there with them set over the environment, says
// whether it failed once waited for, and a folder that is not there stops it, named.
TEST_F(ProcessTest, AToolsFolderAndVariablesReachTheStepAndItsEndIsKnown) {
    const fs::path tool = dir / "bin" / "tool";
    fs::create_directories(tool.parent_path());
    fs::create_directories(dir / "work");
    installRecorder(tool);
    SystemProcessStarter starter;
    // The work folder differs from the tool's own folder, bin, so the recorded folder shows that
    // the setting wins over the default of running beside the program.
    const kestrix::StepSetting setting{(dir / "work").string(), {"IDE_PORT=/dev/ttyUSB1"}};
    const kestrix::StepRun ran = starter.runStep(tool.string(), {"x"}, -1, setting);
    EXPECT_FALSE(ran.notStarted);
    EXPECT_FALSE(ran.failed);
    const auto runs = readRecords(tool);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].cwd, (dir / "work").string());
    std::ifstream log(tool.string() + ".log");
    const std::string recorded((std::istreambuf_iterator<char>(log)),
                               std::istreambuf_iterator<char>());
    // The newlines on both sides make this match a whole line of the log, so a longer variable
    // name or value that merely contains the text does not pass.
    EXPECT_NE(recorded.find("\nenv IDE_PORT=/dev/ttyUSB1\n"), std::string::npos) << recorded;

    EXPECT_TRUE(starter.runStep("/bin/false", {}, -1, {}).failed);
    EXPECT_EQ(starter.runStep(tool.string(), {}, -1, {(dir / "gone").string(), {}}).notStarted,
              "the working folder \"" + (dir / "gone").string() + "\" does not exist");
}

TEST_F(ProcessTest, TimeoutsBoundTheWait) {
    const fs::path tool = dir / "slow";
    // Far longer than the short waits take on any machine, so that only the wait's own rule
    // decides whether it saw the end.
    installRecorder(tool, 600);
    // With a run of 600 ms, -1 and 60,000 ms both outlast it, while 0 and 30 ms give up long
    // before its end.
    const struct {
        std::int32_t timeout;
        bool waitsToEnd;
    } cases[] = {{-1, true}, {60'000, true}, {0, false}, {30, false}};
    for (const auto& c : cases) {
        // The cases share one tool and therefore one log; without removing it, awaitRuns would be
        // satisfied at once by the previous case's finished run.
        fs::remove(tool.string() + ".log");
        const int pid = startProcess(tool.string(), {});
        ASSERT_GT(pid, 0);
        const auto started = nowMicros();
        const bool ended = waitForProcess(pid, c.timeout);
        const auto returned = nowMicros();
        SCOPED_TRACE(c.timeout);
        EXPECT_EQ(ended, c.waitsToEnd);
        if (c.waitsToEnd) {
            // The clock is read only after startProcess has returned, when the tool may already
            // have run for a moment, so 10 ms of the 600 are allowed for.
            EXPECT_GE(returned - started, 590'000);
        }
        // A tool still running when the wait ends keeps running to its end.
        const auto runs = awaitRuns(tool, 1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NE(runs[0].end, 0);
    }
    // Reaped in the background: waited for, with a deadline no machine needs.
    for (int i = 0; i < 1000 && zombieChildren() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(zombieChildren(), 0) << "programs that outlived their wait are reaped";
}

// The timeout counts as an unsigned 32-bit number, with -1 alone meaning no limit. So -2 is
// 4,294,967,294 ms, nearly 50 days, and the 80 ms run ends well within it. Treated as a deadline
// already past, it would give false at once, as 0 does.
TEST_F(ProcessTest, NegativeTimeoutsOtherThanMinusOneWaitAlmostForever) {
    const fs::path tool = dir / "slow";
    installRecorder(tool, 80);
    const int pid = startProcess(tool.string(), {});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitForProcess(pid, -2)) << "-2 waits 2^32 - 2 ms";
}

// A start that fails returns its reason instead of throwing, so each of the three paths is tried
// whatever became of the one before. The folder is counted among the failures, but its wording is
// not pinned here.
TEST_F(ProcessTest, FailedStartsAreSkippedAndTold) {
    std::ofstream(dir / "not-executable") << "data";
    SystemProcessStarter starter;
    std::vector<std::string> told;
    for (const fs::path& path : {dir / "not-executable", dir / "missing", dir})
        if (const auto why = starter.runProcessAndWait(path.string(), {}, -1))
            told.push_back(startFailureText(path.string(), *why));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0],
              "Cannot start \"" + (dir / "not-executable").string() + "\": Permission denied");
    EXPECT_EQ(told[1],
              "Cannot start \"" + (dir / "missing").string() + "\": No such file or directory");
    EXPECT_EQ(startProcess((dir / "missing").string(), {}), -1);
    // The working folder is the text before the last slash, except that a program in the root
    // keeps "/". A bare name has no folder and gives an empty string.
    EXPECT_EQ(kestrix::workingFolderOf("/usr/bin/tool"), "/usr/bin");
    EXPECT_EQ(kestrix::workingFolderOf("/tool"), "/");
    EXPECT_EQ(kestrix::workingFolderOf("tool"), "");
}

// The child changes into the tool's folder before the program runs, and from there "tools/rec"
// would mean tools/tools/rec. The path must therefore be settled against the parent's current
// folder first.
TEST_F(ProcessTest, ARelativePathIsFoundFromKestrixsOwnFolder) {
    const fs::path tool = dir / "tools" / "rec";
    fs::create_directories(tool.parent_path());
    installRecorder(tool);
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    SystemProcessStarter starter;
    EXPECT_EQ(starter.runProcessAndWait("tools/rec", {"x"}, -1), std::nullopt);
    // Put back before the first assertion that can leave the test, since the current folder is
    // shared with the tests that run later in this process.
    fs::current_path(before);
    const auto runs = readRecords(tool);
    ASSERT_EQ(runs.size(), 1u) << "started, though the child runs in tools/";
    EXPECT_EQ(runs[0].cwd, tool.parent_path().string());
    EXPECT_EQ(runs[0].args, std::vector<std::string>{"x"});
}

TEST(StartupTest, ClosedStandardStreamsGetDevNullAndABrokenPipeIsAnError) {
    // Closing standard streams would disturb the test runner itself, so this happens in a forked
    // child. It reports through its exit code, a different number for each step, and leaves by
    // _exit so that none of the runner's exit handlers run twice.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(0);
        ::close(2);
        kestrix::platform::prepareProcess();
        struct stat null {
        }, in{}, err{};
        ::stat("/dev/null", &null);
        // Comparing device numbers shows that descriptors 0 and 2 are open on /dev/null itself,
        // not merely open on something.
        if (::fstat(0, &in) != 0 || ::fstat(2, &err) != 0 || in.st_rdev != null.st_rdev ||
            err.st_rdev != null.st_rdev)
            ::_exit(2);
        if (::open("/dev/null", O_RDONLY) < 3) // the next file gets a number of its own
            ::_exit(3);
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(4);
        ::close(ends[0]); // the reader has gone
        // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process.
        // Only when the signal is ignored does write return -1 with EPIPE.
        const bool failed = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
        ::_exit(failed ? 0 : 5); // SIGPIPE would have ended the child before this
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProgramOnPathTest, ABareNameIsLookedUpOnPathWhereverAPathIsTestedOrStarted) {
    // This test does not use the TempFolderTest fixture, so it makes and removes its own folder;
    // the process number in the name keeps runs at the same time apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrix-path-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "first");
    std::ofstream(dir / "bin" / "mytool") << "#!/bin/sh\n";
    std::filesystem::permissions(dir / "bin" / "mytool", std::filesystem::perms::owner_all);
    // Placed in the folder that comes first on PATH: a lookup that took the first file of that
    // name, without testing whether it can be executed, would stop here.
    std::ofstream(dir / "first" / "mytool") << "not executable";
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ((dir / "first").string() + ":" + (dir / "bin").string()).c_str(), 1);
    const std::string found = (dir / "bin" / "mytool").string();
    EXPECT_EQ(kestrix::platform::resolveProgram("mytool"), found)
        << "the first executable file, as execvp finds it";
    EXPECT_EQ(kestrix::platform::resolveProgram("missing"), std::nullopt);
    EXPECT_EQ(kestrix::platform::resolveProgram("rel/mytool"), "rel/mytool") << "a slash: as is";
    EXPECT_TRUE(kestrix::platform::programExists("mytool", {}));
    EXPECT_FALSE(kestrix::platform::programExists("missing", {}));
    const kestrix::platform::StartPlan plan = kestrix::platform::planStart("mytool", {"a"}, {});
    EXPECT_EQ(plan.program, found);
    // The folder comes from the program that was found, not from the bare name, for which
    // workingFolderOf alone would give an empty string.
    EXPECT_EQ(plan.folder, (dir / "bin").string());
    ::setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
}

// What a lost display leaves: exit() with nothing unwound. A live hook runs (the newest
// first), a destroyed one does not, and one that throws does not stop the others.
TEST(ExitHookDeathTest, RunsLiveHooksAtExitNewestFirst) {
    // The statement runs in a child process, so std::exit ends only that. It does not destroy
    // local objects, which leaves three hooks live, while the one in the inner block is already
    // destroyed. They run as second, failing, first; "first" in the output shows that the
    // exception between them was contained.
    EXPECT_EXIT(
        {
            {
                kestrix::platform::ExitHook gone([] { std::fputs("gone ", stderr); });
            }
            kestrix::platform::ExitHook first([] { std::fputs("first\n", stderr); });
            kestrix::platform::ExitHook failing([] { throw std::runtime_error("x"); });
            kestrix::platform::ExitHook second([] { std::fputs("second ", stderr); });
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "^second first\n$");
}

// The preview decides as the launch does, without a window: the program, folder and items
// that would start, or the system's reason why nothing would.
TEST_F(ProcessTest, ThePreviewOfAStartIsTheLaunchsOwnDecision) {
    const fs::path tool = dir / "tool";
    fs::copy_file(KESTRIX_RECORDER, tool);
    std::ofstream(dir / "script.sh") << "#!/bin/sh\n"; // no execute bit
    // Answers only when it is handed exactly "%A", and its value holds a quote and spaces on
    // purpose.
    const kestrix::ProgramMacros replace = [](const std::string&, const std::string& text) {
        return text == "%A" ? std::string("a \" b") : text;
    };
    const kestrix::StartPreview runs =
        kestrix::previewStartOnThisSystem(tool.string(), "\"%A\" x \"\"", replace, {});
    EXPECT_EQ(runs.refused, "");
    EXPECT_EQ(runs.program, tool.string());
    EXPECT_EQ(runs.folder, dir.string());
    // The line is split before macros are replaced. The item %A becomes a " b and stays one item;
    // replaced first, the quote in the value would have closed the item early and changed the
    // split.
    EXPECT_EQ(runs.items, (std::vector<std::string>{"a \" b", "x", ""}));
    const struct {
        fs::path path;
        std::string refused;
    } refusals[] = {
        {dir, "Is a directory"},
        {dir / "script.sh", "Permission denied"},
        {dir / "missing", "No such file or directory"},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(kestrix::previewStartOnThisSystem(c.path.string(), "", replace, {}).refused,
                  c.refused)
            << c.path;
}

// Programs get the environment as it was kept, not what Kestrix set for itself later. In a
// child process of its own, since the kept environment lasts for the process.
TEST_F(ProcessTest, ProgramsGetTheEnvironmentKeptForThem) {
    const fs::path tool = dir / "tool";
    installRecorder(tool);
    // The variable is removed before the environment is kept, so the result does not depend on how
    // the tests were launched, and set only afterwards. The tool's log lists its environment, so
    // finding the name there means the later change reached the program.
    EXPECT_EXIT(
        {
            ::unsetenv("QT_QPA_PLATFORM");
            keepEnvironmentForPrograms();
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            const int pid = startProcess(tool.string(), {});
            waitForProcess(pid, -1);
            std::fputs(slurp(fs::path(tool.string() + ".log")).find("QT_QPA_PLATFORM") ==
                               std::string::npos
                           ? "clean"
                           : "leaked",
                       stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^clean$");
}

// A bus that takes the connection and says nothing is silent; one that answers, one that is
// not there and an address of another kind are usable. Without an address, a bus is missing
// only where neither the runtime folder's socket nor a launcher could find one.
TEST_F(ProcessTest, ASilentOrMissingSessionBusIsToldFromOneThatCanBeUsed) {
    // Nothing accepts on the socket this returns: the kernel completes connections from the
    // backlog by itself, so a client connects and then hears nothing. That is what makes the first
    // bus silent.
    const auto listening = [&](const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    };
    const std::string folder = dir.string();
    const int silent = listening(folder + "/silent");
    const int answering = listening(folder + "/answering");
    std::filesystem::create_directories(dir / "runtime-with-bus");
    std::filesystem::create_directories(dir / "runtime-without");
    const int runtimeBus = listening(folder + "/runtime-with-bus/bus");
    std::filesystem::create_directories(dir / "launcher");
    std::ofstream(dir / "launcher/dbus-launch") << "#!/bin/sh\n";
    std::filesystem::permissions(dir / "launcher/dbus-launch", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "empty");
    // Serves a single connection and speaks only after the client has. The reply is a refusal,
    // which still counts as an answer and so as a usable bus.
    std::thread answerer([answering] {
        const int connection = ::accept(answering, nullptr, nullptr);
        char buffer[16];
        if (::read(connection, buffer, sizeof buffer) > 0)
            ::write(connection, "REJECTED\r\n", 10);
        ::close(connection);
    });
    // An existing folder with nothing in it: as the whole PATH, it guarantees that no dbus-launch
    // is found, whatever the machine has installed.
    const std::string empty = folder + "/empty";
    // The first address carries a guid after the path, so the path must be cut at the comma to
    // reach the silent socket. The rows without an address differ in one source at a time: a
    // socket named bus in the runtime folder, a launcher in the second PATH folder, then neither.
    const struct {
        std::string address, runtime, path;
        SessionBus state;
    } cases[] = {
        {"unix:path=" + folder + "/silent,guid=0123", "", empty, SessionBus::Silent},
        {"unix:path=" + folder + "/answering", "", empty, SessionBus::Usable},
        {"unix:path=" + folder + "/missing", "", empty, SessionBus::Usable},
        {"tcp:host=localhost,port=1", "", empty, SessionBus::Usable},
        {"", folder + "/runtime-with-bus", empty, SessionBus::Usable},
        {"", folder + "/runtime-without", empty + ":" + folder + "/launcher", SessionBus::Usable},
        {"", folder + "/runtime-without", empty, SessionBus::Missing},
        {"", "", "", SessionBus::Missing},
    };
    // Keeps a variable that was unset apart from one set to an empty value, so that the loop below
    // can unset it again instead of leaving it empty.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const char* names[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PATH"};
    const std::optional<std::string> before[] = {saved(names[0]), saved(names[1]), saved(names[2])};
    for (const auto& c : cases) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", c.address.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        ::setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(sessionBusState(200, empty), c.state) << c.address << " " << c.runtime;
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (before[i])
            ::setenv(names[i], before[i]->c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
    // Returns only once a client has connected to the answering socket, which the second case
    // does. The thread must be joined before its std::thread is destroyed, or the program would be
    // terminated.
    answerer.join();
    ::close(silent);
    ::close(answering);
    ::close(runtimeBus);
}

// Whatever Kestrix changed for itself (SIGPIPE ignored, a blocked signal, a descriptor opened
// without close-on-exec), every way it starts a program gives the program the defaults, and
// only the descriptors it means to give.
TEST_F(ProcessTest, ProgramsInheritNoSignalStateAndNoStrayDescriptor) {
    // An ignored signal stays ignored across exec, and a blocked one stays blocked, so without a
    // reset in the child every program started below would inherit both.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked, old;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &old);
    const int stray = ::open("/dev/null", O_RDONLY); // no close-on-exec
    // Unlike the stray one, this descriptor and the socket pair are opened close-on-exec: a
    // program should have them only under the numbers it was meant to get, not under these as
    // well.
    const int output = ::open((dir / "streams").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int channel[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);

    const auto report = [this](const std::string& name) { return (dir / name).string(); };
    std::vector<int> pids;
    pids.push_back(startProcess(KESTRIX_PROBE, {report("plain")}));
    const ReadStreams streams{output, output};
    pids.push_back(startProcessIn(KESTRIX_PROBE, {report("read")}, {}, nullptr, nullptr, &streams));
    pids.push_back(startWithChannel(KESTRIX_PROBE, {report("channel")}, channel[1]));
    // The probe gets the path of its report through its standard input here, not as an argument,
    // so the report's existence also shows that the input arrived. No process number comes back,
    // only a reason on failure.
    EXPECT_EQ(startWithInput(KESTRIX_PROBE, report("input") + "\n"), std::nullopt);

    ::close(stray);
    ::close(output);
    ::close(channel[0]);
    ::close(channel[1]);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Restored only after all four starts, so each of them was made under the changed state.
    std::signal(SIGPIPE, oldPipe);
    for (const int pid : pids)
        EXPECT_TRUE(waitForProcess(pid, 60'000));
    // Only the channel start hands over a fourth descriptor, number 3. The stray one would show up
    // as an extra line in any of the reports.
    const struct {
        const char* name;
        std::string descriptors;
    } cases[] = {{"plain", "fd 0\nfd 1\nfd 2\n"},
                 {"read", "fd 0\nfd 1\nfd 2\n"},
                 {"channel", "fd 0\nfd 1\nfd 2\nfd 3\n"},
                 {"input", "fd 0\nfd 1\nfd 2\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The input's program is reaped in the background: its report is waited for.
        for (int i = 0; i < 3000 && slurp(dir / c.name).find("fd 2") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string seen = slurp(dir / c.name);
        // Signals 1 to 31; the C library keeps its own two real-time ones for itself.
        const auto mask = [&seen](const std::string& line) {
            // The masks are 16 hexadecimal digits after a colon and a tab, with signal n at bit n
            // - 1: an ignored SIGPIPE, number 13, would read 0x1000. A missing line gives all
            // ones, so an incomplete report fails instead of passing as zero.
            const std::size_t at = seen.find(line + ":\t");
            return at == std::string::npos
                       ? ~0ULL
                       : std::stoull(seen.substr(at + line.size() + 2, 16), nullptr, 16) &
                             0x7fffffffULL;
        };
        EXPECT_EQ(mask("SigIgn"), 0u) << seen;
        EXPECT_EQ(mask("SigBlk"), 0u) << seen;
        std::vector<std::string> fds;
        std::istringstream lines(seen);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("fd "))
                fds.push_back(line);
        // Sorted so that the order in which the probe lists its descriptors does not matter to the
        // comparison.
        std::sort(fds.begin(), fds.end());
        std::string joined;
        for (const std::string& fd : fds)
            joined += fd + "\n";
        EXPECT_EQ(joined, c.descriptors);
    }
}
