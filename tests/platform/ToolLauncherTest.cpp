#include "orchestration/ToolLauncher.h"
#include "../helpers/ToolRows.h"
#include "core/OutputRun.h"
#include "core/ToolCommands.h"

#include <gtest/gtest.h>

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
                        {ToolField::ToolOutput, output}},
                       separatorRow());
    };
    const ProgramMacros twelve = [](const std::string&, const std::string&) { return "12"; };

    launcher.run(row("window-on-failure"), twelve);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(starter->started.empty()) << "the runner runs it";
    EXPECT_EQ(handed[0].chain.main.path, "/opt/flash");
    EXPECT_EQ(handed[0].chain.main.items, std::vector<std::string>{"12"});
    EXPECT_EQ(handed[0].chain.tool, "Flash");
    EXPECT_TRUE(handed[0].onlyOnFailure);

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
}
