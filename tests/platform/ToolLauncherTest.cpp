#include "orchestration/ToolLauncher.h"
#include "../helpers/ToolRows.h"
#include "core/OutputRun.h"
#include "core/ToolCommands.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kestrix;

namespace {

struct Recording : ProcessStarter {
    std::vector<std::string> started;
    bool fileExists(const std::string&) override { return true; }
    std::optional<std::string> runProcessAndWait(const std::string& path,
                                                 const std::vector<std::string>&,
                                                 std::int32_t) override {
        started.push_back(path);
        return std::nullopt;
    }
};

struct Told : StartFailureReport {
    std::vector<StartFailure> told;
    void startFailed(const StartFailure& failure) override { told.push_back(failure); }
};

} // namespace

// A tool whose output goes to a window is handed to the runner, resolved; when the runner
// cannot start, the tool still runs as started and the failure is told.
TEST(ToolLauncher, AWindowedToolGoesToTheRunnerOrElseRunsAsStarted) {
    auto told = std::make_shared<Told>();
    ToolLauncher launcher(WineContext{}, told, [](const std::string&) {});
    auto starter = std::make_shared<Recording>();
    launcher.setStarter(starter);
    std::vector<OutputRunRequest> handed;
    std::optional<std::string> runnerFails;
    launcher.setRunnerStart([&](const std::string& bytes) {
        handed.push_back(decodeOutputRunRequest(bytes).value());
        return runnerFails;
    });
    const auto row = [](const char* output) {
        return toolRow({{ToolField::ToolName, "Flash"},
                        {ToolField::ToolPath, "/opt/flash"},
                        {ToolField::ToolArguments, "%ROW"},
                        {ToolField::ToolOutput, output},
                        {ToolField::OutputPatterns, "^(?P<file>x)\t  \tsecond"}},
                       separatorRow());
    };
    const ProgramMacros twelve = [](const std::string&, const std::string&) { return "12"; };

    launcher.run(row("window-on-failure"), twelve, "/c/IconCache/Tool_7_32x32.bmp");
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].chain.picture, "/c/IconCache/Tool_7_32x32.bmp") << "for its notice";
    EXPECT_TRUE(starter->started.empty()) << "the runner runs it";
    EXPECT_EQ(handed[0].chain.main.path, "/opt/flash");
    EXPECT_EQ(handed[0].chain.main.items, std::vector<std::string>{"12"});
    EXPECT_EQ(handed[0].chain.tool, "Flash");
    EXPECT_TRUE(handed[0].onlyOnFailure());
    // The window reads problems with the tool's own patterns and the host's files.
    EXPECT_EQ(handed[0].problems, (ProblemSources{{"^(?P<file>x)", "second"}, "12", "12"}));

    launcher.run(row(""), twelve);
    EXPECT_EQ(handed.size(), 1u) << "as started: not handed";
    EXPECT_EQ(starter->started, std::vector<std::string>{"/opt/flash"});

    runnerFails = "No such file or directory";
    launcher.run(row("window"), twelve);
    EXPECT_EQ(starter->started.size(), 2u) << "run as started when the runner cannot start";
    ASSERT_EQ(told->told.size(), 1u);
    EXPECT_EQ(told->told[0].tool, "Flash");
    EXPECT_EQ(told->told[0].path, "kestrix-run");
    EXPECT_EQ(told->told[0].why, "No such file or directory");

    // A terminal tool goes to the runner with the terminal found from the Options' command,
    // and the opener with it; with no terminal it runs as started, and that is told.
    runnerFails.reset();
    std::vector<std::string> terminal{"/usr/bin/xterm", "-e"};
    std::vector<std::string> asked;
    launcher.setTerminalFinder([&](std::string_view option) {
        asked.emplace_back(option);
        return terminal;
    });
    launcher.setOutputCommands([] { return OutputCommands{"gvim +%LINE %FILE", "xterm -e"}; });
    launcher.run(row("terminal"), twelve);
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_EQ(handed[2].output, ToolOutput::Terminal);
    EXPECT_EQ(handed[2].terminal, terminal);
    EXPECT_EQ(handed[2].openAtLine, "gvim +%LINE %FILE");
    EXPECT_EQ(asked, std::vector<std::string>{"xterm -e"});
    terminal.clear();
    launcher.run(row("terminal"), twelve);
    EXPECT_EQ(handed.size(), 3u);
    EXPECT_EQ(starter->started.size(), 3u) << "run as started without a terminal";
    ASSERT_EQ(told->told.size(), 2u);
    EXPECT_EQ(told->told[1].path, "xterm -e");
}

// A terminal command is used only when its program can be started: a path with a slash is
// checked as a name found on PATH is, so a missing one, a text file, a folder or "" is told
// instead of leaving the tool without its window.
TEST(ToolLauncher, ATerminalThatIsNoProgramIsNotUsed) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrix-terminal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder");
    std::ofstream(dir / "text") << "not a program\n";
    std::ofstream(dir / "term") << "#!/bin/sh\n";
    std::filesystem::permissions(dir / "term", std::filesystem::perms::owner_all);
    for (const std::string& option : std::vector<std::string>{
             "/nonexistent/term -e", (dir / "text").string() + " -e", (dir / "folder").string(),
             std::string("\"\""), std::string("no-such-terminal-anywhere -e")})
        EXPECT_TRUE(findTerminal(option).empty()) << option;
    EXPECT_EQ(findTerminal((dir / "term").string() + " -x"),
              (std::vector<std::string>{(dir / "term").string(), "-x"}));

    Told told;
    const ResolvedChain chain = resolveLaunchChain(
        toolRow({{ToolField::ToolName, "Flash"}, {ToolField::ToolPath, "/bin/true"}}),
        [](const std::string&, const std::string& text) { return text; });
    EXPECT_FALSE(handToOutputRunner(
        chain, ToolOutput::Terminal, {}, {"", "/nonexistent/term -e"}, {}, findTerminal,
        [](const std::string&) { return std::optional<std::string>(); }, &told));
    ASSERT_EQ(told.told.size(), 1u);
    EXPECT_EQ(told.told[0].path, "/nonexistent/term -e");
    std::filesystem::remove_all(dir);
}
