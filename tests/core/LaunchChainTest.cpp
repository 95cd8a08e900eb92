/*
 * Checks which steps of a before, main and after chain start, with which arguments and timeout,
 * and what is told about those that do not. The tests change a stock row and run it against a fake
 * starter, which records calls instead of starting programs, and often a report that collects the
 * failures as text. The fake's set of files decides which programs exist, so it is filled before
 * the chain runs. Later tests also cover macro replacement, the description of a resolved chain,
 * stopping on a failure and the parsing of variables.
 */
#include "core/LaunchChain.h"
#include "../helpers/ToolRows.h"
#include "core/CommandLine.h"
#include "core/MacroTable.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace kestrix;

namespace {

// One recorded start. The defaulted comparison lets whole vectors of calls be compared, so order,
// arguments and timeouts are checked together.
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
    // Matched as exact strings: a quoted path is a different entry from the bare one.
    std::set<std::string> files;
    // Programs that are there but that the system will not start, and why.
    std::map<std::string, std::string> refusedBySystem;
    std::vector<Call> calls;
    bool fileExists(const std::string& path) override { return files.count(path) > 0; }
    // A refused program returns its reason before anything is recorded, so calls holds only the
    // programs that started; nullopt stands for a successful start.
    std::optional<std::string> runProcessAndWait(const std::string& path,
                                                 const std::vector<std::string>& arguments,
                                                 std::int32_t timeout) override {
        if (const auto it = refusedBySystem.find(path); it != refusedBySystem.end())
            return it->second;
        std::string joined;
        // The bar shows where one item ends and the next begins: "b" and "%ROW" become "b|%ROW".
        // An empty first item leaves no mark, because the separator is skipped while the text is
        // still empty.
        for (const std::string& item : arguments)
            joined += (joined.empty() ? "" : "|") + item;
        calls.push_back({path, joined, timeout});
        return std::nullopt;
    }
};

// What a chain told: "<tool> <path>: <why>" for each step that did not start.
struct Told : StartFailureReport {
    std::vector<std::string> told;
    void startFailed(const StartFailure& f) override {
        told.push_back(f.tool + " " + f.path + ": " + f.why);
    }
};

// The stock row has all three steps enabled, with a different timeout for the first two so that a
// mix-up shows. Tests edit their own copy.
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

// The replacer adds "!" to whatever text it is handed. Since "b %ROW" must arrive as "b!|%ROW!",
// the text has to be split into items first and each item replaced by itself; replacing first
// would give "b|%ROW!".
std::vector<Call> run(const ToolRow& row, std::set<std::string> files) {
    FakeStarter starter;
    starter.files = std::move(files);
    runLaunchChain(
        row, [](const std::string& t) { return t + "!"; }, starter);
    return starter.calls;
}

// The calls expected from the stock row when all three programs exist. The last one has timeout 0,
// as no step follows it.
const Call before{"/t/before", "b!|%ROW!", -1};
const Call mainWaits{"/t/main", "m!|%ROW!", 250};
const Call after{"/t/after", "a!|%ROW!", 0};

} // namespace

// A step gets its stored timeout only if a program after it exists; the last one to start gets 0.
TEST(LaunchChain, WaitsOnlyWhenALaterStepStartsAProgram) {
    const ToolRow row = chainRow();
    EXPECT_EQ(run(row, {"/t/before", "/t/main", "/t/after"}),
              (std::vector<Call>{before, mainWaits, after}));
    // Without the run-after program the main tool is last, so its stored 250 gives way to 0.
    EXPECT_EQ(run(row, {"/t/before", "/t/main"}),
              (std::vector<Call>{before, {"/t/main", "m!|%ROW!", 0}}));
    // The run-before step looks past the missing main tool to the run-after one, and so keeps its
    // -1.
    EXPECT_EQ(run(row, {"/t/before", "/t/after"}), (std::vector<Call>{before, after}))
        << "a missing main tool does not stop the run-after tool";
    EXPECT_EQ(run(row, {"/t/before"}), (std::vector<Call>{{"/t/before", "b!|%ROW!", 0}}));
    EXPECT_EQ(run(row, {"/t/main", "/t/after"}), (std::vector<Call>{mainWaits, after}));
    EXPECT_TRUE(run(row, {}).empty());
}

TEST(LaunchChain, FlagsMustBeExactlyOneAndTimeoutsFallBack) {
    ToolRow row = chainRow();
    row[ToolField::RunBeforeToolEnabled] = "0";
    // The trailing space makes this differ from "1", so the step is off and the main tool becomes
    // the last step, with timeout 0.
    row[ToolField::RunAfterToolEnabled] = "1 ";
    EXPECT_EQ(run(row, {"/t/before", "/t/main", "/t/after"}),
              (std::vector<Call>{{"/t/main", "m!|%ROW!", 0}}));

    row = chainRow();
    // "soon" is not an integer, so the main tool falls back to 10000, while "-5" is a valid
    // integer and is passed on unchanged.
    row[ToolField::ToolExecutionTimeout] = "soon";
    row[ToolField::BeforeToolExecutionTimeout] = "-5";
    EXPECT_EQ(
        run(row, {"/t/before", "/t/main", "/t/after"}),
        (std::vector<Call>{{"/t/before", "b!|%ROW!", -5}, {"/t/main", "m!|%ROW!", 10000}, after}));
}

TEST(LaunchChain, PathsAreTestedExactlyAsStoredAndEachStepLooksAfresh) {
    ToolRow row = chainRow();
    // The quotes are part of the stored path. Neither the bare path nor the longer quoted one in
    // the set equals it, so nothing starts.
    row[ToolField::ToolPath] = "\"/t/main\"";
    EXPECT_EQ(run(row, {"/t/main", "\"/t/main\"x"}), std::vector<Call>{});

    // A run-before tool that produces the main tool: the main step finds it.
    class Producing : public FakeStarter {
        std::optional<std::string> runProcessAndWait(const std::string& path,
                                                     const std::vector<std::string>& arguments,
                                                     std::int32_t timeout) override {
            FakeStarter::runProcessAndWait(path, arguments, timeout);
            // The file appears only once the first step has run, so a chain that looked up all
            // programs at the outset would miss the main tool.
            if (path == "/t/before")
                files.insert("/t/main");
            return std::nullopt;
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
    // An argument belongs to the macro one place before it in the list, as the first argument
    // stands for no macro. Entries not set here stay empty.
    std::vector<std::string> macros(kBuiltinMacros.begin(), kBuiltinMacros.end());
    std::vector<std::string> arguments(11);
    arguments[1] = "a\" \"--output=/etc/x"; // a file name holding quotes
    arguments[8] = "12";                    // the row
    arguments[10] = "x\" --flag \"y";       // the word at the cursor
    const auto replace = [&](const std::string& text) {
        return replaceMacros(text, macros, arguments);
    };
    // Quotes in the stored text group items, but quotes that come from a macro value are plain
    // characters. A quoted part touching other text joins its item, as in the "pre" case, and ""
    // gives an empty item where an empty text gives none.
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
    // Each macro's value is four copies of the next macro's name, so replacing them in order
    // multiplies the text by four each time.
    for (int i = 0; i < 20; ++i) {
        macros.push_back("%M" + std::to_string(i) + "%");
        const std::string next = "%M" + std::to_string(i + 1) + "%";
        arguments.push_back(next + next + next + next);
    }
    // All 20 macros would apply here, giving 4^20 copies of a five-character name, so the
    // replacement has to give up rather than build the text.
    EXPECT_THROW(replaceMacros("%M0%", macros, arguments), ArgumentsTooLong);
    // Only the last two macros apply: 4 copies of "%M19%", then 16 of "%M20%", which is no macro
    // and stays. That makes 80 characters.
    EXPECT_EQ(replaceMacros("%M18%", macros, arguments).size(), 4u * 4u * 5u);

    FakeStarter starter;
    Told report;
    starter.files = {"/t/before", "/t/main", "/t/after"};
    ToolRow row = chainRow();
    row[ToolField::RunBeforeToolArguments] = "%M0%";
    row[ToolField::ToolArguments] = "x%NUL%y";
    // The replacer swaps the marker text for three bytes with a NUL in the middle. The length must
    // be given, or the string would end after "x".
    runLaunchChain(
        row,
        [&](const std::string& text) {
            return replaceMacros(text == "x%NUL%y" ? std::string("x\0y", 3) : text, macros,
                                 arguments);
        },
        starter, &report);
    // "%ROW" is not in this test's macro list, so it comes through as it is.
    EXPECT_EQ(starter.calls, (std::vector<Call>{{"/t/after", "a|%ROW", 0}}))
        << "the run-after tool still starts";
    ASSERT_EQ(report.told.size(), 2u);
    EXPECT_NE(
        report.told[0].find("chain /t/before: an argument with its macros replaced is longer"),
        std::string::npos);
    EXPECT_EQ(report.told[1], "chain /t/main: an argument holds a NUL byte");
}

// Every step the user turned on that does not start (its program not there, or refused by
// the system) is told with the tool's name, in the chain's order; the steps that are there
// still run. Steps turned off, or with no path, are not told.
TEST(LaunchChain, EnabledStepsThatDoNotStartAreToldWithTheToolsName) {
    const std::string missing = ": No such file or directory";
    // The array doubles as an iterator range, so the last case can fill its file set with all
    // three paths.
    const std::string all[] = {"/t/before", "/t/main", "/t/after"};
    // In the cases with flag "0" the run-before program is missing too, yet nothing is told about
    // it because the step is off. In the last case every file exists and the system itself refuses
    // the main tool.
    const struct {
        std::set<std::string> files;
        const char* beforeFlag;
        std::vector<std::string> told;
        std::size_t started;
        std::map<std::string, std::string> refusedBySystem = {};
    } cases[] = {
        {{"/t/main", "/t/after"}, "1", {"chain /t/before" + missing}, 2},
        {{"/t/before", "/t/after"}, "1", {"chain /t/main" + missing}, 2},
        {{"/t/main"}, "1", {"chain /t/before" + missing, "chain /t/after" + missing}, 1},
        {{"/t/main"}, "0", {"chain /t/after" + missing}, 1},
        {{}, "0", {"chain /t/main" + missing, "chain /t/after" + missing}, 0},
        {{all, all + 3},
         "1",
         {"chain /t/main: Permission denied"},
         2,
         {{"/t/main", "Permission denied"}}},
    };
    for (const auto& c : cases) {
        FakeStarter starter;
        Told report;
        starter.files = c.files;
        starter.refusedBySystem = c.refusedBySystem;
        ToolRow row = chainRow();
        row[ToolField::RunBeforeToolEnabled] = c.beforeFlag;
        runLaunchChain(
            row, [](const std::string& t) { return t; }, starter, &report);
        EXPECT_EQ(report.told, c.told) << c.told.size();
        EXPECT_EQ(starter.calls.size(), c.started);
    }
    FakeStarter empty;
    Told report;
    ToolRow row = chainRow();
    // The step stays enabled; only its path is emptied.
    row[ToolField::RunAfterTool] = "";
    empty.files = {"/t/before", "/t/main"};
    runLaunchChain(
        row, [](const std::string& t) { return t; }, empty, &report);
    EXPECT_TRUE(report.told.empty()) << "an empty path names nothing to tell";
}

// The last look at a chain names each step that would start (enabled, with a path), its items
// bracketed, and why a step's items could not be built.
TEST(LaunchChain, AChainIsDescribedStepByStep) {
    // Each step lists its path, its items, why the items could not be built, whether it is
    // enabled, and its timeout. The tool's name comes last.
    ResolvedChain chain{{"/opt/pre", {"a b"}, "", true, 500},
                        {"/opt/flash", {}, "an argument is too long", true, -1},
                        {"/opt/post", {"x"}, "", false, 0},
                        "Flash"};
    // Enabling the step leaves the empty path as the only reason for it to be left out of the
    // text.
    chain.after.enabled = true;
    chain.after.path.clear(); // enabled, but naming nothing
    EXPECT_EQ(describeChain(chain), "Run before: /opt/pre [a b]\n"
                                    "Tool: /opt/flash (an argument is too long)\n");
}

// A tool that stops on a failure: a run-before that fails or cannot start keeps the tool and
// the run-after from starting, a tool that fails keeps the run-after; each stop is told for
// the step it kept. Off, the steps stay independent. The folder and variables reach every
// step, macros replaced.
TEST(LaunchChain, AToolThatStopsOnAFailureStartsNothingAfterAFailedStep) {
    // Reports a step as failed although it started, which is separate from a step that could not
    // start. The setting is stored first, so even a refused step would leave one to check.
    struct Failing : FakeStarter {
        std::set<std::string> failing;
        std::vector<StepSetting> settings;
        StepRun runStep(const std::string& path, const std::vector<std::string>& arguments,
                        std::int32_t timeout, const StepSetting& setting) override {
            settings.push_back(setting);
            return {runProcessAndWait(path, arguments, timeout), failing.count(path) > 0};
        }
    };
    const std::set<std::string> all{"/t/before", "/t/main", "/t/after"};
    // A stop is told once, for the next step only: when run-before fails, the main tool is named
    // and the run-after tool is not. With stopping off, failed steps neither hold back the others
    // nor get told.
    const struct {
        bool stops;
        std::set<std::string> files, failing;
        std::vector<std::string> started;
        std::vector<std::string> told;
    } cases[] = {
        {true, all, {}, {"/t/before", "/t/main", "/t/after"}, {}},
        {true,
         all,
         {"/t/before"},
         {"/t/before"},
         {"chain /t/main: not started: the run-before step failed (the tool stops when a step "
          "fails)"}},
        {true,
         {"/t/main", "/t/after"},
         {},
         {},
         {"chain /t/before: No such file or directory",
          "chain /t/main: not started: the run-before step failed (the tool stops when a step "
          "fails)"}},
        {true,
         all,
         {"/t/main"},
         {"/t/before", "/t/main"},
         {"chain /t/after: not started: the tool failed (the tool stops when a step fails)"}},
        {false, all, {"/t/before", "/t/main"}, {"/t/before", "/t/main", "/t/after"}, {}},
    };
    for (const auto& c : cases) {
        ToolRow row = chainRow();
        row[ToolField::StopOnFailure] = c.stops ? "1" : "";
        row[ToolField::WorkingFolder] = "/w/%ROW";
        // The trailing semicolon adds no variable, and only the first equals sign splits an item,
        // so MODE keeps the value "fast=1".
        row[ToolField::Environment] = "PORT=%ROW; MODE=fast=1;";
        Failing starter;
        starter.files = c.files;
        starter.failing = c.failing;
        Told told;
        // This replacer changes only a text that is exactly "%ROW". PORT's value is handed over by
        // itself and becomes 12, while "/w/%ROW" stays as it is.
        runResolvedChain(
            resolveLaunchChain(row, [](const std::string&,
                                       const std::string& t) { return t == "%ROW" ? "12" : t; }),
            starter, &told);
        std::vector<std::string> started;
        for (const Call& call : starter.calls)
            started.push_back(call.path);
        EXPECT_EQ(started, c.started) << c.stops << " " << c.failing.size();
        EXPECT_EQ(told.told, c.told);
        for (const StepSetting& setting : starter.settings)
            EXPECT_EQ(setting, (StepSetting{"/w/%ROW", {"PORT=12", "MODE=fast=1"}}))
                << "the stand-in macros replace only a whole text %ROW";
    }

    // The variables as stored: NAME=value items; a broken one is said.
    EXPECT_EQ(parseEnvironment(" A=1;;B_2=x=y ; ").items,
              (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B_2", "x=y "}}));
    // In turn: no equals sign, an empty name, a leading digit, a blank inside the name, and a good
    // item followed by a bad one, which is enough to give an error.
    for (const char* bad : {"A", "=1", "2A=1", "A B=1", "A=1;-x=2"})
        EXPECT_FALSE(parseEnvironment(bad).error.empty()) << bad;
}
