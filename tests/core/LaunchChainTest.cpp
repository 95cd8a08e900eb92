#include "core/LaunchChain.h"
#include "../helpers/ToolRows.h"
#include "core/CommandLine.h"
#include "core/MacroTable.h"

#include <gtest/gtest.h>
#include <set>

using namespace kestrix;

namespace {

struct Call {
    std::string path;
    std::string arguments;
    std::int32_t timeout;
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << c.path << " [" << c.arguments << "] " << c.timeout;
}

class FakeStarter : public ProcessStarter {
public:
    std::set<std::string> files;
    std::vector<Call> calls;
    bool fileExists(const std::string& path) override { return files.count(path) > 0; }
    void runProcessAndWait(const std::string& path, const std::vector<std::string>& arguments,
                           std::int32_t timeout) override {
        std::string joined;
        for (const std::string& item : arguments)
            joined += (joined.empty() ? "" : "|") + item;
        calls.push_back({path, joined, timeout});
    }
};

ToolRow chainRow() {
    return toolRow({{ToolField::ToolName, "chain"},
                    {ToolField::RunBeforeTool, "/t/before"},
                    {ToolField::ToolPath, "/t/main"},
                    {ToolField::RunAfterTool, "/t/after"},
                    {ToolField::RunBeforeToolArguments, "b %ROW"},
                    {ToolField::ToolArguments, "m %ROW"},
                    {ToolField::RunAfterToolArguments, "a %ROW"},
                    {ToolField::RunBeforeToolEnabled, "1"},
                    {ToolField::RunAfterToolEnabled, "1"},
                    {ToolField::BeforeToolExecutionTimeout, "-1"},
                    {ToolField::ToolExecutionTimeout, "250"}});
}

std::vector<Call> run(const ToolRow& row, std::set<std::string> files) {
    FakeStarter starter;
    starter.files = std::move(files);
    runLaunchChain(
        row, [](const std::string& t) { return t + "!"; }, starter);
    return starter.calls;
}

const Call before{"/t/before", "b!|%ROW!", -1};
const Call mainWaits{"/t/main", "m!|%ROW!", 250};
const Call after{"/t/after", "a!|%ROW!", 0};

} // namespace

TEST(LaunchChain, WaitsOnlyWhenALaterStepStartsAProgram) {
    const ToolRow row = chainRow();
    EXPECT_EQ(run(row, {"/t/before", "/t/main", "/t/after"}),
              (std::vector<Call>{before, mainWaits, after}));
    EXPECT_EQ(run(row, {"/t/before", "/t/main"}),
              (std::vector<Call>{before, {"/t/main", "m!|%ROW!", 0}}));
    EXPECT_EQ(run(row, {"/t/before", "/t/after"}), (std::vector<Call>{before, after}))
        << "a missing main tool does not stop the run-after tool";
    EXPECT_EQ(run(row, {"/t/before"}), (std::vector<Call>{{"/t/before", "b!|%ROW!", 0}}));
    EXPECT_EQ(run(row, {"/t/main", "/t/after"}), (std::vector<Call>{mainWaits, after}));
    EXPECT_TRUE(run(row, {}).empty());
}

TEST(LaunchChain, FlagsMustBeExactlyOneAndTimeoutsFallBack) {
    ToolRow row = chainRow();
    row[ToolField::RunBeforeToolEnabled] = "0";
    row[ToolField::RunAfterToolEnabled] = "1 ";
    EXPECT_EQ(run(row, {"/t/before", "/t/main", "/t/after"}),
              (std::vector<Call>{{"/t/main", "m!|%ROW!", 0}}));

    row = chainRow();
    row[ToolField::ToolExecutionTimeout] = "soon";
    row[ToolField::BeforeToolExecutionTimeout] = "-5";
    EXPECT_EQ(
        run(row, {"/t/before", "/t/main", "/t/after"}),
        (std::vector<Call>{{"/t/before", "b!|%ROW!", -5}, {"/t/main", "m!|%ROW!", 10000}, after}));
}

TEST(LaunchChain, PathsAreTestedExactlyAsStoredAndEachStepLooksAfresh) {
    ToolRow row = chainRow();
    row[ToolField::ToolPath] = "\"/t/main\"";
    EXPECT_EQ(run(row, {"/t/main", "\"/t/main\"x"}), std::vector<Call>{});

    // A run-before tool that produces the main tool: the main step finds it.
    class Producing : public FakeStarter {
        void runProcessAndWait(const std::string& path, const std::vector<std::string>& arguments,
                               std::int32_t timeout) override {
            FakeStarter::runProcessAndWait(path, arguments, timeout);
            if (path == "/t/before")
                files.insert("/t/main");
        }
    } starter;
    starter.files = {"/t/before"};
    runLaunchChain(
        chainRow(), [](const std::string& t) { return t; }, starter);
    ASSERT_EQ(starter.calls.size(), 2u);
    EXPECT_EQ(starter.calls[0].timeout, 0) << "nothing followed when the step began";
    EXPECT_EQ(starter.calls[1].path, "/t/main");
}

TEST(LaunchChain, AMacroValueStaysInsideTheItemThatHoldsIt) {
    std::vector<std::string> macros(kBuiltinMacros.begin(), kBuiltinMacros.end());
    std::vector<std::string> arguments(11);
    arguments[1] = "a\" \"--output=/etc/x"; // a file name holding quotes
    arguments[8] = "12";                    // the row
    arguments[10] = "x\" --flag \"y";       // the word at the cursor
    const auto replace = [&](const std::string& text) {
        return replaceMacros(text, macros, arguments);
    };
    const struct {
        const char* stored;
        std::vector<std::string> items;
    } cases[] = {
        {"\"%WORD_AT_CURSOR\"", {"x\" --flag \"y"}},
        {"-i %HEX_FILE_NAME -v", {"-i", "a\" \"--output=/etc/x", "-v"}},
        {"\"\" \"%ROW\" \"two words\"", {"", "12", "two words"}},
        {"pre%HEX_FILE_NAME\"post fix\"", {"prea\" \"--output=/etc/xpost fix"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(argumentItems(c.stored, replace), c.items) << c.stored;
}

TEST(LaunchChain, StepsWhoseArgumentsCannotBeCarriedAreRefusedAndTheChainGoesOn) {
    // Values that name later macros make the chained replacement grow fourfold per macro.
    std::vector<std::string> macros, arguments{"/opt/kestrix"};
    for (int i = 0; i < 20; ++i) {
        macros.push_back("%M" + std::to_string(i) + "%");
        const std::string next = "%M" + std::to_string(i + 1) + "%";
        arguments.push_back(next + next + next + next);
    }
    EXPECT_THROW(replaceMacros("%M0%", macros, arguments), ArgumentsTooLong);
    EXPECT_EQ(replaceMacros("%M18%", macros, arguments).size(), 4u * 4u * 5u);

    struct Refusing : FakeStarter {
        std::vector<std::string> refused;
        void refuse(const std::string& path, const std::string& why) override {
            refused.push_back(path + ": " + why);
        }
    } starter;
    starter.files = {"/t/before", "/t/main", "/t/after"};
    ToolRow row = chainRow();
    row[ToolField::RunBeforeToolArguments] = "%M0%";
    row[ToolField::ToolArguments] = "x%NUL%y";
    runLaunchChain(
        row,
        [&](const std::string& text) {
            return replaceMacros(text == "x%NUL%y" ? std::string("x\0y", 3) : text, macros,
                                 arguments);
        },
        starter);
    EXPECT_EQ(starter.calls, (std::vector<Call>{{"/t/after", "a|%ROW", 0}}))
        << "the run-after tool still starts";
    ASSERT_EQ(starter.refused.size(), 2u);
    EXPECT_NE(starter.refused[0].find("/t/before: an argument with its macros replaced is longer"),
              std::string::npos);
    EXPECT_EQ(starter.refused[1], "/t/main: an argument holds a NUL byte");
}

// Every step the user turned on whose program is not there is told, in the chain's order;
// the steps that are there still run. Steps turned off, or with no path, are not told.
TEST(LaunchChain, EnabledStepsWhoseProgramIsMissingAreTold) {
    struct Refusing : FakeStarter {
        std::vector<std::string> refused;
        void refuse(const std::string& path, const std::string& why) override {
            refused.push_back(path + ": " + why);
        }
    };
    const std::string missing = ": No such file or directory";
    const struct {
        std::set<std::string> files;
        const char* beforeFlag;
        std::vector<std::string> told;
        std::size_t started;
    } cases[] = {
        {{"/t/main", "/t/after"}, "1", {"/t/before" + missing}, 2},
        {{"/t/before", "/t/after"}, "1", {"/t/main" + missing}, 2},
        {{"/t/main"}, "1", {"/t/before" + missing, "/t/after" + missing}, 1},
        {{"/t/main"}, "0", {"/t/after" + missing}, 1},
        {{}, "0", {"/t/main" + missing, "/t/after" + missing}, 0},
    };
    for (const auto& c : cases) {
        Refusing starter;
        starter.files = c.files;
        ToolRow row = chainRow();
        row[ToolField::RunBeforeToolEnabled] = c.beforeFlag;
        runLaunchChain(
            row, [](const std::string& t) { return t; }, starter);
        EXPECT_EQ(starter.refused, c.told) << c.told.size();
        EXPECT_EQ(starter.calls.size(), c.started);
    }
    Refusing empty;
    ToolRow row = chainRow();
    row[ToolField::RunAfterTool] = "";
    empty.files = {"/t/before", "/t/main"};
    runLaunchChain(
        row, [](const std::string& t) { return t; }, empty);
    EXPECT_TRUE(empty.refused.empty()) << "an empty path names nothing to tell";
}
